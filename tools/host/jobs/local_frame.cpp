/*
 * Shifts x and y towards zero and back: on the number texts for the tool's input and its records,
 * on doubles for decoded shapes. The least x and y of a job give the origin; Moved then takes it
 * off the texts, and values are read again from the result. On the way back the records are cut
 * into lines and these into number fields, while shapes go corner by corner through MovedBack.
 * Both directions need the same origin, and a move must be made once, since nothing here checks
 * whether data has been moved already.
 */
#include "host/jobs/local_frame.h"

#include <array>
#include <cmath>
#include <cstdlib>
#include <string_view>
#include <utility>

#include "host/base/host_error.h"

namespace scarpix::host {

namespace {

// The least value floored to a multiple of `unit`; 0 where it is below
// `small` in size (it is left where it is) or beyond what an offset holds.
std::int64_t OffsetFor(double least, double small, std::int64_t unit) {
    // Written as a negated >= so that a NaN also ends here with 0; a plain < would let it through
    // to RoundOffset.
    if (!(std::abs(least) >= small)) return 0;
    return survey::RoundOffset(least, unit).value_or(0);
}

// Coordinates below this in size are left where they are.
constexpr double SmallCoordinate = 1000;
// Heights below this in size keep their millimetres in single precision.
constexpr double SmallHeight = 10;

bool IsFieldByte(char c) { return c != ' ' && c != '\t' && c != '(' && c != ')' && c != '\r' && c != '\n'; }

struct Field {
    std::size_t begin = 0;  // with the blanks before it, so the width is kept
    std::size_t numberBegin = 0;
    std::size_t end = 0;
};

// The number fields of one line up to a label; none when a field is no number.
bool NumberFields(std::string_view line, std::vector<Field>& fields) {
    fields.clear();
    // A label may hold digits or parentheses, so the scan ends at the first quote; without one,
    // find gives npos and the line's size is taken.
    const std::size_t stop = std::min(line.find('"'), line.size());
    std::size_t at = 0;
    while (at < stop) {
        Field field;
        field.begin = at;
        while (at < stop && (line[at] == ' ' || line[at] == '\t')) ++at;
        if (at < stop && (line[at] == '(' || line[at] == ')')) {
            // The next field starts after the parenthesis, which keeps it out of the width: in "(
            // 12.5" the field begins at the blank.
            ++at;
            continue;
        }
        field.numberBegin = at;
        while (at < stop && IsFieldByte(line[at])) ++at;
        field.end = at;
        // The caller cuts lines at CR and LF, so an empty field here means blanks up to the end. A
        // line end inside `line` would keep `at` from advancing.
        if (field.end == field.numberBegin) continue;
        const std::string text(line.substr(field.numberBegin, field.end - field.numberBegin));
        char* end = nullptr;
        std::strtod(text.c_str(), &end);
        // strtod must use up the whole text: "12.5" passes, while "12.5m" or a word makes the
        // caller keep the line as it is.
        if (end != text.c_str() + text.size()) return false;
        fields.push_back(field);
    }
    // LineMovedBack tells x, y and z apart by position, so it needs full triples: six or nine
    // numbers pass, five do not.
    return !fields.empty() && fields.size() % 3 == 0;
}

std::string LineMovedBack(std::string_view line, const LocalOrigin& origin) {
    std::vector<Field> fields;
    if (!NumberFields(line, fields)) return std::string(line);
    std::string moved;
    // The end of what has already been put out. Fields without an offset are skipped below and go
    // out unchanged with the next piece or the tail, as do parentheses and a label.
    std::size_t copied = 0;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        // In a line of six numbers, fields 0 and 3 take the x offset, 1 and 4 the y offset, and 2
        // and 5 are heights.
        const std::int64_t offset = i % 3 == 0 ? origin.x : i % 3 == 1 ? origin.y : 0;
        if (offset == 0) continue;
        const Field& f = fields[i];
        // The blanks before the number are the field's width in fixed format.
        const std::size_t begin = f.begin < f.numberBegin && line[f.begin] == '(' ? f.begin + 1 : f.begin;
        moved += line.substr(copied, begin - copied);
        const std::string text(line.substr(begin, f.end - begin));
        // The text goes in with its leading blanks, which give room to grow: 345.67 plus 512000 is
        // 512345.67, three characters longer.
        const std::optional<std::string> sum = survey::AddOffset(text, offset);
        if (!sum)
            Fail("a number of the tool's result, \"" + text + "\", cannot be moved back from the local origin");
        // A field that grew keeps a blank before it, so the numbers stay apart.
        moved += (sum->size() > text.size() && begin > 0 && line[begin - 1] != ' ' && (*sum)[0] != ' ') ? " " + *sum
                                                                                                        : *sum;
        copied = f.end;
    }
    moved += line.substr(copied);
    return moved;
}

}  // namespace

