// A stand-in for the game's runner on Windows: prints what it was given
// (arguments, working folder, the runner's environment) to its standard
// output, which the launcher sends to the log, and then behaves as the
// STAND_IN_MODE variable asks: "exit N" ends with code N, "wait" runs until
// it is ended, "child" also starts a copy of itself that waits (to show that
// ending the game ends what it started), and writes that copy's pid to
// STAND_IN_CHILD_PID_FILE.
#include <cstdio>
#include <fcntl.h>
#include <io.h>
#include <cstdlib>
#include <cstring>
#include <string>
#include <windows.h>

namespace {

void printEnvironment() {
    wchar_t* block = GetEnvironmentStringsW();
    for (const wchar_t* entry = block; entry != nullptr && *entry != L'\0'; entry += wcslen(entry) + 1) {
        if (wcsncmp(entry, L"PS2X_", 5) != 0 && wcsncmp(entry, L"VLQ_", 4) != 0) continue;
        char utf8[32768];
        const int n = WideCharToMultiByte(CP_UTF8, 0, entry, -1, utf8, sizeof utf8, nullptr, nullptr);
        if (n > 0) std::printf("env %s\n", utf8);
    }
    FreeEnvironmentStringsW(block);
}

std::string utf8(const wchar_t* text) {
    char buffer[32768];
    const int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, buffer, sizeof buffer, nullptr, nullptr);
    return n > 0 ? buffer : "";
}

void startWaitingCopy() {
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    SetEnvironmentVariableW(L"STAND_IN_MODE", L"wait");
    std::wstring line = L"\"" + std::wstring(self) + L"\" child";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) return;
    // Wide: the test's folder has letters the 8-bit code page lacks.
    if (const wchar_t* file = _wgetenv(L"STAND_IN_CHILD_PID_FILE")) {
        if (std::FILE* out = _wfopen(file, L"w")) {
            std::fprintf(out, "%lu\n", static_cast<unsigned long>(process.dwProcessId));
            std::fclose(out);
        }
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
}

}  // namespace

int main() {
    // The log gets the lines as written, as on Linux, not with CR LF ends.
    _setmode(_fileno(stdout), _O_BINARY);
    int count = 0;
    wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    for (int i = 1; i < count; ++i) std::printf("arg %s\n", utf8(arguments[i]).c_str());
    wchar_t folder[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, folder);
    std::printf("cwd %s\n", utf8(folder).c_str());
    printEnvironment();
    std::fflush(stdout);

    const char* mode = std::getenv("STAND_IN_MODE");
    // Codes past INT_MAX too: "exit 3221225477" ends as an access violation would (0xC0000005).
    if (mode != nullptr && std::strncmp(mode, "exit ", 5) == 0)
        ExitProcess(static_cast<UINT>(std::strtoul(mode + 5, nullptr, 10)));
    if (mode != nullptr && std::strcmp(mode, "child") == 0) startWaitingCopy();
    if (mode != nullptr && (std::strcmp(mode, "wait") == 0 || std::strcmp(mode, "child") == 0)) {
        for (;;) Sleep(1000);
    }
    return 0;
}
