// Every sample folder, run as a host runs it, gives exactly the files kept in
// its expected/ folder: the exchange files after the run and, where the run
// prints anything, its console output as console.out. After a deliberate
// change, SCARPIX_REGENERATE_EXPECTED=1 writes them anew, so that the diff
// shows what moved.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace scarpix {
namespace {

namespace fs = std::filesystem;

const fs::path SamplesDir = SCARPIX_SAMPLES_DIR;
constexpr const char* ConsoleFile = "console.out";

std::vector<std::string> SampleCases() {
    std::vector<std::string> cases;
    for (const fs::directory_entry& entry : fs::directory_iterator(SamplesDir)) {
        if (fs::exists(entry.path() / "SCXCMD")) cases.push_back(entry.path().filename().string());
    }
    std::sort(cases.begin(), cases.end());
    return cases;
}

// The regular files directly in `dir`, by name.
std::map<std::string, std::string> FilesIn(const fs::path& dir) {
    std::map<std::string, std::string> files;
    if (!fs::exists(dir)) return files;
    for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
        if (entry.is_regular_file()) files[entry.path().filename().string()] = testing::ReadBytes(entry.path());
    }
    return files;
}

class SampleRun : public ::testing::TestWithParam<std::string> {};

TEST_P(SampleRun, GivesItsExpectedFiles) {
    const fs::path sample = SamplesDir / GetParam();
    testing::ExchangeDir dir;
    for (const auto& [name, bytes] : FilesIn(sample)) testing::WriteBytes(dir / name, bytes);
    const testing::RunResult run = testing::RunScarpix(dir.path);
    ASSERT_EQ(run.exitCode, 0) << run.err;

    std::map<std::string, std::string> actual = FilesIn(dir.path);
    if (!run.out.empty()) actual[ConsoleFile] = run.out;
    const fs::path expectedDir = sample / "expected";
    const char* regenerate = std::getenv("SCARPIX_REGENERATE_EXPECTED");
    if (regenerate != nullptr && std::string(regenerate) == "1") {
        fs::remove_all(expectedDir);
        fs::create_directory(expectedDir);
        for (const auto& [name, bytes] : actual) testing::WriteBytes(expectedDir / name, bytes);
        GTEST_SKIP() << "expected files written anew in " << expectedDir;
    }
    const std::map<std::string, std::string> expected = FilesIn(expectedDir);
    ASSERT_FALSE(expected.empty()) << "no expected files in " << expectedDir;
    for (const auto& [name, bytes] : expected) {
        ASSERT_TRUE(actual.count(name)) << name << " missing after the run";
        EXPECT_TRUE(actual[name] == bytes) << name << " differs from " << (expectedDir / name);
    }
    for (const auto& [name, bytes] : actual) EXPECT_TRUE(expected.count(name)) << name << " not expected";
}

INSTANTIATE_TEST_SUITE_P(Samples, SampleRun, ::testing::ValuesIn(SampleCases()),
                         [](const ::testing::TestParamInfo<std::string>& row) { return row.param; });

}  // namespace
}  // namespace scarpix
