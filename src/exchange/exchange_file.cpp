#include "exchange/exchange_file.h"

#include <cstring>

#include "core/run_end.h"
#include "exchange/exchange_records.h"

namespace scarpix {

namespace {

constexpr std::size_t InputBufferSize = 1 << 16;
constexpr std::size_t OutputFlushSize = 1 << 20;
constexpr std::size_t LongestTempValue = 255;  // a longer TEMP counts as empty
constexpr const char* NewContentSuffix = ".SCXNEW";

std::string TrimBlanks(const std::string& text) {
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    const std::size_t last = text.find_last_not_of(' ');
    return text.substr(first, last - first + 1);
}

// Makes the next bytes available; false at the end of the content.
bool Refill(InputFile& file) {
    if (file.endOfContent) return false;
    if (file.buffer.size() != InputBufferSize) file.buffer.resize(InputBufferSize);
    const std::optional<std::size_t> count =
        platform::ReadBytes(file.handle, file.buffer.data(), file.buffer.size());
    if (!count) ReportFailure(FailureKind::ReadFailed, file.path);
    file.position = 0;
    file.filled = *count;
    if (*count == 0) file.endOfContent = true;
    return *count != 0;
}

void FlushPending(OutputFile& file) {
    if (file.pending.empty()) return;
    if (!platform::WriteBytes(file.newContent, file.pending.data(), file.pending.size())) {
        file.pending.clear();
        ReportFailure(FailureKind::WriteFailed, file.path);
    }
    file.pending.clear();
}

// The tool's own file beside the file that the new content replaces: beside
// the target of a symbolic link, so that the link stays and the replacement
// is one step within one directory.
platform::OpenOutcome OpenNewContent(OutputFile& file) {
    file.replacedPath = platform::ResolvedPath(file.path);
    file.newContentPath = NewContentPath(file.replacedPath);
    const platform::OpenOutcome outcome =
        platform::CreateExclusive(file.newContentPath, file.handle, file.newContent);
    if (outcome != platform::OpenOutcome::Opened) platform::CloseNativeFile(file.handle);
    return outcome;
}

// New content of the output files closed so far, in the order they were
// closed; the run's one list, since the commands only close their files and
// the driver decides at the end whether they replace the host's.
struct ClosedOutputFile {
    std::string newContentPath;
    std::string replacedPath;
};
std::vector<ClosedOutputFile> closedOutputFiles;

// Holds the host's file, when there is one, while the new content is written.
platform::OpenOutcome OpenHostFile(OutputFile& file, const std::string& path) {
    file.path = path;
    file.pending.clear();
    file.written = false;
    const platform::OpenOutcome outcome = platform::OpenExclusive(path, file.handle);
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
        const std::string_view available(file.buffer.data() + file.position, file.filled - file.position);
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
    if (newContent.value != -1) {
        platform::CloseNativeFile(newContent);
        platform::RemoveFile(newContentPath);
    }
    platform::CloseNativeFile(handle);
}

std::string NewContentPath(const std::string& path) { return path + NewContentSuffix; }

platform::OpenOutcome TryOpenForWriting(OutputFile& file, const std::string& path) {
    const platform::OpenOutcome outcome = OpenHostFile(file, path);
    if (outcome != platform::OpenOutcome::Opened) return outcome;
    return OpenNewContent(file);
}

void OpenForWriting(OutputFile& file, const std::string& path) {
    const platform::OpenOutcome outcome = OpenHostFile(file, path);
    if (outcome != platform::OpenOutcome::Opened && outcome != platform::OpenOutcome::NotFound) {
        ReportFailure(OpenFailureKind(outcome), path);
    }
    const platform::OpenOutcome created = OpenNewContent(file);
    if (created != platform::OpenOutcome::Opened) {
        ReportFailure(OpenFailureKind(created), file.newContentPath,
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
    if (!platform::CloseNativeFile(file.newContent)) {
        // The handle is gone, so the destructor no longer removes the file.
        platform::RemoveFile(file.newContentPath);
        ReportFailure(FailureKind::CloseFailed, file.newContentPath);
    }
    // The host's file is released before it is replaced: Windows replaces
    // no file that is open.
    platform::CloseNativeFile(file.handle);
    if (file.written || !file.hostFileExists) {
        closedOutputFiles.push_back({file.newContentPath, file.replacedPath});
    } else {
        platform::RemoveFile(file.newContentPath);
    }
}

void CommitOutputFiles() {
    while (!closedOutputFiles.empty()) {
        const ClosedOutputFile next = closedOutputFiles.front();
        if (!platform::ReplaceFile(next.newContentPath, next.replacedPath)) {
            ReportFailure(FailureKind::ReplaceFailed, next.replacedPath);
        }
        closedOutputFiles.erase(closedOutputFiles.begin());
    }
}

void DiscardOutputFiles() {
    for (const ClosedOutputFile& closed : closedOutputFiles) platform::RemoveFile(closed.newContentPath);
    closedOutputFiles.clear();
}

void RemoveLeftoverFiles() {
    for (const char* name : {CommandFileName, PointFileName, TriangleFileName, ContourFileName}) {
        const std::string path = ExchangePath(name);
        platform::RemoveFile(NewContentPath(path));
        const std::string replaced = platform::ResolvedPath(path);
        if (replaced != path) platform::RemoveFile(NewContentPath(replaced));
    }
}

}  // namespace scarpix
