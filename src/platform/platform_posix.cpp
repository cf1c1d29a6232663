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
        // The owner can be kept only by a privileged process; the
        // permissions always.
        [[maybe_unused]] const int ownerKept = ::fchown(fd, status.st_uid, status.st_gid);
        if (::fchmod(fd, status.st_mode & 07777) != 0) {
            ::close(fd);
            ::unlink(path.c_str());
            return OpenOutcome::OtherError;
        }
    }
    return LockExclusive(fd, file);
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
