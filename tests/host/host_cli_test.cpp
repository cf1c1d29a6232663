// scarpix-host from its command line: the help, clear refusals of bad
// arguments and of input files a keyword cannot read, and runs of the built
// scarpix read back as a host reads them.
#include "host/cli/host_cli.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "host/cli/command_table.h"
#include "host/host_call.h"
#include "host/svg_check.h"
#include "support/test_support.h"

namespace scarpix::host {
namespace {

using testing::CallHost;
using testing::ExchangeDir;
using testing::HostRun;
using testing::Occurrences;
using testing::ReadBytes;
using testing::Records;
using testing::RunHost;
using testing::WriteBytes;
using testing::WrittenBackCommand;
using testing::XmlProblem;

// Input files shared by the cases: a point file, and two surfaces over the
// square (0, 0) .. (10, 10): "TOP" at height 5, an unlabelled one at 2.
struct Inputs {
    // Has to stay the first member: members are initialised in the order they are declared, and
    // the paths below are built from it.
    ExchangeDir dir;
    std::string points = (dir / "points.xyz").string();
    // Three points, an odd number, for the refusal of ENH, which joins points in pairs.
    std::string oddPoints = (dir / "odd.xyz").string();
    std::string surfaces = (dir / "surfaces.3df").string();
    Inputs() {
        WriteBytes(dir / "points.xyz", Records({"XYZ", "0 0 1", "10 0 2", "0 10 3", "10 10 4"}));
        WriteBytes(dir / "odd.xyz", Records({"XYZ", "0 0 1", "10 0 2", "0 10 3"}));
        // Each surface is two triangles that share the diagonal from (0, 0) to (10, 10) and
        // together cover the square.
        WriteBytes(dir / "surfaces.3df", Records({
                                             "(0 0 5 10 0 5 10 10 5 \"TOP\")",
                                             "(0 0 5 10 10 5 0 10 5 \"TOP\")",
                                             "(0 0 2 10 0 2 10 10 2 )",
                                             "(0 0 2 10 10 2 0 10 2 )",
                                         }));
    }
};

TEST(HostCommandLine, HelpExplainsEveryOption) {
    const HostRun ran = CallHost({"--help"});
    EXPECT_EQ(ran.code, HostSucceeded);
    for (const char* option : {"run",
                               "rewrite",
                               "svg",
                               "demo",
                               "--points",
                               "--triangles",
                               "--label",
                               "--out",
                               "--scarpix",
                               "--timeout",
                               "--keep",
                               "--contours",
                               "--polylines",
                               "--grid",
                               "--grid-step",
                               "--volumes",
                               "--title",
                               "--samples",
                               "TIN COUNT",
                               "CON COUNT INTERVAL",
                               "VOL N X0 Y0 XE YE STEP LABEL",
                               "TRN N X0 Y0 XE YE STEP",
                               "ENH N",
                               "tin POINTS",
                               "contours SURFACE",
                               "volume FIRST SECOND",
                               "grid SURFACE",
                               "-o FILE",
                               "--crs",
                               "--threads",
                               "--classes",
                               "--allow-large",
                               "--interval",
                               "--segments",
                               "--step",
                               "--area",
                               "--svg",
                               "--png",
                               "--date",
                               "--units",
                               "--index",
                               "--design",
                               "--version",
                               "Exit codes"}) {
        EXPECT_NE(ran.out.find(option), std::string::npos) << option;
    }
}

// Each row has one thing wrong, and the files it names exist wherever they are not the point, so
// no other complaint can come first. VOL, for instance, gets N, four coordinates and a step but no
// label: 6 of 7 parameters. The label of 31 characters is one over the limit.
TEST(HostCommandLine, RefusesBadArgumentsClearly) {
    Inputs in;
    const struct {
        std::vector<std::string> arguments;
        const char* message;
    } cases[] = {
        {{}, "no command given"},
        {{"paint"}, "unknown command \"paint\""},
        {{"run"}, "run needs a keyword"},
        {{"run", "tin", "1", "--points", in.points}, "unknown keyword \"tin\""},
        {{"run", "TIN", "--points", in.points}, "TIN takes 1 parameter, 0 given: TIN COUNT"},
        {{"run", "VOL", "5", "0", "0", "10", "10", "1", "--triangles", in.surfaces},
         "VOL takes 7 parameters, 6 given"},
        {{"run", "CON", "4", "2.5x", "--triangles", in.surfaces}, "INTERVAL of CON (\"2.5x\") is not a number"},
        {{"run", "TRN", "1.5e10", "0", "0", "1", "1", "1", "--triangles", in.surfaces},
         "N of TRN (\"1.5e10\") is out of range"},
        {{"run", "TIN", "1", "--points"}, "--points needs a value"},
        {{"run", "TIN", "1", "--colour", "red"}, "unknown option --colour for run"},
        {{"run", "TIN", "1", "--points", in.points, "--points", in.points}, "--points is given twice"},
        {{"run", "TIN", "1", "--points", in.points, "--timeout", "0"}, "--timeout needs a whole number"},
        {{"run", "TIN", "1", "--triangles", in.surfaces}, "TIN reads a point file: give --points, not --triangles"},
        {{"run", "CON", "4", "1", "--points", in.points}, "CON reads a triangle file: give --triangles"},
        {{"run", "TRN", "4", "0", "0", "9", "9", "1"}, "TRN needs a triangle file: give --triangles FILE"},
        {{"run", "TIN", "4", "--points", in.points, "--label", "TOP"}, "--label applies to a triangle file"},
        {{"rewrite", in.surfaces}, "expected rewrite IN OUT"},
        {{"rewrite", in.surfaces, "out.3df", "--label", std::string(31, 'L')}, "longer than 30 characters"},
        {{"svg", "picture.svg"}, "svg needs at least one file to draw"},
        {{"svg", "picture.svg", "--points", in.points, "--volumes", "12"}, "--volumes needs the two volumes"},
        {{"svg", "picture.svg", "--points", in.points, "--grid-step", "-1"}, "--grid-step needs a positive number"},
        {{"demo", "extra"}, "expected demo"},
    };
    for (const auto& c : cases) {
        const HostRun ran = CallHost(c.arguments);
        EXPECT_EQ(ran.code, HostBadUsage) << c.message;
        // Only part of the text is looked for, so the wording around it may change; the whole of
        // standard error is printed when it is not found.
        EXPECT_NE(ran.err.find(c.message), std::string::npos) << ran.err;
        // A usage error must also point the user to the help.
        EXPECT_NE(ran.err.find("scarpix-host --help"), std::string::npos) << ran.err;
    }
}

TEST(HostCommandLine, TellsItsVersionAndEachCommandsHelp) {
    const HostRun version = CallHost({"--version"});
    EXPECT_EQ(version.code, HostSucceeded);
    // rfind with position 0 can match only at the start, so this tests a prefix without searching
    // the rest. SCARPIX_HOST_VERSION has to be a string literal, as it is joined to its neighbours
    // at compile time.
    EXPECT_EQ(version.out.rfind("scarpix-host " SCARPIX_HOST_VERSION "\nexports: ", 0), 0u) << version.out;
    for (const char* command : {"run", "tin", "contours", "volume", "grid", "rewrite", "svg", "demo"}) {
        const HostRun help = CallHost({command, "--help"});
        EXPECT_EQ(help.code, HostSucceeded) << command;
        // The blank after the name makes it match as a whole word.
        EXPECT_EQ(help.out.rfind(std::string("Usage: scarpix-host ") + command + " ", 0), 0u) << help.out;
        EXPECT_NE(help.out.find("Exit codes"), std::string::npos) << command;
        // Its own part, not the whole help.
        EXPECT_EQ(help.out.find("scarpix-host --version"), std::string::npos) << command;
    }
}

// The same refusals for the commands that run a whole job. Some rows are values that are wrong in
// themselves, others are options that need or exclude another, such as --crs without -o or -q with
// -v. Unlike the test above, this one does not ask for the pointer to --help.
TEST(HostCommandLine, RefusesBadJobArguments) {
    Inputs in;
    const struct {
        std::vector<std::string> arguments;
        const char* message;
    } cases[] = {
        {{"contours", in.surfaces, "--interval", "0"}, "--interval needs a positive number"},
        {{"contours", in.surfaces, "--interval", "2.5x"}, "--interval needs a number"},
        {{"volume", in.surfaces}, "expected volume FIRST SECOND"},
        {{"volume", "-", "-"}, "only one surface can come from standard input"},
        {{"volume", in.surfaces, in.points, "--area", "1,2,3"}, "--area needs four numbers"},
        {{"grid", in.surfaces, "--step", "-2"}, "--step needs a positive number"},
        {{"grid", in.surfaces, "-q", "-v"}, "-q and -v exclude each other"},
        {{"grid", in.surfaces, "--crs", "EPSG:4326"}, "--crs goes with -o FILE"},
        {{"tin", in.points, "-x"}, "unknown option -x for tin"},
        {{"tin", in.points, "-o", "t.geojson", "--precision", "16"},
         "--precision needs a whole number from 0 to 15"},
        {{"tin", in.points, "--precision", "3"}, "--precision goes with -o FILE"},
        {{"contours", in.surfaces, "--dxf-layers", "HL"}, "--dxf-layers needs two layer names, LINES,INDEX"},
        {{"contours", in.surfaces, "--dxf-layers", "HL,H:5"}, "--dxf-layers: "},
        {{"run", "TRN", "-10", "0", "0", "9", "9", "1", "--triangles", in.surfaces},
         "N of TRN (\"-10\") is below -9"},
        // A bad column order stops the job before any file is read, in the reader's words.
        {{"tin", (in.dir / "missing.csv").string(), "--columns", "PEQZ"},
         "--columns PEQZ: \"Q\" is not a column letter (P, N, E, Z, D, X, Y or -)"},
        {{"grid", in.points, "--columns", "pen"}, "--columns pen names no height (Z) column"},
        {{"volume", in.points, in.points, "--columns", "PENZX"},
         "--columns PENZX names two easting (E or X) columns"},
        {{"contours", in.points, "--columns", ""}, "--columns \"\" names no easting (E or X) column"},
    };
    for (const auto& c : cases) {
        const HostRun ran = CallHost(c.arguments);
        // The row with missing.csv depends on this code: had the file been opened before the
        // columns were checked, the run would have ended as a failed one, not as bad usage.
        EXPECT_EQ(ran.code, HostBadUsage) << c.message;
        EXPECT_NE(ran.err.find(c.message), std::string::npos) << ran.err;
    }
}

TEST(HostCommandLine, RefusesInputFilesTheKeywordCannotRead) {
    Inputs in;
    const struct {
        std::vector<std::string> arguments;
        // A std::string, not a const char* as in the tests above, because some messages are put
        // together from the paths of this run, and a pointer into such a temporary would dangle.
        std::string message;
    } cases[] = {
        {{"run", "CON", "4", "1", "--triangles", in.points},
         in.points + " line 2: 3 values found (\"0 0 1\"); a triangle is x1 y1 z1 x2 y2 z2 x3 y3 z3"},
        {{"run", "TIN", "4", "--points", in.surfaces},
         in.surfaces + " line 1: \"(0 0 5 10 0 5 10 10 5 \"TOP\")\" starts with \"(\", as a triangle record does"},
        {{"run", "ENH", "10", "--points", in.oddPoints}, "ENH joins segments of two points each"},
        {{"run", "ENH", "2", "--points", in.points}, "give N of at least 3"},
        {{"run", "TIN", "4", "--points", (in.dir / "missing.xyz").string()}, "missing.xyz: no such file"},
    };
    for (const auto& c : cases) {
        const HostRun ran = CallHost(c.arguments);
        EXPECT_EQ(ran.code, HostFailed) << c.message;
        EXPECT_NE(ran.err.find(c.message), std::string::npos) << ran.err;
    }
}

// Every node of the grid 1, 3, .., 9 lies in both surfaces, 3 apart: 25
// nodes of 2 x 2 x 3 give 300 above and nothing below.
TEST(HostRun, ReadsTheVolumesAndCopiesTheResults) {
    Inputs in;
    // The folder is not made beforehand; the run has to create it before copying its results
    // there.
    const std::string out = (in.dir / "out").string();
    const HostRun ran =
        RunHost({"run", "VOL", "4", "1", "1", "9", "9", "2", "TOP", "--triangles", in.surfaces, "--out", out});
    // An ASSERT, since the files read below exist only after a successful run.
    ASSERT_EQ(ran.code, HostSucceeded) << ran.err;
    EXPECT_NE(ran.out.find("VOL: 25 grid points written to SCARPIX.XYZ"), std::string::npos) << ran.out;
    EXPECT_NE(ran.out.find("above: 300.000, below: 0.000"), std::string::npos) << ran.out;
    // The blanks belong to the expected text, because the command file is compared byte for byte.
    // Both volumes are set right-aligned in 15 characters, and the closing 1 follows them.
    const std::string volumes = "        300.000           0.000 1";
    // The command comes back as it was given, with the two volumes and the closing 1 appended.
    EXPECT_EQ(ReadBytes(in.dir / "out" / "SCXCMD"), WrittenBackCommand("VOL 4 1 1 9 9 2 TOP " + volumes));
    // One line end for each of the 25 grid points and one for a further line.
    EXPECT_EQ(Occurrences(ReadBytes(in.dir / "out" / "SCARPIX.XYZ"), "\r\n"), 26);
}

// Two ways for the tool to fail, both of which must become HostFailed: it reports an error through
// its exit code, or it ends without setting the completion flag. The second shows that the host
// cannot go by the exit code alone.
TEST(HostRun, ReportsARunThatDidNotComplete) {
    Inputs in;
    // Well formed, so the host's own reading lets it through and the failure arises in the tool.
    WriteBytes(in.dir / "one.xyz", Records({"XYZ", "1 2 3"}));
    const struct {
        std::vector<std::string> arguments;
        const char* message;
    } cases[] = {
        // The tool's failure report: exit code 4 and its message.
        {{"run", "CON", "4", "0", "--triangles", in.surfaces},
         "scarpix reported a failure (exit code 4): Parameter error 40"},
        // A single point cannot be triangulated: the tool stops silently.
        {{"run", "TIN", "1", "--points", (in.dir / "one.xyz").string()},
         "scarpix ended without setting the completion flag, so TIN did not complete"},
    };
    for (const auto& c : cases) {
        // RunHost adds the path of the built scarpix, which these cases need because they get as
        // far as starting it. An interval of 0 passes the host here and is refused by the tool,
        // whereas the contours command refuses it by itself.
        const HostRun ran = RunHost(c.arguments);
        EXPECT_EQ(ran.code, HostFailed) << c.message;
        EXPECT_NE(ran.err.find(c.message), std::string::npos) << ran.err;
    }
}

// The whole chain on the samples of the repository, as the README's first
// command runs it.
TEST(HostDemo, RunsTheChainAndDrawsIt) {
    ExchangeDir dir;
    // The path of scarpix is given outright, since RunHost adds it only for the command "run".
    const HostRun ran = CallHost({"demo", "--out", dir.path.string(), "--scarpix", SCARPIX_EXECUTABLE});
    ASSERT_EQ(ran.code, HostSucceeded) << ran.err << ran.out;
    // Looks for one piece of output from each step of the chain, so a step that was skipped shows
    // up by name.
    for (const char* step : {"TIN ", "CON ", "ENH ", "TRN ", "VOL ", "cut (terrain above the design)"}) {
        EXPECT_NE(ran.out.find(step), std::string::npos) << step;
    }
    EXPECT_NE(ran.out.find("picture: " + (dir / "demo.svg").string()), std::string::npos) << ran.out;
    const std::string svg = ReadBytes(dir / "demo.svg");
    // An empty answer means that no problem was found; otherwise the failure message shows what it
    // was.
    EXPECT_EQ(XmlProblem(svg), "");
    // Lower bounds rather than exact counts: the picture has to hold triangles, lines and areas of
    // both cut and fill, but the test does not fix how many the samples produce.
    EXPECT_GT(Occurrences(svg, "class=\"triangle\""), 20);
    EXPECT_GT(Occurrences(svg, "class=\"polyline\""), 2);
    EXPECT_GT(Occurrences(svg, "class=\"cut\""), 0);
    EXPECT_GT(Occurrences(svg, "class=\"fill\""), 0);
}

// The command line as its users are promised it: every subcommand with its
// options (the long name, and the letter where there is one). Kept here on
// its own, so that the command table is checked against it.
struct ExpectedCommand {
    const char* name;
    // Stays in step with the code in HoldsEveryCommandWithItsOptions that joins a row's name and
    // letter in the same form.
    std::vector<std::string> options;  // "output/o": the option and its letter
};

// A new or renamed option has to be entered here, in the command table and in the manual page
// together: one test below compares this list with the table and the help, another with the manual
// page.
std::vector<ExpectedCommand> ExpectedCommands() {
    // The groups are options that several commands share. This one is for "run", which starts the
    // scarpix program and so takes its path and a timeout.
    const std::vector<std::string> common = {"output/o",  "crs",     "overwrite-file", "precision",
                                             "verbose/v", "quiet/q", "scarpix",        "timeout"};
    // The jobs that run within the host have "threads" in place of "scarpix" and "timeout".
    const std::vector<std::string> whole = {"output/o", "crs",       "overwrite-file", "precision",
                                            "threads",  "verbose/v", "quiet/q"};
    const std::vector<std::string> inputs = {"columns", "decimal-comma", "layer", "surface", "classes", "to"};
    const std::vector<std::string> tin = {"breaklines", "breaklines-layer", "boundary", "boundary-layer",
                                          "max-edge"};
    const std::vector<std::string> drawing = {"svg", "png", "title", "date", "units", "index"};
    // The group for sections and profile. It brings its own svg, png, title and date, so those
    // commands do not join `drawing` as well; a name given twice would fail the comparison with
    // the table.
    const std::vector<std::string> sheet = {"output/o", "svg",   "png",       "title",
                                            "date",     "scale", "verbose/v", "quiet/q"};
    // `own` is taken by value and so can be extended and returned. The order in which groups are
    // joined does not matter, as both sides are sorted before they are compared.
    const auto join = [](std::vector<std::string> own, const std::vector<std::vector<std::string>>& more) {
        for (const auto& group : more) own.insert(own.end(), group.begin(), group.end());
        return own;
    };
    // The order of the commands does matter: the test below pairs this list with the command table
    // by position.
    return {
        {"run", join({"points", "triangles", "label", "out", "keep"}, {common})},
        {"tin", join({"memory", "plan"}, {inputs, whole, tin, drawing})},
        {"contours", join({"interval", "allow-large", "segments", "dxf-layers", "memory", "plan"},
                          {inputs, whole, tin, drawing})},
        {"volume", join({"step", "area", "interval", "method", "base", "level", "zones", "zones-layer", "zones-csv",
                         "memory", "plan"},
                        {inputs, {"design-layer", "design-surface"}, whole, tin, drawing})},
        {"grid", join({"step", "area", "memory", "plan"}, {inputs, whole, tin, drawing})},
        {"sections",
         join({"alignment", "alignment-layer", "every", "stations", "width", "left", "right", "exaggeration"},
              {inputs, {"design-layer", "design-surface"}, tin, sheet})},
        {"profile", join({"along", "along-layer", "exaggeration"}, {inputs, tin, sheet})},
        {"rewrite", {"label"}},
        {"svg",
         {"points", "triangles", "contours", "polylines", "grid", "grid-step", "design", "volumes", "interval",
          "title", "date", "units", "index", "png"}},
        {"demo", {"out", "samples", "png", "date", "units", "scarpix", "timeout"}},
        {"tile", {"threads", "allow-large", "quiet/q"}},
        {"merge",
         {"output/o", "segments", "dxf-layers", "threads", "allow-large", "crs", "overwrite-file", "precision",
          "quiet/q"}},
    };
}

// "output/o" gives "output". Without a slash, find returns npos and substr keeps the whole name.
std::string NameOf(const std::string& option) { return option.substr(0, option.find('/')); }

// Each subcommand's row holds exactly the expected options; its help lists
// them, and an option of no row is refused in the same words everywhere.
TEST(HostCommandTable, HoldsEveryCommandWithItsOptions) {
    const std::vector<ExpectedCommand> expected = ExpectedCommands();
    // Has to stop the test on a mismatch, because the loop indexes the table with the positions of
    // the expected list.
    ASSERT_EQ(CommandTable().size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const CommandRow& row = CommandTable()[i];
        EXPECT_EQ(row.name, expected[i].name);
        std::vector<std::string> options;
        for (const OptionRow& option : row.options) {
            // A letter of 0 stands for none. Otherwise name and letter are joined as in the
            // expected list, so that "output" with 'o' becomes "output/o" and a changed letter
            // fails as much as a changed name.
            options.push_back(option.letter == 0 ? option.name : option.name + "/" + option.letter);
            EXPECT_FALSE(option.help.empty()) << row.name << " --" << option.name;
            // Holds in both directions: a flag must not name a value, and any other kind of option
            // must.
            EXPECT_EQ(option.valueName.empty(), option.kind == OptionKind::Flag)
                << row.name << " --" << option.name;
        }
        // A copy, since the expected list is const and has to be sorted.
        std::vector<std::string> wanted = expected[i].options;
        std::sort(options.begin(), options.end());
        std::sort(wanted.begin(), wanted.end());
        // Sorted vectors, unlike sets, also show an option that is listed twice.
        EXPECT_EQ(options, wanted) << row.name;

        // Goes through the command line itself, so the help is checked as a user sees it and not
        // only as the table holds it.
        const HostRun help = CallHost({row.name, "--help"});
        for (const std::string& option : expected[i].options) {
            EXPECT_NE(help.out.find("--" + NameOf(option)), std::string::npos) << row.name << " " << option;
        }
        // An unknown option has to be refused as such for every command, even though the operands
        // that some commands require are absent too.
        const HostRun refused = CallHost({row.name, "--no-such-option"});
        EXPECT_EQ(refused.code, HostBadUsage) << row.name;
        EXPECT_NE(refused.err.find("unknown option --no-such-option for " + row.name), std::string::npos)
            << refused.err;
    }
}

// The manual page's subsections ".SS "Options of run, tin, ..."" and the
// options listed under each, as "\-\-name".
std::vector<std::pair<std::string, std::string>> ManOptionSections(const std::string& page) {
    std::vector<std::pair<std::string, std::string>> sections;
    std::istringstream lines(page);
    std::string line;
    // Set by the first matching subsection and cleared by the next .SH. While it is true,
    // `sections` has at least one entry, which the call of back() below relies on.
    bool inSection = false;
    while (std::getline(lines, line)) {
        if (line.rfind(".SH", 0) == 0) inSection = false;
        if (line.rfind(".SS \"Options of ", 0) == 0 || line.rfind(".SS \"Drawing options of ", 0) == 0) {
            // Keeps what follows " of ": the heading .SS "Options of run, tin" leaves run, tin"
            // with the closing quote, which NamesCommand turns into a blank.
            sections.push_back({line.substr(line.find(" of ") + 4), ""});
            inSection = true;
        } else if (inSection && line.rfind(".B", 0) == 0) {
            // Takes only lines that begin with .B, which also covers macros such as .BR and .BI.
            // An option that is merely mentioned in running text does not count as listed. The
            // line end added here lets a name at the end of a line be found.
            sections.back().second += line + "\n";
        }
    }
    return sections;
}

bool NamesCommand(const std::string& heading, const std::string& command) {
    std::string words = heading;
    // With commas and quotes turned into blanks, the stream below splits the heading into whole
    // words, so "tin" is not found inside a longer word.
    std::replace_if(
        words.begin(), words.end(), [](char c) { return c == ',' || c == '"'; }, ' ');
    std::istringstream in(words);
    std::string word;
    while (in >> word) {
        if (word == command) return true;
    }
    return false;
}

TEST(HostCommandTable, ManPageListsEveryOptionOfEveryCommand) {
    const std::string page = ReadBytes(SCARPIX_HOST_MAN_PAGE);
    // Read once for all commands, since one heading can name several of them.
    const auto sections = ManOptionSections(page);
    for (const ExpectedCommand& command : ExpectedCommands()) {
        // The command needs an entry of its own, a tagged paragraph with its name alone on the
        // bold line; a mention elsewhere on the page is not enough.
        EXPECT_NE(page.find(std::string(".TP\n.B ") + command.name + "\n"), std::string::npos)
            << command.name << " is not described";
        for (const std::string& option : command.options) {
            std::string name;
            // The page writes each hyphen of an option as \-, so "overwrite-file" is looked for as
            // \-\-overwrite\-file.
            for (const char c : "--" + NameOf(option)) name += c == '-' ? std::string("\\-") : std::string(1, c);
            // One listing is enough, in any subsection whose heading names the command, as its
            // options may be spread over a general and a drawing subsection. The name must be
            // followed by a blank, a line end or a quote; otherwise \-\-zones would be found in
            // \-\-zones\-layer and pass without an entry of its own.
            const bool listed = std::any_of(sections.begin(), sections.end(), [&](const auto& section) {
                return NamesCommand(section.first, command.name) &&
                       (section.second.find(name + " ") != std::string::npos ||
                        section.second.find(name + "\n") != std::string::npos ||
                        section.second.find(name + "\"") != std::string::npos);
            });
            EXPECT_TRUE(listed) << command.name << " " << option;
        }
    }
}

}  // namespace
}  // namespace scarpix::host
