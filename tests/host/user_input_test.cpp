// Point and triangle files as people have them, read into the exchange form
// with every number's text kept, and the refusals of what cannot be read.
#include "host/files/user_input.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "exchange/exchange_file.h"
#include "exchange/exchange_records.h"
#include "exchange/free_format_input.h"
#include "host/files/host_files.h"
#include "support/test_support.h"

namespace scarpix::host {
namespace {

using testing::ExchangeDir;
using testing::WriteBytes;

// Shared by the point and the triangle tests. The name becomes part of the test's name, so it
// takes letters and digits without blanks and must not repeat within a suite.
struct Accepted {
    const char* name;
    std::string file;
    std::string exchange;  // the exchange form written for it
};

// GoogleTest finds this by the type's namespace and prints the name for a failed case. Without it
// the parameter would be shown as raw bytes.
void PrintTo(const Accepted& c, std::ostream* os) { *os << c.name; }

class PointFiles : public ::testing::TestWithParam<Accepted> {};

// The comparison is of whole texts: a number parsed and printed again, 0001.50 become 1.5 for
// instance, would fail. The same bytes must also be recognised as points when nobody says what
// they are.
TEST_P(PointFiles, BecomeTheExchangeFormWithTheUsersText) {
    const Accepted& c = GetParam();
    EXPECT_EQ(PointExchangeFile(ReadUserPoints(c.file, "f", Precision::Double)), c.exchange);
    EXPECT_EQ(KindOfUserFile(c.file, "f"), UserFileKind::Points);
}

// The named columns case shows the reordering: in "7,100.5,1.25e3,2,A" under id,Z,x,y,code the
// output takes fields three, four and two. In the last case the byte order mark, the remark and
// the blank lines give no point, a lone carriage return ends a line, and byte 1A ends the content,
// so 7 8 9 is not read. That literal is split after \x1A because the escape would otherwise take
// the 7 as a further hex digit.
INSTANTIATE_TEST_SUITE_P(
    AsPeopleHaveThem, PointFiles,
    ::testing::Values(Accepted{"LineFeeds", "1 2 3\n4 5 6\n", "XYZ\r\n1 2 3\r\n4 5 6\r\n"},
                      Accepted{"NoLastLineEnd", "1 2 3\n4 5 6", "XYZ\r\n1 2 3\r\n4 5 6\r\n"},
                      Accepted{"ExchangeFormWithTitle", "TERRAIN SURVEY, HILL\r\n1 2 3\r\n", "XYZ\r\n1 2 3\r\n"},
                      Accepted{"CommasAndBlanks", "1,2,3\n4, 5 ,6\n", "XYZ\r\n1 2 3\r\n4 5 6\r\n"},
                      Accepted{"TabsAndTextKept", "0001.50\t-0.0\t1.25E+03\n", "XYZ\r\n0001.50 -0.0 1.25E+03\r\n"},
                      Accepted{"NamedColumnsInAnyOrder", "id,Z,x,y,code\n7,100.5,1.25e3,2,A\n8,99,1,2.5,\n",
                               "XYZ\r\n1.25e3 2 100.5\r\n1 2.5 99\r\n"},
                      Accepted{"QuotedCsv", "\"Easting\",\"Northing\",\"Elevation\"\n\"1\",\"2\",\"3\"\n",
                               "XYZ\r\n1 2 3\r\n"},
                      Accepted{"MarkCommentsBlankLinesCarriageReturnsEndByte",
                               "\xEF\xBB\xBF# survey of May\r\r  \r1 2 3\r4 5 6\r\x1A"
                               "7 8 9\r",
                               "XYZ\r\n1 2 3\r\n4 5 6\r\n"}),
    [](const ::testing::TestParamInfo<Accepted>& test) { return std::string(test.param.name); });

class TriangleFiles : public ::testing::TestWithParam<Accepted> {};

// Read in single precision, yet the texts come out as given, since the output is made from the
// user's characters and not from the rounded values.
TEST_P(TriangleFiles, BecomeTheReadersFormWithTheUsersText) {
    const Accepted& c = GetParam();
    EXPECT_EQ(TriangleExchangeFile(ReadUserTriangles(c.file, "f", Precision::Single), "f", std::nullopt),
              c.exchange);
    EXPECT_EQ(KindOfUserFile(c.file, "f"), UserFileKind::Triangles);
}

// A label moves from the first column to the end of the record, in quotes. Without one a blank
// stands before the closing parenthesis. In the last case the padding and the tab shrink to single
// blanks while 0.500000 keeps its zeros.
INSTANTIATE_TEST_SUITE_P(
    AsPeopleHaveThem, TriangleFiles,
    ::testing::Values(Accepted{"NineValuesALine", "0 0 1 10 0 2 0 10 3\n", "(0 0 1 10 0 2 0 10 3 )\r\n"},
                      Accepted{"NamedColumnsWithLabel",
                               "label,x1,y1,z1,x2,y2,z2,x3,y3,z3\nTOP,0,0,1,10,0,2,0,10,3\n",
                               "(0 0 1 10 0 2 0 10 3 \"TOP\")\r\n"},
                      Accepted{"AsTinWritesThem",
                               "(       0.500000      -2.000000\t1.0 4 5 6 7 8      9.000000)\r\n",
                               "(0.500000 -2.000000 1.0 4 5 6 7 8 9.000000 )\r\n"}),
    [](const ::testing::TestParamInfo<Accepted>& test) { return std::string(test.param.name); });

// The flag chooses the reader, and the message is a part that must occur in the error, not the
// whole of it.
struct Refused {
    const char* name;
    std::string file;
    bool triangles;
    Precision precision;
    std::string message;
};

// As for the accepted files, so that a failure shows the case's name.
void PrintTo(const Refused& c, std::ostream* os) { *os << c.name; }

class UnreadableFiles : public ::testing::TestWithParam<Refused> {};

// An error of another type than HostError is not caught here and fails the test as well.
TEST_P(UnreadableFiles, AreRefusedWithTheLineAndWhatWasFound) {
    const Refused& c = GetParam();
    try {
        // Triangles are also written to the exchange form, so that a refusal by the reading or by
        // the writing counts. For points the reading alone must refuse.
        if (c.triangles) {
            TriangleExchangeFile(ReadUserTriangles(c.file, "f", c.precision), "f", std::nullopt);
        } else {
            ReadUserPoints(c.file, "f", c.precision);
        }
        // Reached when nothing was thrown. Without it an accepted file would pass, as the check of
        // the message stands in the handler.
        ADD_FAILURE() << "accepted";
    } catch (const HostError& error) {
        EXPECT_NE(error.message.find(c.message), std::string::npos) << error.message;
    }
}

// Six digits, the point and seventeen digits. Nine of them make 216 characters and the eight
// blanks between them 8 more, which is the 224 in the message.
const std::string LongNumber = "123456.78901234567890123";  // 24 characters

INSTANTIATE_TEST_SUITE_P(
    Refusals, UnreadableFiles,
    ::testing::Values(
        // The exchange form would read the z from the next line.
        Refused{"MissingZ", "1 2 3\n4 5\n6 7 8\n", false, Precision::Double,
                "f line 2: 2 values found (\"4 5\"); a point is x y z"},
        Refused{"ExtraColumnsWithoutNames", "XYZ\n1 2 3 4\n", false, Precision::Double,
                "f line 2: 4 values found (\"1 2 3 4\"); a point is x y z (a header line naming the columns"},
        Refused{"LetterInNumber", "1 2 3\n1 2a 3\n", false, Precision::Double,
                "f line 2: \"2a\" is not a number in column y"},
        Refused{"NotANumber", "1 2 nan\n", false, Precision::Double,
                "f line 1: \"nan\" is not a number in column z"},
        Refused{"RepeatCount", "1 2 3*4\n", false, Precision::Double, "\"3*4\" is not a number"},
        Refused{"EmptyCsvField", "x,y,z\n1,,3\n", false, Precision::Double, "f line 2: no value in column y"},
        Refused{"HeaderWithoutZ", "id,x,y\n1,2,3\n", false, Precision::Double,
                "f line 1: the header names x, y but no z column (z or elevation or height or elev)"},
        Refused{"TitleOnly", "XYZ\r\n", false, Precision::Double, "f holds no point"},
        Refused{"Empty", "", false, Precision::Double, "f holds no point"},
        Refused{"TriangleRecordAsPoint", "(1 2 3 4 5 6 7 8 9)\n", false, Precision::Double,
                "f line 1: \"(1 2 3 4 5 6 7 8 9)\" starts with \"(\""},
        Refused{"BeyondSinglePrecision", "0 0 1 1 0 1 0 1 1e39\n", true, Precision::Single,
                "\"1e39\" is not a number in column z3 that single precision holds"},
        Refused{"Asterisks", "(1 2 3 4 5 6 7 8 ***************)\n", true, Precision::Double,
                "f line 1: \"***************\" is not a number (asterisks"},
        Refused{"ShortRecord", "\n\n(1 2 3 4 5 6)\n", true, Precision::Double, "f line 3: 6 numbers found"},
        Refused{"TwoCommas", "(1 2 3 4 5 6 7 8,,9)\n", true, Precision::Double, "two commas in a row"},
        // Nine numbers of 24 characters and their blanks: 224 characters.
        Refused{"LongerThanTheToolReads",
                LongNumber + " " + LongNumber + " " + LongNumber + " " + LongNumber + " " + LongNumber + " " +
                    LongNumber + " " + LongNumber + " " + LongNumber + " " + LongNumber + "\n",
                true, Precision::Double, "f line 1: the nine numbers take 224 characters, more than the 200"}),
    [](const ::testing::TestParamInfo<Refused>& test) { return std::string(test.param.name); });

// Two survey points whose eastings and northings differ in every digit, so
// that a swap or a mirror shows.
const std::string SurveyExchange = "XYZ\r\n512310.123 5712412.456 148.999\r\n512385.375 5712483.897 153.819\r\n";

// The points are not part of a case, because the forms must lead to the one SurveyExchange. What
// can differ is how the file was read and what it carried besides coordinates. For a file without
// numbers or codes the text is "|": two empty entries and the mark between them.
struct SurveyForm {
    const char* name;
    std::string file;
    PointReading reading;
    std::string columns;  // the order reported
    std::string numbers;  // the point numbers kept, "|" between them
    std::string codes;    // the codes kept
    bool decimalComma = false;
};

void PrintTo(const SurveyForm& c, std::ostream* os) { *os << c.name; }

class SurveyFiles : public ::testing::TestWithParam<SurveyForm> {};

// The file goes through both readers, ReadPointList and ReadUserPoints, and through the
// recognition of its kind, with the same reading options, so that the three cannot come to differ
// on a form.
TEST_P(SurveyFiles, ReadIntoTheSamePoints) {
    const SurveyForm& c = GetParam();
    const PointList list = ReadPointList(c.file, "f", Precision::Double, c.reading);
    EXPECT_EQ(PointExchangeFile(list), SurveyExchange);
    EXPECT_EQ(list.columns, c.columns);
    EXPECT_EQ(list.decimalComma, c.decimalComma);
    // The exchange form has no place for point numbers and codes, so a lost or shifted one would
    // not show in the comparison above and is checked here.
    std::string numbers, codes;
    for (std::size_t i = 0; i < list.start.size(); ++i) {
        const UserPoint point = PointOf(list, i);
        numbers += (i ? "|" : "") + point.number;
        codes += (i ? "|" : "") + point.code;
        // A point's value can be had in two ways, with its texts or alone, and the two must be the
        // same double.
        const Corner<double> value = PointValue(list, i);
        EXPECT_EQ(point.value.x, value.x);
        EXPECT_EQ(point.value.y, value.y);
        EXPECT_EQ(point.value.z, value.z);
    }
    EXPECT_EQ(numbers, c.numbers);
    EXPECT_EQ(codes, c.codes);
    const std::vector<UserPoint> points = ReadUserPoints(c.file, "f", Precision::Double, c.reading);
    EXPECT_EQ(PointExchangeFile(points), SurveyExchange);
    ASSERT_EQ(points.size(), 2u);
    // Compared with the literal without a tolerance: the reading must give the double nearest to
    // the text. Easting and northing are checked apart, so a swap shows here as well.
    EXPECT_EQ(points[0].value.x, 512310.123);
    EXPECT_EQ(points[0].value.y, 5712412.456);
    EXPECT_EQ(KindOfUserFile(c.file, "f", c.reading), UserFileKind::Points);
}

// No column order given and no decimal comma asked for, so the header or the shape of the lines
// decides.
const PointReading Defaults{};

// Without a header, three values are x y z and five with a text last are P N E Z D. A header's own
// letters are kept where it says X and Y, so ID;Y;X;ELEV;CODE is reported as PYXZD. Beside R, H is
// the northing and Höhe the height, in UTF-8 or Windows-1252. Decimal commas are found by
// themselves between semicolons but asked for between tabs. A column given as - is passed over,
// its text kept neither as number nor as code, and a doubled quote in a quoted code becomes one.
INSTANTIATE_TEST_SUITE_P(
    AsSurveyorsHaveThem, SurveyFiles,
    ::testing::Values(
        SurveyForm{"PnezdWithoutHeader",
                   "1,5712412.456,512310.123,148.999,CP\n2,5712483.897,512385.375,153.819,TREE\n", Defaults,
                   "PNEZD", "1|2", "CP|TREE"},
        SurveyForm{"PnezdHeader",
                   "P,N,E,Z,D\n1,5712412.456,512310.123,148.999,CP\n2,5712483.897,512385.375,153.819,\n", Defaults,
                   "PNEZD", "1|2", "CP|"},
        SurveyForm{"PnezdBlanksWordsInCode",
                   "A1  5712412.456 512310.123 148.999 BIG OAK\nA2 5712483.897 512385.375 153.819 CP\n", Defaults,
                   "PNEZD", "A1|A2", "BIG OAK|CP"},
        SurveyForm{"PenzdByColumns", "1 512310.123 5712412.456 148.999 CP\n2 512385.375 5712483.897 153.819 CP\n",
                   PointReading{"penzd", false}, "PENZD", "1|2", "CP|CP"},
        SurveyForm{"SkippedColumnsByColumns",
                   "a;512310.123;5712412.456;148.999;b;c\nd;512385.375;5712483.897;153.819;e;f\n",
                   PointReading{"-ENZ--", false}, "-ENZ--", "|", "|"},
        SurveyForm{"XyzByColumnsHeaderSkipped",
                   "Ost Nord Hoehe\n512310.123 5712412.456 148.999\n512385.375 5712483.897 153.819\n",
                   PointReading{"XYZ", false}, "XYZ", "|", "|"},
        SurveyForm{"HeaderPtENZCode",
                   "PT,E,N,Z,CODE\n1,512310.123,5712412.456,148.999,CP\n2,512385.375,5712483.897,153.819,CP\n",
                   Defaults, "PENZD", "1|2", "CP|CP"},
        SurveyForm{"HeaderPointNorthingEastingElevationDesc",
                   "Point,Northing,Easting,Elevation,Desc\n1,5712412.456,512310.123,148.999,a\n2,5712483.897,"
                   "512385.375,153.819,b\n",
                   Defaults, "PNEZD", "1|2", "a|b"},
        SurveyForm{
            "HeaderPntNorthEastHeight",
            "pnt\tnorth\teast\theight\n1\t5712412.456\t512310.123\t148.999\n2\t5712483.897\t512385.375\t153.819\n",
            Defaults, "PNEZ", "1|2", "|"},
        SurveyForm{"HeaderIdYXElevCode",
                   "ID;Y;X;ELEV;CODE\n1;5712412.456;512310.123;148.999;a\n2;5712483.897;512385.375;153.819;b\n",
                   Defaults, "PYXZD", "1|2", "a|b"},
        SurveyForm{"HeaderENH", "E N H\n512310.123 5712412.456 148.999\n512385.375 5712483.897 153.819\n", Defaults,
                   "ENZ", "|", "|"},
        SurveyForm{"HeaderRHUtf8",
                   "R;H;H\xC3\xB6he\n512310,123;5712412,456;148,999\n512385,375;5712483,897;153,819\n", Defaults,
                   "ENZ", "|", "|", true},
        SurveyForm{
            "HeaderRechtswertHochwertWindows1252",
            "Rechtswert;Hochwert;H\xF6he\r\n512310.123;5712412.456;148.999\r\n512385.375;5712483.897;153.819\r\n",
            Defaults, "ENZ", "|", "|"},
        SurveyForm{"HeaderUpperCaseUtf8",
                   "RECHTSWERT HOCHWERT H\xC3\x96HE\n512310.123 5712412.456 148.999\n"
                   "512385.375 5712483.897 153.819\n",
                   Defaults, "ENZ", "|", "|"},
        SurveyForm{"SemicolonsDecimalCommas", "512310,123;5712412,456;148,999\n512385,375;5712483,897;153,819\n",
                   Defaults, "XYZ", "|", "|", true},
        SurveyForm{"DecimalCommasForcedTabs",
                   "512310,123\t5712412,456\t148,999\n512385,375\t5712483,897\t153,819\n", PointReading{"", true},
                   "XYZ", "|", "|", true},
        SurveyForm{"SemicolonsDecimalPoints", "512310.123;5712412.456;148.999\n512385.375;5712483.897;153.819\n",
                   Defaults, "XYZ", "|", "|"},
        SurveyForm{"MarkAndCrLf",
                   "\xEF\xBB\xBF"
                   "E,N,Z\r\n512310.123,5712412.456,148.999\r\n512385.375,5712483.897,153.819\r\n",
                   Defaults, "ENZ", "|", "|"},
        SurveyForm{"CarriageReturnsAndEndByte",
                   "1 5712412.456 512310.123 148.999 CP\r2 5712483.897 512385.375 153.819 CP\r\x1A", Defaults,
                   "PNEZD", "1|2", "CP|CP"},
        SurveyForm{"QuotedCodes",
                   "\"P\",\"N\",\"E\",\"Z\",\"D\"\n1,5712412.456,512310.123,148.999,\"CP, new\"\n"
                   "2,5712483.897,512385.375,153.819,\"say \"\"hi\"\"\"\n",
                   Defaults, "PNEZD", "1|2", "CP, new|say \"hi\""}),
    [](const ::testing::TestParamInfo<SurveyForm>& test) { return std::string(test.param.name); });

struct RefusedSurvey {
    const char* name;
    std::string file;
    PointReading reading;
    std::string message;
};

void PrintTo(const RefusedSurvey& c, std::ostream* os) { *os << c.name; }

class UnreadableSurveys : public ::testing::TestWithParam<RefusedSurvey> {};

// The message must carry the line, the text found and, where an option would help, that option, so
// a change of wording in the reader has to be followed in the cases.
TEST_P(UnreadableSurveys, NameTheLineWhatWasFoundAndTheOption) {
    const RefusedSurvey& c = GetParam();
    try {
        ReadPointList(c.file, "f", Precision::Double, c.reading);
        ADD_FAILURE() << "accepted";
    } catch (const HostError& error) {
        EXPECT_NE(error.message.find(c.message), std::string::npos) << error.message;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, UnreadableSurveys,
    ::testing::Values(
        RefusedSurvey{
            "FourValues", "1 512310.123 5712412.456 148.999\n", Defaults,
            "f line 1: 4 values found (\"1 512310.123 5712412.456 148.999\"); a point is x y z (a header "
            "line naming the columns picks them out of more, and five values with a text last are P N E Z "
            "D); --columns names the order of the values, for instance --columns PENZD"},
        RefusedSurvey{"FiveNumbers", "1 2 3 4 5\n", Defaults, "--columns names the order"},
        RefusedSurvey{
            "DecimalCommasAtBlanks", "512310,123 5712412,456 148,999\n", Defaults,
            "f line 1: 4 values found (\"512310,123 5712412,456 148,999\"); a point is x y z (a header line "
            "naming the columns picks them out of more, and five values with a text last are P N E Z D); "
            "--decimal-comma reads decimal commas"},
        RefusedSurvey{
            "ShortLineInPnezd", "1,5712412.456,512310.123,148.999,CP\n\n512385.375,5712483.897,153.819\n", Defaults,
            "f line 3: 3 values found (\"512385.375,5712483.897,153.819\"); a point is P N E Z D here, as "
            "line 1 shows; --columns names"},
        RefusedSurvey{"ColumnsFewerThanValues", "1 2 3 4\n", PointReading{"XYZ", false},
                      "f line 1: 4 values found (\"1 2 3 4\"); a point is XYZ (--columns)"},
        RefusedSurvey{"UnknownLetter", "1 2 3\n", PointReading{"XYQ", false},
                      "--columns XYQ: \"Q\" is not a column letter (P, N, E, Z, D, X, Y or -)"},
        RefusedSurvey{"NoHeight", "1 2 3\n", PointReading{"PEN", false},
                      "--columns PEN names no height (Z) column"},
        RefusedSurvey{"TwoEastings", "1 2 3\n", PointReading{"EXN", false},
                      "--columns EXN names two easting (E or X) columns"},
        RefusedSurvey{"HeaderTwoEastings", "x,easting,y,z\n1,2,3,4\n", Defaults,
                      "f line 1: the header names easting (E or X) columns twice"},
        RefusedSurvey{"HeaderWithoutNorthing", "Rechtswert;Hoehe\n1;2\n", Defaults,
                      "f line 1: the header names x, z but no y column (y or northing or n)"},
        RefusedSurvey{"TextInPnezdNumber", "1,5712412.456,512310.123,148.999,CP\n2,5712483.897,x,153.819,CP\n",
                      Defaults, "f line 2: \"x\" is not a number in column E"}),
    [](const ::testing::TestParamInfo<RefusedSurvey>& test) { return std::string(test.param.name); });

// Four values are neither a point nor a triangle, a title alone has nothing to go by, and a title
// does not excuse the two values after it.
TEST(KindOfUserFile, RefusesWhatIsNeitherPointsNorTriangles) {
    for (const std::string file : {"1 2 3 4\n", "TITLE\n", "TITLE\n1 2\n"}) {
        EXPECT_THROW(KindOfUserFile(file, "f"), HostError) << file;
    }
}

// The tool reads from the exchange file exactly the values it reads from the
// user's texts: random texts of many forms through a CSV file and back.
TEST(UserNumbers, ReachTheToolAsWritten) {
    // The seed is fixed, so a failing text comes back in the next run.
    std::mt19937 random(16);
    // Leading zeros are likely, and a count of 0 gives an empty text, so a number such as "12."
    // with nothing after its point occurs too.
    const auto digits = [&random](int count) {
        std::string text;
        for (int i = 0; i < count; ++i) text.push_back(char('0' + random() % 10));
        return text;
    };
    const auto number = [&]() {
        // About a third have a minus, and some of the others a written plus, which must pass
        // through like the digits.
        std::string text = random() % 3 == 0 ? "-" : (random() % 5 == 0 ? "+" : "");
        text += digits(1 + int(random() % 9));
        if (random() % 4 != 0) text += "." + digits(int(random() % 12));
        // An exponent of one digit, with e or with D, so the values stay far inside the range of a
        // double.
        if (random() % 4 == 0)
            text += std::string(random() % 2 ? "e" : "D") + (random() % 2 ? "-" : "") + digits(1);
        return text;
    };
    std::string csv = "x,y,z\n";
    std::vector<std::string> texts;
    for (int i = 0; i < 300; ++i) {
        for (int c = 0; c < 3; ++c) texts.push_back(number());
        // A blank follows the second comma alone, so that a field with a blank before it must lose
        // the blank and nothing else.
        csv += texts[texts.size() - 3] + "," + texts[texts.size() - 2] + ", " + texts.back() + "\n";
    }
    ExchangeDir dir;
    WriteBytes(dir / "points.xyz", PointExchangeFile(ReadUserPoints(csv, "f", Precision::Double)));
    InputFile file((dir / "points.xyz").string());
    // The exchange file begins with its XYZ line, which has to be passed before the first record
    // is read as a point.
    SkipHeaderRecord(file);
    double x = 0, y = 0, z = 0;
    for (std::size_t i = 0; i < texts.size(); i += 3) {
        // A failed reading ends the test here, as x, y and z could still hold the point before and
        // the comparisons would mislead.
        ASSERT_TRUE(ReadPointRecord(file, x, y, z));
        for (const auto& [read, text] :
             {std::pair{x, texts[i]}, std::pair{y, texts[i + 1]}, std::pair{z, texts[i + 2]}}) {
            double expected = 0;
            // The expected value comes from the tool's own reading of the user's text. A C library
            // conversion would stop at a D exponent and so could not serve as the measure.
            ReadFreeFormat(text, {&expected}, "");
            EXPECT_EQ(read, expected) << text;
        }
    }
    // After 300 points nothing may be left: a line split in two or written twice would show here.
    EXPECT_FALSE(ReadPointRecord(file, x, y, z));
}

// The values the host holds are the tool's own reading of each text, bit for
// bit, whichever way the host reads it: the plain texts it parses itself
// (up to 17 digits, E exponents) and the others the tool's reading takes.
TEST(UserNumbers, HoldTheValueTheToolReads) {
    std::mt19937 random(28);
    const auto digits = [&random](int count) {
        std::string text;
        for (int i = 0; i < count; ++i) text.push_back(char('0' + random() % 10));
        return text;
    };
    std::string file;
    std::vector<std::string> texts;
    for (int i = 0; i < 3000; ++i) {
        // Wider than the texts above: up to 12 digits before the point and 11 after it, so 23 in
        // all, on both sides of the 17 that the host parses itself. Exponents have one or two
        // digits with e, E or D and a written sign. The largest values stay near 1e111, which a
        // double holds.
        std::string text = random() % 3 == 0 ? "-" : (random() % 7 == 0 ? "+" : "");
        text += digits(1 + int(random() % 12));
        if (random() % 3 != 0) text += "." + digits(int(random() % 12));
        if (random() % 4 == 0) {
            text += std::string(random() % 3 ? "e" : (random() % 2 ? "E" : "D")) + (random() % 2 ? "-" : "+") +
                    digits(1 + int(random() % 2));
        }
        texts.push_back(text);
        // The same text three times makes a plain x y z line, and the x of it is compared below.
        file += text + " " + text + " " + text + "\n";
    }
    const PointList points = ReadPointList(file, "f", Precision::Double);
    // Asserted before the loop, which takes the point and the text at the same index.
    ASSERT_EQ(points.start.size(), texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i) {
        double expected = 0;
        ReadFreeFormat(texts[i], {&expected}, "");
        const Corner<double> read = PointValue(points, i);
        // The sign is compared apart because -0.0 == 0.0: a text such as "-00" that lost its minus
        // would pass the equality below.
        EXPECT_EQ(std::signbit(read.x), std::signbit(expected)) << texts[i];
        EXPECT_EQ(read.x, expected) << texts[i];
    }
}

// A file read on many threads is read as on one: the same texts, lines and
// order, and the same first bad line refused with its number.
TEST(PointFileThreads, ReadAsOnOneThread) {
    std::string file = "# a survey\r\nPT,E,N,Z,CODE\r\n";
    // Every thousandth point, the first included, is followed by a blank line and a remark. A line
    // number therefore cannot be worked out from the point's index, and a part of the file must
    // know how many lines came before it, not how many points.
    for (int i = 0; i < 120000; ++i) {
        file += std::to_string(i + 1) + "," + std::to_string(512000 + i % 997) + "." + std::to_string(i % 10) +
                "," + std::to_string(5712000 + i / 997) + ".25," + std::to_string(100 + i % 13) + ".5," +
                (i % 3 == 0 ? "GROUND" : "") + (i % 1000 == 0 ? "\r\n\r\n# a remark\r\n" : "\r\n");
    }
    // More than 3 MiB, so that there is enough text to share among the threads. A shorter file
    // could be read in one piece and the comparison would show nothing.
    ASSERT_GT(file.size(), std::size_t(3) << 20);
    PointReading one;
    const PointList expected = ReadPointList(file, "f", Precision::Double, one);
    for (const unsigned threads : {2u, 7u}) {
        PointReading many;
        many.threads = threads;
        const PointList read = ReadPointList(file, "f", Precision::Double, many);
        // Texts, starts and lines are compared whole, so parts joined in the wrong order, or
        // counted from their own beginning, would be found.
        EXPECT_EQ(read.text, expected.text) << threads;
        EXPECT_EQ(read.start, expected.start) << threads;
        EXPECT_EQ(read.line, expected.line) << threads;
        EXPECT_EQ(read.columns, expected.columns) << threads;
    }
    // Two bad lines far apart: the first is the one refused.
    std::string bad = file;
    // Both places are worked out before the loop changes the text, from the size of the file as it
    // was. The insertion goes behind a CR LF and leaves its neighbours whole.
    for (const std::size_t at : {bad.size() / 3, 2 * bad.size() / 3}) {
        const std::size_t line = bad.find("\r\n", at) + 2;
        bad.insert(line, "12,x,3,4,\r\n");
    }
    std::string message[2];
    // With seven threads the later bad line may well be met first, but the refusal must still be
    // the one a single thread gives.
    for (const unsigned threads : {1u, 7u}) {
        PointReading reading;
        reading.threads = threads;
        try {
            ReadPointList(bad, "f", Precision::Double, reading);
        } catch (const HostError& error) {
            message[threads == 1 ? 0 : 1] = error.message;
        }
    }
    // Two readings that both accepted the file would leave two empty messages, which are equal, so
    // an empty one fails first.
    EXPECT_FALSE(message[0].empty());
    EXPECT_EQ(message[1], message[0]);
}

// The points of a file read a block at a time, the blocks cut anywhere.
struct BlockRead {
    // Built point by point with AppendPoint in both functions below, so that the two lists have
    // the same layout and can be compared as texts.
    PointList points;  // joined, as the whole reading holds them
    // Empty when the file was accepted.
    std::string message;
};

// The limit must be at least 1, since block sizes are drawn from 1 to it. With a limit of 1 the
// reader gets its file byte by byte.
BlockRead ReadInBlocks(const std::string& file, const PointReading& reading, std::mt19937_64& random,
                       std::size_t most) {
    std::uniform_int_distribution<std::size_t> size(1, most);
    std::size_t at = 0;
    // Appends to what the reader still holds, such as the beginning of an unfinished line, and
    // does not replace it. A drawn size is at least 1, so n is 0 only when the file is used up,
    // and the false then returned tells the reader that nothing follows.
    const auto more = [&](std::string& bytes) {
        const std::size_t n = std::min(size(random), file.size() - at);
        bytes.append(file, at, n);
        at += n;
        return n > 0;
    };
    BlockRead read;
    try {
        ReadPointBlocks(more, "f", Precision::Double, reading, [&](const PointList& block) {
            read.points.columns = block.columns;
            for (std::size_t i = 0; i < block.start.size(); ++i) {
                // The texts are views, so they are appended inside the callback, while the block
                // they come from is still there. The line number is handed on as the block gives
                // it and must already count from the start of the file.
                const std::array<std::string_view, 5> texts = PointTexts(block, i);
                AppendPoint(read.points, texts, block.line[i], "f");
            }
        });
    } catch (const HostError& error) {
        // The points of earlier blocks stay in the result beside the message: a reading in blocks
        // has given them away before it meets the bad line.
        read.message = error.message;
    }
    return read;
}

// The list is not returned as it was read but joined again as ReadInBlocks does it, so a
// difference found is one of points and not of storage.
BlockRead ReadWhole(const std::string& file, const PointReading& reading) {
    BlockRead read;
    try {
        const PointList whole = ReadPointList(file, "f", Precision::Double, reading);
        read.points.columns = whole.columns;
        for (std::size_t i = 0; i < whole.start.size(); ++i)
            AppendPoint(read.points, PointTexts(whole, i), whole.line[i], "f");
    } catch (const HostError& error) {
        read.message = error.message;
    }
    return read;
}

// A file read a block of whole lines at a time gives the points, lines and
// refusals of the whole reading, wherever the blocks end (in a CR LF, in a
// header, before a byte order mark's end), on one thread or many.
TEST(PointBlocks, AreReadAsTheWholeFile) {
    struct Form {
        const char* name;
        std::string head;
        // The order of the values differs between the forms, so the loop below picks the arguments
        // by the form's name. A new format with another order needs its own branch there, as
        // snprintf does not check it at run time.
        const char* format;  // of a line, from an index and two coordinates' digits
        std::string columns;
    };
    const std::vector<Form> forms = {
        {"xyz", "", "5120%02d.%03d 54000%02d.5 1%02d.25\n", ""},
        {"csv header", "x,y,z\r\n", "5120%02d.%03d,54000%02d.5,1%02d.25\r\n", ""},
        {"pnezd", "# survey\r\n\r\n", "%d,54000%02d.5,5120%02d.%03d,1%02d.25,TOP OF BANK\r\n", ""},
        {"lone cr", "Easting Northing Elevation\r", "5120%02d.%03d 54000%02d.5 1%02d.25\r", ""},
        {"bom and comments", "\xEF\xBB\xBFX;Y;Z\n", "5120%02d,%03d;54000%02d,5;1%02d,25\n# note\n\n", ""},
        {"columns", "", "p%d 5120%02d.%03d 54000%02d.5 1%02d.25 9\n", "PENZ-"},
    };
    std::mt19937_64 random(17);
    // Two digits for %02d and three for %03d, so the fields keep their width: 7, 42, 5 and 99 give
    // 512007.042 5400005.5 199.25. The same generator later draws the block sizes.
    std::uniform_int_distribution<int> digits(0, 99), more(0, 999);
    for (const Form& form : forms) {
        SCOPED_TRACE(form.name);
        std::string file = form.head;
        for (int i = 0; i < 400; ++i) {
            char line[128];
            const int a = digits(random), b = more(random), c = digits(random), d = digits(random);
            // The index comes first and the northing before the easting, so c stands ahead of a
            // and b.
            if (std::string_view(form.name) == "pnezd") {
                std::snprintf(line, sizeof line, form.format, i + 1, c, a, b, d);
            } else if (std::string_view(form.name) == "columns") {
                // Five values whose last is a number and not a text: nothing in the line shows the
                // order, so this form needs its columns named.
                std::snprintf(line, sizeof line, form.format, i, a, b, c, d);
            } else {
                std::snprintf(line, sizeof line, form.format, a, b, c, d);
            }
            file += line;
        }
        PointReading reading;
        // Empty for the forms that the reader must make out by itself.
        reading.columns = form.columns;
        // Whole, then with a bad line late in the file, then cut short by a byte 26.
        std::string bad = file;
        bad.insert(bad.find('\n', 3 * bad.size() / 4) + 1, "1 2 x 4\n");
        std::string ended = file;
        ended.insert(ended.find('\n', ended.size() / 2) + 1, std::string(1, EndOfContentByte) + "oops\n");
        for (const std::string* content : {&file, &bad, &ended}) {
            for (const unsigned threads : {1u, 3u}) {
                reading.threads = threads;
                const BlockRead whole = ReadWhole(*content, reading);
                // One byte at a time puts a block's end at every place there is, inside CR LF and
                // the byte order mark too. 7 and 300 cut within a line or after several, and the
                // file's own size allows blocks that hold much of the file at once.
                for (const std::size_t most : {std::size_t(1), std::size_t(7), std::size_t(300), content->size()}) {
                    const BlockRead blocks = ReadInBlocks(*content, reading, random, most);
                    // Two empty messages mean that both readings accepted the file, and the points
                    // are compared then.
                    EXPECT_EQ(blocks.message, whole.message) << most;
                    // A refused file's earlier blocks were handed on before its bad line.
                    if (!whole.message.empty()) continue;
                    EXPECT_EQ(blocks.points.text, whole.points.text) << most;
                    EXPECT_EQ(blocks.points.line, whole.points.line) << most;
                    EXPECT_EQ(blocks.points.columns, whole.points.columns) << most;
                }
            }
        }
    }
    // A header and no point, no line at all, and lines far longer than a block.
    for (const std::string& content :
         {std::string("x y z\n"), std::string("\n\n"), "1 2 3\r" + std::string(300000, 'x') + "\r4 5 6\n",
          "x y z\n1 2 3\n" + std::string(300000, '7') + " 8\n"}) {
        const BlockRead whole = ReadWhole(content, {});
        // These four must be refused, so the loop below compares real messages and not two empty
        // ones.
        EXPECT_FALSE(whole.message.empty());
        // Both limits lie far below the 300000 characters of a long line. Even at 4096 bytes such
        // a line takes at least 74 blocks, so the reader has to keep an unfinished line over many
        // calls and still count it as one.
        for (const std::size_t most : {std::size_t(2), std::size_t(4096)})
            EXPECT_EQ(ReadInBlocks(content, {}, random, most).message, whole.message) << most;
    }
}

}  // namespace
}  // namespace scarpix::host
