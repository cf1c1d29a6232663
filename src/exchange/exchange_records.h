// One reader or writer for each record kind of the exchange files.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "core/triangle.h"
#include "exchange/free_format_input.h"

namespace scarpix {

struct InputFile;
struct OutputFile;

/// The command record is held as exactly this many characters, blank padded.
inline constexpr std::size_t CommandLineLength = 1024;

/// The keyword, the command line's first item, is read as this many characters.
inline constexpr std::size_t KeywordLength = 3;

/// Length of a triangle label and of the VOL surface label.
inline constexpr std::size_t LabelLength = 30;

/// A triangle record is read as this many characters after its first one.
inline constexpr std::size_t TriangleTextLength = 200;

/// VOL writes this many characters into the command line from the flag on:
/// two volume fields, each followed by a blank, and the new flag.
inline constexpr std::size_t VolumeResultLength = 33;

/// A byte of this value ends the content of an exchange file.
inline constexpr char EndOfContentByte = 26;

/// What ends the bytes of a record found in a stretch of content.
enum class RecordEnd {
    None,            // neither a CR nor a byte 26: the record goes on after the stretch
    CarriageReturn,  // a CR: the record ends, and the byte after the CR is skipped unseen
    EndOfContent,    // a byte 26: the record and the content end
};

/// The leading bytes of `bytes` that belong to the current record: up to
/// the first CR or byte 26, whichever comes first (a lone LF is ordinary).
struct RecordPiece {
    std::size_t length;
    RecordEnd end;
};
RecordPiece ScanRecordPiece(std::string_view bytes);

/// Takes the records of exchange content held in memory one at a time.
struct RecordSplitter {
    std::string_view content;
    std::size_t position = 0;
};

/// The text of the next record (its CR left out), or nothing at the end of
/// the content. A CR ends a record and the byte after it is skipped unseen;
/// a byte 26 ends the content; a last record without a CR counts only when
/// it holds a byte. The same records, in the same order, that ReadRecord
/// takes from a file of these bytes.
std::optional<std::string_view> NextRecord(RecordSplitter& splitter);

/// Position (1-based) of the last non-blank character of a text; 0 if blank.
std::size_t LastNonBlank(const std::string& text);

/// Reads the first record of the command file as 1024 characters; an empty
/// file ends the run with the failure report.
std::string ReadCommandLine(InputFile& file);

/// Reads the keyword from the start of the command line. A blank line ends
/// the run with the failure report.
std::string ReadKeyword(const std::string& commandLine);

/// Reads the keyword and then `parameters`, in order, as one free-format read
/// from the start of the command line, and returns the keyword. A missing or
/// malformed parameter ends the run with the failure report naming the
/// command file.
std::string ReadCommandParameters(const std::string& commandLine, std::initializer_list<ReadItem> parameters);

/// Skips the header record of the point file; a file without any record ends
/// the run with the failure report.
void SkipHeaderRecord(InputFile& file);

/// Reads the numbers of a point from one record's text, going on with a
/// point begun on earlier records (a fresh `progress` begins a point): a
/// point read free-format goes on over further records while they give too
/// few numbers. Complete once x, y and z are read (the rest of the record is
/// not looked at); EndOfInput when the record ends first: progress.itemsDone
/// tells how many of the three the records so far gave, and the next
/// record's text goes on with the same numbers and progress. Malformed
/// input ends the run with the failure report naming `source`.
ReadOutcome ParsePointRecord(std::string_view record, double& x, double& y, double& z, FreeFormatProgress& progress,
                             std::string_view source = {});

/// Reads one point (three numbers, starting with a new record and going on
/// over further records as ParsePointRecord asks). Returns false at the end
/// of the file; the numbers of an incomplete point may then have been
/// overwritten.
bool ReadPointRecord(InputFile& file, double& x, double& y, double& z);

/// Parses one triangle record's text in the readers' form: the first
/// character is skipped and nine numbers are read from the next 200; the
/// rest is not looked at. Fewer than nine numbers, or a malformed one, end
/// the run with the failure report naming `source`.
void ParseTriangleRecord(std::string_view record, Triangle<double>& triangle, std::string_view source = {});

/// As above in single precision, also taking the label between the first and
/// the last double quote of those 200 characters (30 characters, blank
/// padded; blank without two quotes).
void ParseTriangleRecord(std::string_view record, Triangle<float>& triangle, std::string& label,
                         std::string_view source = {});

/// The label text of one triangle record: what lies between the first and
/// the last double quote of the 200 characters after its first; empty
/// without two quotes.
std::string_view TriangleLabelText(std::string_view record);

/// Reads the next record of the file and parses it as ParseTriangleRecord
/// does. Returns false at the end of the file.
bool ReadTriangleRecord(InputFile& file, Triangle<double>& triangle);
bool ReadTriangleRecord(InputFile& file, Triangle<float>& triangle, std::string& label);

/// Writes a 145-character triangle record, fixed 15.6 fields.
void WriteTriangleRecord(OutputFile& file, const Triangle<double>& triangle);
void WriteTriangleRecord(OutputFile& file, const Triangle<float>& triangle);

/// Writes a 97-character contour segment record, fixed 15.6 fields.
void WriteSegmentRecord(OutputFile& file, const Corner<double>& first, const Corner<double>& second);

/// Writes the "XYZ" header record that VOL puts in front of its points.
void WriteXyzHeaderRecord(OutputFile& file);

/// Writes a 47-character point record (VOL), fixed 15.6 fields.
void WritePointRecord(OutputFile& file, float x, float y, float z);

/// Writes one 53-character polyline vertex without ending the record.
void WritePolylineVertex(OutputFile& file, const Corner<double>& vertex);

/// Ends the run with the failure report when the command line has no room
/// for the volume result: its last non-blank character lies beyond column 992.
void CheckRoomForVolumeResult(const std::string& commandLine);

/// Writes the 33-character volume result over the command line from its last
/// non-blank character on; its final character is "0". Ends the run with the
/// failure report when the line has no room for it.
void WriteVolumeResult(std::string& commandLine, float positiveVolume, float negativeVolume);

}  // namespace scarpix
