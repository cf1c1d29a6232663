// The exchange files as the host sees them: whole files read as bytes and
// split into records by the tool's rules, and the records of each kind taken
// apart into numbers with the tool's own free-format reading.
#pragma once

#include <filesystem>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "core/run_end.h"
#include "exchange/exchange_records.h"
#include "exchange/free_format_input.h"
#include "host/base/host_error.h"
#include "host/base/tool_reports.h"

namespace scarpix::host {

/// The whole content of a file; a missing or unreadable file is a HostError.
std::string ReadFileBytes(const std::filesystem::path& file);

/// The file's bytes in turn: each call appends the next `most` of them (fewer
/// at its end) to its argument, false once none are left. A missing or
/// unreadable file is a HostError.
std::function<bool(std::string& bytes)> FileBlocks(const std::filesystem::path& file, std::size_t most);

/// The whole content of an input file, "-" being the standard input.
std::string ReadInputBytes(const std::filesystem::path& file);

/// How messages name an input file: its path, or "standard input" for "-".
std::string InputName(const std::filesystem::path& file);

/// Writes the bytes as the whole content of the file.
void WriteFileBytes(const std::filesystem::path& file, std::string_view bytes);

/// Takes each block of a file's content in turn.
using BlockSink = std::function<void(std::string_view)>;

/// Writes the blocks `content` hands its sink, in turn, as the whole content
/// of the file, as WriteFileBytes does but never holding it whole: a failed
/// write, or a HostError of `content`, leaves the file as it was. An open
/// stream or a device takes the content once it is all made.
void WriteFileBlocks(const std::filesystem::path& file, const std::function<void(const BlockSink&)>& content);

/// Appends the bytes to the file (made when missing); a failed or short write is a HostError.
void AppendFileBytes(const std::filesystem::path& file, std::string_view bytes);

/// A label the host can write: at most 30 characters (the length the tool
/// compares) and no double quote or record end. Anything else is a HostError.
void CheckLabel(const std::string& label);

/// Reads the items from the text by the tool's free-format rules; false when
/// the text ends first. A failure report of the reading becomes a HostError
/// naming `where` and the problem.
bool ReadNumbers(std::string_view text, std::initializer_list<ReadItem> items, const std::string& where);

/// The records of a file's content, as the tool's readers take them
/// (NextRecord): a record ends at a CR, the byte after the CR is skipped, a
/// lone LF is an ordinary character, a byte 26 ends the content, and a last
/// record without its CR still counts.
std::vector<std::string> SplitRecords(std::string_view bytes);

/// A triangle with the label it carries (blank when it has none).
struct LabelledTriangle {
    Triangle<double> corners;
    std::string label;
};

/// Takes one triangle record apart, in either form (the readers' one, or
/// the one TIN and TRN write with ")" right after the ninth number, which
/// the readers of triangle files do not accept), looking at the 200
/// characters after the first as the tool's readers do. `where` names the
/// record in the message of the HostError for a record that is not a triangle.
LabelledTriangle ParseTriangleRecord(const std::string& record, const std::string& where);

/// Every triangle of a triangle file's content.
std::vector<LabelledTriangle> ParseTriangleFile(std::string_view bytes, const std::string& name);

/// The corners of every triangle of a triangle file's content.
std::vector<Triangle<double>> TrianglesOf(std::string_view bytes, const std::string& name);

/// The points of a point file's content: the header record is skipped, then
/// each point is three numbers starting on a new record (continuing over the
/// next records when one holds fewer); an incomplete last point is dropped.
std::vector<Corner<double>> ParsePointFile(std::string_view bytes, const std::string& name);

/// The contour segments of a contour file's content, two ends each.
std::vector<std::pair<Corner<double>, Corner<double>>> ParseSegmentFile(std::string_view bytes,
                                                                        const std::string& name);

/// The contour segments of a contour file's content as lines of two points.
std::vector<std::vector<Corner<double>>> SegmentLines(std::string_view bytes);

/// Length of one polyline vertex as ENH writes it: " (", three 16-character
/// fields separated by blanks, ")".
inline constexpr std::size_t PolylineVertexLength = 53;

/// The polylines of a point file as ENH writes it: an empty header, then one
/// record of 53-character vertices per polyline.
std::vector<std::vector<Corner<double>>> ParsePolylineFile(std::string_view bytes, const std::string& name);

/// The host's own results in the exchange forms the tool writes, numbers in
/// fixed fields of six decimals: polylines as ENH writes them (an empty
/// header record, a record of " (x y z)" vertices a line), contour segments
/// as CON writes them (a record "(x1 y1 z1 x2 y2 z2)" a segment, the lines'
/// consecutive vertices), grid differences as VOL writes them (the header
/// "XYZ", a record "x y z" a node), grid heights as a point file (the header
/// "GRID NODES", "x y z" to six decimals at most).
std::string PolylineFileOf(const std::vector<std::vector<Corner<double>>>& lines);
std::string SegmentFileOf(const std::vector<std::vector<Corner<double>>>& lines);
std::string NodeFileOf(const std::vector<Corner<double>>& nodes);
std::string GridNodeFileOf(const std::vector<Corner<double>>& nodes);

/// The lines' consecutive vertices as lines of two points.
std::vector<std::vector<Corner<double>>> SegmentsOfLines(const std::vector<std::vector<Corner<double>>>& lines);

}  // namespace scarpix::host
