// LAS files written here, byte by byte, in every version and point format,
// read back by the host's own reader: the same points as the same texts in
// a CSV file, the classes chosen, and what it refuses.
#include <gtest/gtest.h>

#include <charconv>
#include <cstring>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "host/base/host_error.h"
#include "host/files/las_input.h"
#include "host/files/user_input.h"
#include "support/test_support.h"

namespace scarpix::host {
namespace {

using scarpix::testing::ExchangeDir;
using scarpix::testing::WriteBytes;

// Bytes in one point record of formats 0 to 10, indexed by LasLayout::format.
constexpr std::size_t FormatSize[] = {20, 28, 26, 34, 57, 63, 30, 36, 38, 59, 67};
// Header bytes of LAS 1.0 to 1.4, indexed by the minor version, which must therefore stay within 0
// to 4. Only the 375 bytes of 1.4 have room for the fields that LasBytes writes from byte 235 on.
constexpr std::size_t HeaderSize[] = {227, 227, 227, 235, 375};

// A point as the file stores it: a coordinate is integer times scale plus offset. The class must
// fit into five bits, 0 to 31, for formats 0 to 5, and into a byte for formats 6 to 10.
struct LasPoint {
    std::int32_t x = 0, y = 0, z = 0;
    int cls = 1;
    bool withheld = false;
};

// Where and how the file states its coordinate system. WktInEvlr goes after the points and needs
// the header of version 1.4; the others go between header and points.
enum class CrsRecord { None, Wkt, GeoKeys, GeographicKeys, WktInEvlr };

// Untouched, this describes a well-formed LAS 1.2 file of format 0, so a test sets only what it is
// about.
struct LasLayout {
    int minor = 2;
    int format = 0;
    std::size_t extraBytes = 0;  // beyond the format's record
    bool wideCount = false;      // 1.4: the count in the 64-bit field only, else in the legacy one only
    CrsRecord crs = CrsRecord::None;
    bool unrelatedEvlr = false;  // 1.4: an EVLR of no interest before any other
    // With these defaults the integers 38537, 41245, 148999 stand for 512385.37, 5712412.45,
    // 248.999: two decimals in plan and three in height.
    std::array<double, 3> scale{0.01, 0.01, 0.001};
    std::array<double, 3> offset{512000, 5712000, 100};
    // Changes the header's format byte alone; the records and their stated length still follow
    // format.
    int formatByte = -1;  // written instead of the format, when set
    int major = 1;
    std::string signature = "LASF";
    std::string vlrUser;  // an extra VLR of this user ID
};

const char* const Wkt = "PROJCS[\"ETRS89 / UTM zone 32N\",AUTHORITY[\"EPSG\",\"25832\"]]";

// Writes the low byte first, as LAS wants on any host: 227 in two bytes becomes E3 00. It
// overwrites in place and never grows the string, so at + size must lie within it.
void Put(std::string& bytes, std::size_t at, std::uint64_t value, std::size_t size) {
    for (std::size_t k = 0; k < size; ++k) bytes[at + k] = static_cast<char>((value >> (8 * k)) & 0xFF);
}

void PutDouble(std::string& bytes, std::size_t at, double value) {
    std::uint64_t bits = 0;
    // Copies the bit pattern into an integer, so that Put settles the byte order of doubles too.
    std::memcpy(&bits, &value, sizeof bits);
    Put(bytes, at, bits, 8);
}

// Builds a variable length record, header and payload. The extended header has 60 bytes instead of
// 54 because its length field takes 8 bytes instead of 2. The description at its end stays zero.
std::string Record(const std::string& user, int id, const std::string& payload, bool extended) {
    std::string head(extended ? 60 : 54, '\0');
    // The user ID field holds 16 bytes; a shorter ID is padded by the zeros already there.
    std::memcpy(head.data() + 2, user.data(), std::min<std::size_t>(user.size(), 16));
    Put(head, 18, std::uint64_t(id), 2);
    Put(head, 20, payload.size(), extended ? 8 : 2);
    return head + payload;
}

std::string GeoKeys(std::uint16_t key, std::uint16_t code) {
    std::string keys(8 * 3, '\0');
    // Three groups of four words. The last word of the first group counts the 2 entries after it,
    // and each entry ends with its value, so the code given is the last word of all.
    const std::uint16_t words[] = {1, 1, 0, 2, 1024, 0, 1, 1, key, 0, 1, code};
    for (std::size_t i = 0; i < 12; ++i) Put(keys, 2 * i, words[i], 2);
    return keys;
}

// Lays the file out as header, records, points, extended records. The first records are built
// before the header because the header states where the points start, which depends on their size.
std::string LasBytes(const LasLayout& layout, const std::vector<LasPoint>& points) {
    const std::size_t headerSize = HeaderSize[layout.minor];
    std::string vlrs;
    if (!layout.vlrUser.empty()) vlrs += Record(layout.vlrUser, 22204, std::string(34, '\x01'), false);
    // This record is always written, and ahead of the CRS record, so a reader finds the CRS only
    // by stepping over it by its length.
    vlrs += Record("Survey_Office", 4, std::string(10, '\x07'), false);
    // The text is stored with a closing zero byte, which ExpectedCrs does not have: the reader
    // must drop it.
    if (layout.crs == CrsRecord::Wkt) vlrs += Record("LASF_Projection", 2112, std::string(Wkt) + '\0', false);
    if (layout.crs == CrsRecord::GeoKeys) vlrs += Record("LASF_Projection", 34735, GeoKeys(3072, 25832), false);
    if (layout.crs == CrsRecord::GeographicKeys)
        vlrs += Record("LASF_Projection", 34735, GeoKeys(2048, 4326), false);
    std::string bytes(headerSize, '\0');
    bytes.replace(0, 4, layout.signature);
    bytes[24] = static_cast<char>(layout.major);
    bytes[25] = static_cast<char>(layout.minor);
    Put(bytes, 94, headerSize, 2);
    Put(bytes, 96, headerSize + vlrs.size(), 4);
    // A CRS in an extended record is not counted here, as it has a count of its own at byte 243.
    const bool crsVlr = layout.crs != CrsRecord::None && layout.crs != CrsRecord::WktInEvlr;
    Put(bytes, 100, std::uint64_t(1) + crsVlr + !layout.vlrUser.empty(), 4);
    bytes[104] = static_cast<char>(layout.formatByte >= 0 ? layout.formatByte : layout.format);
    // The stated length includes the extra bytes, so a reader that stepped by the format's size
    // alone would drift from the second point on.
    const std::size_t length = FormatSize[layout.format] + layout.extraBytes;
    Put(bytes, 105, length, 2);
    if (!layout.wideCount) Put(bytes, 107, points.size(), 4);
    // Byte 247 exists only in the 1.4 header. The string holds just the header at this moment, so
    // wideCount with an older version would write past its end. The legacy count stays zero then.
    if (layout.wideCount) Put(bytes, 247, points.size(), 8);
    // The scales of x, y and z stand together at 131, 139 and 147, then the offsets at 155, 163
    // and 171.
    for (std::size_t k = 0; k < 3; ++k) {
        PutDouble(bytes, 131 + 8 * k, layout.scale[k]);
        PutDouble(bytes, 155 + 8 * k, layout.offset[k]);
    }
    bytes += vlrs;
    for (const LasPoint& p : points) {
        // Every other field holds bytes that would show in a misread coordinate or class.
        std::string record(length, '\xA5');
        // The cast keeps the two's complement pattern: -1250 becomes FFFFFB1E and is stored as 1E
        // FB FF FF.
        Put(record, 0, std::uint32_t(p.x), 4);
        Put(record, 4, std::uint32_t(p.y), 4);
        Put(record, 8, std::uint32_t(p.z), 4);
        if (layout.format >= 6) {
            // From format 6 on the class has a byte of its own and the flags come before it. 0xF9
            // leaves the withheld bit 0x04 clear but sets neighbours, so a test of the wrong bit
            // would drop points.
            record[15] = static_cast<char>(0xF9 | (p.withheld ? 0x04 : 0));
            record[16] = static_cast<char>(p.cls);
        } else {
            // In the older formats class and flags share a byte: ground is 0x62 here, and 0xE2
            // when withheld. The two bits of 0x60 are set on every point, so a class read without
            // masking the low five bits comes out wrong.
            record[15] = static_cast<char>(p.cls | 0x60 | (p.withheld ? 0x80 : 0));
        }
        bytes += record;
    }
    std::string evlrs;
    // With its 60 byte header and 300 byte payload, this one has to be stepped over to reach a CRS
    // behind it.
    if (layout.unrelatedEvlr) evlrs += Record("Survey_Office", 65, std::string(300, '\x05'), true);
    if (layout.crs == CrsRecord::WktInEvlr) evlrs += Record("LASF_Projection", 2112, std::string(Wkt) + '\0', true);
    if (!evlrs.empty()) {
        // The size is taken before the records are appended, since it is the place where they
        // begin.
        Put(bytes, 235, bytes.size(), 8);
        Put(bytes, 243, std::uint64_t(layout.unrelatedEvlr) + (layout.crs == CrsRecord::WktInEvlr), 4);
        bytes += evlrs;
    }
    return bytes;
}

struct LasCase {
    LasLayout layout;
    std::vector<LasPoint> points;
};

// Each call overwrites the file of the same name in the directory, so one directory serves a whole
// test.
LasPoints ReadLas(const ExchangeDir& dir, const std::string& bytes, const LasClasses& classes = {},
                  const std::string& name = "points.las") {
    WriteBytes(dir / name, bytes);
    return ReadLasFile(dir / name, classes);
}

// Returns the message of a HostError, or a fixed text when nothing was thrown, so a missing
// refusal fails the caller's search and shows in its output. Exceptions of other types pass
// through.
std::string Message(const std::function<void()>& read) {
    try {
        read();
    } catch (const HostError& error) {
        return error.message;
    }
    return "no HostError";
}

// A classified survey: two ground points and a building among noise and a
// withheld ground point; the texts of the kept points at the default scale.
std::vector<LasPoint> Classified() {
    // By record number: 1 and 4 are the ground kept, 2 the building, 3 and 6 noise of classes 7
    // and 18, and 5 the withheld ground. All classes are below 32, so the list suits every format.
    return {{38537, 41245, 148999, 2}, {-1250, 0, -5, 6}, {7, 7, 7, 7}, {0, 99, 0, 2},
            {1, 1, 1, 2, true},        {5, 5, 5, 18}};
}

// Only classes 0 and 1, which count as unclassified, so the default choice keeps every point.
std::vector<LasPoint> Unclassified() { return {{38537, 41245, 148999, 1}, {-1250, 0, -5, 0}, {0, 99, 0, 1}}; }

// The CSV of the same points, as a surveyor writes them.
const char* const ClassifiedCsv = "x,y,z\n512385.37,5712412.45,248.999\n512000.00,5712000.99,100.000\n";
const char* const UnclassifiedCsv =
    "x,y,z\n512385.37,5712412.45,248.999\n511987.50,5712000.00,99.995\n512000.00,5712000.99,100.000\n";

void ExpectSamePoints(const PointList& las, const char* csv) {
    // The expected list comes from the CSV reader, so both ways into the host are held to the same
    // texts and values.
    const PointList expected = ReadPointList(csv, "points.csv", Precision::Double);
    ASSERT_EQ(las.start.size(), expected.start.size());
    EXPECT_EQ(las.columns, "XYZ");
    EXPECT_EQ(las.text, expected.text);
    for (std::size_t i = 0; i < expected.start.size(); ++i) {
        EXPECT_EQ(PointTexts(las, i), PointTexts(expected, i)) << "point " << i;
        // The doubles must be equal, not merely near: a value worked out as scale times integer
        // plus offset may differ in its last bit from the one parsed from the text.
        const Corner<double> a = PointValue(las, i), b = PointValue(expected, i);
        EXPECT_EQ(a.x, b.x);
        EXPECT_EQ(a.y, b.y);
        EXPECT_EQ(a.z, b.z);
    }
}

std::string ExpectedCrs(CrsRecord crs) {
    switch (crs) {
        case CrsRecord::Wkt:
        case CrsRecord::WktInEvlr:
            return Wkt;
        case CrsRecord::GeoKeys:
            return "EPSG:25832";
        case CrsRecord::GeographicKeys:
            return "EPSG:4326";
        case CrsRecord::None:
            break;
    }
    return {};
}

// Every version with every point format it allows, each read classified and
// not, the CRS records, counts, extra bytes and EVLRs taken in turn.
std::vector<LasLayout> EveryLayout() {
    // The highest point format tried for each minor version. Together they make 2 + 2 + 4 + 6 + 11
    // = 25 layouts.
    const int lastFormat[] = {1, 1, 3, 5, 10};
    const CrsRecord crs[] = {CrsRecord::None, CrsRecord::Wkt, CrsRecord::GeoKeys, CrsRecord::GeographicKeys};
    std::vector<LasLayout> layouts;
    // Runs on across the versions instead of starting again, so the cycles of 2, 3, 4 and 5 below
    // fall differently on each.
    std::size_t turn = 0;
    for (int minor = 0; minor <= 4; ++minor) {
        for (int format = 0; format <= lastFormat[minor]; ++format, ++turn) {
            LasLayout layout;
            layout.minor = minor;
            layout.format = format;
            layout.extraBytes = turn % 3 == 0 ? 0 : turn % 3 == 1 ? 3 : 17;
            layout.crs = crs[turn % 4];
            if (minor == 4) {
                // Formats 6 and up always use the 64-bit count here; the older ones in a 1.4 file
                // take turns between the two fields.
                layout.wideCount = format >= 6 || turn % 2 == 0;
                layout.unrelatedEvlr = turn % 2 == 1;
                // Replaces the CRS chosen above. Version 1.4 covers turns 14 to 24, so this meets
                // turn 15, with the unrelated record in front, and turn 20, without it.
                if (turn % 5 == 0) layout.crs = CrsRecord::WktInEvlr;
            }
            layouts.push_back(layout);
        }
    }
    return layouts;
}

TEST(LasInput, EveryVersionAndFormatReadsAsTheSameCsv) {
    const ExchangeDir dir;
    for (const LasLayout& layout : EveryLayout()) {
        SCOPED_TRACE("LAS 1." + std::to_string(layout.minor) + " format " + std::to_string(layout.format));
        const LasPoints classified = ReadLas(dir, LasBytes(layout, Classified()));
        ExpectSamePoints(classified.points, ClassifiedCsv);
        EXPECT_EQ(classified.crs, ExpectedCrs(layout.crs));
        // Three of the six points are ground, but the withheld one is left out and reported apart.
        EXPECT_EQ(classified.selection, "ground (class 2): 2 of 6 points, 1 withheld left out");
        EXPECT_EQ(classified.total, 6u);
        EXPECT_EQ(classified.kept, 2u);
        // The lines are record numbers counted from 1 over the whole file, dropped points
        // included.
        EXPECT_EQ(classified.points.line, (std::vector<std::uint32_t>{1, 4}));

        const LasPoints unclassified = ReadLas(dir, LasBytes(layout, Unclassified()));
        ExpectSamePoints(unclassified.points, UnclassifiedCsv);
        EXPECT_EQ(unclassified.selection, "all 3 points");
    }
}

TEST(LasInput, ExactTextsAtProjectedCoordinates) {
    struct Case {
        std::array<double, 3> scale, offset;
        std::int32_t x, y, z;
        std::array<const char*, 3> text;
    };
    // Each text has as many decimals as the finer of scale and offset: 3 x 0.1 + 0.05 gives 0.35,
    // while 7 x 10 + 0 gives 70 with no point at all. Trailing zeros stay, as in 500000.000.
    const Case cases[] = {
        {{0.001, 0.001, 0.001}, {500000, 5700000, 0}, 12345678, -1, 5, {"512345.678", "5699999.999", "0.005"}},
        {{0.001, 0.001, 0.001}, {500000, 5700000, 0}, 0, 0, -5, {"500000.000", "5700000.000", "-0.005"}},
        {{0.001, 0.001, 0.001},
         {500000, 5700000, 0},
         INT32_MAX,
         INT32_MIN,
         -1000,
         {"2647483.647", "3552516.352", "-1.000"}},
        {{0.01, 0.01, 0.01}, {0, 0, 0}, 51238537, 571241245, 14899, {"512385.37", "5712412.45", "148.99"}},
        // The offset's decimals beyond the scale's, and a scale of a larger unit.
        {{0.1, 10, 0.25}, {0.05, 0, -0.5}, 3, 7, 3, {"0.35", "70", "0.25"}},
        {{0.1, 10, 0.25}, {0.05, 0, -0.5}, -1, 0, 1, {"-0.05", "0", "-0.25"}},
        // Products beyond 64 bits, by exact arithmetic all the same.
        {{1.0 / 3, 0.001, 1e-9},
         {0, 1e20, 123456789},
         3,
         1,
         INT32_MIN,
         {"0.9999999999999999", "100000000000000000000.001", "123456786.852516352"}},
        {{1.0 / 3, 0.001, 1e-9},
         {0, 1e20, 123456789},
         -3,
         -1,
         0,
         {"-0.9999999999999999", "99999999999999999999.999", "123456789.000000000"}},
    };
    const ExchangeDir dir;
    for (const Case& c : cases) {
        LasLayout layout;
        layout.scale = c.scale;
        layout.offset = c.offset;
        // The single point has class 1, so the file counts as unclassified and the default keeps
        // it.
        const LasPoints read = ReadLas(dir, LasBytes(layout, {{c.x, c.y, c.z, 1}}));
        ASSERT_EQ(read.kept, 1u);
        const std::array<std::string_view, 5> texts = PointTexts(read.points, 0);
        for (std::size_t k = 0; k < 3; ++k) {
            EXPECT_EQ(texts[k], c.text[k]) << c.x << " " << c.y << " " << c.z;
            const double value = k == 0   ? PointValue(read.points, 0).x
                                 : k == 1 ? PointValue(read.points, 0).y
                                          : PointValue(read.points, 0).z;
            // The value must be the double nearest to the text, so text and number never tell
            // different coordinates.
            EXPECT_EQ(value, std::strtod(c.text[k], nullptr));
        }
    }
}

// The literal method: a coordinate's text by schoolbook arithmetic on the
// decimal digits of the shortest texts of the scale and the offset.
struct DecimalText {
    // The number is the digits, read as an integer, times ten to the exponent: 0.00025 is "25"
    // with exponent -5.
    bool negative = false;
    std::string digits;  // most significant first, no leading zeros; empty for zero
    int exponent = 0;
};

DecimalText DecimalTextOf(double value) {
    char text[64];
    // Without a precision, std::to_chars gives the shortest text that reads back as the same
    // double, in plain or exponent form. That takes far fewer than 64 characters.
    const char* end = std::to_chars(text, text + sizeof text, value).ptr;
    DecimalText d;
    const char* p = text;
    if (*p == '-') {
        d.negative = true;
        ++p;
    }
    int fraction = 0;
    bool point = false;
    for (; p < end && *p != 'e'; ++p) {
        if (*p == '.') {
            point = true;
            continue;
        }
        d.digits += *p;
        if (point) ++fraction;
    }
    int exponent = 0;
    if (p < end) exponent = std::stoi(std::string(p + 1, end));
    // Each digit behind the point lowers the exponent by one: 2.5e-05 has digits "25", one of them
    // a fraction, so its exponent is -5 - 1 = -6.
    d.exponent = exponent - fraction;
    // When every digit is a zero the search gives npos, and the minimum turns that into erasing
    // the whole string, the empty form of zero.
    d.digits.erase(0, std::min(d.digits.find_first_not_of('0'), d.digits.size()));
    return d;
}

// Magnitudes as digit strings.
int CompareDigits(const std::string& a, const std::string& b) {
    // Without leading zeros the longer string is the larger number, "100" above "99". At equal
    // length the order of characters is that of the numbers.
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    return a.compare(b) < 0 ? -1 : a.compare(b) > 0 ? 1 : 0;
}

std::string AddDigits(const std::string& a, const std::string& b) {
    std::string sum;
    int carry = 0;
    // Goes on past both numbers while a carry is left, so "99" and "1" give "100". Two empty
    // strings give an empty sum, which keeps zero in its one form.
    for (std::size_t i = 0; i < std::max(a.size(), b.size()) || carry != 0; ++i) {
        const int da = i < a.size() ? a[a.size() - 1 - i] - '0' : 0,
                  db = i < b.size() ? b[b.size() - 1 - i] - '0' : 0;
        sum.insert(sum.begin(), char('0' + (da + db + carry) % 10));
        carry = (da + db + carry) / 10;
    }
    return sum;
}

// a - b, a not below b.
std::string SubtractDigits(const std::string& a, const std::string& b) {
    std::string rest;
    int borrow = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // Works from the last digit, lending ten where needed: "100" less "1" gives 9, 9, 0 from
        // the right, that is "099". The erase below strips it to "99", and equal numbers leave the
        // empty string.
        int d = a[a.size() - 1 - i] - '0' - borrow - (i < b.size() ? b[b.size() - 1 - i] - '0' : 0);
        borrow = d < 0 ? 1 : 0;
        rest.insert(rest.begin(), char('0' + d + 10 * borrow));
    }
    rest.erase(0, std::min(rest.find_first_not_of('0'), rest.size()));
    return rest;
}

std::string TimesDigits(const std::string& a, std::uint64_t factor) {
    std::string product;
    // Adds the number as often as the factor's last digit says, then adds ten times the product
    // with the remaining digits. Twelve times a is a + a, plus a once with a "0" behind it.
    for (std::uint64_t k = 0; k < factor % 10; ++k) product = AddDigits(product, a);
    if (factor >= 10) {
        const std::string rest = TimesDigits(a, factor / 10);
        // A zero must stay empty; with a "0" appended it would have a digit and upset
        // CompareDigits.
        if (!rest.empty()) product = AddDigits(product, rest + "0");
    }
    product.erase(0, std::min(product.find_first_not_of('0'), product.size()));
    return product;
}

// Brings scale and offset to the same power of ten, works on whole numbers as digit strings and
// sets the point last. For 38537, 0.01 and 512000 that is 38537 + 51200000 = 51238537, written
// 512385.37.
std::string LiteralCoordinate(std::int32_t integer, double scale, double offset) {
    DecimalText s = DecimalTextOf(scale), o = DecimalTextOf(offset);
    // The lower exponent wins, so nothing is rounded. An offset of zero has no digits and has no
    // say in the number of decimals.
    const int exponent = o.digits.empty() ? s.exponent : std::min(s.exponent, o.exponent);
    s.digits.append(std::size_t(s.exponent - exponent), '0');
    if (!o.digits.empty()) o.digits.append(std::size_t(o.exponent - exponent), '0');
    // Widened before the sign is turned, because the magnitude of INT32_MIN does not fit into 32
    // bits.
    const std::uint64_t magnitude = integer < 0 ? std::uint64_t(-std::int64_t(integer)) : std::uint64_t(integer);
    std::string digits = TimesDigits(s.digits, magnitude);
    bool negative = (integer < 0) != s.negative;
    // Equal signs add the magnitudes. Otherwise the smaller is taken from the larger, as
    // SubtractDigits requires, and the result has the larger one's sign.
    if (negative == o.negative) {
        digits = AddDigits(digits, o.digits);
    } else if (CompareDigits(digits, o.digits) >= 0) {
        digits = SubtractDigits(digits, o.digits);
    } else {
        digits = SubtractDigits(o.digits, digits);
        negative = o.negative;
    }
    const bool zero = digits.empty();
    // A sum of zero is written without a minus, whatever sign the arithmetic left.
    std::string text = negative && !zero ? "-" : "";
    if (exponent >= 0) return text + (zero ? "0" : digits + std::string(std::size_t(exponent), '0'));
    const auto decimals = std::size_t(-exponent);
    // Pads to one digit more than the decimals, so that one stands before the point: "5" with
    // three decimals becomes "0005" and then 0.005.
    if (digits.size() <= decimals) digits.insert(0, decimals + 1 - digits.size(), '0');
    return text + digits.substr(0, digits.size() - decimals) + "." + digits.substr(digits.size() - decimals);
}

TEST(LasInput, TextsAreTheLiteralSumsOnRandomIntegersScalesAndOffsets) {
    const double scales[] = {0.01, 0.001, 0.00025, 1e-7, 0.1, 0.5, 1, 10, 0.003, 2.5e-5, 1.0 / 3};
    const double offsets[] = {0, 500000, 5712000, -123.456, 0.05, 1000000.125, -4e7, 2.5e-8, 1e20};
    // The fixed seed makes a failing run repeatable with the same build.
    std::mt19937_64 random(41);
    std::uniform_int_distribution<std::int32_t> any(INT32_MIN, INT32_MAX), small(-100000, 100000);
    const ExchangeDir dir;
    for (int file = 0; file < 24; ++file) {
        LasLayout layout;
        layout.minor = 4;
        // Formats 1 and 6 take turns, so both placings of the class byte are read.
        layout.format = file % 2 == 0 ? 1 : 6;
        for (std::size_t k = 0; k < 3; ++k) {
            layout.scale[k] = scales[random() % std::size(scales)];
            layout.offset[k] = offsets[random() % std::size(offsets)];
        }
        std::vector<LasPoint> points;
        for (int i = 0; i < 400; ++i) {
            // Every third point draws from the whole 32-bit range; the others stay small, where a
            // product and a small offset can nearly cancel and the sign may change.
            const auto pick = [&] { return i % 3 == 0 ? any(random) : small(random); };
            points.push_back({pick(), pick(), pick(), 1});
        }
        // The two extremes are added to each file, as chance would hardly draw them.
        points.push_back({INT32_MIN, INT32_MAX, 0, 1});
        const LasPoints read = ReadLas(dir, LasBytes(layout, points));
        ASSERT_EQ(read.kept, points.size());
        for (std::size_t i = 0; i < points.size(); ++i) {
            const std::array<std::string_view, 5> texts = PointTexts(read.points, i);
            const std::int32_t integers[] = {points[i].x, points[i].y, points[i].z};
            for (std::size_t k = 0; k < 3; ++k) {
                // Asserting stops the test at the first wrong text, instead of reporting up to
                // 28,872 of them.
                ASSERT_EQ(texts[k], LiteralCoordinate(integers[k], layout.scale[k], layout.offset[k]))
                    << integers[k] << " x " << layout.scale[k] << " + " << layout.offset[k];
            }
        }
    }
}

TEST(LasInput, ChosenClassesAndTheirSummary) {
    struct Case {
        const char* classes;  // nullptr: the default
        int format;
        std::vector<LasPoint> points;
        std::vector<std::uint32_t> lines;  // the records kept
        std::string selection;
    };
    const std::vector<LasPoint> classified = Classified();
    // By default a file holding only classes 0 and 1 is kept whole and any other gives its ground
    // points. Withheld points are left out under every choice, even "all".
    const Case cases[] = {
        {nullptr, 1, classified, {1, 4}, "ground (class 2): 2 of 6 points, 1 withheld left out"},
        {"all", 1, classified, {1, 2, 3, 4, 6}, "all classes: 5 of 6 points, 1 withheld left out"},
        {"ALL", 7, classified, {1, 2, 3, 4, 6}, "all classes: 5 of 6 points, 1 withheld left out"},
        {"2,6", 3, classified, {1, 2, 4}, "classes 2, 6: 3 of 6 points, 1 withheld left out"},
        {" 7 , 18", 3, classified, {3, 6}, "classes 7, 18: 2 of 6 points, 1 withheld left out"},
        {"6", 8, classified, {2}, "class 6: 1 of 6 points, 1 withheld left out"},
        {nullptr, 0, Unclassified(), {1, 2, 3}, "all 3 points"},
        {"all", 0, Unclassified(), {1, 2, 3}, "all 3 points"},
        {nullptr,
         0,
         {{1, 1, 1, 0}, {2, 2, 2, 1, true}, {3, 3, 3, 1}},
         {1, 3},
         "unclassified: 2 of 3 points, 1 withheld left out"},
        // Sorted by class: the unclassified points before the first ground point are dropped.
        {nullptr,
         2,
         {{1, 1, 1, 1}, {2, 2, 2, 0}, {3, 3, 3, 2}, {4, 4, 4, 1}},
         {3},
         "ground (class 2): 1 of 4 points"},
        // Classes above 31 in the formats of 1.4.
        {"64,200", 6, {{1, 1, 1, 64}, {2, 2, 2, 2}, {3, 3, 3, 200}}, {1, 3}, "classes 64, 200: 2 of 3 points"},
        {nullptr, 10, {{1, 1, 1, 64}, {2, 2, 2, 2}, {3, 3, 3, 200}}, {2}, "ground (class 2): 1 of 3 points"},
    };
    const ExchangeDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.classes == nullptr ? "default" : c.classes);
        LasLayout layout;
        layout.minor = 4;
        layout.format = c.format;
        const LasClasses classes = c.classes == nullptr ? LasClasses{} : ParseLasClasses(c.classes);
        const LasPoints read = ReadLas(dir, LasBytes(layout, c.points), classes);
        EXPECT_EQ(read.points.line, c.lines);
        EXPECT_EQ(read.selection, c.selection);
        EXPECT_EQ(read.kept, c.lines.size());
        EXPECT_EQ(read.total, c.points.size());
    }
}