bool IsZero(const LocalOrigin& origin) { return origin.x == 0 && origin.y == 0; }

// The axes are judged apart: least values 512345.6 and 640 give the origin 512000, 0, so only x is
// moved.
LocalOrigin OriginFor(double minX, double minY) {
    return {OffsetFor(minX, SmallCoordinate, survey::OriginUnit),
            OffsetFor(minY, SmallCoordinate, survey::OriginUnit)};
}

// A least height of 123.45 gives 123, one of 9.8 gives 0.
std::int64_t HeightOffsetFor(double least) { return OffsetFor(least, SmallHeight, 1); }

std::string OriginText(const LocalOrigin& origin) {
    return std::to_string(origin.x) + ", " + std::to_string(origin.y);
}

std::string Moved(const std::string& text, std::int64_t offset, int sign) {
    // With offset 0 the text is not even checked to be a number. This also serves an origin in
    // which only one axis moves.
    if (offset == 0) return text;
    const std::optional<std::string> moved =
        sign < 0 ? survey::SubtractOffset(text, offset) : survey::AddOffset(text, offset);
    if (!moved) Fail("\"" + text + "\" cannot be moved to the local origin");
    return *moved;
}

void MoveToLocal(PointList& points, const LocalOrigin& origin) {
    if (IsZero(origin)) return;
    // A second list is filled because PointTexts goes on reading from `points`, which is replaced
    // only after the last point; a Fail on the way leaves it as it was.
    PointList moved;
    moved.columns = points.columns;
    moved.decimalComma = points.decimalComma;
    moved.text.reserve(points.text.size());
    moved.start.reserve(points.start.size());
    moved.line.reserve(points.line.size());
    for (std::size_t i = 0; i < points.start.size(); ++i) {
        std::array<std::string_view, 5> texts = PointTexts(points, i);
        // `x` and `y` must live until AppendPoint has run: `texts` holds only views, and a view of
        // a temporary string would dangle.
        const std::string x = Moved(std::string(texts[0]), origin.x, -1);
        const std::string y = Moved(std::string(texts[1]), origin.y, -1);
        texts[0] = x;
        texts[1] = y;
        AppendPoint(moved, texts, points.line[i], "the points");
    }
    points = std::move(moved);
}

void MoveToLocal(std::vector<UserTriangle>& triangles, const LocalOrigin& origin) {
    if (IsZero(origin)) return;
    for (UserTriangle& t : triangles) {
        std::array<std::string, 9> moved;
        for (std::size_t i = 0; i < 9; ++i) {
            const std::string text(t.text[i]);
            moved[i] = i % 3 == 0 ? Moved(text, origin.x, -1) : i % 3 == 1 ? Moved(text, origin.y, -1) : text;
        }
        // The values are read from the moved texts instead of being subtracted as doubles, so text
        // and value stay the same number. Heights have no offset and keep their value.
        t.value.p1 = {NumberOf(moved[0]).value, NumberOf(moved[1]).value, t.value.p1.z};
        t.value.p2 = {NumberOf(moved[3]).value, NumberOf(moved[4]).value, t.value.p2.z};
        t.value.p3 = {NumberOf(moved[6]).value, NumberOf(moved[7]).value, t.value.p3.z};
        t.text = TriangleTexts(moved);
    }
}

