/*
 * Moves whole files and standard input into memory, turns the text records of points, triangles,
 * segments and polylines into vectors and back, and writes results so that a failed run keeps the
 * old file. The parsers take bytes already read, cut them into records and put the record's
 * number, counted from 1, into their refusals. In the other direction the functions ending in "Of"
 * build the text, and WriteFileBytes and WriteFileBlocks both hand it to WriteContent. That one
 * fills a staged file and swaps it in as its last step, with the list of leftovers as the state it
 * shares with the rest of the program.
 */
#include "host/files/host_files.h"

#include "exchange/fixed_field.h"
#include "host/base/host_text.h"
#include "host/base/leftovers.h"

#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <sstream>

#include "core/run_end.h"
#include "exchange/free_format_input.h"
#include "host/files/path_checks.h"
#include "host/files/safe_write.h"
#include "platform/platform.h"

namespace scarpix::host {

namespace {

std::string RecordName(std::size_t number, const std::string& name) {
    return "record " + std::to_string(number) + " of " + name;
}

// ParseTriangleRecord asks this to tell a ")" that touches the last number from one that stands
// apart.
bool IsSeparator(char c) { return c == ' ' || c == '\t' || c == ',' || c == '/'; }

// The text of a record without its first character and without a ")" that
// closes it, for the segment and triangle records.
std::string InsideBrackets(const std::string& record, const std::string& where, const char* kind) {
    // Only the opening bracket is checked and taken off here; a closing one stays in the text.
    // ParseSegmentFile blanks it itself, and ParseTriangleRecord calls this for the check alone
    // and drops the result.
    if (record.empty() || record[0] != '(') {
        Fail(where + " does not start with \"(\": it is not a " + kind + " record");
    }
    return record.substr(1);
}

}  // namespace

// False means that the text ended before every item had its number, which the callers word
// themselves with the count they expected. Other failures go through ReadOrFail with `where`.
bool ReadNumbers(std::string_view text, std::initializer_list<ReadItem> items, const std::string& where) {
    ReadOutcome outcome = ReadOutcome::EndOfInput;
    ReadOrFail([&] { outcome = ReadFreeFormat(text, items, where); }, where);
    return outcome == ReadOutcome::Complete;
}

// An empty label and one of exactly LabelLength characters both pass.
void CheckLabel(const std::string& label) {
    if (label.size() > LabelLength) {
        Fail("the label \"" + label + "\" is longer than " + std::to_string(LabelLength) +
             " characters, the length scarpix compares");
    }
    // In a triangle record the label follows the numbers after a double quote, and a line end
    // closes the record, so either one inside a label would change how the record is read back.
    if (label.find_first_of("\"\r\n") != std::string::npos) {
        Fail("a label cannot hold a double quote or a line end");
    }
}

namespace {

// What the name is, when it cannot be read as a file: said as it is.
[[noreturn]] void NotAFile(const std::filesystem::path& file, const std::string& name) {
    const std::string what = NotRegularFile(file);
    if (!what.empty()) Fail(name + ": " + what + "; give a file of points, triangles or lines");
    Fail(name + ": no such file");
}

// The offset of the first NUL byte of the chunk read after `before` bytes:
// a text input holds none, and reading stops there.
void RefuseNul(std::string_view chunk, std::size_t before, const std::string& name) {
    // The offset counts from the start of the input: a NUL at index 10 of the second chunk of
    // 65536 bytes is reported at 65546.
    const std::size_t at = chunk.find('\0');
    if (at == std::string_view::npos) return;
    Fail(name + " holds a NUL byte at offset " + std::to_string(before + at) +
         ": not a text file; give a text file of points, triangles or lines (or the format its extension names)");
}

// Reads a stream to its end in chunks, refusing a NUL byte as soon as one comes.
std::string ReadText(std::istream& in, std::string content, const std::string& name) {
    // The caller may have read a first part already; it is checked here as well, so the loop needs
    // to look at new chunks only.
    RefuseNul(content, 0, name);
    char chunk[65536];
    // The last read usually comes up short and sets the fail bit, yet its bytes count, hence the
    // test of gcount. An input of 100000 bytes comes as 65536, then 34464, then nothing, which
    // ends the loop.
    while (in.read(chunk, sizeof chunk) || in.gcount() > 0) {
        const std::string_view read(chunk, std::size_t(in.gcount()));
        RefuseNul(read, content.size(), name);
        content.append(read);
    }
    return content;
}

}  // namespace

std::string ReadFileBytes(const std::filesystem::path& file) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(file, error)) NotAFile(file, file.string());
    std::ifstream in(file, std::ios::binary);
    // Read into one string sized by the file, and on to the end should it have grown.
    std::string content(std::size_t(std::filesystem::file_size(file, error)), '\0');
    if (error) content.clear();
    in.read(content.data(), std::streamsize(content.size()));
    // A file that shrank since its size was taken gives fewer bytes; without this cut the string
    // would keep its zero filling as if it were content.
    content.resize(std::size_t(in.gcount()));
    // The stream is still good only if the whole string was filled, so more may follow. That
    // covers a file whose size is given as 0 though it has content, as under /proc on Linux.
    if (in) {
        char chunk[65536];
        while (in.read(chunk, sizeof chunk) || in.gcount() > 0) content.append(chunk, std::size_t(in.gcount()));
    }
    // A file that could not be opened reads as zero bytes above, so this test is what tells it
    // from an empty one.
    if (in.bad() || !in.is_open()) Fail(file.string() + ": cannot be read");
    return content;
}

