// POSIX side of the platform layer. The status window shows nothing, the
// failure report goes to standard error and the console is standard output.
#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <thread>
#ifdef SCARPIX_FAULT_SEAM
#include <fstream>
#endif

#include "platform/platform.h"

namespace scarpix::platform {

std::optional<std::string> EnvironmentValue(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}

std::string JoinPath(const std::string& directory, const std::string& name) { return directory + "/" + name; }

namespace {

OpenOutcome OutcomeOfError(int error) {
    switch (error) {
        case ENOENT:
        case ENOTDIR:
            return OpenOutcome::NotFound;
        case EACCES:
        case EPERM:
        case EROFS:
            return OpenOutcome::AccessDenied;
        case EISDIR:
        case ENXIO:
            return OpenOutcome::NotRegularFile;
        case EEXIST:
        case ELOOP:
            return OpenOutcome::AlreadyExists;
        default:
            return OpenOutcome::OtherError;
    }
}

// No other process may open the file while this one holds it.
OpenOutcome LockExclusive(int fd, NativeFile& file) {
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return OpenOutcome::InUse;
    }
    file.value = fd;
    return OpenOutcome::Opened;
}

}  // namespace

OpenOutcome OpenExclusive(const std::string& path, NativeFile& file) {
    // A pipe or a device is turned away before it is opened, and the open
    // itself does not wait: a pipe that no one writes would block the read.
    struct stat status {};
    if (::stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode)) return OpenOutcome::NotRegularFile;
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return OutcomeOfError(errno);
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        return OpenOutcome::NotRegularFile;
    }
    // A file without any write permission counts as read-only even for a
    // user (root) whom the system would let write it.
    if ((status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
        ::close(fd);
        return OpenOutcome::AccessDenied;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        ::close(fd);
        return OpenOutcome::OtherError;
    }
    return LockExclusive(fd, file);
}

OpenOutcome CreateExclusive(const std::string& path, NativeFile model, NativeFile& file) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd < 0) return OutcomeOfError(errno);
    struct stat status {};
    if (model.value >= 0 && ::fstat(static_cast<int>(model.value), &status) == 0) {
        // The owner can be kept only by a privileged process, the group by
        // any member of it, the permissions always.
        if (::fchown(fd, status.st_uid, status.st_gid) != 0) {
            [[maybe_unused]] const int groupKept = ::fchown(fd, static_cast<uid_t>(-1), status.st_gid);
        }
        if (::fchmod(fd, status.st_mode & 07777) != 0) {
            ::close(fd);
            ::unlink(path.c_str());
            return OpenOutcome::OtherError;
        }
    }
    return LockExclusive(fd, file);
}

bool TakeAttributesOf(const std::string& model, const std::string& path) {
    struct stat status {};
    if (::stat(model.c_str(), &status) != 0) return false;
    // As for a new file: the owner by a privileged process, the group by
    // any member of it, the permissions always.
    if (::chown(path.c_str(), status.st_uid, status.st_gid) != 0) {
        [[maybe_unused]] const int groupKept = ::chown(path.c_str(), static_cast<uid_t>(-1), status.st_gid);
    }
    return ::chmod(path.c_str(), status.st_mode & 07777) == 0;
}

std::string ResolvedPath(const std::string& path) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) return path;
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (resolved == nullptr) return path;
    std::string target(resolved);
    std::free(resolved);
    return target;
}

bool ReplaceFile(const std::string& source, const std::string& target) {
    return ::rename(source.c_str(), target.c_str()) == 0;
}

void RemoveFile(const std::string& path) { ::unlink(path.c_str()); }

