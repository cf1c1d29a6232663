#include "host/files/user_input.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <initializer_list>

#include "core/run_end.h"
#include "exchange/exchange_records.h"
#include "exchange/free_format_input.h"
#include "host/base/host_text.h"
#include "host/files/host_files.h"

namespace scarpix::host {

namespace {

struct Line {
    std::size_t number;
    std::string_view text;
};

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    return text;
}

// The lines that hold something, numbered from 1 as an editor shows them: LF,
// CR LF and CR all end a line, a byte 26 ends the content (as in the exchange
// files), a UTF-8 byte order mark is dropped, blank lines and "#" comments
// are skipped.
std::vector<Line> ContentLines(std::string_view bytes) {
    bytes = bytes.substr(0, std::min(bytes.find(EndOfContentByte), bytes.size()));
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
    std::vector<Line> lines;
    std::size_t number = 0;
    std::size_t start = 0;
    while (start < bytes.size()) {
        std::size_t end = bytes.find_first_of("\r\n", start);
        if (end == std::string_view::npos) end = bytes.size();
        ++number;
        const std::string_view text = bytes.substr(start, end - start);
        const std::string_view content = Trimmed(text);
        if (!content.empty() && content.front() != '#') lines.push_back({number, text});
        start = end + 1;
        if (end < bytes.size() && bytes[end] == '\r' && start < bytes.size() && bytes[start] == '\n') ++start;
    }
    return lines;
}

std::string Shown(std::string_view text) {
    constexpr std::size_t Longest = 60;
    std::string shown(Trimmed(text).substr(0, Longest));
    if (Trimmed(text).size() > Longest) shown += "...";
    return "\"" + shown + "\"";
}

std::string At(const std::string& name, std::size_t line) { return name + " line " + std::to_string(line); }

// The fields of a line: split at commas when it holds one outside double
// quotes (CSV: blanks around a field are dropped, a field in double quotes
// loses them and "" in it stands for one quote), else at runs of blanks and
// tabs.
std::vector<std::string> Fields(std::string_view line) {
    bool quoted = false;
    bool commas = false;
    for (const char c : line) {
        if (c == '"') quoted = !quoted;
        if (c == ',' && !quoted) commas = true;
    }
    const auto isSeparator = [commas](char c) { return commas ? c == ',' : IsBlank(c); };
    std::vector<std::string> fields;
    std::size_t at = 0;
    for (;;) {
        if (!commas) {
            while (at < line.size() && IsBlank(line[at])) ++at;
            if (at == line.size()) break;
        }
        std::string field;
        bool inQuotes = false;
        for (; at < line.size() && (inQuotes || !isSeparator(line[at])); ++at) {
            if (line[at] == '"') {
                if (inQuotes && at + 1 < line.size() && line[at + 1] == '"') {
                    field.push_back('"');
                    ++at;
                } else {
                    inQuotes = !inQuotes;
                }
                continue;
            }
            field.push_back(line[at]);
        }
        fields.emplace_back(commas ? std::string(Trimmed(field)) : field);
        if (at == line.size()) break;
        ++at;  // the separator
    }
    return fields;
}

// A field that begins as a number does: an optional sign, then a digit or a
// point and a digit. A first line whose first field does not is a header.
bool StartsLikeNumber(std::string_view text) {
    std::size_t at = 0;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
    if (at < text.size() && text[at] == '.') ++at;
    return at < text.size() && IsDigit(text[at]);
}

struct Column {
    const char* what;                          // as the messages name it
    std::initializer_list<const char*> names;  // as a header may name it, lower case
};

const Column PointColumns[] = {
    {"x", {"x", "easting", "east"}},
    {"y", {"y", "northing", "north"}},
    {"z", {"z", "elevation", "height", "elev"}},
};

const Column TriangleColumns[] = {
    {"x1", {"x1"}}, {"y1", {"y1"}}, {"z1", {"z1"}}, {"x2", {"x2"}}, {"y2", {"y2"}},
    {"z2", {"z2"}}, {"x3", {"x3"}}, {"y3", {"y3"}}, {"z3", {"z3"}},
};

constexpr std::size_t NoColumn = static_cast<std::size_t>(-1);

struct Layout {
    std::vector<std::size_t> index;  // field of each column; empty: the values in order
    std::size_t label = NoColumn;    // field of the label
    std::size_t headerLine = 0;      // 0: no header
};

std::size_t FindColumn(const std::vector<std::string>& header, const Column& column) {
    for (std::size_t i = 0; i < header.size(); ++i) {
        const std::string name = Lower(Trimmed(header[i]));
        for (const char* candidate : column.names) {
            if (name == candidate) return i;
        }
    }
    return NoColumn;
}

template <std::size_t N>
Layout HeaderLayout(const std::vector<std::string>& header, const Column (&columns)[N], bool withLabel,
                    const std::string& name, std::size_t line) {
    Layout layout;
    layout.headerLine = line;
    std::string found, missing, aliases;
    for (const Column& column : columns) {
        const std::size_t index = FindColumn(header, column);
        layout.index.push_back(index);
        std::string& list = index == NoColumn ? missing : found;
        list += (list.empty() ? "" : ", ") + std::string(column.what);
        if (index != NoColumn) continue;
        std::string names;
        for (const char* candidate : column.names) names += (names.empty() ? "" : " or ") + std::string(candidate);
        aliases += (aliases.empty() ? "" : "; ") + names;
    }
    if (found.empty()) {
        layout.index.clear();  // a title, not column names
        return layout;
    }
    if (!missing.empty()) {
        Fail(At(name, line) + ": the header names " + found + " but no " + missing + " column (" + aliases + ")");
    }
    if (withLabel) {
        const Column label{"label", {"label"}};
        layout.label = FindColumn(header, label);
    }
    return layout;
}

void CheckNumber(const std::string& text, const std::string& where, const char* column, Precision precision) {
    if (!IsUserNumber(text, precision)) {
        Fail(where + ": " + (text.empty() ? std::string("no value") : Shown(text) + " is not a number") +
             " in column " + column +
             (precision == Precision::Single && IsUserNumber(text, Precision::Double)
                  ? std::string(" that single precision holds")
                  : std::string()));
    }
}

double ValueOf(const std::string& text) {
    double value = 0;
    ReadFreeFormat(text, {&value}, "");
    return value;
}

struct Row {
    std::size_t line;
    std::vector<std::string> text;
    std::string label;
};

// Splits an exchange record's numbers: blanks and tabs, or one comma with
// blanks around it, separate them (as the tool reads them, but an empty item
// between two commas is refused).
std::vector<std::string> RecordTokens(std::string_view text, const std::string& where) {
    std::vector<std::string> tokens;
    std::size_t at = 0;
    while (at < text.size()) {
        while (at < text.size() && IsBlank(text[at])) ++at;
        if (at < text.size() && text[at] == ',') {
            if (tokens.empty()) Fail(where + ": an empty item before the first comma");
            ++at;
            while (at < text.size() && IsBlank(text[at])) ++at;
            if (at < text.size() && text[at] == ',') Fail(where + ": two commas in a row leave an item empty");
        }
        const std::size_t start = at;
        while (at < text.size() && !IsBlank(text[at]) && text[at] != ',') ++at;
        if (at > start) tokens.emplace_back(text.substr(start, at - start));
    }
    return tokens;
}

template <std::size_t N>
std::vector<Row> ReadRows(std::string_view bytes, const std::string& name, const Column (&columns)[N],
                          bool triangles, Precision precision) {
    const char* what = triangles ? "a triangle" : "a point";
    const char* order = triangles ? "x1 y1 z1 x2 y2 z2 x3 y3 z3" : "x y z";
    const std::vector<Line> lines = ContentLines(bytes);
    std::vector<Row> rows;
    Layout layout;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const Line& line = lines[i];
        const std::string where = At(name, line.number);
        const std::string_view content = Trimmed(line.text);
        Row row{line.number, {}, {}};
        if (content.front() == '(') {
            if (!triangles)
                Fail(where + ": " + Shown(content) + " starts with \"(\", as a triangle record does, not a point");
            RecordNumbers record = ReadRecordNumbers(content, N, where, precision);
            row.text = std::move(record.text);
            row.label = std::move(record.label);
            rows.push_back(std::move(row));
            continue;
        }
        std::vector<std::string> fields = Fields(content);
        if (i == 0 && !StartsLikeNumber(fields.front())) {
            layout = HeaderLayout(fields, columns, triangles, name, line.number);
            continue;
        }
        if (layout.index.empty()) {
            if (fields.size() != N) {
                Fail(where + ": " + std::to_string(fields.size()) + (fields.size() == 1 ? " value" : " values") +
                     " found (" + Shown(content) + "); " + what + " is " + order +
                     (fields.size() > N ? " (a header line naming the columns picks them out of more)" : ""));
            }
            for (std::size_t c = 0; c < N; ++c) CheckNumber(fields[c], where, columns[c].what, precision);
            row.text = std::move(fields);
        } else {
            for (std::size_t c = 0; c < N; ++c) {
                const std::size_t index = layout.index[c];
                const std::string text = index < fields.size() ? fields[index] : std::string();
                CheckNumber(text, where, columns[c].what, precision);
                row.text.push_back(text);
            }
            if (layout.label != NoColumn && layout.label < fields.size()) row.label = fields[layout.label];
        }
        rows.push_back(std::move(row));
    }
    if (rows.empty()) {
        Fail(name + " holds no " + (triangles ? "triangle" : "point") + ": " + what + " is a line " + order);
    }
    return rows;
}

}  // namespace