// Each call of the returned function adds up to `most` bytes behind what `bytes` already holds, so
// a caller can keep an unfinished tail at the front and have it completed. False means that
// nothing was added: the end of the file.
std::function<bool(std::string& bytes)> FileBlocks(const std::filesystem::path& file, std::size_t most) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(file, error)) NotAFile(file, file.string());
    // std::function needs a target that can be copied, and a stream cannot be. Held by a shared
    // pointer, copies of the function also share one reading position.
    auto in = std::make_shared<std::ifstream>(file, std::ios::binary);
    if (!in->is_open()) Fail(file.string() + ": cannot be read");
    return [in, file, most](std::string& bytes) {
        const std::size_t at = bytes.size();
        bytes.resize(at + most);
        in->read(bytes.data() + at, std::streamsize(most));
        bytes.resize(at + std::size_t(in->gcount()));
        if (in->bad()) Fail(file.string() + ": cannot be read");
        return bytes.size() > at;
    };
}

std::string ReadInputBytes(const std::filesystem::path& file) {
    if (file == "-") return ReadText(std::cin, {}, InputName(file));
    std::error_code error;
    if (!std::filesystem::is_regular_file(file, error)) NotAFile(file, file.string());
    std::ifstream in(file, std::ios::binary);
    if (!in.is_open()) Fail(file.string() + ": cannot be read");
    // The first chunk as large as the file, so that its bytes are held once.
    std::string content(std::size_t(std::filesystem::file_size(file, error)), '\0');
    if (error) content.clear();
    in.read(content.data(), std::streamsize(content.size()));
    // Must come before ReadText: zero filling left over from a shorter read would be refused as
    // NUL bytes.
    content.resize(std::size_t(in.gcount()));
    if (in.bad()) Fail(file.string() + ": cannot be read");
    // Checks the first part for NUL bytes and reads on if the file has grown. After a short first
    // read the stream has already failed, so the loop in there adds nothing.
    content = ReadText(in, std::move(content), file.string());
    if (in.bad()) Fail(file.string() + ": cannot be read");
    return content;
}

std::string InputName(const std::filesystem::path& file) {
    return file == "-" ? std::string("standard input") : file.string();
}

void AppendFileBytes(const std::filesystem::path& file, std::string_view bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::app);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the buffer, so a disk that fills up at the last moment shows in the test
    // below; tested before the close, it could go unseen.
    out.close();
    if (!out) Fail(file.string() + ": cannot be written");
}

