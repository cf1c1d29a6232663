// Messages that once left the user guessing, and what each says now: the
// file or option, what was found there and the way forward.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "host/cli/host_cli.h"
#include "host/files/gis_export.h"
#include "host/host_call.h"
#include "host/survey/triangulate.h"
#include "support/test_support.h"

#ifdef SCARPIX_HAVE_GDAL
#include <cpl_error.h>
#endif

namespace scarpix::host {
namespace {

namespace fs = std::filesystem;

using testing::ExchangeDir;
using testing::ScopedVariable;
using testing::WriteBytes;

// One row of the table: a command line, its exit code, and the pieces of text its error output
// must and must not hold.
struct Message {
    const char* what;                    // the input, as the table names it
    std::vector<std::string> arguments;  // "D/" is the test's directory
    int code;
    std::vector<std::string> says;   // each must be in the message
    std::vector<std::string> never;  // none may be
    // Rows that leave this false run in every build. The --step 1e-300 row is one of them: it is
    // bad usage whether or not the host can triangulate, while the --area rows need the
    // triangulation before their message can be reached.
    bool needsTriangulation = false;
};

TEST(Messages, SayWhatWasFoundAndTheWayForward) {
    ExchangeDir dir;
    fs::create_directory(dir / "folder");
    // Opening a FIFO for reading waits for a writer, and none comes here. A host that opened it
    // before looking at its type would hang this test instead of failing it.
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
    WriteBytes(dir / "square.txt", "0 0 1\n10 0 2\n0 10 3\n10 10 3\n");
    // All four points lie on y = x, so they are valid input that still spans no triangle.
    WriteBytes(dir / "line.txt", "0 0 1\n1 1 2\n2 2 3\n3 3 4\n");
    WriteBytes(dir / "huge.txt", "0 0 1\n1e308 0 2\n0 10 3\n");
    const std::vector<Message> table = {
        {"a directory as the points",
         {"tin", "D/folder"},
         HostFailed,
         {"folder: is a directory"},
         {"no such file"}},
        {"a FIFO as the points",
         {"tin", "D/pipe"},
         HostFailed,
         {"pipe: is not a regular file (a FIFO)"},
         {"no such file"}},
        {"/dev/zero as the points",
         {"tin", "/dev/zero"},
         HostFailed,
         {"/dev/zero: is not a regular file (a character device)"},
         {"no such file"}},
        {"a directory as the boundary",
         {"tin", "D/square.txt", "--boundary", "D/folder"},
         HostFailed,
         {"folder: is a directory", "a file of lines"},
         {"no such file"}},
        {"a directory as run's points",
         {"run", "TIN", "10", "--points", "D/folder"},
         HostFailed,
         {"folder: is a directory"},
         {"no such file"}},
        {"points on one line",
         {"tin", "D/line.txt"},
         HostFailed,
         {"line.txt", "lie on one line", "no triangle can be made"},
         {"triangle file", "triangle record"},
         true},
        // 1e308 is a double: the point is taken as it is.
        {"1e308 as a coordinate", {"tin", "D/huge.txt", "-q"}, HostSucceeded, {}, {"not a number"}, true},
        {"--step 1e-300",
         {"grid", "D/square.txt", "--step", "1e-300"},
         HostBadUsage,
         {"--step 1e-300", "too many nodes"},
         {"needs a positive number"}},
        {"--area upside down",
         {"grid", "D/square.txt", "--area", "5,5,0,0", "--step", "1"},
         HostFailed,
         {"--area 5,5,0,0", "XE 0 is below X0 5", "lower left corner first"},
         {"or far too many"},
         true},
        {"--area too large",
         {"grid", "D/square.txt", "--area", "0,0,1e30,1e30", "--step", "1"},
         HostFailed,
         {"--area 0,0,1e30,1e30", "from 0 to 1e30", "larger --step"},
         {"or far too many"},
         true},
    };
    for (const Message& m : table) {
        if (m.needsTriangulation && !survey::HaveSurveyTriangulation()) continue;
        // The table is const, so the directory is put into a copy of the arguments.
        std::vector<std::string> arguments = m.arguments;
        for (std::string& word : arguments) {
            // Only a word that begins with "D/" is changed: "D/pipe" becomes the path of pipe in
            // the test's directory, while "/dev/zero" and "5,5,0,0" stay as they are.
            if (word.rfind("D/", 0) == 0) word = (dir / word.substr(2)).string();
        }
        const testing::HostRun ran = testing::RunHost(arguments);
        EXPECT_EQ(ran.code, m.code) << m.what << ": " << ran.err;
        // Each piece is looked for by itself, so their order and the words between them are free.
        // The 1e308 row lists none and rests on its exit code and on the text that must be absent.
        for (const std::string& said : m.says)
            EXPECT_NE(ran.err.find(said), std::string::npos) << m.what << ": " << ran.err;
        for (const std::string& not_said : m.never)
            EXPECT_EQ(ran.err.find(not_said), std::string::npos) << m.what << ": " << ran.err;
    }
}

// TMPDIR set empty or to no directory: said so, not a library's words.
TEST(Messages, ATemporaryDirectoryThatIsNoneIsNamed) {
    ExchangeDir dir;
    WriteBytes(dir / "square.txt", "0 0 1\n10 0 2\n0 10 3\n10 10 3\n");
    const struct {
        std::string tmpdir;
        std::string says;
    } cases[] = {
        {"", "TMPDIR is set but empty"},
        {(dir / "none").string(), "TMPDIR names " + (dir / "none").string() + ", which is not a directory"},
        {(dir / "square.txt").string(), "which is not a directory"},
    };
    for (const auto& c : cases) {
        // Must be in place before the host runs and last until it returns, hence a local of the
        // loop body; each case sets its own value.
        const ScopedVariable temporary("TMPDIR", c.tmpdir);
        const testing::HostRun ran =
            testing::RunHost({"run", "TIN", "10", "--points", (dir / "square.txt").string()});
        EXPECT_EQ(ran.code, HostFailed) << c.tmpdir;
        EXPECT_NE(ran.err.find(c.says), std::string::npos) << c.tmpdir << ": " << ran.err;
        // These are the words with which the standard library's filesystem exceptions describe
        // themselves. Finding them would mean that such an exception reached the user in place of
        // the host's message.
        EXPECT_EQ(ran.err.find("filesystem error"), std::string::npos) << ran.err;
    }
}

#ifdef SCARPIX_HAVE_GDAL
// GDAL's message of a failed statement holds the statement: one line of
// at most 200 characters of it goes into the host's message.
TEST(Messages, GdalsMessageIsOneShortLine) {
    StartGdal();
    // Over 5000 characters with two line breaks, so the message must be both shortened and kept to
    // one line to pass.
    const std::string statement =
        "sqlite3_exec(CREATE TABLE \"" + std::string(5000, 'n') + "\" (\n  fid INTEGER\n)) failed";
    // Raises the error by hand, with no database needed. The statement goes in as an argument of
    // "%s", so that nothing in it is read as a format.
    CPLError(CE_Failure, CPLE_AppDefined, "%s", statement.c_str());
    const std::string message = GdalMessage();
    EXPECT_LE(message.size(), 200u);
    EXPECT_EQ(message.find('\n'), std::string::npos);
    // A search from the end limited to position 0 is a test of the beginning: the part kept must
    // be the start of the statement, which names what failed.
    EXPECT_EQ(message.rfind("sqlite3_exec(CREATE TABLE", 0), 0u);
    // GDAL keeps the last error until it is reset, so without this a later test in the same
    // process could pick up this one.
    CPLErrorReset();
}
#endif

}  // namespace
}  // namespace scarpix::host
