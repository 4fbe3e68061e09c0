#include "app/os.h"

#include "launcher/platform/wide_text.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <functional>
#include <string>
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#include <shellapi.h>

namespace shell {

// The C library's argv is in the 8-bit code page: "João" would be lost.
std::vector<std::string> programArguments(int, char**) {
    int count = 0;
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> arguments;
    for (int i = 1; wide != nullptr && i < count; ++i) arguments.push_back(launcher::narrow(wide[i]));
    LocalFree(wide);
    return arguments;
}

namespace {

UINT console_code_page = 0;  // the console's own, given back at exit

void restoreConsoleCodePage() {
    std::fflush(stdout);
    std::fflush(stderr);
    SetConsoleOutputCP(console_code_page);
}

}  // namespace

// A GUI-subsystem program gets no console; started from one, it borrows it.
// Output already redirected to a file or a pipe stays there; console handles
// handed down by the parent are written to as they are, but only a program
// attached to the console may set the code page it is read in.
void useParentConsole() {
    const auto kind = [](DWORD which) {
        HANDLE handle = GetStdHandle(which);
        return handle == nullptr || handle == INVALID_HANDLE_VALUE ? FILE_TYPE_UNKNOWN : GetFileType(handle);
    };
    const DWORD out = kind(STD_OUTPUT_HANDLE);
    const DWORD err = kind(STD_ERROR_HANDLE);
    const bool console_wanted =
        out == FILE_TYPE_UNKNOWN || err == FILE_TYPE_UNKNOWN || out == FILE_TYPE_CHAR || err == FILE_TYPE_CHAR;
    if (console_wanted && AttachConsole(ATTACH_PARENT_PROCESS)) {
        if (out == FILE_TYPE_UNKNOWN) std::freopen("CONOUT$", "w", stdout);
        if (err == FILE_TYPE_UNKNOWN) std::freopen("CONOUT$", "w", stderr);
    }
    // The console shows the UTF-8 messages as they are written, whether it
    // was borrowed or handed down; the console keeps its own code page after.
    const UINT code_page = GetConsoleOutputCP();  // 0 without a console
    if (code_page != 0 && code_page != CP_UTF8 && SetConsoleOutputCP(CP_UTF8)) {
        console_code_page = code_page;
        std::atexit(restoreConsoleCodePage);
    }
    // The C run-time would read the bytes in the 8-bit code page, or hand the
    // console one byte of a letter at a time: a console gets them untouched,
    // whole (the progress line flushes itself).
    for (FILE* stream : {stdout, stderr}) {
        DWORD mode = 0;
        if (!GetConsoleMode(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream))), &mode)) continue;
        _setmode(_fileno(stream), _O_BINARY);
        std::setvbuf(stream, nullptr, _IOFBF, 1 << 16);
    }
}

std::string executableDirectory() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) return {};
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        path.resize(path.size() * 2);
    }
    const size_t slash = path.find_last_of(L"\\/");
    return launcher::narrow(slash == std::wstring::npos ? path : path.substr(0, slash + 1));
}

std::string displayProblem() { return {}; }

std::string windowProblem() {
    return "n\u00e3o foi poss\u00edvel abrir a janela (sem OpenGL 3.3): atualize o driver de v\u00eddeo";
}

std::string systemFontFolder() {
    wchar_t folder[MAX_PATH] = {};
    const UINT length = GetWindowsDirectoryW(folder, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return {};
    return launcher::narrow(folder) + "\\Fonts";
}

namespace {

// The window this thread opened: GLFW's class, seen from the thread that made it.
BOOL CALLBACK takeGlfwWindow(HWND window, LPARAM found) {
    wchar_t name[32] = {};
    if (GetClassNameW(window, name, 32) == 0 || std::wcscmp(name, L"GLFW30") != 0) return TRUE;
    *reinterpret_cast<HWND*>(found) = window;
    return FALSE;
}

}  // namespace

std::string windowId() {
    HWND window = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), takeGlfwWindow, reinterpret_cast<LPARAM>(&window));
    return window != nullptr ? std::to_string(reinterpret_cast<std::uintptr_t>(window)) : std::string();
}

bool bringToFront(const std::string& window_id) {
    char* end = nullptr;
    const unsigned long long id = std::strtoull(window_id.c_str(), &end, 10);
    if (id == 0 || end == nullptr || *end != '\0') return false;
    HWND window = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(id));
    if (!IsWindow(window)) return false;
    if (IsIconic(window)) ShowWindow(window, SW_RESTORE);
    // A program the player just started may hand the foreground on.
    return SetForegroundWindow(window) != 0;
}

namespace {

std::atomic<bool> session_ending{false};
HANDLE shutdown_saved = nullptr;  // set once the shutdown has saved

// Runs on a thread of the system's own. Windows ends the process when this
// returns from a close, logoff or shutdown event, so it waits for the save
// (the system allows a few seconds).
BOOL WINAPI noteSessionEnd(DWORD event) {
    session_ending = true;
    if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT)
        WaitForSingleObject(shutdown_saved, 4500);
    return TRUE;
}

}  // namespace

void watchSessionEnd() {
    shutdown_saved = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    SetConsoleCtrlHandler(noteSessionEnd, TRUE);
}

namespace {

std::function<void()> save_at_session_end;
WNDPROC window_procedure = nullptr;  // the window library's own, which handles everything else

// A GUI process started from the Start menu has no console: the end of the
// session reaches it only as these messages to its window.
LRESULT CALLBACK watchEndOfSession(HWND window, UINT message, WPARAM w_param, LPARAM l_param) {
    if (message == WM_QUERYENDSESSION) return TRUE;
    if (message == WM_ENDSESSION) {
        if (w_param == TRUE) {
            session_ending = true;
            if (save_at_session_end) save_at_session_end();  // once, whoever asked first
        }
        return 0;
    }
    // The window goes: its own procedure is put back before its last message.
    if (message == WM_NCDESTROY) SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(window_procedure));
    return CallWindowProcW(window_procedure, window, message, w_param, l_param);
}

}  // namespace

void saveAtSessionEnd(std::function<void()> save) {
    HWND window = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), takeGlfwWindow, reinterpret_cast<LPARAM>(&window));
    if (window == nullptr) return;
    save_at_session_end = std::move(save);
    window_procedure = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(watchEndOfSession)));
}

bool sessionEnding() { return session_ending; }

void sessionEndDone() {
    if (shutdown_saved != nullptr) SetEvent(shutdown_saved);
}

}  // namespace shell