bool IsUserNumber(std::string_view text, Precision precision) {
    // The form people write; the tool reads more (repeat counts, "1.5+3"),
    // which in a person's file is far more likely a mistake.
    std::size_t at = 0;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
    std::size_t digits = 0;
    while (at < text.size() && IsDigit(text[at])) ++at, ++digits;
    if (at < text.size() && text[at] == '.') {
        ++at;
        while (at < text.size() && IsDigit(text[at])) ++at, ++digits;
    }
    if (digits == 0) return false;
    if (at < text.size() && (text[at] == 'e' || text[at] == 'E' || text[at] == 'd' || text[at] == 'D')) {
        ++at;
        if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
        const std::size_t exponentStart = at;
        while (at < text.size() && IsDigit(text[at])) ++at;
        if (at == exponentStart) return false;
    }
    if (at != text.size()) return false;
    try {
        if (precision == Precision::Single) {
            float value = 0;
            return ReadFreeFormat(text, {&value}, "") == ReadOutcome::Complete && std::isfinite(value);
        }
        double value = 0;
        return ReadFreeFormat(text, {&value}, "") == ReadOutcome::Complete && std::isfinite(value);
    } catch (const FailureReport&) {
        return false;  // too many digits, out of range
    }
}

RecordNumbers ReadRecordNumbers(std::string_view record, std::size_t count, const std::string& where,
                                Precision precision) {
    record = Trimmed(record);
    if (record.empty() || record.front() != '(') Fail(where + ": " + Shown(record) + " does not start with \"(\"");
    const std::string_view text = record.substr(1);
    RecordNumbers numbers;
    const std::size_t open = text.find('"');
    const std::size_t close = text.rfind('"');
    if (open != close) numbers.label = std::string(text.substr(open + 1, close - open - 1));
    std::vector<std::string> tokens = RecordTokens(text.substr(0, open), where);
    // As the tool writes them, ")" directly follows the last number.
    if (tokens.size() >= count && tokens[count - 1].size() > 1 && tokens[count - 1].back() == ')') {
        tokens[count - 1].pop_back();
    }
    if (tokens.size() < count) {
        Fail(where + ": " + std::to_string(tokens.size()) + " numbers found (" + Shown(record) + "), " +
             std::to_string(count) + " needed");
    }
    for (std::size_t i = 0; i < count; ++i) {
        if (!IsUserNumber(tokens[i], precision)) {
            Fail(
                where + ": " + Shown(tokens[i]) + " is not a number" +
                (tokens[i].find('*') != std::string::npos ? " (asterisks: the number did not fit its field)" : ""));
        }
        numbers.value.push_back(ValueOf(tokens[i]));
        numbers.text.push_back(std::move(tokens[i]));
    }
    return numbers;
}

