#include "host/files/user_input.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <exception>
#include <functional>
#include <initializer_list>
#include <thread>
#include <utility>

#include "core/run_end.h"
#include "exchange/exchange_records.h"
#include "exchange/free_format_input.h"
#include "host/base/host_text.h"
#include "host/files/host_files.h"
#include "host/survey/local_origin.h"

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

// Steps through the lines that hold something, numbered from 1 as an editor
// shows them: LF, CR LF and CR all end a line, a byte 26 ends the content (as
// in the exchange files), a UTF-8 byte order mark is dropped, blank lines and
// "#" comments are skipped. Nothing is kept of the lines passed.
struct LineReader {
    std::string_view bytes;
    std::size_t at = 0;
    std::size_t number = 0;
};

LineReader StartLines(std::string_view bytes) {
    bytes = bytes.substr(0, std::min(bytes.find(EndOfContentByte), bytes.size()));
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
    return {bytes};
}

bool NextLine(LineReader& reader, Line& line) {
    const std::string_view bytes = reader.bytes;
    while (reader.at < bytes.size()) {
        std::size_t end = bytes.find_first_of("\r\n", reader.at);
        if (end == std::string_view::npos) end = bytes.size();
        ++reader.number;
        const std::string_view text = bytes.substr(reader.at, end - reader.at);
        reader.at = end + 1;
        if (end < bytes.size() && bytes[end] == '\r' && reader.at < bytes.size() && bytes[reader.at] == '\n') {
            ++reader.at;
        }
        const std::string_view content = Trimmed(text);
        if (!content.empty() && content.front() != '#') {
            line = {reader.number, text};
            return true;
        }
    }
    return false;
}

// The lines that hold content, the first `most` of them.
std::vector<Line> ContentLines(std::string_view bytes, std::size_t most = SIZE_MAX) {
    std::vector<Line> lines;
    LineReader reader = StartLines(bytes);
    Line line{};
    while (lines.size() < most && NextLine(reader, line)) lines.push_back(line);
    return lines;
}

std::string Shown(std::string_view text) {
    constexpr std::size_t Longest = 60;
    std::string shown(Trimmed(text).substr(0, Longest));
    if (Trimmed(text).size() > Longest) shown += "...";
    return "\"" + shown + "\"";
}

std::string At(const std::string& name, std::size_t line) { return name + " line " + std::to_string(line); }

enum class Separator { Blanks, Comma, Semicolon };

// A semicolon outside double quotes separates the fields of the line, else a
// comma does (unless commas are decimal commas), else runs of blanks and tabs.
Separator SeparatorOf(std::string_view line, bool decimalComma) {
    bool quoted = false;
    bool comma = false;
    for (const char c : line) {
        if (c == '"') quoted = !quoted;
        if (quoted) continue;
        if (c == ';') return Separator::Semicolon;
        if (c == ',') comma = true;
    }
    return comma && !decimalComma ? Separator::Comma : Separator::Blanks;
}

// At most this many fields of a line are kept, each of at most this many
// bytes (a longer one is cut and ends in "...", which no number does): a
// line of millions of values, or one long word, takes no copy of its size.
constexpr std::size_t MostFields = 1024;
constexpr std::size_t MostFieldBytes = 4096;

// The fields of a line split at its separator (at a comma or semicolon the
// blanks around a field are dropped), a field in double quotes loses them and
// "" in it stands for one quote. The strings of `fields` are reused. Returns
// how many fields the line holds, those beyond MostFields counted only.
std::size_t SplitFields(std::string_view line, Separator separator, std::vector<std::string>& fields) {
    const bool blanks = separator == Separator::Blanks;
    const char mark = separator == Separator::Semicolon ? ';' : ',';
    const auto isSeparator = [blanks, mark](char c) { return blanks ? IsBlank(c) : c == mark; };
    fields.clear();
    std::size_t count = 0;
    std::string skipped;
    std::size_t at = 0;
    for (;;) {
        if (blanks) {
            while (at < line.size() && IsBlank(line[at])) ++at;
            if (at == line.size()) break;
        }
        ++count;
        std::string& field = count <= MostFields ? fields.emplace_back() : skipped;
        field.clear();
        bool inQuotes = false;
        bool cut = false;
        for (; at < line.size() && (inQuotes || !isSeparator(line[at])); ++at) {
            if (line[at] == '"') {
                if (inQuotes && at + 1 < line.size() && line[at + 1] == '"') {
                    if (field.size() < MostFieldBytes) field.push_back('"');
                    ++at;
                } else {
                    inQuotes = !inQuotes;
                }
                continue;
            }
            if (field.size() < MostFieldBytes) {
                field.push_back(line[at]);
            } else {
                cut = true;
            }
        }
        if (!blanks) {
            const std::string_view trimmed = Trimmed(field);
            if (trimmed.size() != field.size()) field = std::string(trimmed);
        }
        if (cut) field.replace(field.size() - 3, 3, "...");
        if (at == line.size()) break;
        ++at;  // the separator
    }
    return count;
}

