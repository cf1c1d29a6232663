// Exchange files: the opening rules and the record structure that every
// file shared with the host follows. Records end with CR LF; on reading a
// record ends at a CR, the byte after it is skipped unseen, a lone LF is an
// ordinary character and a byte 26 ends the content.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "core/run_end.h"
#include "platform/platform.h"

namespace scarpix {

inline constexpr const char* CommandFileName = "SCXCMD";
inline constexpr const char* PointFileName = "SCARPIX.XYZ";
inline constexpr const char* TriangleFileName = "SCARPIX.3DF";
inline constexpr const char* ContourFileName = "SCXCONT.3DF";

/// Path of an exchange file: the trimmed value of TEMP joined with the name.
/// A TEMP that is unset, empty or 256 characters or longer counts as empty.
std::string ExchangePath(const char* name);

/// A file opened for reading. The open fails with the failure report when
/// the file is missing, held by another process or not writable.
struct InputFile {
    InputFile() = default;
    explicit InputFile(const std::string& filePath);  // OpenForReading
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    std::string path;
    platform::NativeFile handle;
    // Not zeroed: a run that reads a few kilobytes touches no more pages than that.
    std::unique_ptr<char[]> buffer;
    std::size_t position = 0;
    std::size_t filled = 0;
    bool endOfContent = false;  // end of the file or a byte 26 seen
    std::string record;         // the record the readers last took, its storage kept from one to the next
};

/// The failure kind for an open that did not succeed.
FailureKind OpenFailureKind(platform::OpenOutcome outcome);

/// Opens a closed InputFile; a failed open ends the run with the failure report.
void OpenForReading(InputFile& file, const std::string& path);

/// One attempt to open a closed InputFile, without reporting; used where the
/// caller retries (the command file).
platform::OpenOutcome TryOpenForReading(InputFile& file, const std::string& path);

/// Reads the next record. Returns false at the end of the file. At most
/// `keep` characters are stored in `record`; the rest of the record is skipped.
bool ReadRecord(InputFile& file, std::string& record, std::size_t keep = std::string::npos);

/// Skips one record whatever it holds; the end of the file is a failure.
void SkipRecord(InputFile& file);

/// Closes the file now (the destructor does nothing afterwards).
void CloseFile(InputFile& file);

/// A file opened for writing. The host's file is held while the output is
/// written, but the records go to a file of the tool's own beside it; only
/// at the end of a run that completes does that file take the host's file's
/// place (CommitOutputFiles). So whatever moment a run ends at, the host's
/// file is either as the host wrote it or the complete result. A file to
/// which nothing is written keeps its old content; a missing one is created,
/// empty, when the run completes.
struct OutputFile {
    OutputFile() = default;
    explicit OutputFile(const std::string& filePath);  // OpenForWriting
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    std::string path;  // the host's file as named
    // The tool's own file beside the file that is replaced (path, or the
    // file its symbolic links lead to), held from its creation on, and the
    // host's file, held while there is one.
    platform::StagedFile staged;
    std::string pending;
    bool hostFileExists = false;
    bool written = false;
};

/// The tool's own file that holds the new content of the file at `path`
/// until it replaces it. A fixed name, so that a run can remove what a
/// killed run left behind without searching.
std::string NewContentPath(const std::string& path);

/// Opens a closed OutputFile; the host's file need not exist. A failed open,
/// or a directory in which the tool cannot create its own file, ends the run
/// with the failure report.
void OpenForWriting(OutputFile& file, const std::string& path);

/// One attempt to open an existing file for writing, without reporting;
/// used where the caller retries (the command file).
platform::OpenOutcome TryOpenForWriting(OutputFile& file, const std::string& path);

/// Appends characters to the current record.
void WriteText(OutputFile& file, std::string_view text);

/// Ends the current record with CR LF.
void EndRecord(OutputFile& file);

/// Writes out what is buffered and closes the file; its new content waits
/// for CommitOutputFiles. Failures are reported.
void CloseFile(OutputFile& file);

/// The name under which the old file at `path` stays while a commit that
/// replaces it runs; like NewContentPath, a name of the tool's own.
std::string OldContentPath(const std::string& path);

/// Puts the new content of every closed output file in place of the host's
/// file, in the order the files were closed: the command file, closed last,
/// is replaced last, so that its completion flag appears only beside
/// complete results. All or nothing: every file replaced before it keeps its
/// old content under OldContentPath until the command file is in place, so
/// a replacement that fails puts back every file replaced so far, removes
/// every file the run created, and ends the run with the failure report.
void CommitOutputFiles();

/// Removes the new content of every output file not yet committed: the run
/// ends without a result and the host's files stay as they were.
void DiscardOutputFiles();

/// Removes the tool's own files that a killed run left beside the exchange
/// files (only those fixed names, never a file of the host's, never a file
/// that a run still holds). Beside the target of a symbolic link, only the
/// files that a run writes clear their own names (OpenForWriting).
void RemoveLeftoverFiles();

}  // namespace scarpix
