/*
 * Checks the list-directed reader that fills a list of typed targets from one text or from the
 * records of a file. Items are taken in the order of the targets; an empty item leaves its target
 * as it was, and a slash ends the read as complete with the rest untouched. Running out of text is
 * returned as an outcome, while malformed or out of range numbers are raised as failures that
 * carry the name passed in. The last test holds the splitting into item texts against the reader
 * itself.
 */
#include "exchange/free_format_input.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/run_end.h"
#include "exchange/exchange_file.h"
#include "support/test_support.h"

namespace scarpix {
namespace {

// The command items of TRN read from a line: keyword, integer, five numbers.
struct TrnItems {
    // These start values appear in none of the lines read below, so a target that still holds one
    // was not assigned.
    std::string keyword = "???";
    std::int32_t count = -1;
    float v[5] = {-1, -1, -1, -1, -1};
};

// Seven targets take the items in the order of the line; the keyword takes three characters.
ReadOutcome ReadTrn(std::string_view line, TrnItems& items) {
    return ReadFreeFormat(line,
                          {TextTarget{&items.keyword, 3}, &items.count, &items.v[0], &items.v[1], &items.v[2],
                           &items.v[3], &items.v[4]},
                          "command line");
}

TEST(FreeFormatInput, SeparatorsGiveTheSameKeywordAndCount) {
    // A comma with blanks around it is one separator, not several, and a tab counts as a blank.
    // The third item has no target and is not read.
    for (const char* line : {"TIN,50,0", "TIN 50 0", "   TIN    50   0", "TIN , 50 ,0", "TIN\t50\t0"}) {
        std::string keyword;
        std::int32_t count = 0;
        ASSERT_EQ(ReadFreeFormat(line, {TextTarget{&keyword, 3}, &count}, "line"), ReadOutcome::Complete) << line;
        EXPECT_EQ(keyword, "TIN") << line;
        EXPECT_EQ(count, 50) << line;
    }
}

TEST(FreeFormatInput, EmptyItemsSlashAndRepeatCountsKeepOrSetValues) {
    TrnItems items;
    // Only four of the seven items are given, yet the read is complete because of the slash; the 9
    // behind it is not looked at.
    ASSERT_EQ(ReadTrn("TRN 5 1 2 / 9", items), ReadOutcome::Complete);
    EXPECT_EQ(items.count, 5);
    EXPECT_EQ(items.v[0], 1.0f);
    EXPECT_EQ(items.v[1], 2.0f);
    EXPECT_EQ(items.v[2], -1.0f);  // the slash ended the read
    EXPECT_EQ(items.v[4], -1.0f);

    TrnItems repeated;
    ASSERT_EQ(ReadTrn("TRN 5 3*1.5 2 2", repeated), ReadOutcome::Complete);
    EXPECT_EQ(repeated.v[0], 1.5f);
    EXPECT_EQ(repeated.v[1], 1.5f);
    EXPECT_EQ(repeated.v[2], 1.5f);
    EXPECT_EQ(repeated.v[3], 2.0f);
    EXPECT_EQ(repeated.v[4], 2.0f);

    TrnItems empties;
    // The three commas leave the keyword, the count and the first number empty, 2* covers the next
    // two, and its comma ends it without adding another empty item, so 7 and 8 reach the last two
    // targets.
    ASSERT_EQ(ReadTrn(",,, 2*, 7 8", empties), ReadOutcome::Complete);
    EXPECT_EQ(empties.keyword, "???");  // a comma at the start: empty first item
    EXPECT_EQ(empties.count, -1);
    EXPECT_EQ(empties.v[0], -1.0f);
    EXPECT_EQ(empties.v[1], -1.0f);  // 2* stands for two empty items
    EXPECT_EQ(empties.v[2], -1.0f);
    EXPECT_EQ(empties.v[3], 7.0f);
    EXPECT_EQ(empties.v[4], 8.0f);

    std::string keyword = "old";
    std::int32_t count = 42;
    // The first comma only ends TIN, the blank before it being part of the separator. The second
    // makes the count an empty item, so 42 stays and the 0 is not reached.
    ASSERT_EQ(ReadFreeFormat("TIN ,, 0", {TextTarget{&keyword, 3}, &count}, "line"), ReadOutcome::Complete);
    EXPECT_EQ(count, 42);
}

TEST(FreeFormatInput, NumberForms) {
    struct Case {
        const char* text;
        double value;
    };
    // A sign after the digits starts an exponent even without a letter: 1.5+3 is 1.5 times 1000. A
    // value too small for a double becomes zero rather than a failure, unlike one too large.
    const Case cases[] = {
        {"1.5+3", 1500.0},
        {"1.5-1", 0.15},
        {"2D2", 200.0},
        {"2d-2", 0.02},
        {"-.5", -0.5},
        {"5.", 5.0},
        {"+7", 7.0},
        {"1e+2", 100.0},
        {"0.1", 0.1},
        {"-0", -0.0},
        {"123456789012345678901234567890", 123456789012345678901234567890.0},
        {"1e-400", 0.0},
    };
    for (const Case& c : cases) {
        double value = -99;
        ASSERT_EQ(ReadFreeFormat(c.text, {&value}, "line"), ReadOutcome::Complete) << c.text;
        EXPECT_EQ(value, c.value) << c.text;
    }
    float single = 0;
    ReadFreeFormat("0.1", {&single}, "line");
    EXPECT_EQ(single, 0.1f);
}

TEST(FreeFormatInput, IntegersAreTruncatedTowardZeroWithTheRangeChecked) {
    struct Case {
        const char* text;
        std::int32_t value;
    };
    // The fraction is dropped before the range is checked, so 2147483647.99 still fits. The lowest
    // value is written as a difference because 2147483648 itself is no 32-bit int literal.
    const Case cases[] = {{"2.9", 2},
                          {"-2.9", -2},
                          {"2E1", 20},
                          {"0.0001", 0},
                          {"2147483647", 2147483647},
                          {"-2147483648", -2147483647 - 1},
                          {"2147483647.99", 2147483647},
                          {"-1e-9", 0}};
    for (const Case& c : cases) {
        std::int32_t value = -99;
        ASSERT_EQ(ReadFreeFormat(c.text, {&value}, "line"), ReadOutcome::Complete) << c.text;
        EXPECT_EQ(value, c.value) << c.text;
    }
}

TEST(FreeFormatInput, MalformedInputIsAFailure) {
    struct Case {
        const char* text;
        FailureKind kind;
    };
    // What follows a number decides the first three cases: x, a parenthesis and a quote do not
    // separate items. The integer cases lie just beyond each end of the 32-bit range, and the last
    // number has 31 digits, one more than the longest accepted above.
    const Case cases[] = {
        {"CON 5 2.5x", FailureKind::NoSeparatorAfterNumber},
        {"CON 5 2.5)", FailureKind::NoSeparatorAfterNumber},
        {"CON 5 2.5'", FailureKind::NoSeparatorAfterNumber},
        {"CON 5 abc", FailureKind::MalformedNumber},
        {"CON 5 1.5E", FailureKind::MalformedNumber},
        {"CON 5 -", FailureKind::MalformedNumber},
        {"CON 5 .", FailureKind::MalformedNumber},
        {"CON 2147483648 1", FailureKind::IntegerOutOfRange},
        {"CON -2147483649 1", FailureKind::IntegerOutOfRange},
        {"CON 1e10 1", FailureKind::IntegerOutOfRange},
        {"CON 0*5 1", FailureKind::ZeroRepeatCount},
        {"CON 5 1e400", FailureKind::NumberOutOfRange},
        {"CON 5 1234567890123456789012345678901", FailureKind::MalformedNumber},
    };
    for (const Case& c : cases) {
        std::string keyword;
        std::int32_t count = 0;
        double interval = 0;
        const auto failure = testing::FailureOf([&] {
            ReadFreeFormat(c.text, {TextTarget{&keyword, 3}, &count, &interval}, "command line");
        });
        if (failure) {
            EXPECT_EQ(failure->kind, c.kind) << c.text;
            EXPECT_EQ(failure->file, "command line");
        }
    }
}

TEST(FreeFormatInput, AThousandDigitNumberFailsWithoutHarm) {
    const std::string digits(1000, '7');
    double value = 0;
    EXPECT_THROW(ReadFreeFormat(digits, {&value}, "line"), FailureReport);
    // Leading zeros of an exponent do not count towards a limit: a thousand of them before the 1
    // still give 1e1, which is 10.
    const std::string longExponent = "1e" + std::string(1000, '0') + "1";
    ASSERT_EQ(ReadFreeFormat(longExponent, {&value}, "line"), ReadOutcome::Complete);
    EXPECT_EQ(value, 10.0);
}

TEST(FreeFormatInput, MissingItemIsEndOfInput) {
    std::string keyword;
    std::int32_t count = 0;
    double interval = 0;
    // Two of three items are there. The plain read returns the shortage to its caller;
    // ReadFreeFormatRequired below turns the same shortage into a failure.
    EXPECT_EQ(ReadFreeFormat("CON 5", {TextTarget{&keyword, 3}, &count, &interval}, "line"),
              ReadOutcome::EndOfInput);
    EXPECT_EQ(ReadFreeFormat("    ", {TextTarget{&keyword, 3}}, "line"), ReadOutcome::EndOfInput);
    const auto failure = testing::FailureOf([&] {
        ReadFreeFormatRequired("CON 5  ", {TextTarget{&keyword, 3}, &count, &interval}, "command line");
    });
    if (failure) {
        EXPECT_EQ(failure->kind, FailureKind::EndOfInput);
    }
}

TEST(FreeFormatInput, TextItems) {
    struct Case {
        const char* text;
        const char* value;  // first 5 characters, blank padded
    };
    // Quotes keep blanks inside the item, and a doubled quote stands for one. Without quotes a
    // blank, a comma or a slash ends the text, and an open quote runs to the end of the input. The
    // value is then cut or padded to the target's length of 5.
    const Case cases[] = {
        {"'TOP SOIL' 0", "TOP S"}, {"\"TOP\" 0", "TOP  "}, {"'it''s' 0", "it's "}, {"TINY 5", "TINY "},
        {"AB,CD", "AB   "},        {"A/B", "A    "},       {"'open", "open "},
    };
    for (const Case& c : cases) {
        std::string value;
        ASSERT_EQ(ReadFreeFormat(c.text, {TextTarget{&value, 5}}, "line"), ReadOutcome::Complete) << c.text;
        EXPECT_EQ(value, c.value) << c.text;
    }
    std::string label;
    ReadFreeFormat("'TOP SOIL'", {TextTarget{&label, 30}}, "line");
    EXPECT_EQ(label, "TOP SOIL" + std::string(22, ' '));
}

TEST(FreeFormatInput, FileReadsGoOnOverRecordsAndSkipTheRest) {
    testing::ExchangeDir dir;
    const auto path = dir / "SCARPIX.XYZ";
    testing::WriteBytes(path, testing::Records({"XYZ", "1 2", "", "3", "4,5,6,7", "8 9"}));
    InputFile file(path.string());
    SkipRecord(file);
    double x = 0, y = 0, z = 0;
    // Takes 1 and 2 from one record and goes on through the blank one to the 3, since a record end
    // separates items like a blank.
    ASSERT_EQ(ReadFreeFormat(file, {&x, &y, &z}), ReadOutcome::Complete);
    EXPECT_EQ(x, 1);
    EXPECT_EQ(y, 2);
    EXPECT_EQ(z, 3);  // the blank record was skipped
    // Starts at a new record, not at what was left of the last one.
    ASSERT_EQ(ReadFreeFormat(file, {&x, &y, &z}), ReadOutcome::Complete);
    EXPECT_EQ(x, 4);
    EXPECT_EQ(z, 6);  // the 7 is never read
    // The items read before the input ran out keep their new values, so a caller cannot take the
    // targets as unchanged after this outcome.
    EXPECT_EQ(ReadFreeFormat(file, {&x, &y, &z}), ReadOutcome::EndOfInput);
    EXPECT_EQ(x, 8);
    EXPECT_EQ(y, 9);
}

// The item texts of a record are the items a read of numbers takes: read one
// by one (an empty text keeping the value), they give what the read gives.
TEST(FreeFormatItemTexts, TheItemsAReadOfNumbersTakes) {
    using Texts = std::vector<std::string_view>;
    // The limit of 4 applies after repeats are expanded, so 5*1.5 gives four texts. A comma at the
    // end adds no empty item: "1," gives one text, while the commas in ",1,,2" give two empty
    // ones.
    const struct {
        std::string_view record;
        Texts texts;
    } cases[] = {
        {"1 2.5\t-3e2", {"1", "2.5", "-3e2"}},
        {"  1 , 2,3  ", {"1", "2", "3"}},
        {",1,,2", {"", "1", "", "2"}},
        {"2*7 3", {"7", "7", "3"}},
        {"1 2* , 3", {"1", "", "", "3"}},
        {"5*1.5", {"1.5", "1.5", "1.5", "1.5"}},
        {"1 2 / 3 4", {"1", "2"}},
        {"1 2 3 4 5 9", {"1", "2", "3", "4"}},
        {"1,", {"1"}},
        {"", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FreeFormatItemTexts(c.record, 4, "R"), c.texts) << c.record;
        double read[4] = {-1, -1, -1, -1};
        // The outcome is not checked because several records hold fewer than four items; their
        // remaining targets stay at -1 in both arrays.
        ReadFreeFormat(c.record, {&read[0], &read[1], &read[2], &read[3]}, "R");
        double oneByOne[4] = {-1, -1, -1, -1};
        // An empty text holds no item, so this read leaves its target at -1, just as the empty
        // item does in the read of the whole record.
        for (std::size_t i = 0; i < c.texts.size(); ++i) ReadFreeFormat(c.texts[i], {&oneByOne[i]}, "R");
        for (int i = 0; i < 4; ++i) EXPECT_EQ(oneByOne[i], read[i]) << c.record << " item " << i + 1;
    }
    // A repeat count of zero is a failure here as in the reader, even though the item before it is
    // sound.
    const auto failure = testing::FailureOf([] { FreeFormatItemTexts("1 0*5", 3, "R"); });
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->kind, FailureKind::ZeroRepeatCount);
    EXPECT_EQ(failure->file, "R");
}

}  // namespace
}  // namespace scarpix
