// Point and triangle files as people have them: LF, CR LF or CR line ends,
// numbers separated by blanks, tabs, commas or semicolons (then possibly with
// decimal commas), an optional header line, CSV with named columns, survey
// files with point numbers and codes. The host writes the exchange form itself from the number
// texts exactly as the user wrote them, so the tool reads the user's values
// and nothing re-printed. A file that cannot be read as asked is refused
// with its line number and what was found there.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/triangle.h"

namespace scarpix::host {

/// The precision in which the command that reads the numbers holds them: a
/// number is refused when it does not fit.
enum class Precision { Double, Single };

struct UserPoint {
    std::array<std::string, 3> text;  // x, y, z as written (a decimal comma made a point)
    Corner<double> value;
    std::size_t line = 0;  // 1-based line of the file
    std::string number;    // the point number, empty when the file has none
    std::string code;      // the description, empty when the file has none
};

/// How to read a point file; the defaults read what the file shows.
struct PointReading {
    /// One letter a column: P point number, E or X easting, N or Y northing,
    /// Z height, D description, - a column skipped ("PENZD", "XYZ", "-ENZ--").
    /// Empty: the header names the columns, else three values are x y z and
    /// five values with a text last are P N E Z D.
    std::string columns;
    /// Every comma between digits is a decimal point, and commas never
    /// separate fields. Without it a semicolon-separated line may use them.
    bool decimalComma = false;
    /// The threads the lines after the first point are shared out over
    /// (the points and every message are the same for any number).
    unsigned threads = 1;
};

/// The points of a file, held in memory that grows with the text kept: a
/// few bytes beyond their texts a point.
struct PointList {
    std::string columns;               // the column order read, as PointReading::columns spells it
    bool decimalComma = false;         // some number was written with a decimal comma
    std::string text;                  // each point's "x y z", LF, number, LF, code, LF
    std::vector<std::uint32_t> start;  // where each point's text begins
    std::vector<std::uint32_t> line;   // 1-based line of each point
};

/// The nine number texts of a triangle (x, y, z of each corner as written)
/// in one string, separated by blanks: a triangle of a survey of millions
/// takes about its record's size, where nine strings took 288 bytes.
class TriangleTexts {
public:
    TriangleTexts() = default;
    /// From nine texts, none empty or holding a blank.
    explicit TriangleTexts(const std::array<std::string_view, 9>& texts);
    explicit TriangleTexts(const std::array<std::string, 9>& texts);

    /// The nine texts, in order.
    std::array<std::string_view, 9> Items() const;
    /// Text `i` (from 0).
    std::string_view operator[](std::size_t i) const { return Items()[i]; }
    static constexpr std::size_t size() { return 9; }
    /// The nine texts as a triangle record holds them, separated by blanks.
    const std::string& Joined() const { return joined_; }

private:
    std::string joined_;
};

struct UserTriangle {
    TriangleTexts text;
    Triangle<double> value;
    std::string label;  // empty when the line has none
    std::size_t line = 0;
};

enum class UserFileKind { Points, Triangles };

/// What a file holds, told by its content: exchange triangle records ("("
/// first), a header naming x1 .. z3 or nine values a line are triangles; a
/// header naming x, y, z or three values a line are points. Anything else is
/// a HostError that says what was found.
/// Given columns make it a point file; five values with a text last are
/// points too (P N E Z D).
UserFileKind KindOfUserFile(std::string_view bytes, const std::string& name, const PointReading& reading = {});

/// The columns as PointReading::columns names them, checked as the reader
/// checks them: a letter not known, a role named twice, no easting,
/// northing or height is a HostError saying so.
void CheckColumns(const std::string& columns);

/// Every point of the file, one a line, read in one pass. Blank lines and
/// lines starting with "#" are skipped; the first line is a header when it
/// does not hold the values; a header naming the columns in a common
/// spelling (x, easting, R, Rechtswert; y, northing, H, Hochwert; z,
/// elevation, height, Höhe in UTF-8 or Windows-1252; point, id; code, desc)
/// picks them, else the reading's columns or the content decide. A line that
/// cannot be read is a HostError naming the line, what was found and the
/// option that would read it.
PointList ReadPointList(std::string_view bytes, const std::string& name, Precision precision,
                        const PointReading& reading = {});

/// Every point of a file as ReadPointList reads it whole, read a block of
/// whole lines at a time and handed to `take` in the file's order: only a
/// block's text and its points are held. `more` appends the file's next
/// bytes to its argument, false once there are none. The points' lines are
/// the file's, and so is every message.
void ReadPointBlocks(const std::function<bool(std::string& bytes)>& more, const std::string& name,
                     Precision precision, const PointReading& reading,
                     const std::function<void(const PointList& block)>& take);

/// Point `i` (from 0) of the list.
UserPoint PointOf(const PointList& points, std::size_t i);

/// The texts of point `i` (from 0): x, y, z, number, code.
std::array<std::string_view, 5> PointTexts(const PointList& points, std::size_t i);

/// Appends a point given by its texts; a line end in its number or code
/// becomes a blank. `name` is the file, for the one refusal: more than
/// 4 GiB of text.
void AppendPoint(PointList& points, const std::array<std::string_view, 5>& texts, std::size_t line,
                 const std::string& name);

/// The list of the points, in their order.
PointList PointListOf(const std::vector<UserPoint>& points, const std::string& name);

/// The corner of point `i` (from 0) of the list.
Corner<double> PointValue(const PointList& points, std::size_t i);

/// Every point of the file as ReadPointList reads it.
std::vector<UserPoint> ReadUserPoints(std::string_view bytes, const std::string& name, Precision precision,
                                      const PointReading& reading = {});

/// Every triangle of the file, one a line: nine values, or the columns x1 ..
/// z3 (and label) a header names, or a triangle record as the tool writes or
/// reads it, "(" then nine numbers and an optional label in double quotes.
std::vector<UserTriangle> ReadUserTriangles(std::string_view bytes, const std::string& name, Precision precision);

/// The corners of each triangle, in order.
std::vector<Triangle<double>> CornersOf(const std::vector<UserTriangle>& triangles);

/// The point file in the exchange form: the header record "XYZ", then one
/// record "x y z" a point, each ended with CR LF.
std::string PointExchangeFile(const std::vector<UserPoint>& points);
std::string PointExchangeFile(const PointList& points);

/// The triangle file in the form the tool's readers take: "(", the nine
/// numbers separated by blanks, a blank, the label in double quotes when
/// there is one, ")". A given label replaces each triangle's own. A record
/// whose numbers and label do not fit the 200 characters the tool reads is a
/// HostError naming the line. Every height is less `heightOffset`, exactly
/// on its text.
std::string TriangleExchangeFile(const std::vector<UserTriangle>& triangles, const std::string& name,
                                 const std::optional<std::string>& label, std::int64_t heightOffset = 0);

/// The number texts of an exchange record "(" n numbers ")" as the tool
/// writes triangles and contour segments (the ")" may follow the last number
/// directly), each field without its blanks, with the label between the
/// first and last double quote. A field that is not a number (asterisks: it
/// did not fit) is a HostError naming `where`.
struct RecordNumbers {
    std::vector<std::string> text;
    std::vector<double> value;
    std::string label;
};
RecordNumbers ReadRecordNumbers(std::string_view record, std::size_t count, const std::string& where,
                                Precision precision);

/// True when the text is one number as a person writes it (optional sign,
/// digits with an optional point, optional exponent E or D) and the tool
/// reads it in the precision given as a finite value.
bool IsUserNumber(std::string_view text, Precision precision);

}  // namespace scarpix::host
