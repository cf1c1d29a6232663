// The host reads what the tool wrote, and the triangle records a user gives
// in the tool's form, by the tool's own record and item rules.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "host/base/host_error.h"
#include "host/files/host_files.h"
#include "host/files/user_input.h"
#include "support/test_support.h"

namespace scarpix::host {
namespace {

using scarpix::testing::Records;

std::optional<std::string> MessageOf(const std::function<void()>& read) {
    try {
        read();
    } catch (const HostError& error) {
        return error.message;
    }
    return std::nullopt;
}

std::vector<double> Numbers(const Triangle<double>& t) {
    return {t.p1.x, t.p1.y, t.p1.z, t.p2.x, t.p2.y, t.p2.z, t.p3.x, t.p3.y, t.p3.z};
}

// Both forms, the readers' items (commas, empty items, repeats, a slash)
// and the record rules (a lone LF inside a record, a byte 26 ending it all).
TEST(HostExchangeReading, TriangleRecordsByTheReadersRules) {
    const std::string bytes = Records({"(1 2 3 4 5 6 7 8 9)", "(1,2,3 , 4 5 6 3*0.5 \"T\nP \")",
                                       "(9 8 7 6 5 4 3 2 1 / 0", "(1 2 3 4 5 6 7 8 9 )"}) +
                              "\x1a(0 0 0 0 0 0 0 0 0)\r\n";
    const std::vector<LabelledTriangle> triangles = ParseTriangleFile(bytes, "t.3df");
    ASSERT_EQ(triangles.size(), 4u);
    const std::vector<double> counting = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    EXPECT_EQ(Numbers(triangles[0].corners), counting);
    EXPECT_EQ(Numbers(triangles[1].corners), (std::vector<double>{1, 2, 3, 4, 5, 6, 0.5, 0.5, 0.5}));
    EXPECT_EQ(triangles[1].label, "T\nP ");
    EXPECT_EQ(Numbers(triangles[2].corners), (std::vector<double>{9, 8, 7, 6, 5, 4, 3, 2, 1}));
    EXPECT_EQ(Numbers(triangles[3].corners), counting);
}

TEST(HostExchangeReading, RecordsThatAreNotReadWordedByTheHost) {
    const struct {
        std::string bytes;
        std::string message;
    } cases[] = {
        {Records({"(1 2 3 4 5 6 7 8)"}),
         "record 1 of f holds fewer than nine numbers: it is not a triangle record"},
        {Records({"(1 2 3 4 5 6 7 8 9)", "(1 2 3 4 5 6 7 8"}), "record 2 of f holds fewer than nine numbers"},
        {Records({"(1 2 3 4 5 6 7 8 x)"}), "record 1 of f holds something that is not a number"},
        {Records({"(1 2 3 0*4 5 6 7 8)"}), "record 1 of f holds a repeat count of zero"},
        {Records({"1 2 3 4 5 6 7 8 9"}), "record 1 of f does not start with \"(\""},
    };
    for (const auto& c : cases) {
        const std::optional<std::string> message = MessageOf([&] { ParseTriangleFile(c.bytes, "f"); });
        ASSERT_TRUE(message) << c.bytes;
        EXPECT_EQ(message->substr(0, c.message.size()), c.message) << *message;
    }
}

// A point goes on over records while they give too few numbers, commas at
// a record's end included, as the tool reads its point files.
TEST(HostExchangeReading, PointsGoOnOverRecords) {
    const std::string bytes = Records({"XYZ", "1 2 3", "4,", ",6", "7", "8 9 extra", "10 11"});
    const std::vector<Corner<double>> points = ParsePointFile(bytes, "p.xyz");
    ASSERT_EQ(points.size(), 3u);
    EXPECT_EQ(points[0].z, 3);
    EXPECT_EQ(points[1].x, 4);
    EXPECT_EQ(points[1].y, 0);  // the empty item keeps the fresh point's value
    EXPECT_EQ(points[1].z, 6);
    EXPECT_EQ(points[2].z, 9);
    EXPECT_EQ(MessageOf([] {
                  ParsePointFile(Records({"XYZ", "1 2 3", "4 5", "x"}), "p");
              }),
              "record 3 of p holds something that is not a number (a field of asterisks is a number that did not "
              "fit its field)");
    EXPECT_EQ(MessageOf([] {
                  ParsePointFile(Records({"XYZ", "(1 2 3)"}), "p");
              }),
              "record 2 of p starts with \"(\": it is not a point record");
}

// The user's triangle records keep the texts of their numbers; the items
// are the ones the tool's reading takes, and an empty one is refused.
TEST(HostExchangeReading, UserRecordsKeepTheTextsOfTheToolsItems) {
    const RecordNumbers numbers =
        ReadRecordNumbers("(1.50, 2 3 4 5 6 3*-0.25 \"A\")", 9, "f line 1", Precision::Double);
    EXPECT_EQ(numbers.text, (std::vector<std::string>{"1.50", "2", "3", "4", "5", "6", "-0.25", "-0.25", "-0.25"}));
    EXPECT_EQ(numbers.value[0], 1.5);
    EXPECT_EQ(numbers.label, "A");
    const std::pair<std::string, std::string> refused[] = {
        {"(,1 2 3 4 5 6 7 8 9)", "f line 1: an empty item before the first comma"},
        {"(1 2 3 4 5 6 7,,8 9)", "f line 1: two commas in a row leave an item empty"},
        {"(1 2 3 4 5 6 7 8 0*9)", "f line 1 holds a repeat count of zero"},
    };
    for (const auto& refusal : refused) {
        const std::string& record = refusal.first;
        EXPECT_EQ(MessageOf([&] { ReadRecordNumbers(record, 9, "f line 1", Precision::Double); }), refusal.second)
            << record;
    }
}

}  // namespace
}  // namespace scarpix::host