namespace {

// The content: what `blocks` makes where they are given, else `bytes`.
void WriteContent(const std::filesystem::path& file, std::string_view bytes,
                  const std::function<void(const BlockSink&)>* blocks) {
    const auto cannot = [&] { Fail(file.string() + ": cannot be written"); };
    std::string made;
    // For targets that cannot be staged, the blocks are gathered in `made` first. The producer has
    // then finished before the first byte goes out, and one that throws leaves no half result on a
    // stream or device. The view points into `made` or `bytes`, both of which outlive its use.
    const auto whole = [&]() -> std::string_view {
        if (blocks == nullptr) return bytes;
        (*blocks)([&made](std::string_view block) { made.append(block); });
        return made;
    };
    // An open stream takes the bytes after what it holds; it is never replaced.
    if (IsStreamName(file)) return WriteToStream(file, whole());
    // A link is replaced at its target, and the new file takes the old one's
    // permissions.
    const std::string target = platform::ResolvedPath(file.string());
    platform::NativeFile model;
    // Starting as InUse lets the loop run at least once. It makes at most 250 attempts with a
    // pause before each but the first; a file still in use after that falls to the default case
    // and is refused.
    platform::OpenOutcome opened = platform::OpenOutcome::InUse;
    // Another run may hold the file for a moment.
    for (int attempt = 0; attempt < 250 && opened == platform::OpenOutcome::InUse; ++attempt) {
        if (attempt > 0) platform::PauseBeforeRetry();
        opened = platform::OpenExclusive(target, model);
    }
    switch (opened) {
        case platform::OpenOutcome::Opened:
        // A missing target is no failure: the staged file becomes the new file.
        case platform::OpenOutcome::NotFound:
            break;
        case platform::OpenOutcome::NotRegularFile: {
            // A device or a pipe cannot be replaced: it takes the bytes as they come.
            const std::string_view content = whole();
            std::ofstream out(file, std::ios::binary);
            out.write(content.data(), static_cast<std::streamsize>(content.size()));
            out.close();
            if (!out) cannot();
            return;
        }
        default:
            cannot();
    }
    // The bytes go to a file of this run's own beside the target, held until
    // it takes the target's place: a full disk or a kill leaves the old file
    // whole, and another run writing the same target leaves one whole result.
    platform::StagedFile fresh;
    std::size_t entry = 0;
    // Until the entry is in the list, this function alone knows of the staged file, so the handler
    // has to release it. An empty path means that it was never made.
    try {
        // Made and entered at once, so that a signal removes it.
        const auto held = HoldLeftovers();
        fresh = CreateStagedFile(target, model);
        entry = AddLeftover({fresh.path, 0, false});
    } catch (...) {
        if (!fresh.path.empty()) platform::ReleaseStagedFile(fresh);
        platform::CloseNativeFile(model);
        throw;
    }
    // The old file served as the model for the staged one and is let go before the content is
    // made, so a slow producer does not keep it held.
    platform::CloseNativeFile(model);
    bool written = true;
    try {
        if (blocks == nullptr) {
            written = platform::WriteBytes(fresh.handle, bytes.data(), bytes.size());
        } else {
            (*blocks)([&](std::string_view block) {
                // After one failed write the later blocks are skipped, but the producer still runs
                // to its end; the failure is reported once, after the clean-up.
                written = written && platform::WriteBytes(fresh.handle, block.data(), block.size());
            });
        }
    } catch (...) {
        // The content failed half made: what it wrote goes, the old file stays.
        platform::ReleaseStagedFile(fresh);
        DropLeftover(entry);
        throw;
    }
    written = written && platform::FinishWriting(fresh.handle);
    // A short or failed write stops at the first operand, so an incomplete file never takes the
    // target's place.
    const bool replaced = written && platform::ReplaceStagedFile(fresh) == platform::ReplaceOutcome::Replaced;
    // Release comes before the entry is dropped, so the staged file stays listed for as long as it
    // may exist, and both come before the refusal, which leaves the function.
    platform::ReleaseStagedFile(fresh);
    DropLeftover(entry);
    if (!replaced) cannot();
}

}  // namespace

void WriteFileBytes(const std::filesystem::path& file, std::string_view bytes) {
    WriteContent(file, bytes, nullptr);
}

void WriteFileBlocks(const std::filesystem::path& file, const std::function<void(const BlockSink&)>& content) {
    WriteContent(file, {}, &content);
}

// The records are copies and stay valid after `bytes` is gone. ParsePointFile walks the splitter
// itself and spares these copies.
std::vector<std::string> SplitRecords(std::string_view bytes) {
    std::vector<std::string> records;
    RecordSplitter splitter{bytes};
    while (const std::optional<std::string_view> record = NextRecord(splitter)) records.emplace_back(*record);
    return records;
}

// Label and numbers are taken from the record separately: the label by TriangleLabelText, the
// numbers from the part before the first double quote, or from the first 1 + TriangleTextLength
// characters if that is shorter. The opening bracket stays in that part.
LabelledTriangle ParseTriangleRecord(const std::string& record, const std::string& where) {
    InsideBrackets(record, where, "triangle");
    LabelledTriangle triangle{{}, std::string(TriangleLabelText(record))};
    // The form TIN and TRN write closes the numbers with ")" right after the
    // ninth; read as a blank, the rest is the readers' own form.
    std::string numbers = record.substr(0, std::min(record.find('"', 1), 1 + TriangleTextLength));
    const std::size_t last = numbers.find_last_not_of(" \t");
    // With `last` above 1 there is at least one character between the brackets, so "()" is left as
    // it is. In "... 7.5)" the bracket touches the number and becomes a blank; in "... 7.5 )" it
    // follows a separator and stays.
    if (last != std::string::npos && last > 1 && numbers[last] == ')' && !IsSeparator(numbers[last - 1])) {
        numbers[last] = ' ';
    }
    ReadOrFail([&] { scarpix::ParseTriangleRecord(numbers, triangle.corners, where); }, where,
               [&](const FailureReport& failure) {
                   // Only running out of numbers gets this wording; for other kinds of failure the
                   // text handed back is empty.
                   return failure.kind == FailureKind::EndOfInput
                              ? where + " holds fewer than nine numbers: it is not a triangle record"
                              : std::string();
               });
    return triangle;
}

