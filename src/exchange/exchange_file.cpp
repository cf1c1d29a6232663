#include "exchange/exchange_file.h"

#include <cstring>
#include <optional>

#include "core/run_end.h"
#include "exchange/exchange_records.h"

namespace scarpix {

namespace {

constexpr std::size_t InputBufferSize = 1 << 16;
constexpr std::size_t OutputFlushSize = 1 << 20;
constexpr std::size_t LongestTempValue = 255;  // a longer TEMP counts as empty
constexpr const char* NewContentSuffix = ".SCXNEW";
constexpr const char* OldContentSuffix = ".SCXOLD";

std::string TrimBlanks(const std::string& text) {
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    const std::size_t last = text.find_last_not_of(' ');
    return text.substr(first, last - first + 1);
}

// Makes the next bytes available; false at the end of the content.
bool Refill(InputFile& file) {
    if (file.endOfContent) return false;
    if (!file.buffer) file.buffer = std::make_unique_for_overwrite<char[]>(InputBufferSize);
    const std::optional<std::size_t> count = platform::ReadBytes(file.handle, file.buffer.get(), InputBufferSize);
    if (!count) ReportFailure(FailureKind::ReadFailed, file.path);
    file.position = 0;
    file.filled = *count;
    if (*count == 0) file.endOfContent = true;
    return *count != 0;
}

void FlushPending(OutputFile& file) {
    if (file.pending.empty()) return;
    if (!platform::WriteBytes(file.staged.handle, file.pending.data(), file.pending.size())) {
        file.pending.clear();
        ReportFailure(FailureKind::WriteFailed, file.path);
    }
    file.pending.clear();
}

// Names the host's file and the tool's own beside the file that the new
// content replaces: beside the target of a symbolic link, so that the link
// stays and the replacement is one step within one directory.
void PrepareOutput(OutputFile& file, const std::string& path) {
    file.path = path;
    file.pending.clear();
    file.written = false;
    platform::ReleaseStagedFile(file.staged);
    file.staged = platform::StagedFile{};
    file.staged.targetPath = platform::ResolvedPath(path);
    file.staged.path = NewContentPath(file.staged.targetPath);
}

// Clears the tool's own names beside the file to be replaced of what a
// killed run left there, before the host's file is held. Returns the name
// that another run still holds, if any: that run's file stays.
std::optional<std::string> ClearOwnNames(const OutputFile& file) {
    for (const std::string& own : {file.staged.path, OldContentPath(file.staged.targetPath)}) {
        if (platform::RemoveUnheldFile(own) == platform::RemoveOutcome::Held) return own;
    }
    return std::nullopt;
}

platform::OpenOutcome OpenNewContent(OutputFile& file) {
    const platform::OpenOutcome outcome =
        platform::CreateExclusive(file.staged.path, file.staged.target, file.staged.handle);
    if (outcome != platform::OpenOutcome::Opened) platform::CloseNativeFile(file.staged.target);
    return outcome;
}

// New content of the output files closed so far, in the order they were
// closed, each still held; the run's one list, since the commands only close
// their files and the driver decides at the end whether they replace the
// host's.
std::vector<platform::StagedFile> closedOutputFiles;

// Holds the host's file, when there is one, while the new content is written.
platform::OpenOutcome OpenHostFile(OutputFile& file) {
    const platform::OpenOutcome outcome = platform::OpenExclusive(file.path, file.staged.target);
    file.hostFileExists = outcome == platform::OpenOutcome::Opened;
    return outcome;
}

}  // namespace

FailureKind OpenFailureKind(platform::OpenOutcome outcome) {
    switch (outcome) {
        case platform::OpenOutcome::NotFound:
            return FailureKind::FileNotFound;
        case platform::OpenOutcome::InUse:
            return FailureKind::FileInUse;
        case platform::OpenOutcome::AccessDenied:
            return FailureKind::AccessDenied;
        case platform::OpenOutcome::NotRegularFile:
            return FailureKind::NotRegularFile;
        default:
            return FailureKind::OpenFailed;
    }
}

std::string ExchangePath(const char* name) {
    std::string directory = platform::EnvironmentValue("TEMP").value_or(std::string());
    if (directory.size() > LongestTempValue) directory.clear();
    return platform::JoinPath(TrimBlanks(directory), name);
}

InputFile::InputFile(const std::string& filePath) { OpenForReading(*this, filePath); }

InputFile::~InputFile() { platform::CloseNativeFile(handle); }

platform::OpenOutcome TryOpenForReading(InputFile& file, const std::string& path) {
    file.path = path;
    file.position = 0;
    file.filled = 0;
    file.endOfContent = false;
    return platform::OpenExclusive(path, file.handle);
}

void OpenForReading(InputFile& file, const std::string& path) {
    const platform::OpenOutcome outcome = TryOpenForReading(file, path);
    if (outcome != platform::OpenOutcome::Opened) ReportFailure(OpenFailureKind(outcome), path);
}

bool ReadRecord(InputFile& file, std::string& record, std::size_t keep) {
    record.clear();
    bool started = false;
    for (;;) {
        if (file.position == file.filled && !Refill(file)) return started;
        const std::string_view available(file.buffer.get() + file.position, file.filled - file.position);
        const RecordPiece piece = ScanRecordPiece(available);
        if (record.size() < keep) record.append(available.data(), std::min(piece.length, keep - record.size()));
        file.position += piece.length;
        started = started || piece.length > 0;
        if (piece.end == RecordEnd::EndOfContent) {
            file.endOfContent = true;
            file.position = file.filled;
            return started;
        }
        if (piece.end == RecordEnd::CarriageReturn) {
            ++file.position;
            // The byte after the CR (normally the LF) is skipped unseen.
            if (file.position == file.filled && !Refill(file)) return true;
            ++file.position;
            return true;
        }
    }
}

void SkipRecord(InputFile& file) {
    std::string ignored;
    if (!ReadRecord(file, ignored, 0)) ReportFailure(FailureKind::EndOfInput, file.path);
}

void CloseFile(InputFile& file) {
    if (!platform::CloseNativeFile(file.handle)) ReportFailure(FailureKind::CloseFailed, file.path);
}

OutputFile::OutputFile(const std::string& filePath) { OpenForWriting(*this, filePath); }

OutputFile::~OutputFile() {
    // Reached while a run ends early: the new content is dropped and the
    // host's file stays as it was.
    platform::ReleaseStagedFile(staged);
}

std::string NewContentPath(const std::string& path) { return path + NewContentSuffix; }

std::string OldContentPath(const std::string& path) { return path + OldContentSuffix; }

platform::OpenOutcome TryOpenForWriting(OutputFile& file, const std::string& path) {
    PrepareOutput(file, path);
    if (ClearOwnNames(file)) return platform::OpenOutcome::InUse;
    const platform::OpenOutcome outcome = OpenHostFile(file);
    if (outcome != platform::OpenOutcome::Opened) return outcome;
    return OpenNewContent(file);
}

void OpenForWriting(OutputFile& file, const std::string& path) {
    PrepareOutput(file, path);
    if (const std::optional<std::string> held = ClearOwnNames(file)) {
        ReportFailure(FailureKind::FileInUse, *held, "another run holds it");
    }
    const platform::OpenOutcome outcome = OpenHostFile(file);
    if (outcome != platform::OpenOutcome::Opened && outcome != platform::OpenOutcome::NotFound) {
        ReportFailure(OpenFailureKind(outcome), path);
    }
    const platform::OpenOutcome created = OpenNewContent(file);
    if (created != platform::OpenOutcome::Opened) {
        ReportFailure(OpenFailureKind(created), file.staged.path,
                      "the file for the new content of " + path + " cannot be created");
    }
}

void WriteText(OutputFile& file, std::string_view text) {
    file.written = true;
    file.pending.append(text);
    if (file.pending.size() >= OutputFlushSize) FlushPending(file);
}

void EndRecord(OutputFile& file) { WriteText(file, "\r\n"); }

void CloseFile(OutputFile& file) {
    FlushPending(file);
    // The file stays held until it replaces the host's, so that no other
    // run takes it for a leftover; the system reports here what it deferred.
    if (!platform::FinishWriting(file.staged.handle)) ReportFailure(FailureKind::CloseFailed, file.staged.path);
    if (file.written || !file.hostFileExists) {
        closedOutputFiles.push_back(file.staged);
        file.staged = platform::StagedFile{};
    } else {
        platform::ReleaseStagedFile(file.staged);
    }
}

namespace {

// Puts back, last first, the files replaced before the one that failed:
// each old file from its copy, each created file removed. A copy that
// cannot be put back stays where it is, and the words name it.
std::string RollBack(std::size_t replaced) {
    std::string notRestored;
    for (std::size_t k = replaced; k-- > 0;) {
        platform::StagedFile& file = closedOutputFiles[k];
        if (platform::RestoreTarget(file)) continue;
        if (!notRestored.empty()) notRestored += "; ";
        if (file.oldFileKept) {
            notRestored += "the old content of " + file.targetPath + " stays in " + file.backupPath;
            file.oldFileKept = false;  // the copy is all that is left of it
        } else {
            notRestored += file.targetPath + " could not be removed";
        }
    }
    return notRestored;
}

}  // namespace

void CommitOutputFiles() {
    // The command file, last, needs no copy: when its replacement fails
    // it has not changed.
    for (std::size_t k = 0; k + 1 < closedOutputFiles.size(); ++k) {
        closedOutputFiles[k].backupPath = OldContentPath(closedOutputFiles[k].targetPath);
    }
    for (std::size_t k = 0; k < closedOutputFiles.size(); ++k) {
        platform::StagedFile& file = closedOutputFiles[k];
        const platform::ReplaceOutcome outcome = platform::ReplaceStagedFile(file);
        if (outcome == platform::ReplaceOutcome::Replaced) continue;
        std::string detail = outcome == platform::ReplaceOutcome::NotOwnFile
                                 ? file.path + " is no longer the file this run wrote"
                                 : std::string();
        // Half-way, the old file waits at its copy: it goes back with the rest.
        const std::string notRestored = RollBack(outcome == platform::ReplaceOutcome::OldFileAtBackup ? k + 1 : k);
        if (!notRestored.empty()) detail += (detail.empty() ? "" : "; ") + notRestored;
        ReportFailure(FailureKind::ReplaceFailed, file.targetPath, detail);
    }
    // Complete: the copies go, after the command file is in place.
    for (platform::StagedFile& file : closedOutputFiles) platform::ReleaseStagedFile(file);
    closedOutputFiles.clear();
}

void DiscardOutputFiles() {
    for (platform::StagedFile& file : closedOutputFiles) platform::ReleaseStagedFile(file);
    closedOutputFiles.clear();
}

void RemoveLeftoverFiles() {
    // In the exchange directory every name of the tool's own is cleared;
    // beside a link's target only a run that writes through the link clears
    // them (OpenForWriting), since that directory may hold anything.
    for (const char* name : {CommandFileName, PointFileName, TriangleFileName, ContourFileName}) {
        const std::string path = ExchangePath(name);
        platform::RemoveUnheldFile(NewContentPath(path));
        platform::RemoveUnheldFile(OldContentPath(path));
    }
}

}  // namespace scarpix
