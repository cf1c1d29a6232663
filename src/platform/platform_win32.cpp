// The Win32 side of the platform layer: files through CreateFileA with no
// sharing, the status window on plain Win32, the failure report's message box
// and the console that a console message opens.
#include "platform/platform.h"

#define WIN32_LEAN_AND_MEAN
#ifndef _WIN32_WINNT
#define _WIN32_WINNT 0x0600  // GetFinalPathNameByHandleA
#endif
#include <windows.h>

// <windows.h> maps WriteConsole and ReplaceFile to their "A" forms; ours are
// different routines.
#undef WriteConsole
#undef ReplaceFile

namespace scarpix::platform {

namespace {

HANDLE ToHandle(NativeFile file) { return reinterpret_cast<HANDLE>(file.value); }

// Each call moves at most this many bytes, so the count fits a DWORD.
constexpr std::size_t MaxTransfer = 1u << 30;

// About two seconds of attempts to replace a file that another process
// holds for a moment.
constexpr int ReplaceAttempts = 100;

constexpr const char* StatusWindowClass = "ScarpixStatusWindow";
constexpr const char* StatusWindowTitle = "Scarpix DEMO ...";
constexpr int StatusClientWidth = 175;
constexpr int StatusClientHeight = 1;
// No system menu, no minimise or maximise button: only the caption and the
// sizing border.
constexpr DWORD StatusWindowStyle = WS_OVERLAPPED | WS_CAPTION | WS_THICKFRAME;

bool consoleAllocated = false;

[[noreturn]] void StatusWindowUnavailable() {
    MessageBoxA(nullptr, "The status window could not be opened.", StatusWindowTitle,
                MB_OK | MB_ICONSTOP | MB_SETFOREGROUND | MB_TASKMODAL);
    ::ExitProcess(0);
}

}  // namespace

std::optional<std::string> EnvironmentValue(const char* name) {
    std::string value(256, '\0');
    for (;;) {
        SetLastError(ERROR_SUCCESS);
        const DWORD length = GetEnvironmentVariableA(name, value.data(), static_cast<DWORD>(value.size()));
        if (length == 0) {
            if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
            return std::string();
        }
        // A value that does not fit gives the size it needs, terminator included.
        if (length < value.size()) {
            value.resize(length);
            return value;
        }
        value.assign(length, '\0');
    }
}

std::string JoinPath(const std::string& directory, const std::string& name) {
    // A directory that already ends in "\" gives "\\", which Windows accepts.
    return directory + "\\" + name;
}

namespace {

OpenOutcome OutcomeOfError(DWORD error) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
            return OpenOutcome::NotFound;
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
            return OpenOutcome::InUse;
        case ERROR_ACCESS_DENIED:
            return OpenOutcome::AccessDenied;
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS:
            return OpenOutcome::AlreadyExists;
        default:
            return OpenOutcome::OtherError;
    }
}

}  // namespace

OpenOutcome OpenExclusive(const std::string& path, NativeFile& file) {
    file.value = -1;
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return OpenOutcome::NotRegularFile;
    }
    const HANDLE handle = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return OutcomeOfError(GetLastError());
    // A pipe or a device would make a read wait, or never end.
    if (GetFileType(handle) != FILE_TYPE_DISK) {
        CloseHandle(handle);
        return OpenOutcome::NotRegularFile;
    }
    file.value = reinterpret_cast<std::intptr_t>(handle);
    return OpenOutcome::Opened;
}

OpenOutcome CreateExclusive(const std::string& path, NativeFile model, NativeFile& file) {
    file.value = -1;
    // The new file inherits the directory's access rights, as the host's
    // file did, and takes the host file's attributes.
    DWORD attributes = FILE_ATTRIBUTE_NORMAL;
    BY_HANDLE_FILE_INFORMATION information{};
    if (model.value != -1 && GetFileInformationByHandle(ToHandle(model), &information)) {
        attributes = information.dwFileAttributes & (FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN |
                                                     FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED);
        if (attributes == 0) attributes = FILE_ATTRIBUTE_NORMAL;
    }
    const HANDLE handle =
        CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW, attributes, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return OutcomeOfError(GetLastError());
    file.value = reinterpret_cast<std::intptr_t>(handle);
    return OpenOutcome::Opened;
}

bool TakeAttributesOf(const std::string& model, const std::string& path) {
    // The access rights stay the directory's, as for a new file.
    const DWORD kept = GetFileAttributesA(model.c_str());
    if (kept == INVALID_FILE_ATTRIBUTES) return false;
    DWORD attributes = kept & (FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                               FILE_ATTRIBUTE_NOT_CONTENT_INDEXED);
    if (attributes == 0) attributes = FILE_ATTRIBUTE_NORMAL;
    return SetFileAttributesA(path.c_str(), attributes) != 0;
}

