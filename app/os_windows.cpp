#include "app/os.h"

#include "launcher/platform/wide_text.h"

#include <cstdio>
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

// A GUI-subsystem program gets no console; started from one, it borrows it.
// Output already redirected to a file or a pipe stays there.
void useParentConsole() {
    const auto has_output = [](DWORD which) {
        HANDLE handle = GetStdHandle(which);
        return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetFileType(handle) != FILE_TYPE_UNKNOWN;
    };
    const bool out = has_output(STD_OUTPUT_HANDLE);
    const bool err = has_output(STD_ERROR_HANDLE);
    if (out && err) return;
    if (!AttachConsole(ATTACH_PARENT_PROCESS)) return;
    if (!out) std::freopen("CONOUT$", "w", stdout);
    if (!err) std::freopen("CONOUT$", "w", stderr);
    // The console shows the UTF-8 messages as they are written.
    SetConsoleOutputCP(CP_UTF8);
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

}  // namespace shell
