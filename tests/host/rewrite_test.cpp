// The readers' rewrite of a triangle file: the exact form written, and that
// the tool's own reader takes it where it refuses the form TIN writes.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "core/run_end.h"
#include "exchange/exchange_file.h"
#include "exchange/exchange_records.h"
#include "host/files/host_files.h"
#include "host/files/host_rewrite.h"
#include "support/test_support.h"

namespace scarpix::host {
namespace {

using testing::ExchangeDir;
using testing::Records;
using testing::WriteBytes;

using testing::Field;

// The TIN record of the triangle (10, 0, 2), (0, 5, 3), (0, 0, -1.25): nine
// fixed 15.6 fields, ")" right after the ninth.
const std::string TinRecord = "(" + Field("10.000000") + " " + Field("0.000000") + " " + Field("2.000000") + " " +
                              Field("0.000000") + " " + Field("5.000000") + " " + Field("3.000000") + " " +
                              Field("0.000000") + " " + Field("0.000000") + " " + Field("-1.250000") + ")";
// The numbers of TinRecord without their padding, one blank apart. The digits stay as they were
// written, trailing zeros included.
const std::string Numbers = "10.000000 0.000000 2.000000 0.000000 5.000000 3.000000 0.000000 0.000000 -1.250000";

// An absent label leaves the record's own label, if it has one, in place; an empty label is still
// a label and is written as a pair of quotes.
struct RewriteCase {
    const char* name;
    std::string record;
    std::optional<std::string> label;
    std::string expected;
};

// GoogleTest finds this by the argument's namespace and prints the case's name instead of the
// object's raw bytes.
void PrintTo(const RewriteCase& c, std::ostream* os) { *os << c.name; }

class Rewrite : public ::testing::TestWithParam<RewriteCase> {};

TEST_P(Rewrite, WritesTheReadersForm) {
    const RewriteCase& c = GetParam();
    EXPECT_EQ(RewriteTriangleFile(Records({c.record}), "in.3df", c.label), Records({c.expected}));
}

// Numbers are carried over as text, so 10 does not become 10.000000. Commas and whatever follows
// the closing bracket are dropped, and without a label a blank still stands before that bracket.
// The lambda's names may hold only letters, digits and underscores, or GoogleTest rejects them.
INSTANTIATE_TEST_SUITE_P(
    Records, Rewrite,
    ::testing::Values(RewriteCase{"TinRecordWithLabel", TinRecord, "TOP SOIL", "(" + Numbers + " \"TOP SOIL\")"},
                      RewriteCase{"TinRecordWithoutLabel", TinRecord, std::nullopt, "(" + Numbers + " )"},
                      RewriteCase{"ReadersFormKeepsItsLabel", "( 10 0 2, 0 5 3, 0 0 -1.25 \"OLD\") trailing",
                                  std::nullopt, "(10 0 2 0 5 3 0 0 -1.25 \"OLD\")"},
                      RewriteCase{"ReadersFormRelabelled", "(10 0 2 0 5 3 0 0 -1.25 \"OLD\")", "NEW",
                                  "(10 0 2 0 5 3 0 0 -1.25 \"NEW\")"},
                      RewriteCase{"EmptyLabel", TinRecord, "", "(" + Numbers + " \"\")"}),
    [](const ::testing::TestParamInfo<RewriteCase>& test) { return std::string(test.param.name); });

// The same triangle is given to the reader in both forms, so that only the form can explain the
// different outcome.
TEST(Rewrite, IsReadByTheToolWhereTheTinFormIsNot) {
    ExchangeDir dir;
    WriteBytes(dir / "tin.3df", Records({TinRecord}));
    WriteBytes(dir / "readers.3df", RewriteTriangleFile(Records({TinRecord}), "tin.3df", "TOP SOIL"));

    Triangle<float> triangle{};
    std::string label;
    InputFile tin((dir / "tin.3df").string());
    EXPECT_THROW(ReadTriangleRecord(tin, triangle, label), FailureReport);

    InputFile readers((dir / "readers.3df").string());
    ASSERT_TRUE(ReadTriangleRecord(readers, triangle, label));
    // One coordinate from each corner shows that the corners kept their order; all three values
    // are exact in float, so equality is fair.
    EXPECT_EQ(triangle.p1.x, 10.0f);
    EXPECT_EQ(triangle.p2.y, 5.0f);
    EXPECT_EQ(triangle.p3.z, -1.25f);
    // The reader pads the label to 30 characters, here 8 + 22, the same length beyond which the
    // rewrite refuses a label.
    EXPECT_EQ(label, "TOP SOIL" + std::string(22, ' '));
    // The end of the file is reported by false, not by an exception.
    EXPECT_FALSE(ReadTriangleRecord(readers, triangle, label));
}

TEST(Rewrite, RefusesWhatIsNotATriangleFileAndBadLabels) {
    const struct {
        std::string file;
        std::optional<std::string> label;
        const char* message;
    } cases[] = {
        {Records({"XYZ", "1 2 3"}), std::nullopt, "in.3df line 2: 3 values found (\"1 2 3\"); a triangle is"},
        {Records({TinRecord, "(1 2 3 4 5 6)"}), std::nullopt, "in.3df line 2: 6 numbers found"},
        {Records({"(1 2 3 4 5 6 7 8 ***************)"}), std::nullopt, "is not a number"},
        {Records({TinRecord}), std::string(31, 'A'), "longer than 30 characters"},
        {Records({TinRecord}), "SAY \"HI\"", "cannot hold a double quote"},
    };
    for (const auto& c : cases) {
        try {
            RewriteTriangleFile(c.file, "in.3df", c.label);
            // Reached only when nothing was thrown; an exception of another type is not caught
            // here and fails the test as well.
            ADD_FAILURE() << "accepted: " << c.file;
        } catch (const HostError& error) {
            EXPECT_NE(error.message.find(c.message), std::string::npos) << error.message;
        }
    }
}

}  // namespace
}  // namespace scarpix::host
