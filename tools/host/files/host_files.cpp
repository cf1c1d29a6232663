#include "host/files/host_files.h"

#include <fstream>
#include <iostream>
#include <sstream>

#include "core/run_end.h"
#include "exchange/free_format_input.h"
#include "host/files/safe_write.h"
#include "platform/platform.h"

namespace scarpix::host {

namespace {

constexpr char CarriageReturn = '\r';

std::string RecordName(std::size_t number, const std::string& name) {
    return "record " + std::to_string(number) + " of " + name;
}

bool IsSeparator(char c) { return c == ' ' || c == '\t' || c == ',' || c == '/'; }

// The text of a record without its first character and without a ")" that
// closes it, for the segment and triangle records.
std::string InsideBrackets(const std::string& record, const std::string& where, const char* kind) {
    if (record.empty() || record[0] != '(') {
        Fail(where + " does not start with \"(\": it is not a " + kind + " record");
    }
    return record.substr(1);
}

// What went wrong in a number, in the user's words.
std::string NumberProblem(const FailureReport& failure) {
    switch (failure.kind) {
        case FailureKind::MalformedNumber:
            return "holds something that is not a number (a field of asterisks is a number that did "
                   "not fit its field)";
        case FailureKind::NoSeparatorAfterNumber:
            return "has a number followed directly by another character";
        case FailureKind::IntegerOutOfRange:
        case FailureKind::NumberOutOfRange:
            return "holds a number out of range";
        case FailureKind::ZeroRepeatCount:
            return "holds a repeat count of zero";
        default:
            return "cannot be read";
    }
}

}  // namespace

std::string Worded(const FailureReport& failure, const std::string& where) {
    return where + " " + NumberProblem(failure);
}

bool ReadNumbers(std::string_view text, std::initializer_list<ReadItem> items, const std::string& where) {
    try {
        return ReadFreeFormat(text, items, where) == ReadOutcome::Complete;
    } catch (const FailureReport& failure) {
        Fail(Worded(failure, where));
    }
}

void CheckLabel(const std::string& label) {
    if (label.size() > LabelLength) {
        Fail("the label \"" + label + "\" is longer than " + std::to_string(LabelLength) +
             " characters, the length scarpix compares");
    }
    if (label.find_first_of("\"\r\n") != std::string::npos) {
        Fail("a label cannot hold a double quote or a line end");
    }
}

std::string ReadFileBytes(const std::filesystem::path& file) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(file, error)) Fail(file.string() + ": no such file");
    std::ifstream in(file, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    if (!in) Fail(file.string() + ": cannot be read");
    return content.str();
}

std::string ReadInputBytes(const std::filesystem::path& file) {
    if (file != "-") return ReadFileBytes(file);
    std::ostringstream content;
    content << std::cin.rdbuf();
    return content.str();
}

std::string InputName(const std::filesystem::path& file) {
    return file == "-" ? std::string("standard input") : file.string();
}

void WriteFileBytes(const std::filesystem::path& file, std::string_view bytes) {
    const auto cannot = [&] { Fail(file.string() + ": cannot be written"); };
    // An open stream takes the bytes after what it holds; it is never replaced.
    if (IsStreamName(file)) return WriteToStream(file, bytes);
    // A link is replaced at its target, and the new file takes the old one's
    // permissions.
    const std::string target = platform::ResolvedPath(file.string());
    platform::NativeFile model;
    switch (platform::OpenExclusive(target, model)) {
        case platform::OpenOutcome::Opened:
        case platform::OpenOutcome::NotFound:
            break;
        case platform::OpenOutcome::NotRegularFile: {
            // A device or a pipe cannot be replaced: it takes the bytes as they come.
            std::ofstream out(file, std::ios::binary);
            out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
            out.close();
            if (!out) cannot();
            return;
        }
        default:
            cannot();
    }
    // The bytes go to a new file beside the target, which then takes the
    // target's place: a full disk or a kill leaves the old file whole.
    platform::NativeFile fresh;
    std::string temporary;
    platform::OpenOutcome created = platform::OpenOutcome::AlreadyExists;
    for (int attempt = 0; attempt < 100 && created == platform::OpenOutcome::AlreadyExists; ++attempt) {
        temporary = target + ".new" + (attempt == 0 ? std::string() : std::to_string(attempt));
        created = platform::CreateExclusive(temporary, model, fresh);
    }
    platform::CloseNativeFile(model);
    if (created != platform::OpenOutcome::Opened) cannot();
    const bool written = platform::WriteBytes(fresh, bytes.data(), bytes.size());
    if (!platform::CloseNativeFile(fresh) || !written || !platform::ReplaceFile(temporary, target)) {
        platform::RemoveFile(temporary);
        cannot();
    }
}