std::string ResolvedPath(const std::string& path) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) return path;
    const HANDLE handle = CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return path;
    char buffer[MAX_PATH + 8] = {};
    const DWORD length = GetFinalPathNameByHandleA(handle, buffer, MAX_PATH + 8, FILE_NAME_NORMALIZED);
    CloseHandle(handle);
    if (length == 0 || length >= MAX_PATH + 8) return path;
    // "\\?\C:\..." names a drive path; anything else (a share, a volume
    // without a letter) keeps the link's own path.
    const std::string target(buffer, length);
    if (target.size() > 6 && target.compare(0, 4, "\\\\?\\") == 0 && target[5] == ':' && target[6] == '\\') {
        return target.substr(4);
    }
    return path;
}

bool ReplaceFile(const std::string& source, const std::string& target) {
    // Windows refuses to replace a file that any process holds open, this
    // one included (Wine is laxer and allows it): the caller closes its
    // handles first, and a scanner that briefly opens the new file is
    // waited for, a bounded number of times.
    for (int attempt = 1;; ++attempt) {
        if (MoveFileExA(source.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING)) return true;
        const DWORD error = GetLastError();
        if ((error != ERROR_SHARING_VIOLATION && error != ERROR_ACCESS_DENIED && error != ERROR_LOCK_VIOLATION) ||
            attempt == ReplaceAttempts) {
            return false;
        }
        PauseBeforeRetry();
    }
}

void RemoveFile(const std::string& path) { DeleteFileA(path.c_str()); }

