#include "exchange/exchange_file.h"

#include <cstring>

#include "core/run_end.h"

namespace scarpix {

namespace {

constexpr std::size_t InputBufferSize = 1 << 16;
constexpr std::size_t OutputFlushSize = 1 << 20;
constexpr std::size_t LongestTempValue = 255;  // a longer TEMP counts as empty
constexpr char EndOfContentByte = 26;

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
    if (!platform::WriteBytes(file.handle, file.pending.data(), file.pending.size())) {
        file.pending.clear();
        ReportFailure(FailureKind::WriteFailed, file.path);
    }
    file.pending.clear();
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
    return platform::OpenExclusive(path, false, file.handle);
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
        const char* begin = file.buffer.data() + file.position;
        const std::size_t available = file.filled - file.position;
        const char* carriageReturn = static_cast<const char*>(std::memchr(begin, '\r', available));
        std::size_t length = carriageReturn ? static_cast<std::size_t>(carriageReturn - begin) : available;
        const char* endByte = static_cast<const char*>(std::memchr(begin, EndOfContentByte, length));
        if (endByte) length = static_cast<std::size_t>(endByte - begin);
        if (record.size() < keep) record.append(begin, std::min(length, keep - record.size()));
        file.position += length;
        started = started || length > 0;
        if (endByte) {
            file.endOfContent = true;
            file.position = file.filled;
            return started;
        }
        if (carriageReturn) {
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
    if (handle.value < 0) return;
    // Reached while a run ends early: keep every record written so far.
    if (!pending.empty()) platform::WriteBytes(handle, pending.data(), pending.size());
    platform::CloseNativeFile(handle);
}

platform::OpenOutcome TryOpenForWriting(OutputFile& file, const std::string& path) {
    file.path = path;
    file.pending.clear();
    file.emptied = false;
    return platform::OpenExclusive(path, false, file.handle);
}

void OpenForWriting(OutputFile& file, const std::string& path) {
    file.path = path;
    file.pending.clear();
    file.emptied = false;
    const platform::OpenOutcome outcome = platform::OpenExclusive(path, true, file.handle);
    if (outcome != platform::OpenOutcome::Opened) ReportFailure(OpenFailureKind(outcome), path);
}

void WriteText(OutputFile& file, std::string_view text) {
    if (!file.emptied) {
        // The old content goes only now, so that a file written to not at
        // all keeps what it held.
        if (!platform::EmptyFile(file.handle)) ReportFailure(FailureKind::WriteFailed, file.path);
        file.emptied = true;
    }
    file.pending.append(text);
    if (file.pending.size() >= OutputFlushSize) FlushPending(file);
}

void EndRecord(OutputFile& file) { WriteText(file, "\r\n"); }

void CloseFile(OutputFile& file) {
    FlushPending(file);
    if (!platform::CloseNativeFile(file.handle)) ReportFailure(FailureKind::CloseFailed, file.path);
}

}  // namespace scarpix
