// Line files for the survey triangulation: rows "line x y z" grouped by
// their line number, or polylines as ENH writes them; rings closed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/base/host_error.h"
#include "host/files/line_input.h"

namespace scarpix::host {
namespace {

// Reduces the lines to their vertex counts in order, so one comparison checks both how many lines
// were made and where they were split.
std::vector<std::size_t> Sizes(const LineList& lines) {
    std::vector<std::size_t> sizes;
    for (const auto& line : lines) sizes.push_back(line.size());
    return sizes;
}

TEST(LineFiles, RowsAndPolylinesMakeTheirLines) {
    // One vertex as ENH writes it. The case below sets two and then three of them on a row, and
    // each row has to become a line of its own: {2, 3}.
    const std::string polyline = " (        1.000000         2.000000         3.000000)";
    const struct {
        const char* name;
        std::string bytes;
        std::vector<std::size_t> sizes;
    } cases[] = {
        {"rows", "1 0 0 5\n1 10 0 5\n2 0 5 6\n2 5 5 6\n2 9 9 6\n", {2, 3}},
        {"header, commas, CR LF, comments", "line,x,y,z\r\n# ridge\r\n7,0,0,5\r\n7,10,0,5\r\n", {2}},
        {"a number again after another starts a new line", "1 0 0 1\n2 1 0 1\n1 2 0 1\n", {1, 1, 1}},
        {"ENH's polylines",
         "\r\n" + polyline + polyline + "\r\n" + polyline + polyline + polyline + "\r\n",
         {2, 3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Sizes(ReadLineFile(c.bytes, "lines.txt")), c.sizes);
    }
    // The table compares counts only, so a mixed-up column would pass it. Here the second vertex
    // must keep x 10.5 and z 6, with the line number 1 taken for neither.
    const LineList rows = ReadLineFile("1 0 0 5\n1 10.5 2 6\n", "lines.txt");
    EXPECT_EQ(rows[0][1].x, 10.5);
    EXPECT_EQ(rows[0][1].z, 6);
}

// The second row has a line number but only two coordinates. The message has to count rows from 1
// and use the name passed beside the bytes.
TEST(LineFiles, ARowThatIsNoLineVertexIsRefusedWithItsLine) {
    try {
        ReadLineFile("1 0 0 5\n1 10 0\n", "ridge.txt");
        FAIL() << "a row of three numbers was read";
    } catch (const HostError& error) {
        EXPECT_NE(error.message.find("line 2 of ridge.txt"), std::string::npos) << error.message;
    }
}

// Ring 1 comes with four rows, the last equal to the first, and ring 2 with three distinct rows.
// Both must end with 3 vertices, so the closing edge is implied and not stored as a repeated
// vertex.
TEST(LineFiles, ARingRepeatingItsFirstVertexIsClosedOnce) {
    const LineList rings =
        ClosedRings(ReadLineFile("1 0 0 1\n1 9 0 1\n1 9 9 1\n1 0 0 1\n2 0 0 1\n2 1 0 1\n2 1 1 1\n", "b"));
    EXPECT_EQ(Sizes(rings), (std::vector<std::size_t>{3, 3}));
}

// A boundary ring is simple: one that crosses or touches itself is refused
// with where, and rings that only look alike (concave, a repeated vertex)
// pass.
TEST(LineFiles, ABoundaryRingThatCrossesItselfIsRefusedWithWhere) {
    const struct {
        const char* name;
        const char* rows;
        const char* message;  // empty: the ring passes
    } cases[] = {
        {"a square", "1 0 0 1\n1 10 0 1\n1 10 10 1\n1 0 10 1\n", ""},
        {"a concave ring with a repeated vertex", "1 0 0 1\n1 10 0 1\n1 10 0 1\n1 5 5 1\n1 10 10 1\n1 0 10 1\n",
         ""},
        {"a bow-tie", "1 0 0 1\n1 10 10 1\n1 10 0 1\n1 0 10 1\n",
         "boundary ring 1 crosses itself at x 5, y 5 (its edges from vertex 1 and from vertex 3)"},
        {"the second ring a figure eight through one corner",
         "1 0 0 1\n1 10 0 1\n1 10 10 1\n2 0 0 1\n2 4 0 1\n2 2 2 1\n2 4 4 1\n2 0 4 1\n2 2 2 1\n",
         "boundary ring 2 crosses itself at x 2, y 2"},
        {"a spike folding back", "1 0 0 1\n1 10 0 1\n1 5 0 1\n1 5 5 1\n",
         "boundary ring 1 crosses itself at x 10, y 0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const LineList lines = ReadLineFile(c.rows, "b");
        // Rings that pass are handled first: an empty text is found in any message, so the search
        // below would accept a refusal of them.
        if (*c.message == '\0') {
            EXPECT_NO_THROW(ClosedRings(lines));
            continue;
        }
        try {
            ClosedRings(lines);
            // Records the failure without leaving the test, so the remaining rings are still
            // tried.
            ADD_FAILURE() << "accepted";
        } catch (const HostError& error) {
            EXPECT_NE(error.message.find(c.message), std::string::npos) << error.message;
        }
    }
}

}  // namespace
}  // namespace scarpix::host