namespace {

// Whether the path names the very file held as `held`: the volume and the
// file index of both. Opened without access to the content, the path can be
// asked while the holder shares nothing.
bool SameFile(HANDLE held, const std::string& path) {
    const HANDLE named = CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                     nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (named == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION mine{};
    BY_HANDLE_FILE_INFORMATION theirs{};
    const bool same = GetFileInformationByHandle(held, &mine) && GetFileInformationByHandle(named, &theirs) &&
                      mine.dwVolumeSerialNumber == theirs.dwVolumeSerialNumber &&
                      mine.nFileIndexHigh == theirs.nFileIndexHigh && mine.nFileIndexLow == theirs.nFileIndexLow;
    CloseHandle(named);
    return same;
}

}  // namespace

RemoveOutcome RemoveUnheldFile(const std::string& path) {
    // Deleted as the last handle closes, and opened only when no other
    // handle is open: a file that a run holds (sharing nothing) stays.
    const HANDLE handle = CreateFileA(path.c_str(), DELETE, 0, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_DELETE_ON_CLOSE | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return RemoveOutcome::Absent;
        return error == ERROR_SHARING_VIOLATION ? RemoveOutcome::Held : RemoveOutcome::NotRemoved;
    }
    CloseHandle(handle);
    return RemoveOutcome::Removed;
}

namespace {

// The replacement itself, once the staged file and the target are released.
ReplaceOutcome ReplaceReleasedFile(StagedFile& file) {
    if (file.backupPath.empty() || GetFileAttributesA(file.targetPath.c_str()) == INVALID_FILE_ATTRIBUTES) {
        file.replaced = ReplaceFile(file.path, file.targetPath);
        return file.replaced ? ReplaceOutcome::Replaced : ReplaceOutcome::NotReplaced;
    }
    RemoveUnheldFile(file.backupPath);
    // ReplaceFileA keeps the old file under the backup name, and gives the
    // new one the old file's attributes and access rights, which MoveFileEx
    // did not. It can stop half-way with the old file at the backup name and
    // none at the target's; the caller puts it back.
    for (int attempt = 1;; ++attempt) {
        if (ReplaceFileA(file.targetPath.c_str(), file.path.c_str(), file.backupPath.c_str(),
                         REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr)) {
            file.oldFileKept = true;
            file.replaced = true;
            return ReplaceOutcome::Replaced;
        }
        const DWORD error = GetLastError();
        if (error == ERROR_UNABLE_TO_MOVE_REPLACEMENT_2) {
            file.oldFileKept = true;
            return ReplaceOutcome::OldFileAtBackup;
        }
        if ((error != ERROR_SHARING_VIOLATION && error != ERROR_ACCESS_DENIED && error != ERROR_LOCK_VIOLATION) ||
            attempt == ReplaceAttempts) {
            return ReplaceOutcome::NotReplaced;
        }
        PauseBeforeRetry();
    }
}

}  // namespace

ReplaceOutcome ReplaceStagedFile(StagedFile& file) {
    if (file.handle.value == -1 || !SameFile(ToHandle(file.handle), file.path)) return ReplaceOutcome::NotOwnFile;
    // Windows replaces no file that is open, this process's handles
    // included: both are released here, just before the replacement.
    CloseNativeFile(file.handle);
    CloseNativeFile(file.target);
    file.oldFileKept = false;
    const ReplaceOutcome outcome = ReplaceReleasedFile(file);
    // Released, the staged file is removed where it was not renamed, unless
    // another run holds what is there by now.
    if (!file.replaced) RemoveUnheldFile(file.path);
    return outcome;
}

bool RestoreTarget(StagedFile& file) {
    if (file.oldFileKept) {
        if (!ReplaceFile(file.backupPath, file.targetPath)) return false;
        file.oldFileKept = false;
        return true;
    }
    return DeleteFileA(file.targetPath.c_str()) || GetLastError() == ERROR_FILE_NOT_FOUND;
}

void ReleaseStagedFile(StagedFile& file) {
    // A file held is still this run's while its name leads to it.
    if (!file.replaced && file.handle.value != -1 && SameFile(ToHandle(file.handle), file.path)) {
        CloseNativeFile(file.handle);
        DeleteFileA(file.path.c_str());
    }
    CloseNativeFile(file.handle);
    if (file.oldFileKept) DeleteFileA(file.backupPath.c_str());
    file.oldFileKept = false;
    CloseNativeFile(file.target);
}

std::optional<std::size_t> ReadBytes(NativeFile file, char* buffer, std::size_t capacity) {
    DWORD read = 0;
    const DWORD wanted = static_cast<DWORD>(capacity < MaxTransfer ? capacity : MaxTransfer);
    if (!ReadFile(ToHandle(file), buffer, wanted, &read, nullptr)) return std::nullopt;
    return static_cast<std::size_t>(read);
}

bool WriteBytes(NativeFile file, const char* bytes, std::size_t count) {
    while (count > 0) {
        const DWORD chunk = static_cast<DWORD>(count < MaxTransfer ? count : MaxTransfer);
        DWORD written = 0;
        if (!WriteFile(ToHandle(file), bytes, chunk, &written, nullptr) || written == 0) {
            return false;
        }
        bytes += written;
        count -= written;
    }
    return true;
}

// Windows reports a failed write at the write itself.
bool FinishWriting(NativeFile) { return true; }

bool CloseNativeFile(NativeFile& file) {
    if (file.value == -1) return true;
    const BOOL closed = CloseHandle(ToHandle(file));
    file.value = -1;
    return closed != 0;
}

std::uint64_t PhysicalMemoryBytes() {
    MEMORYSTATUSEX status{};
    status.dwLength = sizeof(status);
    if (!GlobalMemoryStatusEx(&status)) return 0;
    return status.ullTotalPhys;
}

// Windows has no signal for a closed pipe or a file-size limit: the write
// fails by itself.
void IgnoreWriteSignals() {}

void PauseBeforeRetry() { Sleep(20); }

StatusWindow::StatusWindow() {
    const HINSTANCE instance = GetModuleHandleA(nullptr);

    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = DefWindowProcA;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursor(nullptr, IDC_ARROW);
    windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    windowClass.lpszClassName = StatusWindowClass;
    if (RegisterClassA(&windowClass) == 0) StatusWindowUnavailable();

    RECT frame{0, 0, StatusClientWidth, StatusClientHeight};
    AdjustWindowRectEx(&frame, StatusWindowStyle, FALSE, 0);
    // The window's left edge is half the client width (rounded down) left of
    // the screen centre; its top edge is at mid-height.
    const int left = GetSystemMetrics(SM_CXSCREEN) / 2 - StatusClientWidth / 2;
    const int top = GetSystemMetrics(SM_CYSCREEN) / 2;

    const HWND window =
        CreateWindowExA(0, StatusWindowClass, StatusWindowTitle, StatusWindowStyle, left, top,
                        frame.right - frame.left, frame.bottom - frame.top, nullptr, nullptr, instance, nullptr);
    if (window == nullptr) {
        UnregisterClassA(StatusWindowClass, instance);
        StatusWindowUnavailable();
    }
    // Shown and painted once; no messages are processed while a command runs.
    ShowWindow(window, SW_SHOWNORMAL);
    UpdateWindow(window);
    handle = reinterpret_cast<std::intptr_t>(window);
}

StatusWindow::~StatusWindow() {
    if (handle != 0) DestroyWindow(reinterpret_cast<HWND>(handle));
    UnregisterClassA(StatusWindowClass, GetModuleHandleA(nullptr));
}

void ShowFailureReport(const std::string& text) {
    MessageBoxA(nullptr, text.c_str(), "ERROR", MB_OK | MB_SETFOREGROUND | MB_TASKMODAL);
}

void WriteConsole(std::string_view bytes) {
    if (!consoleAllocated) {
        // A GUI process has no console of its own: the first message opens one,
        // and AllocConsole points the standard handles at it.
        AllocConsole();
        consoleAllocated = true;
    }
    const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    if (output == nullptr || output == INVALID_HANDLE_VALUE) return;
    while (!bytes.empty()) {
        const DWORD chunk = static_cast<DWORD>(bytes.size() < MaxTransfer ? bytes.size() : MaxTransfer);
        DWORD written = 0;
        if (!WriteFile(output, bytes.data(), chunk, &written, nullptr) || written == 0) return;
        bytes.remove_prefix(written);
    }
}

void ReleaseConsole() {
    if (!consoleAllocated) return;
    FreeConsole();
    consoleAllocated = false;
}

void ExitProcess(int code) { ::ExitProcess(static_cast<UINT>(code)); }

}  // namespace scarpix::platform
