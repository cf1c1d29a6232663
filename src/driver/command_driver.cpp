/*
 * Carries one command from the command file to the exit code. A single string holds the command
 * line: it is read, handed to the command routine, which may change it, marked as complete and
 * written back. Output files only join a queue when they are closed, so the command file has to be
 * written after the command has closed its own files; standing last in the queue, it is also
 * replaced last. Early ends arrive as exceptions in RunCommandCycle, which drops the queued output
 * and chooses the exit code.
 */
#include "driver/command_driver.h"

#include <new>
#include <stdexcept>

#include "commands/con_command.h"
#include "commands/enh_command.h"
#include "commands/tin_command.h"
#include "commands/trn_command.h"
#include "commands/vol_command.h"
#include "exchange/exchange_file.h"
#include "exchange/exchange_records.h"
#include "exchange/free_format_input.h"
#include "exchange/free_format_output.h"
#include "platform/platform.h"

namespace scarpix {

namespace {

constexpr int FailureExitCode = 4;

// The report puts the category before "error" and the number, and the text in parentheses after
// them.
struct FailureDescription {
    FailureKind kind;
    const char* category;
    const char* text;
};

// The one table of failure kinds with the words the report shows.
constexpr FailureDescription FailureDescriptions[] = {
    {FailureKind::OpenFailed, "Input/output", "file cannot be opened"},
    {FailureKind::FileNotFound, "Input/output", "file not found"},
    {FailureKind::FileInUse, "Input/output", "file in use by another process"},
    {FailureKind::AccessDenied, "Input/output", "access denied"},
    {FailureKind::NotRegularFile, "Input/output", "not a regular file"},
    {FailureKind::EndOfInput, "Input/output", "end of input before all items were read"},
    {FailureKind::MalformedNumber, "Input/output", "malformed number"},
    {FailureKind::NoSeparatorAfterNumber, "Input/output", "number not followed by a separator"},
    {FailureKind::IntegerOutOfRange, "Input/output", "integer out of range"},
    {FailureKind::ZeroRepeatCount, "Input/output", "repeat count of zero"},
    {FailureKind::NumberOutOfRange, "Input/output", "number out of range"},
    {FailureKind::ReadFailed, "Input/output", "read failed"},
    {FailureKind::WriteFailed, "Input/output", "write failed"},
    {FailureKind::CloseFailed, "Input/output", "close failed"},
    {FailureKind::ReplaceFailed, "Input/output", "the result could not replace the file"},
    {FailureKind::OutOfMemory, "Memory", "memory for the arrays cannot be obtained"},
    {FailureKind::InvalidParameter, "Parameter", "invalid command parameter"},
    {FailureKind::TooManyPoints, "Input", "more points than the command allows"},
    {FailureKind::UnpairedPoint, "Input", "a point without a partner"},
    {FailureKind::NoRoomForResult, "Parameter", "no room for the result in the command line"},
};

// Any outcome other than Opened is retried, a missing file included. With 100 attempts there are
// 99 pauses, since the last failure stops the run at once and without a message.
std::string ReadCommandFile(const std::string& path) {
    InputFile file;
    for (int attempt = 1;; ++attempt) {
        if (TryOpenForReading(file, path) == platform::OpenOutcome::Opened) break;
        if (attempt == CommandFileAttempts) throw SilentStop{};
        platform::PauseBeforeRetry();
    }
    std::string commandLine = ReadCommandLine(file);
    // Closing here rather than in the destructor lets a failed close be reported; the destructor
    // ignores the result.
    CloseFile(file);
    return commandLine;
}

void WriteCommandFile(const std::string& path, const std::string& commandLine) {
    OutputFile file;
    for (int attempt = 1;; ++attempt) {
        const platform::OpenOutcome outcome = TryOpenForWriting(file, path);
        if (outcome == platform::OpenOutcome::Opened) break;
        // Unlike the read, giving up here is reported: the command has already run, and its
        // results are about to be discarded.
        if (attempt == CommandFileAttempts) {
            ReportFailure(OpenFailureKind(outcome), path);
        }
        platform::PauseBeforeRetry();
    }
    WriteFreeFormat(file, {std::string_view(commandLine)});
    CloseFile(file);
}

}  // namespace

// The match is exact. With an unknown keyword the function just returns, so the cycle still sets
// the completion flag and writes the command file back.
void DispatchCommand(const std::string& keyword, std::string& commandLine) {
    if (keyword == "CON") {
        ConCommand(commandLine);
    } else if (keyword == "ENH") {
        EnhCommand(commandLine);
    } else if (keyword == "TIN") {
        TinCommand(commandLine);
    } else if (keyword == "TRN") {
        TrnCommand(commandLine);
    } else if (keyword == "VOL") {
        VolCommand(commandLine);
    }
}

void SetCompletionFlag(std::string& commandLine) {
    // The position counts from 1, and 0 means a blank line, which stays unchanged. For example,
    // "VOL 5 0" gives 7, and index 6 turns from "0" to "1".
    const std::size_t last = LastNonBlank(commandLine);
    if (last > 0) commandLine[last - 1] = '1';
}

std::string FailureMessage(const FailureReport& failure) {
    // This bare word remains if a kind has no row in the table, so a new FailureKind needs a row
    // there too.
    std::string message = "Error";
    for (const FailureDescription& description : FailureDescriptions) {
        if (description.kind == failure.kind) {
            message = std::string(description.category) + " error " +
                      std::to_string(static_cast<int>(failure.kind)) + " (" + description.text + ")";
        }
    }
    if (!failure.file.empty()) message += ": " + failure.file;
    if (!failure.detail.empty()) message += ": " + failure.detail;
    return message;
}

int RunCommandCycle() {
    platform::IgnoreWriteSignals();
    platform::StatusWindow window;
    FailureReport failure{FailureKind::OutOfMemory, {}, {}};
    try {
        RemoveLeftoverFiles();
        const std::string path = ExchangePath(CommandFileName);
        std::string commandLine = ReadCommandFile(path);
        DispatchCommand(ReadKeyword(commandLine), commandLine);
        SetCompletionFlag(commandLine);
        WriteCommandFile(path, commandLine);
        // This stays inside the try block because a failed replacement throws a FailureReport as
        // well.
        CommitOutputFiles();
        return 0;
    } catch (const SilentStop&) {
        DiscardOutputFiles();
        return 0;
    } catch (const FailureReport& report) {
        failure = report;
    } catch (const std::bad_alloc&) {
        failure = {FailureKind::OutOfMemory, {}, {}};
    } catch (const std::length_error&) {
        failure = {FailureKind::OutOfMemory, {}, {}};
    }
    // Every file the run has opened is closed by now; what it wrote goes, so
    // that the host finds its files as it wrote them.
    DiscardOutputFiles();
    platform::ShowFailureReport(FailureMessage(failure));
    return FailureExitCode;
}

}  // namespace scarpix