namespace {

// Whether the path names the very file open as `fd` (a link at the path
// counts as another file).
bool SameFile(int fd, const std::string& path) {
    struct stat held {};
    struct stat named {};
    return ::fstat(fd, &held) == 0 && ::lstat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
           held.st_ino == named.st_ino;
}

// In a directory with the sticky bit only the owner of a file (or of the
// directory) may rename over it or remove it. A target this process cannot
// replace gets no copy, which it could not remove again either.
bool MayReplace(const std::string& target) {
    const std::size_t slash = target.find_last_of('/');
    const std::string directory = slash == std::string::npos ? "." : slash == 0 ? "/" : target.substr(0, slash);
    struct stat place {};
    struct stat file {};
    if (::stat(directory.c_str(), &place) != 0 || ::lstat(target.c_str(), &file) != 0) return true;
    if ((place.st_mode & S_ISVTX) == 0) return true;
    const uid_t user = ::geteuid();
    return user == 0 || user == file.st_uid || user == place.st_uid;
}

// Opens a file only to take its lock; a file the user may not read is
// opened for writing.
int OpenForLock(const std::string& path) {
    constexpr int Flags = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
    const int fd = ::open(path.c_str(), O_RDONLY | Flags);
    if (fd >= 0 || errno != EACCES) return fd;
    return ::open(path.c_str(), O_WRONLY | Flags);
}

}  // namespace

RemoveOutcome RemoveUnheldFile(const std::string& path) {
    const int fd = OpenForLock(path);
    if (fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR) return RemoveOutcome::Absent;
        // A symbolic link is no run's file; a file that cannot be opened
        // cannot be shown to be free.
        if (errno == ELOOP) return ::unlink(path.c_str()) == 0 ? RemoveOutcome::Removed : RemoveOutcome::NotRemoved;
        return RemoveOutcome::NotRemoved;
    }
    RemoveOutcome outcome = RemoveOutcome::Held;
    // Under the lock, and only while the name is still the file locked.
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && SameFile(fd, path)) {
        outcome = ::unlink(path.c_str()) == 0 ? RemoveOutcome::Removed : RemoveOutcome::NotRemoved;
    }
    ::close(fd);
    return outcome;
}

#ifdef SCARPIX_FAULT_SEAM
namespace {

// The fault seam of the test build (scarpix_faulty), never of the tool: a
// file "SCXFAULT" in the directory of the first file replaced names the
// replacement, counted from 1 over the run, that fails ("fail N") or whose
// staged file another file takes the place of just before ("swap N"), and
// whether putting old files back fails ("restore-fails").
struct FaultPlan {
    bool read = false;
    int failAt = 0;
    int swapAt = 0;
    bool restoreFails = false;
    int replacements = 0;
};
FaultPlan faultPlan;

void ReadFaultPlan(const std::string& target) {
    if (faultPlan.read) return;
    faultPlan.read = true;
    const std::size_t slash = target.find_last_of('/');
    std::ifstream in((slash == std::string::npos ? std::string(".") : target.substr(0, slash)) + "/SCXFAULT");
    std::string word;
    while (in >> word) {
        if (word == "fail") in >> faultPlan.failAt;
        if (word == "swap") in >> faultPlan.swapAt;
        if (word == "restore-fails") faultPlan.restoreFails = true;
    }
}

// The staged file's name now leads to a file this run never held.
void SwapStagedFile(const std::string& path) {
    ::unlink(path.c_str());
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return;
    [[maybe_unused]] const ssize_t written = ::write(fd, "another run's file\r\n", 20);
    ::close(fd);
}

}  // namespace
#endif

namespace {

// Keeps the target's old file under the backup name, a hard link: the old
// file itself, its owner and permissions, stays there until the commit ends.
// No target, no copy: the run creates the file.
bool KeepOldFile(StagedFile& file) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (::link(file.targetPath.c_str(), file.backupPath.c_str()) == 0) {
            file.oldFileKept = true;
            return true;
        }
        if (errno == ENOENT) return true;
        if (errno != EEXIST || RemoveUnheldFile(file.backupPath) != RemoveOutcome::Removed) return false;
    }
    return false;
}

}  // namespace