TEST(LasInput, ManyPointsAcrossChunksWithTheirCountGrouped) {
    std::vector<LasPoint> points;
    // One point in 123,456 has class 3, far into the file. It alone makes the file a classified
    // one, so the decision cannot be taken from the first points.
    for (std::int32_t i = 0; i < 123456; ++i) points.push_back({i, -i, i % 1000, i == 100000 ? 3 : 1});
    LasLayout layout;
    layout.minor = 3;
    const ExchangeDir dir;
    const LasPoints all = ReadLas(dir, LasBytes(layout, points), ParseLasClasses("1,3"));
    EXPECT_EQ(all.selection, "classes 1, 3: 123,456 of 123,456 points");
    ASSERT_EQ(all.kept, points.size());
    // Format 0 records have 20 bytes, so the record at index 52428 covers bytes 1,048,560 to
    // 1,048,579 of the point data and lies across the first 1,048,576. The next index and both
    // ends of the file are checked with it.
    for (const std::size_t i : {std::size_t(0), std::size_t(52428), std::size_t(52429), std::size_t(123455)}) {
        // Adding 100 and cutting the first digit keeps two decimals: index 52429 gives 512524 and
        // "129", so 512524.29.
        const std::string x = std::to_string(512000 + i / 100) + "." + std::to_string(100 + i % 100).substr(1);
        EXPECT_EQ(PointTexts(all.points, i)[0], x) << i;
        EXPECT_EQ(all.points.line[i], i + 1);
    }
    // Classified by its one point of class 3, late in the file: ground it has none.
    const std::string message = Message([&] { ReadLas(dir, LasBytes(layout, points)); });
    EXPECT_NE(message.find("ground (class 2) keeps none of its 123,456 points"), std::string::npos) << message;
    // The refusal lists the classes present with their counts, from which a user can choose.
    EXPECT_NE(message.find("1 (123,455), 3 (1)"), std::string::npos) << message;
}

