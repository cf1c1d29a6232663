// A stand-in for the host drawing application, built for Windows and run
// under Wine by run_wine_tests.sh. It starts scarpix.exe as a child process
// with TEMP set to the exchange directory, and looks at scarpix's windows
// from the Windows side.
//
//   wine_host run  TEMPDIR EXE
//       runs EXE with TEMP=TEMPDIR and returns its exit code.
//   wine_host hold TEMPDIR EXE FILE MS
//       holds FILE open without sharing (as a host still writing it would),
//       starts EXE, waits for its status window and prints the window's
//       properties, keeps holding FILE for MS more milliseconds, releases it
//       and returns EXE's exit code. MS = -1 holds FILE until EXE has ended
//       and looks for no window.
//   wine_host kill TEMPDIR EXE MS
//       runs EXE with TEMP=TEMPDIR and ends it from outside after MS
//       milliseconds, as a host that gives up would; returns 99 when it was
//       ended so, else EXE's exit code.
//   wine_host box
//       waits for the "ERROR" message box and prints its properties; leaves
//       it on the screen.
//
// Exit codes of its own: 90 bad arguments, 91 FILE cannot be held,
// 92 EXE cannot be started, 93 the window did not appear.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr const char* StatusWindowTitle = "Scarpix DEMO ...";
constexpr DWORD WindowWaitMs = 60000;
constexpr int KilledExitCode = 99;

bool StartChild(const char* exe, PROCESS_INFORMATION& child) {
    std::string commandLine = std::string("\"") + exe + "\"";
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    return CreateProcessA(exe, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                          &child) != 0;
}

int WaitForExit(PROCESS_INFORMATION& child) {
    WaitForSingleObject(child.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(child.hProcess, &code);
    CloseHandle(child.hThread);
    CloseHandle(child.hProcess);
    return static_cast<int>(code);
}

// Polls for a shown top-level window with the title; stops early when
// `process` (if any) has ended.
HWND WaitForWindow(const char* title, HANDLE process) {
    for (DWORD waited = 0; waited < WindowWaitMs; waited += 10) {
        const HWND window = FindWindowA(nullptr, title);
        if (window != nullptr && IsWindowVisible(window)) return window;
        if (process != nullptr) {
            if (WaitForSingleObject(process, 10) == WAIT_OBJECT_0) return nullptr;
        } else {
            Sleep(10);
        }
    }
    return nullptr;
}

int Has(LONG_PTR style, LONG_PTR bits) { return (style & bits) == bits ? 1 : 0; }

void PrintStatusWindow(HWND window) {
    RECT frame{};
    RECT client{};
    GetWindowRect(window, &frame);
    GetClientRect(window, &client);
    const LONG_PTR style = GetWindowLongPtrA(window, GWL_STYLE);
    std::printf(
        "left=%ld top=%ld client=%ldx%ld screen=%dx%d caption=%d sizing=%d sysmenu=%d "
        "minimize=%d maximize=%d menu=%d visible=%d normal=%d owner=%d\n",
        frame.left, frame.top, client.right - client.left, client.bottom - client.top,
        GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN), Has(style, WS_CAPTION),
        Has(style, WS_THICKFRAME), Has(style, WS_SYSMENU), Has(style, WS_MINIMIZEBOX), Has(style, WS_MAXIMIZEBOX),
        GetMenu(window) != nullptr ? 1 : 0, IsWindowVisible(window) ? 1 : 0,
        !IsIconic(window) && !IsZoomed(window) ? 1 : 0, GetWindow(window, GW_OWNER) != nullptr ? 1 : 0);
}

struct BoxContent {
    int buttons = 0;
    int icons = 0;
    std::string buttonTexts;
    std::string texts;
};

BOOL CALLBACK CollectControl(HWND control, LPARAM target) {
    BoxContent& box = *reinterpret_cast<BoxContent*>(target);
    if (!IsWindowVisible(control)) return TRUE;
    char className[64] = {};
    char text[1024] = {};
    GetClassNameA(control, className, sizeof className);
    GetWindowTextA(control, text, sizeof text);
    const LONG_PTR style = GetWindowLongPtrA(control, GWL_STYLE);
    if (lstrcmpiA(className, "Button") == 0) {
        ++box.buttons;
        box.buttonTexts += std::string(box.buttonTexts.empty() ? "" : ",") + text;
    } else if (lstrcmpiA(className, "Static") == 0) {
        if ((style & SS_TYPEMASK) == SS_ICON) {
            // The box's icon control is there in any case; it shows an icon
            // only when the box was asked for one.
            if (SendMessageA(control, STM_GETICON, 0, 0) != 0) ++box.icons;
        } else if (text[0] != '\0') {
            box.texts += text;
        }
    }
    return TRUE;
}

void PrintBox(HWND box) {
    BoxContent content;
    EnumChildWindows(box, CollectControl, reinterpret_cast<LPARAM>(&content));
    for (char& c : content.texts) {
        if (c == '\r' || c == '\n') c = ' ';
    }
    std::printf("owner=%d foreground=%d buttons=%d (%s) icons=%d text=%s\n",
                GetWindow(box, GW_OWNER) != nullptr ? 1 : 0, GetForegroundWindow() == box ? 1 : 0, content.buttons,
                content.buttonTexts.c_str(), content.icons, content.texts.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "box") == 0) {
        const HWND box = WaitForWindow("ERROR", nullptr);
        if (box == nullptr) return 93;
        // Let the box finish laying out its controls.
        Sleep(200);
        PrintBox(box);
        return 0;
    }
    if (argc == 5 && std::strcmp(argv[1], "kill") == 0) {
        SetEnvironmentVariableA("TEMP", argv[2]);
        PROCESS_INFORMATION child{};
        if (!StartChild(argv[3], child)) return 92;
        const DWORD ms = static_cast<DWORD>(std::strtoul(argv[4], nullptr, 10));
        if (WaitForSingleObject(child.hProcess, ms) == WAIT_TIMEOUT) {
            TerminateProcess(child.hProcess, KilledExitCode);
            WaitForExit(child);
            return KilledExitCode;
        }
        return WaitForExit(child);
    }
    if (argc < 4) return 90;
    const bool hold = std::strcmp(argv[1], "hold") == 0;
    if (!hold && std::strcmp(argv[1], "run") != 0) return 90;
    if (hold && argc < 6) return 90;
    SetEnvironmentVariableA("TEMP", argv[2]);

    HANDLE held = INVALID_HANDLE_VALUE;
    if (hold) {
        held = CreateFileA(argv[4], GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
        if (held == INVALID_HANDLE_VALUE) return 91;
    }

    PROCESS_INFORMATION child{};
    if (!StartChild(argv[3], child)) return 92;

    if (hold) {
        const long holdMs = std::strtol(argv[5], nullptr, 10);
        if (holdMs >= 0) {
            const HWND window = WaitForWindow(StatusWindowTitle, child.hProcess);
            if (window == nullptr) {
                CloseHandle(held);
                WaitForExit(child);
                return 93;
            }
            PrintStatusWindow(window);
            std::fflush(stdout);
            WaitForSingleObject(child.hProcess, static_cast<DWORD>(holdMs));
        } else {
            WaitForSingleObject(child.hProcess, INFINITE);
        }
        CloseHandle(held);
    }
    return WaitForExit(child);
}