std::vector<LabelledTriangle> ParseTriangleFile(std::string_view bytes, const std::string& name) {
    const std::vector<std::string> records = SplitRecords(bytes);
    std::vector<LabelledTriangle> triangles;
    for (std::size_t i = 0; i < records.size(); ++i) {
        triangles.push_back(ParseTriangleRecord(records[i], RecordName(i + 1, name)));
    }
    return triangles;
}

std::vector<Triangle<double>> TrianglesOf(std::string_view bytes, const std::string& name) {
    std::vector<Triangle<double>> triangles;
    for (const LabelledTriangle& t : ParseTriangleFile(bytes, name)) triangles.push_back(t.corners);
    return triangles;
}

std::vector<Corner<double>> ParsePointFile(std::string_view bytes, const std::string& name) {
    RecordSplitter splitter{bytes};
    // The header is skipped whatever it says; only its absence is refused.
    if (!NextRecord(splitter)) Fail(name + " is empty: a point file starts with a header record");
    std::vector<Corner<double>> points;
    Corner<double> point{};
    FreeFormatProgress progress;
    bool begins = true;
    std::string where;
    // Counting starts at 2 because the header was record 1.
    for (std::size_t number = 2; const std::optional<std::string_view> record = NextRecord(splitter); ++number) {
        // While a point is being continued, `where` keeps naming the record it began in, and the
        // test for a bracket is not made.
        if (begins) {
            where = RecordName(number, name);
            if (!record->empty() && record->front() == '(') {
                Fail(where + " starts with \"(\": it is not a point record");
            }
        }
        // A point that a record leaves incomplete goes on in the next records.
        ReadOutcome outcome = ReadOutcome::EndOfInput;
        ReadOrFail([&] { outcome = ParsePointRecord(*record, point.x, point.y, point.z, progress, where); }, where);
        // With the records "1 2" and "3" the first leaves the point open and the second completes
        // it, giving one point. A point still open when the records end is not added.
        begins = outcome == ReadOutcome::Complete;
        if (begins) {
            points.push_back(point);
            point = {};
            // The progress must be cleared together with the point, or the next record would be
            // read as a continuation of the finished one.
            progress = {};
        }
    }
    return points;
}

std::vector<std::pair<Corner<double>, Corner<double>>> ParseSegmentFile(std::string_view bytes,
                                                                        const std::string& name) {
    // Segment files have no header, so the first record is data already, and an empty record is
    // refused by InsideBrackets.
    const std::vector<std::string> records = SplitRecords(bytes);
    std::vector<std::pair<Corner<double>, Corner<double>>> segments;
    for (std::size_t i = 0; i < records.size(); ++i) {
        const std::string where = RecordName(i + 1, name);
        std::string text = InsideBrackets(records[i], where, "contour segment");
        const std::size_t last = text.find_last_not_of(" \t");
        // The closing bracket is blanked so that only numbers and separators reach the reader; a
        // record without one is taken too.
        if (last != std::string::npos && text[last] == ')') text[last] = ' ';
        Corner<double> a{}, b{};
        if (!ReadNumbers(text, {&a.x, &a.y, &a.z, &b.x, &b.y, &b.z}, where)) {
            Fail(where + " holds fewer than six numbers: it is not a contour segment record");
        }
        segments.emplace_back(a, b);
    }
    return segments;
}

