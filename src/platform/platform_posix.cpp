// POSIX side of the platform layer. The status window shows nothing, the
// failure report goes to standard error and the console is standard output.
#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "platform/platform.h"

namespace scarpix::platform {

std::optional<std::string> EnvironmentValue(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}

std::string JoinPath(const std::string& directory, const std::string& name) {
    return directory + "/" + name;
}

OpenOutcome OpenExclusive(const std::string& path, bool createIfMissing, NativeFile& file) {
    const int flags = O_RDWR | O_CLOEXEC | (createIfMissing ? O_CREAT : 0);
    const int fd = ::open(path.c_str(), flags, 0666);
    if (fd < 0) {
        switch (errno) {
            case ENOENT:
            case ENOTDIR:
                return OpenOutcome::NotFound;
            case EACCES:
            case EPERM:
            case EROFS:
            case EISDIR:
                return OpenOutcome::AccessDenied;
            default:
                return OpenOutcome::OtherError;
        }
    }
    // A file without any write permission counts as read-only even for a
    // user (root) whom the system would let write it.
    struct stat status {};
    if (::fstat(fd, &status) != 0 || (status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
        ::close(fd);
        return OpenOutcome::AccessDenied;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return OpenOutcome::InUse;
    }
    file.value = fd;
    return OpenOutcome::Opened;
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

bool EmptyFile(NativeFile file) {
    const int fd = static_cast<int>(file.value);
    return ::lseek(fd, 0, SEEK_SET) == 0 && ::ftruncate(fd, 0) == 0;
}

bool CloseNativeFile(NativeFile& file) {
    if (file.value < 0) return true;
    const int fd = static_cast<int>(file.value);
    file.value = -1;
    return ::close(fd) == 0;
}

void PauseBeforeRetry() { std::this_thread::sleep_for(std::chrono::milliseconds(20)); }

StatusWindow::StatusWindow() = default;
StatusWindow::~StatusWindow() = default;

void ShowFailureReport(const std::string& text) {
    std::fputs(text.c_str(), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

void WriteConsole(std::string_view bytes) {
    std::fwrite(bytes.data(), 1, bytes.size(), stdout);
}

void ReleaseConsole() { std::fflush(stdout); }

void ExitProcess(int code) {
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(code);
}

}  // namespace scarpix::platform