// Both corners lose the same origin, so the size stays: with x origin 512000, 512100 to 512900
// becomes 100 to 900.
Area MoveToLocal(const Area& area, const LocalOrigin& origin) {
    return {NumberOf(Moved(area.x0.text, origin.x, -1)), NumberOf(Moved(area.y0.text, origin.y, -1)),
            NumberOf(Moved(area.xe.text, origin.x, -1)), NumberOf(Moved(area.ye.text, origin.y, -1))};
}

// These corners carry no texts, so the offset is taken from the doubles themselves.
void MoveToLocal(std::vector<std::vector<Corner<double>>>& lines, const LocalOrigin& origin) {
    for (auto& line : lines) {
        for (Corner<double>& c : line) {
            c.x = survey::ToLocal(c.x, origin.x);
            c.y = survey::ToLocal(c.y, origin.y);
        }
    }
}

std::string RecordsMovedBack(std::string_view records, const LocalOrigin& origin) {
    if (IsZero(origin)) return std::string(records);
    std::string moved;
    std::size_t at = 0;
    while (at < records.size()) {
        std::size_t end = records.find_first_of("\r\n", at);
        if (end == std::string_view::npos) end = records.size();
        moved += LineMovedBack(records.substr(at, end - at), origin);
        // The whole run of line-end characters is copied as it stands, so CRLF pairs and empty
        // lines survive, and a last line without an end gains none.
        std::size_t next = end;
        while (next < records.size() && (records[next] == '\r' || records[next] == '\n')) ++next;
        moved += records.substr(end, next - end);
        at = next;
    }
    return moved;
}

Corner<double> MovedBack(Corner<double> c, const LocalOrigin& origin) {
    return {survey::FromLocal(c.x, origin.x), survey::FromLocal(c.y, origin.y), c.z};
}

void MoveBack(std::vector<Corner<double>>& corners, const LocalOrigin& origin) {
    for (Corner<double>& c : corners) c = MovedBack(c, origin);
}

void MoveBack(std::vector<Triangle<double>>& triangles, const LocalOrigin& origin) {
    for (Triangle<double>& t : triangles) {
        t = {MovedBack(t.p1, origin), MovedBack(t.p2, origin), MovedBack(t.p3, origin)};
    }
}

void MoveBack(std::vector<std::vector<Corner<double>>>& lines, const LocalOrigin& origin) {
    for (auto& line : lines) MoveBack(line, origin);
}

// Only the places of the reports change.
void MoveBack(Limits& limits, const LocalOrigin& origin) {
    for (LimitReport& limit : limits) MoveBack(limit.where, origin);
}

void MoveBack(JobResult& result, const LocalOrigin& origin) {
    // For a zero origin `result.origin` is not written either.
    if (IsZero(origin)) return;
    MoveBack(result.lines, origin);
    MoveBack(result.triangles, origin);
    MoveBack(result.breaklines, origin);
    MoveBack(result.boundaryRings, origin);
    MoveBack(result.nodes, origin);
    MoveBack(result.limits, origin);
    // This rewrites the stored string only; the function members that can make the exchange form
    // or the triangles stay as the job set them.
    result.exchange = RecordsMovedBack(result.exchange, origin);
    result.origin = origin;
}

void MoveBack(Picture& picture, const LocalOrigin& origin) {
    if (IsZero(origin)) return;
    MoveBack(picture.points, origin);
    MoveBack(picture.triangles, origin);
    // Bound by reference, so that both ends change in the picture itself.
    for (auto& [a, b] : picture.segments) {
        a = MovedBack(a, origin);
        b = MovedBack(b, origin);
    }
    MoveBack(picture.polylines, origin);
    MoveBack(picture.grid, origin);
    MoveBack(picture.outside, origin);
    MoveBack(picture.design, origin);
    MoveBack(picture.limits, origin);
    // Reached only for an origin that moves something; otherwise the picture's origin text stays
    // as it was.
    picture.origin = OriginText(origin);
}

}  // namespace scarpix::host