std::vector<std::vector<Corner<double>>> ParsePolylineFile(std::string_view bytes, const std::string& name) {
    const std::vector<std::string> records = SplitRecords(bytes);
    if (records.empty()) Fail(name + " is empty: a polyline file starts with a header record");
    std::vector<std::vector<Corner<double>>> polylines;
    for (std::size_t i = 1; i < records.size(); ++i) {
        const std::string& record = records[i];
        const std::string where = RecordName(i + 1, name);
        // Skipped records still count, so the numbers in later messages match the file.
        if (record.empty()) continue;
        // This makes the fixed offsets below valid: a record of 106 characters holds two vertices,
        // at 0 and 53, and no access runs past its end.
        if (record.size() % PolylineVertexLength != 0) {
            Fail(where + " is not a row of 53-character vertices: it is not a polyline record");
        }
        std::vector<Corner<double>> polyline;
        for (std::size_t at = 0; at < record.size(); at += PolylineVertexLength) {
            if (record.compare(at, 2, " (") != 0 || record[at + PolylineVertexLength - 1] != ')') {
                Fail(where + " has a vertex not enclosed in \" (\" and \")\": it is not a polyline record");
            }
            Corner<double> vertex{};
            // Leaves out the two characters in front and the bracket behind, so 50 of the 53
            // remain: three fields of 16 and two blanks.
            const std::string_view fields = std::string_view(record).substr(at + 2, PolylineVertexLength - 3);
            if (!ReadNumbers(fields, {&vertex.x, &vertex.y, &vertex.z}, where)) {
                Fail(where + " has a vertex with fewer than three numbers");
            }
            polyline.push_back(vertex);
        }
        polylines.push_back(std::move(polyline));
    }
    return polylines;
}

std::vector<std::vector<Corner<double>>> SegmentLines(std::string_view bytes) {
    std::vector<std::vector<Corner<double>>> lines;
    // The text stands in for a file name in refusals, as in "record 3 of CON's segments". Segments
    // are not joined: each becomes a line of two vertices.
    for (const auto& [a, b] : ParseSegmentFile(bytes, "CON's segments")) lines.push_back({a, b});
    return lines;
}

namespace {

// The exchange form's fields: fifteen or sixteen characters, six decimals.
constexpr int FieldWidth = 15;
// The polyline reader depends on this width: 2 + 16 + 1 + 16 + 1 + 16 + 1 makes the 53 characters
// of a vertex. Six decimals and the point leave nine characters for the sign and whole digits,
// against eight in the narrower field.
constexpr int WideFieldWidth = 16;
constexpr int FieldDecimals = 6;

void AppendCorner(std::string& text, const Corner<double>& c, int width) {
    AppendFixed(text, c.x, width, FieldDecimals);
    text += ' ';
    AppendFixed(text, c.y, width, FieldDecimals);
    text += ' ';
    AppendFixed(text, c.z, width, FieldDecimals);
}

}  // namespace

std::string PolylineFileOf(const std::vector<std::vector<Corner<double>>>& lines) {
    // The empty first record is the header that ParsePolylineFile skips. A line without vertices
    // also gives an empty record, which is skipped on reading.
    std::string text = "\r\n";
    for (const std::vector<Corner<double>>& line : lines) {
        for (const Corner<double>& c : line) {
            text += " (";
            AppendCorner(text, c, WideFieldWidth);
            text += ')';
        }
        text += "\r\n";
    }
    return text;
}

std::string SegmentFileOf(const std::vector<std::vector<Corner<double>>>& lines) {
    std::string text;
    for (const std::vector<Corner<double>>& line : lines) {
        // Starting at 1 pairs each vertex with the one before it: four vertices give three
        // records, and a line of one or none gives nothing.
        for (std::size_t i = 1; i < line.size(); ++i) {
            text += '(';
            AppendCorner(text, line[i - 1], FieldWidth);
            text += ' ';
            AppendCorner(text, line[i], FieldWidth);
            text += ")\r\n";
        }
    }
    return text;
}

std::string NodeFileOf(const std::vector<Corner<double>>& nodes) {
    // ParsePointFile drops the first record, so without this header the first node would be lost
    // on reading.
    std::string text = "XYZ\r\n";
    for (const Corner<double>& n : nodes) {
        AppendCorner(text, n, FieldWidth);
        text += "\r\n";
    }
    return text;
}

// Unlike NodeFileOf, no field width is given, so a reader has to part the numbers at the blanks
// and not by column.
std::string GridNodeFileOf(const std::vector<Corner<double>>& nodes) {
    std::string text = "GRID NODES\r\n";
    for (const Corner<double>& n : nodes)
        text += ShortDecimal(n.x, 6) + " " + ShortDecimal(n.y, 6) + " " + ShortDecimal(n.z, 6) + "\r\n";
    return text;
}

// Makes the same pairs as SegmentFileOf, but from the doubles themselves, so nothing is rounded to
// six decimals on the way.
std::vector<std::vector<Corner<double>>> SegmentsOfLines(const std::vector<std::vector<Corner<double>>>& lines) {
    std::vector<std::vector<Corner<double>>> segments;
    for (const std::vector<Corner<double>>& line : lines) {
        for (std::size_t i = 1; i < line.size(); ++i) segments.push_back({line[i - 1], line[i]});
    }
    return segments;
}

}  // namespace scarpix::host
