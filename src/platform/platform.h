// Every call Scarpix makes into the operating system goes through this header.
// platform_posix.cpp and platform_win32.cpp are its two sides; everything
// else in the tool is portable C++.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace scarpix::platform {

/// Value of an environment variable, or nothing when it is not set.
std::optional<std::string> EnvironmentValue(const char* name);

/// Joins the exchange directory and a file name with the system's separator
/// ("/" on POSIX, "\" on Windows). An empty directory gives the root.
std::string JoinPath(const std::string& directory, const std::string& name);

/// An operating-system file handle; owned by the exchange file types.
struct NativeFile {
    std::intptr_t value = -1;
};

enum class OpenOutcome { Opened, NotFound, InUse, AccessDenied, NotRegularFile, AlreadyExists, OtherError };

/// Opens an existing regular file for reading and writing with no sharing:
/// the open fails while another process holds the file, and for a read-only
/// file. Anything but a regular file (a directory, a pipe, a device, a
/// socket) is NotRegularFile, found without waiting on it. The file is never
/// emptied here.
OpenOutcome OpenExclusive(const std::string& path, NativeFile& file);

/// Creates a new file for reading and writing with no sharing, held (on
/// POSIX locked) for as long as the handle is open. It fails with
/// AlreadyExists where anything of that name is, a link included. With
/// `model` open, the new file takes its permissions and, where the system
/// allows, its owner and group (the group alone where only that is allowed).
OpenOutcome CreateExclusive(const std::string& path, NativeFile model, NativeFile& file);

/// Gives the file at `path` what `CreateExclusive` gives a new file from its
/// model: the permissions of the file at `model` and, where the system
/// allows, its owner and group (the group alone where only that is allowed);
/// on Windows its attributes. False when the permissions could not be given.
bool TakeAttributesOf(const std::string& model, const std::string& path);

/// The path of the file itself when `path` reaches it through symbolic links
/// (a link is replaced at its target and stays a link); otherwise, a link
/// whose target is missing included, `path` as it is.
std::string ResolvedPath(const std::string& path);

/// Replaces (or creates) `target` by the file at `source`, in one step that
/// leaves either the old or the new file under the target's name. Neither
/// file may be open in this process. False when it cannot be done.
bool ReplaceFile(const std::string& source, const std::string& target);

/// Removes a file; quietly does nothing when there is none.
void RemoveFile(const std::string& path);

/// Whether a file of the tool's own was removed.
enum class RemoveOutcome { Removed, Absent, Held, NotRemoved };

/// Removes the file at `path` only when no process holds it (on POSIX: the
/// lock `CreateExclusive` takes can be taken; on Windows: the file can be
/// opened without sharing). A file that another run still holds is Held and
/// stays.
RemoveOutcome RemoveUnheldFile(const std::string& path);

/// A file of the tool's own, created by `CreateExclusive` and held since,
/// that is to take the place of the file at `targetPath`.
struct StagedFile {
    std::string path;
    NativeFile handle;         // held until the file is renamed or removed
    std::string targetPath;    // the file it replaces (or creates)
    NativeFile target;         // the target as this run holds it; none when it did not exist
    std::string backupPath;    // where the target's old file stays during the commit; empty: nowhere
    bool oldFileKept = false;  // the target's old file is at backupPath
    bool replaced = false;     // the staged file is at the target
};

enum class ReplaceOutcome {
    Replaced,         // the staged file is at the target; the old one, if any, at the backup
    NotReplaced,      // nothing changed
    NotOwnFile,       // the staged path names a file this run does not hold: nothing changed
    OldFileAtBackup,  // failed half-way: the target's name is free, its old file at the backup
};

/// Puts the staged file in place of its target. With a backup path, an
/// existing target's old file is first kept under that name. Only the file
/// this run holds is ever renamed: when the staged path names another file,
/// nothing is done. The staged handle is released on success.
ReplaceOutcome ReplaceStagedFile(StagedFile& file);

/// Undoes a replacement: the old file goes back from its backup to the
/// target, or the target, when there was none before, is removed. False when
/// that cannot be done (the backup then stays).
bool RestoreTarget(StagedFile& file);

/// Removes the staged file when it is still the one this run holds, removes
/// the backup after a commit, and releases both handles.
void ReleaseStagedFile(StagedFile& file);

/// Reads up to `capacity` bytes at the current position. Returns the count
/// read (0 at the end of the file), or nothing on a read error.
std::optional<std::size_t> ReadBytes(NativeFile file, char* buffer, std::size_t capacity);

/// Writes all bytes at the current position; false on failure.
bool WriteBytes(NativeFile file, const char* bytes, std::size_t count);

/// Reports a failure of the writes to a file that stays open which the
/// system would otherwise report only when the file is closed; false then.
bool FinishWriting(NativeFile file);

/// Releases the handle; false when the system reports a failure.
bool CloseNativeFile(NativeFile& file);

/// Bytes of physical memory, or 0 when the system does not say.
std::uint64_t PhysicalMemoryBytes();

/// Signals that only tell a batch run that a write failed (a closed pipe, a
/// file-size limit) are turned off, so that the write fails and the run
/// decides what that means.
void IgnoreWriteSignals();

/// A short pause between two attempts to open a file the host may still hold.
void PauseBeforeRetry();

/// The title-only status window shown while a command runs. Opening it
/// initialises the window kit; the destructor closes the window.
struct StatusWindow {
    StatusWindow();
    ~StatusWindow();
    StatusWindow(const StatusWindow&) = delete;
    StatusWindow& operator=(const StatusWindow&) = delete;
    std::intptr_t handle = 0;
};

/// Shows the failure report (captioned "ERROR") and returns once the user
/// has dismissed it.
void ShowFailureReport(const std::string& text);

/// Writes bytes to the console, opening a console window on first use.
void WriteConsole(std::string_view bytes);

/// Releases the console window, if one was opened.
void ReleaseConsole();

/// Ends the process with the exit code.
[[noreturn]] void ExitProcess(int code);

}  // namespace scarpix::platform
