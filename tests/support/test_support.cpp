#include "support/test_support.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <csignal>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace scarpix::testing {

namespace fs = std::filesystem;

ExchangeDir::ExchangeDir() {
    std::random_device device;
    for (int attempt = 0; attempt < 100; ++attempt) {
        fs::path candidate = fs::temp_directory_path() /
                             ("scarpix-test-" + std::to_string(device()) + std::to_string(attempt));
        if (fs::create_directory(candidate)) {
            path = candidate;
            return;
        }
    }
    throw std::runtime_error("cannot create a temporary exchange directory");
}

ExchangeDir::~ExchangeDir() {
    std::error_code ignored;
    fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(path, ignored);
}

void WriteBytes(const fs::path& file, std::string_view bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + file.string());
}

std::string ReadBytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + file.string());
    std::ostringstream content;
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
    return std::string(width - std::min(width, text.size()), ' ') + std::string(text);
}

std::string FieldRecord(std::initializer_list<std::string_view> numbers) {
    std::string record = "(";
    for (std::string_view number : numbers) record += Field(number) + " ";
    record.back() = ')';
    return record + "\r\n";
}

std::string WrittenBackCommand(std::string_view text) {
    std::string record(text);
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
    ExchangeDir capture;
    const fs::path outPath = capture / "stdout";
    const fs::path errPath = capture / "stderr";
    const pid_t child = fork();
    if (child < 0) throw std::runtime_error("fork failed");
    if (child == 0) {
        if (exchange.empty()) {
            unsetenv("TEMP");
        } else {
            setenv("TEMP", exchange.c_str(), 1);
        }
        const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int in = open("/dev/null", O_RDONLY);
        if (out < 0 || err < 0 || in < 0) _exit(127);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        if (conditions.standardOutputClosed) {
            int ends[2];
            if (pipe(ends) != 0) _exit(127);
            close(ends[0]);
            dup2(ends[1], 1);
        }
        const auto limit = [](int resource, long bytes) {
            const rlimit value{static_cast<rlim_t>(bytes), static_cast<rlim_t>(bytes)};
            if (bytes > 0) setrlimit(resource, &value);
        };
        limit(RLIMIT_FSIZE, conditions.fileSizeLimit);
        limit(RLIMIT_AS, conditions.addressSpaceLimit);
#ifdef SCARPIX_EMULATOR
        // A cross build's scarpix runs only through the emulator.
        execl(SCARPIX_EMULATOR, SCARPIX_EMULATOR, SCARPIX_EXECUTABLE, static_cast<char*>(nullptr));
#else
        execl(SCARPIX_EXECUTABLE, SCARPIX_EXECUTABLE, static_cast<char*>(nullptr));
#endif
        _exit(127);
    }
    RunResult result;
    const auto start = std::chrono::steady_clock::now();
    const auto deadline = start + std::chrono::seconds(conditions.timeoutSeconds);
    const auto killAt = conditions.killAfterMicroseconds < 0
                            ? deadline
                            : start + std::chrono::microseconds(conditions.killAfterMicroseconds);
    int status = 0;
    for (;;) {
        const pid_t done = waitpid(child, &status, WNOHANG);
        if (done == child) break;
        const auto now = std::chrono::steady_clock::now();
        if (now > deadline || now >= killAt) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            status = -1;
            break;
        }
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
            std::chrono::milliseconds(5), std::max<std::chrono::steady_clock::duration>(killAt - now, {})));
    }
    if (status != -1 && WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
    // A run killed at once may not have made its capture files.
    if (fs::exists(outPath)) result.out = ReadBytes(outPath);
    if (fs::exists(errPath)) result.err = ReadBytes(errPath);
    return result;
}

RunResult RunCommand(const ExchangeDir& dir, std::string_view commandLine, std::initializer_list<ExchangeFile> files) {
    WriteBytes(dir / "SCXCMD", Records({commandLine}));
    for (const ExchangeFile& file : files) {
        if (file.bytes) WriteBytes(dir / file.name, *file.bytes);
    }
    return RunScarpix(dir.path);
}

std::string FlaggedCommand(std::string_view commandLine) {
    if (commandLine.empty()) throw std::invalid_argument("an empty command line has no flag character");
    std::string flagged(commandLine);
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

ScopedTemp::ScopedTemp(const fs::path& directory) {
    if (const char* value = std::getenv("TEMP")) {
        previous = value;
        hadPrevious = true;
    }
    setenv("TEMP", directory.c_str(), 1);
}

ScopedTemp::~ScopedTemp() {
    if (hadPrevious) {
        setenv("TEMP", previous.c_str(), 1);
    } else {
        unsetenv("TEMP");
    }
}

}  // namespace scarpix::testing