ReplaceOutcome ReplaceStagedFile(StagedFile& file) {
    const int fd = static_cast<int>(file.handle.value);
    bool failNow = false;
#ifdef SCARPIX_FAULT_SEAM
    ReadFaultPlan(file.targetPath);
    const int replacement = ++faultPlan.replacements;
    if (replacement == faultPlan.swapAt) SwapStagedFile(file.path);
    failNow = replacement == faultPlan.failAt;
#endif
    // Renamed only while its name is still the file this run holds.
    if (fd < 0 || !SameFile(fd, file.path)) return ReplaceOutcome::NotOwnFile;
    if (!MayReplace(file.targetPath)) return ReplaceOutcome::NotReplaced;
    file.oldFileKept = false;
    if (!file.backupPath.empty() && !KeepOldFile(file)) return ReplaceOutcome::NotReplaced;
    if (failNow || ::rename(file.path.c_str(), file.targetPath.c_str()) != 0) {
        if (file.oldFileKept) ::unlink(file.backupPath.c_str());
        file.oldFileKept = false;
        return ReplaceOutcome::NotReplaced;
    }
    file.replaced = true;
    CloseNativeFile(file.handle);
    return ReplaceOutcome::Replaced;
}

bool RestoreTarget(StagedFile& file) {
#ifdef SCARPIX_FAULT_SEAM
    if (faultPlan.restoreFails) return false;
#endif
    if (file.oldFileKept) {
        if (::rename(file.backupPath.c_str(), file.targetPath.c_str()) != 0) return false;
        file.oldFileKept = false;
        return true;
    }
    return ::unlink(file.targetPath.c_str()) == 0 || errno == ENOENT;
}

void ReleaseStagedFile(StagedFile& file) {
    // Removed under its lock, and only while the name is still this run's file.
    if (!file.replaced && file.handle.value >= 0 && SameFile(static_cast<int>(file.handle.value), file.path)) {
        ::unlink(file.path.c_str());
    }
    CloseNativeFile(file.handle);
    if (file.oldFileKept) ::unlink(file.backupPath.c_str());
    file.oldFileKept = false;
    CloseNativeFile(file.target);
}

std::optional<std::size_t> ReadBytes(NativeFile file, char* buffer, std::size_t capacity) {
    for (;;) {
        const ssize_t count = ::read(static_cast<int>(file.value), buffer, capacity);
        if (count >= 0) return static_cast<std::size_t>(count);
        if (errno != EINTR) return std::nullopt;
    }
}

bool WriteBytes(NativeFile file, const char* bytes, std::size_t count) {
    while (count > 0) {
        const ssize_t written = ::write(static_cast<int>(file.value), bytes, count);
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes += written;
        count -= static_cast<std::size_t>(written);
    }
    return true;
}

bool FinishWriting(NativeFile file) {
    // A file system that defers writes (NFS) reports their failure at every
    // close of a handle; a duplicate's close leaves the lock in place.
    const int duplicate = ::dup(static_cast<int>(file.value));
    return duplicate >= 0 && ::close(duplicate) == 0;
}

bool CloseNativeFile(NativeFile& file) {
    if (file.value < 0) return true;
    const int fd = static_cast<int>(file.value);
    file.value = -1;
    return ::close(fd) == 0;
}

std::uint64_t PhysicalMemoryBytes() {
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGE_SIZE);
    if (pages <= 0 || pageSize <= 0) return 0;
    const std::uint64_t limit = std::numeric_limits<std::uint64_t>::max() / std::uint64_t(pageSize);
    return std::uint64_t(pages) > limit ? std::numeric_limits<std::uint64_t>::max()
                                        : std::uint64_t(pages) * std::uint64_t(pageSize);
}

void IgnoreWriteSignals() {
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
}

void PauseBeforeRetry() { std::this_thread::sleep_for(std::chrono::milliseconds(20)); }

StatusWindow::StatusWindow() = default;
StatusWindow::~StatusWindow() = default;

void ShowFailureReport(const std::string& text) {
    std::fputs(text.c_str(), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

void WriteConsole(std::string_view bytes) { std::fwrite(bytes.data(), 1, bytes.size(), stdout); }

void ReleaseConsole() { std::fflush(stdout); }

void ExitProcess(int code) {
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(code);
}

}  // namespace scarpix::platform
