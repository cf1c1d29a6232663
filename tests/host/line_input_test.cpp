// Line files for the survey triangulation: rows "line x y z" grouped by
// their line number, or polylines as ENH writes them; rings closed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/base/host_error.h"
#include "host/files/line_input.h"

namespace scarpix::host {
namespace {

std::vector<std::size_t> Sizes(const LineList& lines) {
    std::vector<std::size_t> sizes;
    for (const auto& line : lines) sizes.push_back(line.size());
    return sizes;
}

TEST(LineFiles, RowsAndPolylinesMakeTheirLines) {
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
    const LineList rows = ReadLineFile("1 0 0 5\n1 10.5 2 6\n", "lines.txt");
    EXPECT_EQ(rows[0][1].x, 10.5);
    EXPECT_EQ(rows[0][1].z, 6);
}

TEST(LineFiles, ARowThatIsNoLineVertexIsRefusedWithItsLine) {
    try {
        ReadLineFile("1 0 0 5\n1 10 0\n", "ridge.txt");
        FAIL() << "a row of three numbers was read";
    } catch (const HostError& error) {
        EXPECT_NE(error.message.find("line 2 of ridge.txt"), std::string::npos) << error.message;
    }
}

TEST(LineFiles, ARingRepeatingItsFirstVertexIsClosedOnce) {
    const LineList rings =
        ClosedRings(ReadLineFile("1 0 0 1\n1 9 0 1\n1 9 9 1\n1 0 0 1\n2 0 0 1\n2 1 0 1\n2 1 1 1\n", "b"));
    EXPECT_EQ(Sizes(rings), (std::vector<std::size_t>{3, 3}));
}

}  // namespace
}  // namespace scarpix::host
