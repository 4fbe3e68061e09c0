// Waits until the console this program runs in shows every text asked for,
// then writes what the console shows into a file: how the tests see that
// launcher.exe, a window program started from a console, printed into it.
//   console_probe OUTPUT_FILE SECONDS TEXT...   exit 0 when all showed, 1 when not
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace {

std::string utf8(const std::wstring& wide) {
    if (wide.empty()) return {};
    const int length = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), out.data(), length, nullptr, nullptr);
    return out;
}

// Every row of the console's screen buffer, trailing blanks cut.
std::string screen() {
    HANDLE console = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                 OPEN_EXISTING, 0, nullptr);
    if (console == INVALID_HANDLE_VALUE) return {};
    CONSOLE_SCREEN_BUFFER_INFO info{};
    std::wstring text;
    if (GetConsoleScreenBufferInfo(console, &info)) {
        std::wstring row(static_cast<size_t>(info.dwSize.X), L' ');
        for (SHORT y = 0; y < info.dwSize.Y; ++y) {
            DWORD read = 0;
            if (!ReadConsoleOutputCharacterW(console, row.data(), info.dwSize.X, COORD{0, y}, &read)) break;
            std::wstring line = row.substr(0, read);
            line.erase(line.find_last_not_of(L' ') + 1);
            text += line + L"\n";
        }
    }
    CloseHandle(console);
    while (text.size() > 1 && text[text.size() - 1] == L'\n' && text[text.size() - 2] == L'\n') text.pop_back();
    return utf8(text);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) return 2;
    const std::vector<std::string> wanted(argv + 3, argv + argc);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(std::atoi(argv[2]));
    const auto all_shown = [&wanted](const std::string& shown) {
        for (const std::string& text : wanted)
            if (shown.find(text) == std::string::npos) return false;
        return true;
    };
    std::string shown = screen();
    while (!all_shown(shown) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        shown = screen();
    }
    if (FILE* out = std::fopen(argv[1], "wb")) {
        std::fwrite(shown.data(), 1, shown.size(), out);
        std::fclose(out);
    }
    return all_shown(shown) ? 0 : 1;
}