std::vector<std::string> SplitRecords(std::string_view bytes) {
    const std::size_t end = std::min(bytes.find(EndOfContentByte), bytes.size());
    std::vector<std::string> records;
    std::size_t start = 0;
    while (start < end) {
        const std::size_t cr = bytes.find(CarriageReturn, start);
        if (cr == std::string_view::npos || cr >= end) {
            records.emplace_back(bytes.substr(start, end - start));
            break;
        }
        records.emplace_back(bytes.substr(start, cr - start));
        start = cr + 2;  // the byte after the CR is skipped unseen
    }
    return records;
}

LabelledTriangle ParseTriangleRecord(const std::string& record, const std::string& where) {
    // The readers look at the 200 characters after the first, no further.
    const std::string text = InsideBrackets(record, where, "triangle").substr(0, TriangleTextLength);
    LabelledTriangle triangle;
    const std::size_t open = text.find('"');
    const std::size_t close = text.rfind('"');
    if (open != close) triangle.label = text.substr(open + 1, close - open - 1);
    std::string numbers = text.substr(0, open);
    const std::size_t last = numbers.find_last_not_of(" \t");
    if (last != std::string::npos && last > 0 && numbers[last] == ')' && !IsSeparator(numbers[last - 1])) {
        numbers[last] = ' ';
    }
    Triangle<double>& t = triangle.corners;
    if (!ReadNumbers(numbers, {&t.p1.x, &t.p1.y, &t.p1.z, &t.p2.x, &t.p2.y, &t.p2.z, &t.p3.x, &t.p3.y, &t.p3.z},
                     where)) {
        Fail(where + " holds fewer than nine numbers: it is not a triangle record");
    }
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
    const std::vector<std::string> records = SplitRecords(bytes);
    if (records.empty()) Fail(name + " is empty: a point file starts with a header record");
    std::vector<Corner<double>> points;
    for (std::size_t i = 1; i < records.size(); ++i) {
        const std::string where = RecordName(i + 1, name);
        if (!records[i].empty() && records[i][0] == '(') {
            Fail(where + " starts with \"(\": it is not a point record");
        }
        // A point that a record leaves incomplete goes on in the next records.
        std::string text = records[i];
        Corner<double> point{};
        bool complete = ReadNumbers(text, {&point.x, &point.y, &point.z}, where);
        while (!complete && i + 1 < records.size()) {
            text += " " + records[++i];
            complete = ReadNumbers(text, {&point.x, &point.y, &point.z}, where);
        }
        if (complete) points.push_back(point);
    }
    return points;
}

std::vector<std::pair<Corner<double>, Corner<double>>> ParseSegmentFile(std::string_view bytes,
                                                                        const std::string& name) {
    const std::vector<std::string> records = SplitRecords(bytes);
    std::vector<std::pair<Corner<double>, Corner<double>>> segments;
    for (std::size_t i = 0; i < records.size(); ++i) {
        const std::string where = RecordName(i + 1, name);
        std::string text = InsideBrackets(records[i], where, "contour segment");
        const std::size_t last = text.find_last_not_of(" \t");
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
        if (record.empty()) continue;
        if (record.size() % PolylineVertexLength != 0) {
            Fail(where + " is not a row of 53-character vertices: it is not a polyline record");
        }
        std::vector<Corner<double>> polyline;
        for (std::size_t at = 0; at < record.size(); at += PolylineVertexLength) {
            if (record.compare(at, 2, " (") != 0 || record[at + PolylineVertexLength - 1] != ')') {
                Fail(where + " has a vertex not enclosed in \" (\" and \")\": it is not a polyline record");
            }
            Corner<double> vertex{};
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
    for (const auto& [a, b] : ParseSegmentFile(bytes, "CON's segments")) lines.push_back({a, b});
    return lines;
}

}  // namespace scarpix::host