TEST(LasInput, GroupsThousands) {
    const std::pair<std::size_t, const char*> cases[] = {{0, "0"},
                                                         {12, "12"},
                                                         {999, "999"},
                                                         {1000, "1,000"},
                                                         {2410007, "2,410,007"},
                                                         {1843221, "1,843,221"},
                                                         {100000000, "100,000,000"}};
    // The cases stand on both sides of the first comma, and 2,410,007 shows that zeros within a
    // group are kept.
    for (const auto& [n, text] : cases) EXPECT_EQ(GroupedCount(n), text);
}

TEST(LasInput, ParsesClassesAndRefusesOthers) {
    const LasClasses chosen = ParseLasClasses("2,9");
    EXPECT_FALSE(chosen.byDefault);
    EXPECT_FALSE(chosen.all);
    // All 256 flags are checked, so a class chosen by mistake would show as well as a missing one.
    for (std::size_t c = 0; c < 256; ++c) EXPECT_EQ(chosen.chosen[c], c == 2 || c == 9) << c;
    EXPECT_TRUE(ParseLasClasses("all").all);
    EXPECT_TRUE(ParseLasClasses("0,255").chosen[255]);
    // Numbers just outside the range, empty entries, wrong separators and "all" mixed with a
    // number are refused alike, and the message must quote the text as it was given.
    for (const char* bad : {"", "2,,9", "256", "-1", "ground", "2;9", "1.5", "2,", "all,2"}) {
        const std::string message = Message([&] { ParseLasClasses(bad); });
        EXPECT_NE(message.find("class numbers 0 to 255"), std::string::npos) << bad << ": " << message;
        EXPECT_NE(message.find("\"" + std::string(bad) + "\""), std::string::npos) << message;
    }
}