UserFileKind KindOfUserFile(std::string_view bytes, const std::string& name) {
    const std::vector<Line> lines = ContentLines(bytes);
    if (lines.empty()) Fail(name + " is empty: it holds no point and no triangle");
    for (std::size_t i = 0; i < lines.size() && i < 2; ++i) {
        const std::string_view content = Trimmed(lines[i].text);
        if (content.front() == '(') return UserFileKind::Triangles;
        const std::vector<std::string> fields = Fields(content);
        if (i == 0 && !StartsLikeNumber(fields.front())) {
            if (FindColumn(fields, TriangleColumns[0]) != NoColumn) return UserFileKind::Triangles;
            if (FindColumn(fields, PointColumns[0]) != NoColumn) return UserFileKind::Points;
            continue;  // a title: the next line tells
        }
        if (fields.size() == 9) return UserFileKind::Triangles;
        if (fields.size() == 3) return UserFileKind::Points;
        Fail(At(name, lines[i].number) + ": " + std::to_string(fields.size()) + " values found (" + Shown(content) +
             "); a point file has x y z a line, a triangle file nine numbers a line");
    }
    Fail(name + " holds a header line and nothing else");
}

std::vector<UserPoint> ReadUserPoints(std::string_view bytes, const std::string& name, Precision precision) {
    std::vector<UserPoint> points;
    for (Row& row : ReadRows(bytes, name, PointColumns, false, precision)) {
        UserPoint point;
        point.line = row.line;
        for (std::size_t i = 0; i < 3; ++i) point.text[i] = std::move(row.text[i]);
        point.value = {ValueOf(point.text[0]), ValueOf(point.text[1]), ValueOf(point.text[2])};
        points.push_back(std::move(point));
    }
    return points;
}