std::vector<std::string> Fields(std::string_view line, bool decimalComma = false) {
    std::vector<std::string> fields;
    SplitFields(line, SeparatorOf(line, decimalComma), fields);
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
        std::vector<std::string> fields;
        const std::size_t count = SplitFields(content, SeparatorOf(content, false), fields);
        if (i == 0 && !StartsLikeNumber(fields.front())) {
            layout = HeaderLayout(fields, columns, triangles, name, line.number);
            continue;
        }
        if (layout.index.empty()) {
            if (count != N) {
                Fail(where + ": " + std::to_string(count) + (count == 1 ? " value" : " values") + " found (" +
                     Shown(content) + "); " + what + " is " + order +
                     (count > N ? " (a header line naming the columns picks them out of more)" : ""));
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

// ---------------------------------------------------------------------------
// Point files: the columns of a point, told by the reading's letters, the
// header or the first point.

enum Role : std::size_t { East, North, Height, Number, Code, RoleCount };

const char* const RoleNames[RoleCount] = {"easting (E or X)", "northing (N or Y)", "height (Z)", "point number (P)",
                                          "description (D)"};

struct PointLayout {
    std::string letters;  // one a field, as PointReading::columns spells them
    std::array<std::size_t, RoleCount> field{NoColumn, NoColumn, NoColumn, NoColumn, NoColumn};
    bool exact = true;   // a line holds exactly these fields (a header's columns: at least)
    std::string source;  // how the order was found, for the messages
};

std::optional<Role> RoleOfLetter(char letter) {
    switch (letter) {
        case 'E':
        case 'X':
            return East;
        case 'N':
        case 'Y':
            return North;
        case 'Z':
            return Height;
        case 'P':
            return Number;
        case 'D':
            return Code;
        default:
            return std::nullopt;
    }
}

// The fields of each role; `what` names the letters in the messages.
PointLayout LayoutOfLetters(std::string letters, const std::string& what) {
    PointLayout layout;
    for (std::size_t i = 0; i < letters.size(); ++i) {
        char& letter = letters[i];
        if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
        if (letter == '-') continue;
        const std::optional<Role> role = RoleOfLetter(letter);
        if (!role) {
            Fail(what + ": \"" + std::string(1, letter) + "\" is not a column letter (P, N, E, Z, D, X, Y or -)");
        }
        if (layout.field[*role] != NoColumn) Fail(what + " names two " + RoleNames[*role] + " columns");
        layout.field[*role] = i;
    }
    for (const Role role : {East, North, Height}) {
        if (layout.field[role] == NoColumn) Fail(what + " names no " + RoleNames[role] + " column");
    }
    layout.letters = std::move(letters);
    return layout;
}

struct HeaderName {
    char letter;
    std::initializer_list<const char*> names;  // lower case; Höhe in UTF-8 and Windows-1252
};

const HeaderName HeaderNames[] = {
    {'X', {"x"}},
    {'E', {"e", "east", "easting", "r", "rechtswert"}},
    {'Y', {"y"}},
    {'N', {"n", "north", "northing", "hochwert"}},
    {'Z', {"z", "elevation", "height", "elev", "h\xC3\xB6he", "h\xC3\x96he", "h\xF6he", "h\xD6he", "hoehe"}},
    {'P', {"p", "pt", "pnt", "point", "id"}},
    {'D', {"d", "desc", "code", "description"}},
};

// The letter of a header's column name, '-' for a name not known. "H" is the
// northing beside an R (Rechtswert) column, else the height.
char LetterOfName(const std::string& name, bool rightAndHigh) {
    if (name == "h") return rightAndHigh ? 'N' : 'Z';
    for (const HeaderName& known : HeaderNames) {
        for (const char* candidate : known.names) {
            if (name == candidate) return known.letter;
        }
    }
    return '-';
}

std::string HeaderLetters(const std::vector<std::string>& header) {
    std::vector<std::string> names;
    bool rightAndHigh = false;
    for (const std::string& field : header) {
        names.push_back(Lower(Trimmed(field)));
        rightAndHigh = rightAndHigh || names.back() == "r" || names.back() == "rechtswert";
    }
    std::string letters;
    for (const std::string& name : names) letters.push_back(LetterOfName(name, rightAndHigh));
    return letters;
}

bool NamesPointColumns(const std::vector<std::string>& header) {
    return HeaderLetters(header).find_first_of("EXNYZ") != std::string::npos;
}

// The layout a header names; none when it names no coordinate (a title).
std::optional<PointLayout> HeaderLayout(const std::vector<std::string>& header, const std::string& where) {
    const std::string letters = HeaderLetters(header);
    if (letters.find_first_of("EXNYZ") == std::string::npos) return std::nullopt;
    const char* const shown[] = {"x", "y", "z"};
    const char* const aliases[] = {"x or easting or e", "y or northing or n", "z or elevation or height or elev"};
    std::string found, missing, names;
    for (const Role role : {East, North, Height}) {
        const std::size_t count = static_cast<std::size_t>(std::count_if(
            letters.begin(), letters.end(), [role](char c) { return c != '-' && RoleOfLetter(c) == role; }));
        if (count > 1) Fail(where + ": the header names " + RoleNames[role] + " columns twice");
        std::string& list = count == 0 ? missing : found;
        list += (list.empty() ? "" : ", ") + std::string(shown[role]);
        if (count == 0) names += (names.empty() ? "" : "; ") + std::string(aliases[role]);
    }
    if (!missing.empty())
        Fail(where + ": the header names " + found + " but no " + missing + " column (" + names + ")");
    PointLayout layout = LayoutOfLetters(letters, where + ": the header");
    layout.exact = false;
    layout.source = "as the header on line " + where.substr(where.rfind(' ') + 1) + " names them";
    return layout;
}

// A comma between digits made a decimal point; false when the text has none
// or is no such number.
bool DecimalComma(std::string& text) {
    const std::size_t comma = text.find(',');
    if (comma == std::string::npos || comma == 0 || comma + 1 == text.size()) return false;
    if (text.find(',', comma + 1) != std::string::npos) return false;
    if (!IsDigit(text[comma - 1]) || !IsDigit(text[comma + 1])) return false;
    text[comma] = '.';
    return true;
}

bool IsNumberField(std::string text, bool decimalComma) {
    if (decimalComma) DecimalComma(text);
    return IsUserNumber(text, Precision::Double);
}

// Five values with a point number first, three numbers and a text last (at a
// run of blanks the text may hold more words).
bool LooksLikePnezd(const std::vector<std::string>& fields, Separator separator, bool decimalComma) {
    if (fields.size() < 5 || (fields.size() > 5 && separator != Separator::Blanks)) return false;
    if (fields[0].empty() || IsNumberField(fields[4], decimalComma)) return false;
    for (std::size_t i = 1; i <= 3; ++i) {
        if (!IsNumberField(fields[i], decimalComma)) return false;
    }
    return true;
}

std::string ColumnName(const PointLayout& layout, Role role) {
    const char letter = layout.letters[layout.field[role]];
    if (letter == 'X' || letter == 'Y') return std::string(1, char(letter - 'A' + 'a'));
    if (role == Height && layout.letters.find_first_of("XY") != std::string::npos) return "z";
    return std::string(1, letter);
}

struct PointScan {
    const std::string& name;
    Precision precision;
    const PointReading& reading;
    std::optional<PointLayout> layout;
    bool first = true;                // no line read yet
    std::vector<std::string> fields;  // of the current line, reused
    std::size_t count = 0;            // the fields the current line holds
    PointList list;
};

// The option that would read a line that does not fit: decimal commas, when
// the line splits into numbers with them, else the columns.
std::string OptionHint(std::string_view content, std::size_t expected, const PointReading& reading) {
    if (!reading.decimalComma && content.find(',') != std::string_view::npos) {
        std::vector<std::string> fields = Fields(content, true);
        const bool fits = expected == 0 ? fields.size() >= 3 : fields.size() == expected;
        if (fits && std::any_of(fields.begin(), fields.end(), [](std::string f) { return DecimalComma(f); })) {
            return "; --decimal-comma reads decimal commas";
        }
    }
    if (reading.columns.empty()) return "; --columns names the order of the values, for instance --columns PENZD";
    return "";
}

[[noreturn]] void FailCount(const PointScan& scan, const Line& line, std::size_t expected,
                            const std::string& shape) {
    const std::string_view content = Trimmed(line.text);
    const std::size_t found = scan.count;
    const bool plain = shape == "a point is x y z";
    Fail(At(scan.name, line.number) + ": " + Plural(found, "value", "values") + " found (" + Shown(content) +
         "); " + shape +
         (plain && found > 3 ? " (a header line naming the columns picks them out of more, and five values with a "
                               "text last are P N E Z D)"
                             : "") +
         OptionHint(content, expected, scan.reading));
}

// The order of the points, told by the first one when nothing else told it.
PointLayout ContentLayout(const PointScan& scan, const Line& line, Separator separator, bool decimalComma) {
    if (scan.count == 3) {
        PointLayout layout = LayoutOfLetters("XYZ", "");
        layout.source = "a point is x y z";
        return layout;
    }
    if (LooksLikePnezd(scan.fields, separator, decimalComma)) {
        PointLayout layout = LayoutOfLetters("PNEZD", "");
        layout.source = "a point is P N E Z D here, as line " + std::to_string(line.number) + " shows";
        return layout;
    }
    FailCount(scan, line, 0, "a point is x y z");
}

void CheckPointNumber(const PointScan& scan, const std::string& text, std::size_t line, Role role) {
    if (IsUserNumber(text, scan.precision)) return;
    CheckNumber(text, At(scan.name, line), ColumnName(*scan.layout, role).c_str(), scan.precision);
}

void AddPoint(PointScan& scan, const Line& line, Separator separator, bool decimalComma) {
    const PointLayout& layout = *scan.layout;
    std::vector<std::string>& fields = scan.fields;
    const std::size_t expected = layout.letters.size();
    if (layout.exact && separator == Separator::Blanks && layout.field[Code] == expected - 1 &&
        fields.size() > expected) {
        // The description takes the rest of the line.
        for (std::size_t i = expected; i < fields.size(); ++i) fields[expected - 1] += " " + fields[i];
        fields.resize(expected);
    }
    if ((layout.exact && fields.size() != expected) || scan.count > MostFields)
        FailCount(scan, line, expected, layout.source);
    // A header's columns missing at the end of a line are empty values.
    for (const std::size_t field : layout.field) {
        if (field != NoColumn && field >= fields.size()) fields.resize(field + 1);
    }
    for (const Role role : {East, North, Height}) {
        std::string& text = fields[layout.field[role]];
        if (decimalComma && DecimalComma(text)) scan.list.decimalComma = true;
        CheckPointNumber(scan, text, line.number, role);
    }
    std::array<std::string_view, 5> texts;
    for (const auto& [role, at] : {std::pair{East, 0}, std::pair{North, 1}, std::pair{Height, 2},
                                   std::pair{Number, 3}, std::pair{Code, 4}}) {
        if (layout.field[role] != NoColumn) texts[std::size_t(at)] = fields[layout.field[role]];
    }
    AppendPoint(scan.list, texts, line.number, scan.name);
}

void ReadPointLine(PointScan& scan, const Line& line) {
    const std::string_view content = Trimmed(line.text);
    if (content.front() == '(') {
        Fail(At(scan.name, line.number) + ": " + Shown(content) +
             " starts with \"(\", as a triangle record does, not a point");
    }
    const Separator separator = SeparatorOf(content, scan.reading.decimalComma);
    const bool decimalComma = scan.reading.decimalComma || separator == Separator::Semicolon;
    scan.count = SplitFields(content, separator, scan.fields);
    if (std::exchange(scan.first, false)) {
        const std::vector<std::string>& fields = scan.fields;
        bool header = false;
        if (scan.layout) {
            for (const Role role : {East, North, Height}) {
                const std::size_t field = scan.layout->field[role];
                header = header || field >= fields.size() || !IsNumberField(fields[field], decimalComma);
            }
        } else if (!StartsLikeNumber(fields.front()) && !LooksLikePnezd(fields, separator, decimalComma)) {
            scan.layout = HeaderLayout(fields, At(scan.name, line.number));
            header = true;
        }
        if (header) return;
    }
    if (!scan.layout) scan.layout = ContentLayout(scan, line, separator, decimalComma);
    AddPoint(scan, line, separator, decimalComma);
}

// Room for every point at once, so that the list never moves while it grows:
// a point's text is at most its line and two bytes, a point at most a line.
// The lines the bytes end, as NextLine counts them: LF, CR LF and a lone CR each end one.
std::size_t LineEnds(std::string_view bytes) {
    std::size_t ends = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\n' || (bytes[i] == '\r' && (i + 1 == bytes.size() || bytes[i + 1] != '\n'))) ++ends;
    }
    return ends;
}

void ReservePoints(std::string_view bytes, PointList& list) {
    const std::size_t lines = LineEnds(bytes) + 1;
    list.text.reserve(bytes.size() + 2 * lines + 3);
    list.start.reserve(lines);
    list.line.reserve(lines);
}

// Below this many bytes after the first point a file is read on one thread.
constexpr std::size_t SharedOutBytes = 1 << 20;

// The rest of the file after the first point, in pieces of whole lines read
// side by side, each into a list of its own, then joined in their order: the
// first line that cannot be read is the first of the earliest piece that
// holds one, as on one thread. A file with lone CR line ends is read on one
// thread, for only LF tells where a line ends without reading from the start.
void ReadRest(PointScan& scan, LineReader& reader) {
    const std::string_view rest = reader.bytes.substr(reader.at);
    std::size_t pieces = std::min<std::size_t>(scan.reading.threads, rest.size() / SharedOutBytes + 1);
    for (std::size_t at = rest.find('\r'); pieces > 1 && at != std::string_view::npos;
         at = rest.find('\r', at + 1)) {
        if (at + 1 == rest.size() || rest[at + 1] != '\n') pieces = 1;
    }
    Line line{};
    if (pieces <= 1) {
        while (NextLine(reader, line)) ReadPointLine(scan, line);
        return;
    }
    // Each piece starts after an LF; its first line's number counts the LFs before it.
    std::vector<LineReader> readers;
    std::size_t from = 0;
    std::size_t number = reader.number;
    for (std::size_t k = 0; k < pieces && from < rest.size(); ++k) {
        std::size_t to = k + 1 == pieces ? rest.size() : rest.find('\n', (rest.size() / pieces) * (k + 1));
        to = to == std::string_view::npos ? rest.size() : std::max(to + (to < rest.size() ? 1 : 0), from);
        const std::string_view piece = rest.substr(from, to - from);
        readers.push_back({piece, 0, number});
        number += std::size_t(std::count(piece.begin(), piece.end(), '\n'));
        from = to;
    }
    std::vector<PointScan> scans;
    scans.reserve(readers.size());
    for (std::size_t k = 0; k < readers.size(); ++k)
        scans.push_back(PointScan{scan.name, scan.precision, scan.reading, scan.layout, false, {}, 0, {}});
    std::vector<std::exception_ptr> failed(readers.size());
    std::vector<std::thread> workers;
    for (std::size_t k = 0; k < readers.size(); ++k) {
        workers.emplace_back([&, k] {
            try {
                Line own{};
                while (NextLine(readers[k], own)) ReadPointLine(scans[k], own);
            } catch (...) {
                failed[k] = std::current_exception();
            }
        });
    }
    for (std::thread& worker : workers) worker.join();
    for (const std::exception_ptr& failure : failed) {
        if (failure) std::rethrow_exception(failure);
    }
    PointList& list = scan.list;
    for (PointScan& piece : scans) {
        const std::size_t offset = list.text.size();
        if (offset + piece.list.text.size() > UINT32_MAX)
            Fail(scan.name + " is too large: more than 4 GiB of point text; split it");
        list.text += piece.list.text;
        for (const std::uint32_t start : piece.list.start) list.start.push_back(std::uint32_t(offset + start));
        list.line.insert(list.line.end(), piece.list.line.begin(), piece.list.line.end());
        list.decimalComma = list.decimalComma || piece.list.decimalComma;
        std::string().swap(piece.list.text);
        std::vector<std::uint32_t>().swap(piece.list.start);
        std::vector<std::uint32_t>().swap(piece.list.line);
    }
}

}  // namespace

namespace {

// A number in the plainest form people write it, [+-]digits[.digits] with
// an optional exponent of E or e, of at most 17 digits: what the tool's
// reading makes of it is the double nearest to its value, which
// std::from_chars gives at a fraction of the cost. None for any other form
// (D exponents, longer texts, values beyond the range of doubles), which the
// tool's own reading then decides.
std::optional<double> PlainNumber(std::string_view text) {
    std::size_t at = 0;
    if (at < text.size() && text[at] == '+') text.remove_prefix(1);
    if (at < text.size() && text[at] == '-') ++at;
    std::size_t digits = 0;
    while (at < text.size() && IsDigit(text[at])) ++at, ++digits;
    if (at < text.size() && text[at] == '.') {
        ++at;
        while (at < text.size() && IsDigit(text[at])) ++at, ++digits;
    }
    if (digits == 0 || digits > 17) return std::nullopt;
    if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
        ++at;
        if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
        const std::size_t exponentStart = at;
        while (at < text.size() && IsDigit(text[at])) ++at;
        if (at == exponentStart || at - exponentStart > 3) return std::nullopt;
    }
    if (at != text.size()) return std::nullopt;
    double value = 0;
    const std::from_chars_result read = std::from_chars(text.data(), text.data() + text.size(), value);
    if (read.ec != std::errc() || read.ptr != text.data() + text.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

}  // namespace

bool IsUserNumber(std::string_view text, Precision precision) {
    if (precision == Precision::Double && PlainNumber(text)) return true;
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
    bool finite = false;
    const auto read = [&] {
        if (precision == Precision::Single) {
            float value = 0;
            finite = ReadFreeFormat(text, {&value}, "") == ReadOutcome::Complete && std::isfinite(value);
        } else {
            double value = 0;
            finite = ReadFreeFormat(text, {&value}, "") == ReadOutcome::Complete && std::isfinite(value);
        }
    };
    return !ReportOf(read) && finite;  // a report: too many digits, out of range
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
    std::vector<std::string_view> items;
    ReadOrFail([&] { items = FreeFormatItemTexts(text.substr(0, open), count, where); }, where);
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (items[i].empty()) {
            Fail(where +
                 (i == 0 ? ": an empty item before the first comma" : ": two commas in a row leave an item empty"));
        }
    }
    std::vector<std::string> tokens(items.begin(), items.end());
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

UserFileKind KindOfUserFile(std::string_view bytes, const std::string& name, const PointReading& reading) {
    // Two lines tell: a header or title and the first values.
    const std::vector<Line> lines = ContentLines(bytes, 2);
    if (lines.empty()) Fail(name + " is empty: it holds no point and no triangle");
    if (!reading.columns.empty()) return UserFileKind::Points;
    for (std::size_t i = 0; i < lines.size() && i < 2; ++i) {
        const std::string_view content = Trimmed(lines[i].text);
        if (content.front() == '(') return UserFileKind::Triangles;
        const Separator separator = SeparatorOf(content, reading.decimalComma);
        const bool decimalComma = reading.decimalComma || separator == Separator::Semicolon;
        std::vector<std::string> fields;
        const std::size_t count = SplitFields(content, separator, fields);
        const bool pnezd = LooksLikePnezd(fields, separator, decimalComma);
        if (i == 0 && !StartsLikeNumber(fields.front()) && !pnezd) {
            if (FindColumn(fields, TriangleColumns[0]) != NoColumn) return UserFileKind::Triangles;
            if (NamesPointColumns(fields)) return UserFileKind::Points;
            continue;  // a title: the next line tells
        }
        if (count == 9) return UserFileKind::Triangles;
        if (count == 3 || pnezd) return UserFileKind::Points;
        Fail(At(name, lines[i].number) + ": " + std::to_string(count) + " values found (" + Shown(content) +
             "); a point file has x y z a line (or P N E Z D), a triangle file nine numbers a line" +
             OptionHint(content, 0, reading));
    }
    Fail(name + " holds a header line and nothing else");
}

void CheckColumns(const std::string& columns) {
    LayoutOfLetters(columns, "--columns " + (columns.empty() ? std::string("\"\"") : columns));
}

namespace {

PointScan StartScan(const std::string& name, Precision precision, const PointReading& reading) {
    PointScan scan{name, precision, reading, std::nullopt, true, {}, 0, {}};
    if (!reading.columns.empty()) {
        scan.layout = LayoutOfLetters(reading.columns, "--columns " + reading.columns);
        scan.layout->source = "a point is " + scan.layout->letters + " (--columns)";
    }
    return scan;
}

// The first lines tell how the points are written (a header, the first
// point), so until the file's first point they are read one by one; the
// rest may be shared out.
void ReadLines(PointScan& scan, LineReader& reader, bool pointBefore) {
    Line line{};
    while (!pointBefore && scan.list.start.empty() && NextLine(reader, line)) ReadPointLine(scan, line);
    ReadRest(scan, reader);
}

[[noreturn]] void FailNoPoint(const std::string& name) { Fail(name + " holds no point: a point is a line x y z"); }

// Where the last whole line of the bytes ends, 0 for none: a CR last may be
// the first half of a CR LF.
std::size_t WholeLinesEnd(std::string_view bytes) {
    const std::size_t lf = bytes.rfind('\n');
    if (lf != std::string_view::npos) return lf + 1;
    const std::size_t cr = bytes.size() < 2 ? std::string_view::npos : bytes.rfind('\r', bytes.size() - 2);
    return cr == std::string_view::npos ? 0 : cr + 1;
}

}  // namespace

PointList ReadPointList(std::string_view bytes, const std::string& name, Precision precision,
                        const PointReading& reading) {
    PointScan scan = StartScan(name, precision, reading);
    ReservePoints(bytes, scan.list);
    LineReader reader = StartLines(bytes);
    ReadLines(scan, reader, false);
    if (scan.list.start.empty()) FailNoPoint(name);
    scan.list.columns = scan.layout->letters;
    return std::move(scan.list);
}

void ReadPointBlocks(const std::function<bool(std::string& bytes)>& more, const std::string& name,
                     Precision precision, const PointReading& reading,
                     const std::function<void(const PointList& block)>& take) {
    PointScan scan = StartScan(name, precision, reading);
    std::string pending;  // read, and not yet a whole line
    std::size_t lines = 0;
    bool first = true, ended = false, points = false;
    while (!ended) {
        // Only the bytes just read, and a CR before them, are looked through: a line of any length costs its
        // length.
        const std::size_t seen = pending.empty() ? 0 : pending.size() - 1;
        ended = !more(pending);
        if (const std::size_t stop = pending.find(EndOfContentByte, seen); stop != std::string::npos) {
            pending.resize(stop);
            ended = true;
        }
        const std::size_t fresh = WholeLinesEnd(std::string_view(pending).substr(std::min(seen, pending.size())));
        const std::size_t end = ended ? pending.size() : fresh == 0 ? 0 : seen + fresh;
        if (end == 0 && !ended) continue;
        const std::string_view block(pending.data(), end);
        // Only the file's start may carry a byte order mark.
        LineReader reader = first ? StartLines(block) : LineReader{block, 0, lines};
        first = false;
        lines += LineEnds(block);
        ReservePoints(reader.bytes, scan.list);
        ReadLines(scan, reader, points);
        pending.erase(0, end);
        if (scan.list.start.empty()) continue;
        points = true;
        scan.list.columns = scan.layout->letters;
        take(scan.list);
        scan.list = PointList{};
    }
    if (!points) FailNoPoint(name);
}

namespace {

double NumberValue(std::string_view text) {
    if (const std::optional<double> plain = PlainNumber(text)) return *plain;
    double value = 0;
    ReadFreeFormat(text, {&value}, "");
    return value;
}

}  // namespace

// A point's text is "x y z", LF, number, LF, code, LF: x and y hold no
// blank and a number or code no line end.
std::array<std::string_view, 5> PointTexts(const PointList& points, std::size_t i) {
    std::string_view rest = std::string_view(points.text).substr(points.start[i]);
    std::array<std::string_view, 5> texts;
    for (std::size_t k = 0; k < texts.size(); ++k) {
        const std::size_t end = rest.find(k < 2 ? ' ' : '\n');
        texts[k] = rest.substr(0, end);
        rest.remove_prefix(end + 1);
    }
    return texts;
}

void AppendPoint(PointList& points, const std::array<std::string_view, 5>& texts, std::size_t line,
                 const std::string& name) {
    std::size_t size = 5;
    for (const std::string_view text : texts) size += text.size();
    if (points.text.size() + size > UINT32_MAX || line > UINT32_MAX) {
        Fail(name + " is too large: more than 4 GiB of point text; split it");
    }
    points.start.push_back(static_cast<std::uint32_t>(points.text.size()));
    points.line.push_back(static_cast<std::uint32_t>(line));
    for (std::size_t k = 0; k < texts.size(); ++k) {
        const std::size_t at = points.text.size();
        points.text += texts[k];
        if (k >= 3) std::replace(points.text.begin() + std::ptrdiff_t(at), points.text.end(), '\n', ' ');
        points.text += k < 2 ? ' ' : '\n';
    }
}

PointList PointListOf(const std::vector<UserPoint>& points, const std::string& name) {
    PointList list;
    list.columns = "XYZ";
    for (const UserPoint& p : points) {
        AppendPoint(list, {p.text[0], p.text[1], p.text[2], p.number, p.code}, p.line, name);
    }
    return list;
}

Corner<double> PointValue(const PointList& points, std::size_t i) {
    const std::array<std::string_view, 5> texts = PointTexts(points, i);
    return {NumberValue(texts[0]), NumberValue(texts[1]), NumberValue(texts[2])};
}

UserPoint PointOf(const PointList& points, std::size_t i) {
    const std::array<std::string_view, 5> texts = PointTexts(points, i);
    UserPoint point;
    for (std::size_t k = 0; k < 3; ++k) point.text[k] = std::string(texts[k]);
    point.value = {NumberValue(texts[0]), NumberValue(texts[1]), NumberValue(texts[2])};
    point.line = points.line[i];
    point.number = std::string(texts[3]);
    point.code = std::string(texts[4]);
    return point;
}

std::vector<UserPoint> ReadUserPoints(std::string_view bytes, const std::string& name, Precision precision,
                                      const PointReading& reading) {
    const PointList list = ReadPointList(bytes, name, precision, reading);
    std::vector<UserPoint> points;
    points.reserve(list.start.size());
    for (std::size_t i = 0; i < list.start.size(); ++i) points.push_back(PointOf(list, i));
    return points;
}

TriangleTexts::TriangleTexts(const std::array<std::string_view, 9>& texts) {
    std::size_t size = 0;
    for (const std::string_view text : texts) size += text.size() + 1;
    joined_.reserve(size);
    for (const std::string_view text : texts) {
        if (!joined_.empty()) joined_ += ' ';
        joined_ += text;
    }
}

TriangleTexts::TriangleTexts(const std::array<std::string, 9>& texts)
    : TriangleTexts(std::array<std::string_view, 9>{texts[0], texts[1], texts[2], texts[3], texts[4], texts[5],
                                                    texts[6], texts[7], texts[8]}) {}

std::array<std::string_view, 9> TriangleTexts::Items() const {
    std::array<std::string_view, 9> items;
    std::string_view rest = joined_;
    for (std::string_view& item : items) {
        item = rest.substr(0, rest.find(' '));
        rest.remove_prefix(std::min(rest.size(), item.size() + 1));
    }
    return items;
}

std::vector<UserTriangle> ReadUserTriangles(std::string_view bytes, const std::string& name, Precision precision) {
    std::vector<UserTriangle> triangles;
    for (Row& row : ReadRows(bytes, name, TriangleColumns, true, precision)) {
        UserTriangle triangle;
        triangle.line = row.line;
        triangle.label = std::move(row.label);
        Corner<double>* corners[] = {&triangle.value.p1, &triangle.value.p2, &triangle.value.p3};
        for (std::size_t c = 0; c < 3; ++c) {
            *corners[c] = {ValueOf(row.text[3 * c]), ValueOf(row.text[3 * c + 1]), ValueOf(row.text[3 * c + 2])};
        }
        triangle.text = TriangleTexts(std::array<std::string_view, 9>{row.text[0], row.text[1], row.text[2],
                                                                      row.text[3], row.text[4], row.text[5],
                                                                      row.text[6], row.text[7], row.text[8]});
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
    return PointExchangeFile(PointListOf(points, "the points"));
}

std::string PointExchangeFile(const PointList& points) {
    std::string file = "XYZ\r\n";
    file.reserve(file.size() + points.text.size());
    for (const std::uint32_t start : points.start) {
        file += std::string_view(points.text).substr(start, points.text.find('\n', start) - start);
        file += "\r\n";
    }
    return file;
}

namespace {

// The nine texts separated by blanks, each height less the offset, exactly.
// `name` and `line` say where, should a height not move.
void HeightsLess(const TriangleTexts& texts, std::int64_t offset, const std::string& name, std::size_t line,
                 std::string& text) {
    text.clear();
    const std::array<std::string_view, 9> items = texts.Items();
    for (std::size_t i = 0; i < items.size(); ++i) {
        const std::string_view item = items[i];
        if (i > 0) text += ' ';
        if (i % 3 != 2) {
            text += item;
            continue;
        }
        const std::optional<std::string> height = survey::SubtractOffset(item, offset);
        if (!height) Fail(At(name, line) + ": \"" + std::string(item) + "\" cannot be moved by a height");
        text += *height;
    }
}

}  // namespace

std::string TriangleExchangeFile(const std::vector<UserTriangle>& triangles, const std::string& name,
                                 const std::optional<std::string>& label, std::int64_t heightOffset) {
    if (label) CheckLabel(*label);
    std::string file;
    file.reserve(triangles.size() * 96);
    std::string text;
    for (const UserTriangle& triangle : triangles) {
        const std::string& own = label ? *label : triangle.label;
        if (!label && !own.empty()) {
            try {
                CheckLabel(own);
            } catch (const HostError& error) {
                Fail(At(name, triangle.line) + ": " + error.message);
            }
        }
        const std::string* numbers = &triangle.text.Joined();
        if (heightOffset != 0) {
            HeightsLess(triangle.text, heightOffset, name, triangle.line, text);
            numbers = &text;
        }
        const bool labelled = label || !triangle.label.empty();
        // The label's closing quote, like the separator after the ninth
        // number, must lie within the characters the tool reads.
        const std::size_t needed = numbers->size() + (labelled ? own.size() + 3 : 0);
        if (needed > TriangleTextLength) {
            Fail(At(name, triangle.line) + ": the nine numbers" + (labelled ? " and the label" : "") + " take " +
                 std::to_string(needed) + " characters, more than the " + std::to_string(TriangleTextLength) +
                 " scarpix reads of a triangle record; write the numbers with fewer digits");
        }
        file += '(';
        file += *numbers;
        file += ' ';
        if (labelled) {
            file += '"';
            file += own;
            file += '"';
        }
        file += ")\r\n";
    }
    return file;
}

}  // namespace scarpix::host
