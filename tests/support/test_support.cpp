/*
 * Prepares exchange directories, runs the executable in them and checks what it leaves behind. A
 * command test writes the command file and its data files first, then starts the child with TEMP
 * pointing at the directory, and compares exit code, messages and file bytes afterwards. The
 * directory belongs to the test's scope, so results have to be read before it ends. Expected files
 * are built byte for byte, including CR LF, which is why reading and writing are binary.
 */
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <utility>

namespace scarpix::testing {

namespace fs = std::filesystem;

ExchangeDir::ExchangeDir() {
    std::random_device device;
    for (int attempt = 0; attempt < 100; ++attempt) {
        fs::path candidate =
            fs::temp_directory_path() / ("scarpix-test-" + std::to_string(device()) + std::to_string(attempt));
        // Returns false when the directory already exists, so a name in use leads to another
        // attempt and is never shared; other errors throw.
        if (fs::create_directory(candidate)) {
            path = candidate;
            return;
        }
    }
    throw std::runtime_error("cannot create a temporary exchange directory");
}

ExchangeDir::~ExchangeDir() {
    std::error_code ignored;
    // A test may have taken away rights on the directory, and without them its content could not
    // be deleted. The error_code forms keep the destructor from throwing.
    fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(path, ignored);
}

void WriteBytes(const fs::path& file, std::string_view bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // A failed open leaves the stream failed too, so this one check also covers it.
    if (!out) throw std::runtime_error("cannot write " + file.string());
}

std::vector<std::string> Names(const std::filesystem::path& directory) {
    std::vector<std::string> names;
    for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator(directory))
        names.push_back(entry.path().filename().string());
    // Directory iteration has no specified order; sorting makes the lists comparable.
    std::sort(names.begin(), names.end());
    return names;
}

std::string ReadBytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + file.string());
    std::ostringstream content;
    // For an empty file this sets the fail state of content, but str() still returns the empty
    // string.
    content << in.rdbuf();
    return content.str();
}

std::string Records(std::initializer_list<std::string_view> lines) {
    std::string joined;
    for (std::string_view line : lines) {
        joined.append(line);
        joined.append("\r\n");
    }
    return joined;
}

std::string Field(std::string_view text, std::size_t width) {
    // The min keeps the unsigned subtraction from wrapping: text longer than width gets no blanks
    // and is not cut.
    return std::string(width - std::min(width, text.size()), ' ') + std::string(text);
}

std::string FieldRecord(std::initializer_list<std::string_view> numbers) {
    std::string record = "(";
    for (std::string_view number : numbers) record += Field(number) + " ";
    // Turns the blank after the last number into the bracket, so at least one number is needed.
    // Three 15-character fields give 49 characters before CR LF.
    record.back() = ')';
    return record + "\r\n";
}

std::string GridPoints() {
    std::string points = Records({"XYZ"});
    for (int i = 0; i < 10; ++i) {
        for (int j = 0; j < 10; ++j) points += std::to_string(i) + " " + std::to_string(j) + " 1\r\n";
    }
    return points;
}

std::string WrittenBackCommand(std::string_view text) {
    std::string record(text);
    // Also cuts text beyond 1024 characters, so the record is 1026 bytes long in every case.
    record.resize(1024, ' ');
    return record + "\r\n";
}

RunResult RunScarpix(const fs::path& exchange, int timeoutSeconds, long fileSizeLimit) {
    RunConditions conditions;
    conditions.timeoutSeconds = timeoutSeconds;
    conditions.fileSizeLimit = fileSizeLimit;
    return RunScarpix(exchange, conditions);
}

RunResult RunScarpix(const fs::path& exchange, const RunConditions& conditions) {
    return RunTool(SCARPIX_EXECUTABLE, exchange, conditions);
}

RunResult RunTool(const std::string& executable, const fs::path& exchange, const RunConditions& conditions) {
    std::vector<std::string> command{executable};
#ifdef SCARPIX_EMULATOR
    // A cross build's scarpix runs only through the emulator.
    command.insert(command.begin(), SCARPIX_EMULATOR);
#endif
    child::Outcome outcome = child::Run(command, child::EnvironmentWith("TEMP", exchange.string()), conditions);
    RunResult result;
    result.exitCode = outcome.exitCode;
    result.out = std::move(outcome.out);
    result.err = std::move(outcome.err);
    return result;
}

RunResult RunCommand(const ExchangeDir& dir, std::string_view commandLine,
                     std::initializer_list<ExchangeFile> files) {
    WriteBytes(dir / "SCXCMD", Records({commandLine}));
    for (const ExchangeFile& file : files) {
        // Empty bytes still create an empty file; only an absent value leaves the file out.
        if (file.bytes) WriteBytes(dir / file.name, *file.bytes);
    }
    return RunScarpix(dir.path);
}

std::string FlaggedCommand(std::string_view commandLine) {
    if (commandLine.empty()) throw std::invalid_argument("an empty command line has no flag character");
    std::string flagged(commandLine);
    // The flag replaces the last character of the line itself, before padding: "ABC 0" becomes
    // "ABC 1" and then blanks, not a 1 in column 1024.
    flagged.back() = '1';
    return WrittenBackCommand(flagged);
}

std::string CommandFileAfter(std::string_view commandLine, bool completed) {
    return completed ? FlaggedCommand(commandLine) : Records({commandLine});
}

void ExpectEnding(const RunResult& run, int ending) {
    if (ending == Completes) {
        EXPECT_EQ(run.exitCode, 0) << run.err;
        return;
    }
    EXPECT_EQ(run.exitCode, 4);
    // The " (" after the number keeps failure 1 from matching a report of error 12.
    EXPECT_NE(run.err.find("error " + std::to_string(ending) + " ("), std::string::npos)
        << "expected failure report " << ending << ", got: " << run.err;
}

void ExpectFailureWithFilesUntouched(std::string_view commandLine, std::initializer_list<ExchangeFile> files,
                                     int failure, std::string_view words) {
    ExchangeDir dir;
    const RunResult run = RunCommand(dir, commandLine, files);
    ExpectEnding(run, failure);
    EXPECT_NE(run.err.find(words), std::string::npos) << run.err;
    EXPECT_EQ(ReadBytes(dir / "SCXCMD"), Records({commandLine}));
    for (const ExchangeFile& file : files) {
        if (file.bytes) {
            EXPECT_EQ(ReadBytes(dir / file.name), *file.bytes) << file.name;
        }
    }
}

ScopedVariable::ScopedVariable(std::string name, const std::string& value) : name_(std::move(name)) {
    // Copied before setenv, which may invalidate the pointer from getenv. Without an old value
    // previous_ stays empty, so the destructor can tell an unset variable from one set to an empty
    // string.
    if (const char* old = std::getenv(name_.c_str())) previous_ = old;
    setenv(name_.c_str(), value.c_str(), 1);
}

ScopedVariable::~ScopedVariable() {
    if (previous_) {
        setenv(name_.c_str(), previous_->c_str(), 1);
    } else {
        unsetenv(name_.c_str());
    }
}

}  // namespace scarpix::testing