std::vector<UserTriangle> ReadUserTriangles(std::string_view bytes, const std::string& name, Precision precision) {
    std::vector<UserTriangle> triangles;
    for (Row& row : ReadRows(bytes, name, TriangleColumns, true, precision)) {
        UserTriangle triangle;
        triangle.line = row.line;
        triangle.label = std::move(row.label);
        for (std::size_t i = 0; i < 9; ++i) triangle.text[i] = std::move(row.text[i]);
        Corner<double>* corners[] = {&triangle.value.p1, &triangle.value.p2, &triangle.value.p3};
        for (std::size_t c = 0; c < 3; ++c) {
            *corners[c] = {ValueOf(triangle.text[3 * c]), ValueOf(triangle.text[3 * c + 1]),
                           ValueOf(triangle.text[3 * c + 2])};
        }
        triangles.push_back(std::move(triangle));
    }
    return triangles;
}

std::vector<Triangle<double>> CornersOf(const std::vector<UserTriangle>& triangles) {
    std::vector<Triangle<double>> corners;
    corners.reserve(triangles.size());
    for (const UserTriangle& t : triangles) corners.push_back(t.value);
    return corners;
}

std::string PointExchangeFile(const std::vector<UserPoint>& points) {
    std::string file = "XYZ\r\n";
    for (const UserPoint& point : points) {
        file += point.text[0] + " " + point.text[1] + " " + point.text[2] + "\r\n";
    }
    return file;
}

std::string TriangleExchangeFile(const std::vector<UserTriangle>& triangles, const std::string& name,
                                 const std::optional<std::string>& label) {
    if (label) CheckLabel(*label);
    std::string file;
    for (const UserTriangle& triangle : triangles) {
        const std::string& own = label ? *label : triangle.label;
        if (!label && !own.empty()) {
            try {
                CheckLabel(own);
            } catch (const HostError& error) {
                Fail(At(name, triangle.line) + ": " + error.message);
            }
        }
        std::string text;
        for (const std::string& number : triangle.text) text += (text.empty() ? "" : " ") + number;
        const bool labelled = label || !triangle.label.empty();
        // The label's closing quote, like the separator after the ninth
        // number, must lie within the characters the tool reads.
        const std::size_t needed = text.size() + (labelled ? own.size() + 3 : 0);
        if (needed > TriangleTextLength) {
            Fail(At(name, triangle.line) + ": the nine numbers" + (labelled ? " and the label" : "") + " take " +
                 std::to_string(needed) + " characters, more than the " + std::to_string(TriangleTextLength) +
                 " scarpix reads of a triangle record; write the numbers with fewer digits");
        }
        file += "(" + text + " " + (labelled ? "\"" + own + "\"" : std::string()) + ")\r\n";
    }
    return file;
}

}  // namespace scarpix::host
