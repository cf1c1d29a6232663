/*
 * Translates between the records of the exchange files and the values the commands use. Reading
 * cuts the bytes into records, takes the wanted part of each and passes it to the free-format
 * reader with pointers to the targets. Writing appends fixed-width numbers straight to the output
 * buffer and then ends the record, except for polyline vertices, which leave it open. The command
 * line is kept at a fixed length, and the volume result is laid over its end so that its final
 * character can serve as the completion flag.
 */
#include "exchange/exchange_records.h"

#include "core/run_end.h"
#include "exchange/exchange_file.h"
#include "exchange/fixed_field.h"
#include "exchange/free_format_input.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <vector>

namespace scarpix {

namespace {

// With 6 decimals and the point, 15 columns leave 8 for the sign and whole digits, so
// -1234567.000000 just fits; 16 columns leave 9. Volumes, with 3 decimals in 15 columns, have 11.
constexpr int FieldWidth = 15;
constexpr int WideFieldWidth = 16;
constexpr int Decimals = 6;
constexpr int VolumeDecimals = 3;

// The up to 200 characters of a triangle record after its first one. The
// blanks that would pad them to 200 change nothing a read or a label finds.
std::string_view TriangleText(std::string_view record) {
    return record.substr(std::min<std::size_t>(1, record.size()), TriangleTextLength);
}

// The order of the pointers is the order of the numbers in the record: x, y, z of each corner in
// turn.
template <typename Real>
void ReadNineNumbers(std::string_view text, Triangle<Real>& t, std::string_view source) {
    ReadFreeFormatRequired(text, {&t.p1.x, &t.p1.y, &t.p1.z, &t.p2.x, &t.p2.y, &t.p2.z, &t.p3.x, &t.p3.y, &t.p3.z},
                           source);
}

// Puts single blanks between the three numbers and none at either end; callers add the parentheses
// and the blanks between corners.
template <typename Real>
void AppendCorner(std::string& record, const Corner<Real>& corner, int width) {
    AppendFixed(record, corner.x, width, Decimals);
    record.push_back(' ');
    AppendFixed(record, corner.y, width, Decimals);
    record.push_back(' ');
    AppendFixed(record, corner.z, width, Decimals);
}

// The text of the record being written, for appending to it in place: a
// file of millions of records is then written without building each record
// apart. Empties the file at the first write, as WriteText does.
std::string& RecordText(OutputFile& file) {
    // Writing no characters still sets file.written, without which CloseFile would drop the new
    // content of an existing file. It also flushes a buffer that has reached its limit, which
    // appending to it directly does not do.
    WriteText(file, {});
    return file.pending;
}

template <typename Real>
void WriteTriangle(OutputFile& file, const Triangle<Real>& t) {
    std::string& record = RecordText(file);
    record.push_back('(');
    AppendCorner(record, t.p1, FieldWidth);
    record.push_back(' ');
    AppendCorner(record, t.p2, FieldWidth);
    record.push_back(' ');
    AppendCorner(record, t.p3, FieldWidth);
    record.push_back(')');
    EndRecord(file);
}

}  // namespace

// Reports how many bytes belong to the current record and what stopped the scan. "12\r\n" gives
// length 2 and CarriageReturn; None means the bytes ran out first, and ReadRecord then refills and
// goes on with the same record.
RecordPiece ScanRecordPiece(std::string_view bytes) {
    const std::size_t carriageReturn = bytes.find('\r');
    // Only the bytes before the first CR are searched, so an end byte behind it does not cut off
    // the record that the CR completes.
    const std::size_t endByte = bytes.substr(0, carriageReturn).find(EndOfContentByte);
    if (endByte != std::string_view::npos) return {endByte, RecordEnd::EndOfContent};
    if (carriageReturn != std::string_view::npos) return {carriageReturn, RecordEnd::CarriageReturn};
    return {bytes.size(), RecordEnd::None};
}

std::optional<std::string_view> NextRecord(RecordSplitter& splitter) {
    // The position can lie beyond the content: for "ab\r" it moves from 0 to 4 while the size is
    // 3. Without the limit, substr would throw.
    const std::string_view rest = splitter.content.substr(std::min(splitter.position, splitter.content.size()));
    const RecordPiece piece = ScanRecordPiece(rest);
    const std::string_view text = rest.substr(0, piece.length);
    if (piece.end == RecordEnd::CarriageReturn) {
        // The byte after the CR (normally the LF) is skipped unseen.
        splitter.position += piece.length + 2;
        return text;
    }
    // Whether an end byte or the end of the bytes stopped the scan, nothing further is read. A
    // last record without a CR is still returned if it has characters, while an empty record
    // closed by a CR was returned above as empty text, not as nullopt.
    splitter.position = splitter.content.size();
    if (piece.length == 0) return std::nullopt;
    return text;
}

std::size_t LastNonBlank(const std::string& text) {
    const std::size_t last = text.find_last_not_of(' ');
    return last == std::string::npos ? 0 : last + 1;
}

std::string ReadCommandLine(InputFile& file) {
    std::string line;
    if (!ReadRecord(file, line, CommandLineLength)) ReportFailure(FailureKind::EndOfInput, file.path);
    // The read cuts a longer record and this pads a shorter one, so the line has exactly
    // CommandLineLength characters; the column arithmetic for the volumes relies on that.
    line.resize(CommandLineLength, ' ');
    return line;
}

std::string ReadKeyword(const std::string& commandLine) { return ReadCommandParameters(commandLine, {}); }

std::string ReadCommandParameters(const std::string& commandLine, std::initializer_list<ReadItem> parameters) {
    // One read request for the keyword and the parameters, so that a repeat
    // count or a slash acts across them as anywhere else in a read.
    std::string keyword(KeywordLength, ' ');
    std::vector<ReadItem> items{TextTarget{&keyword, KeywordLength}};
    items.insert(items.end(), parameters.begin(), parameters.end());
    ReadFreeFormatRequired(commandLine, items, ExchangePath(CommandFileName));
    return keyword;
}

void SkipHeaderRecord(InputFile& file) { SkipRecord(file); }

// The caller keeps one progress object per point and passes it again with the next record until
// the outcome is Complete.
ReadOutcome ParsePointRecord(std::string_view record, double& x, double& y, double& z, FreeFormatProgress& progress,
                             std::string_view source) {
    const ReadItem items[] = {&x, &y, &z};
    return ReadFreeFormatRecord(record, items, progress, source);
}

bool ReadPointRecord(InputFile& file, double& x, double& y, double& z) {
    // Declared outside the loop so that a point may spread over records: "1 2" followed by "3"
    // makes one point. If the records run out first, the result is false, just as when no point is
    // left.
    FreeFormatProgress progress;
    while (ReadRecord(file, file.record)) {
        if (ParsePointRecord(file.record, x, y, z, progress, file.path) == ReadOutcome::Complete) return true;
    }
    return false;
}

void ParseTriangleRecord(std::string_view record, Triangle<double>& triangle, std::string_view source) {
    ReadNineNumbers(TriangleText(record), triangle, source);
}

void ParseTriangleRecord(std::string_view record, Triangle<float>& triangle, std::string& label,
                         std::string_view source) {
    ReadNineNumbers(TriangleText(record), triangle, source);
    label = std::string(TriangleLabelText(record));
    // Pads a short or missing label with blanks and cuts a long one, so labels have a fixed
    // length.
    label.resize(LabelLength, ' ');
}

std::string_view TriangleLabelText(std::string_view record) {
    const std::string_view text = TriangleText(record);
    const std::size_t open = text.find('"');
    const std::size_t close = text.rfind('"');
    // With one quote or none, both searches give the same position and the label is empty. With
    // more than two, the inner ones belong to the label.
    return open != close ? text.substr(open + 1, close - open - 1) : std::string_view();
}

bool ReadTriangleRecord(InputFile& file, Triangle<double>& triangle) {
    // One character more than the text length, because TriangleText drops the first.
    if (!ReadRecord(file, file.record, TriangleTextLength + 1)) return false;
    ParseTriangleRecord(file.record, triangle, file.path);
    return true;
}

bool ReadTriangleRecord(InputFile& file, Triangle<float>& triangle, std::string& label) {
    if (!ReadRecord(file, file.record, TriangleTextLength + 1)) return false;
    ParseTriangleRecord(file.record, triangle, label, file.path);
    return true;
}

void WriteTriangleRecord(OutputFile& file, const Triangle<double>& triangle) { WriteTriangle(file, triangle); }

void WriteTriangleRecord(OutputFile& file, const Triangle<float>& triangle) { WriteTriangle(file, triangle); }

void WriteSegmentRecord(OutputFile& file, const Corner<double>& first, const Corner<double>& second) {
    std::string& record = RecordText(file);
    record.push_back('(');
    AppendCorner(record, first, FieldWidth);
    record.push_back(' ');
    AppendCorner(record, second, FieldWidth);
    record.push_back(')');
    EndRecord(file);
}

void WriteXyzHeaderRecord(OutputFile& file) {
    WriteText(file, "XYZ");
    EndRecord(file);
}

void WritePointRecord(OutputFile& file, float x, float y, float z) {
    AppendCorner(RecordText(file), Corner<float>{x, y, z}, FieldWidth);
    EndRecord(file);
}

// Leaves the record open so that more vertices can follow on it; the caller must call EndRecord
// after the last.
void WritePolylineVertex(OutputFile& file, const Corner<double>& vertex) {
    std::string& text = RecordText(file);
    text += " (";
    AppendCorner(text, vertex, WideFieldWidth);
    text.push_back(')');
}

void CheckRoomForVolumeResult(const std::string& commandLine) {
    // The result starts on the last non-blank column, not after it, hence the minus 1. With 80
    // columns and a result of 33, for example, column 48 is the last possible start, as 48 + 32 =
    // 80.
    const std::size_t lastColumn = CommandLineLength - (VolumeResultLength - 1);
    if (LastNonBlank(commandLine) > lastColumn) {
        ReportFailure(FailureKind::NoRoomForResult, {},
                      "the command line ends after column " + std::to_string(lastColumn) +
                          ", leaving no room for the volumes");
    }
}

void WriteVolumeResult(std::string& commandLine, float positiveVolume, float negativeVolume) {
    CheckRoomForVolumeResult(commandLine);
    // A blank line gives 0, and last - 1 would wrap around; 1 starts the result in the first
    // column.
    const std::size_t last = std::max<std::size_t>(LastNonBlank(commandLine), 1);
    std::string field;
    AppendFixed(field, positiveVolume, FieldWidth, VolumeDecimals);
    field.push_back(' ');
    AppendFixed(field, negativeVolume, FieldWidth, VolumeDecimals);
    // This 0 becomes the last non-blank character, which SetCompletionFlag later turns into 1. The
    // field is 15 + 1 + 15 + 2 = 33 characters when both volumes fit; VolumeResultLength has to
    // agree, or the line changes length.
    field += " 0";
    commandLine.replace(last - 1, VolumeResultLength, field);
}

}  // namespace scarpix
