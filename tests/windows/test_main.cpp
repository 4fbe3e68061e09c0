/*
 * Runs the GoogleTest suite or, when its sole argument is --launch-and-leave, starts the game
 * through launcher::App and exits with 0 or 1. Tests reach that second role through runSelf, which
 * starts this same executable in a chosen folder and blocks until it ends.
 */
#include "windows/test_main.h"

#include "launcher/app.h"
#include "launcher/platform/wide_text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <windows.h>

namespace fs = std::filesystem;

namespace testing_support {

namespace {

fs::path self() {
    std::wstring path(32768, L'\0');
    // The call returns the length without the terminator, so resizing cuts the buffer to the path
    // itself.
    path.resize(GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size())));
    return path;
}

}  // namespace

fs::path besideTests(const std::string& name) { return self().parent_path() / name; }

int runSelf(const std::vector<std::string>& arguments, const fs::path& folder) {
    // The program's path is quoted because it may hold spaces; the arguments are joined as they
    // are, so they must hold none.
    std::wstring line = L"\"" + self().wstring() + L"\"";
    for (const std::string& argument : arguments) line += L" " + launcher::widen(argument);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    // CreateProcessW may write into the command line, so it gets the string's own buffer.
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(), &startup,
                        &process))
        return -1;
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 1;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return static_cast<int>(code);
}

}  // namespace testing_support

int main(int argc, char** argv) {
    // A launcher that starts the game in the project it is started in, then goes away.
    if (argc == 2 && std::strcmp(argv[1], "--launch-and-leave") == 0) {
        // Handled before GoogleTest sees the arguments, so no test runs in this role.
        launcher::App app;
        return app.launch() ? 0 : 1;
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