TEST(LasInput, RefusesWhatItCannotRead) {
    struct Case {
        const char* what;
        std::string name;
        std::string bytes;
        std::vector<const char*> told;
    };
    const std::vector<LasPoint> points = Classified();
    // Builds the file after one change to the default layout, so each row fails for the reason it
    // names.
    const auto bytes = [&](auto change) {
        LasLayout layout;
        change(layout);
        return LasBytes(layout, points);
    };
    // A well-formed file. Under a .laz name it must be refused for the name alone, and with its
    // last 7 bytes cut off for the incomplete last record.
    const std::string good = bytes([](LasLayout&) {});
    const Case cases[] = {
        {"LAZ by its name", "survey.laz", good, {"survey.laz", "compressed", "decompress it to .las first"}},
        {"LAZ by its format",
         "a.las",
         bytes([](LasLayout& l) { l.formatByte = 0x83; }),
         {"a.las", "compressed", "131", "decompress it to .las first"}},
        {"LAZ by its record",
         "b.las",
         bytes([](LasLayout& l) { l.vlrUser = "laszip encoded"; }),
         {"b.las", "LASzip", "decompress it to .las first"}},
        {"a signature",
         "c.las",
         bytes([](LasLayout& l) { l.signature = "LASX"; }),
         {"c.las", "\"LASX\"", "\"LASF\""}},
        {"text", "d.las", "x,y,z\n1,2,3\n", {"d.las", "\"x,y,\"", "not a LAS file"}},
        {"binary",
         "d2.las",
         std::string("\x01\xFF"
                     "AB",
                     4),
         {"d2.las", "\"\\x01\\xFFAB\""}},
        {"version 1.5",
         "e.las",
         bytes([](LasLayout& l) { l.minor = 4; }).replace(25, 1, 1, '\x05'),
         {"e.las", "version 1.5", "1.0 to 1.4"}},
        {"version 2.0",
         "f.las",
         bytes([](LasLayout& l) {
             // The minor version stays within 0 to 4 because LasBytes looks up the header size by
             // it. For the same reason the row for version 1.5 builds a 1.4 file and then
             // overwrites byte 25.
             l.major = 2;
             l.minor = 0;
         }),
         {"f.las", "version 2.0", "1.0 to 1.4"}},
        {"points cut short",
         "g.las",
         good.substr(0, good.size() - 7),
         {"g.las", "cut short", "6 points of 20 bytes", "bytes); copy or export it again"}},
        {"header cut short", "h.las", good.substr(0, 200), {"h.las", "cut short", "header"}},
        {"format 11",
         "i.las",
         bytes([](LasLayout& l) { l.formatByte = 11; }),
         {"i.las", "point format 11", "0 to 10"}},
        {"no ground",
         "j.las",
         LasBytes({}, {{1, 1, 1, 1}, {2, 2, 2, 7}}),
         {"j.las", "ground (class 2) keeps none of its 2 points", "1 (1), 7 (1)", "choose the classes"}},
    };
    const ExchangeDir dir;
    for (const Case& c : cases) {
        WriteBytes(dir / c.name, c.bytes);
        const std::string message = Message([&] { ReadLasFile(dir / c.name, {}); });
        // Every fragment must occur in the message. The first is the file's own name, so a user
        // with several files can tell which one was refused.
        for (const char* told : c.told)
            EXPECT_NE(message.find(told), std::string::npos) << c.what << ": " << message;
    }
    // Records shorter than their format's.
    LasLayout layout;
    layout.format = 1;
    std::string shortRecords = LasBytes(layout, points);
    // Overwrites the low byte of the stated record length, 28 for format 1; the high byte is zero
    // already. The records themselves keep their 28 bytes, so only the header's claim is wrong.
    shortRecords[105] = 20;
    WriteBytes(dir / "k.las", shortRecords);
    const std::string message = Message([&] { ReadLasFile(dir / "k.las", {}); });
    EXPECT_NE(message.find("20 bytes, where format 1 needs 28"), std::string::npos) << message;
}

}  // namespace
}  // namespace scarpix::host
