// The player's home on Windows: the report writes it as ~, found through
// USERPROFILE, whatever the case of its letters or its separators.
#include "launcher/report.h"
#include "launcher/utf8_path.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <windows.h>

namespace fs = std::filesystem;
using testing_support::TempDir;

namespace {

// The variable belongs to the whole process, so the fixture saves it before each test and puts it
// back afterwards; otherwise a changed home would reach the tests that run later.
class WindowsHome : public ::testing::Test {
protected:
    void SetUp() override {
        wchar_t value[1024] = {};
        const DWORD length = GetEnvironmentVariableW(L"USERPROFILE", value, 1024);
        // The call returns 0 for a missing or empty variable, and the size it needs when the value
        // does not fit, so just the lengths between are a value that was read.
        had_profile = length > 0 && length < 1024;
        if (had_profile) saved_profile = value;
    }
    void TearDown() override {
        // A null value deletes the variable.
        SetEnvironmentVariableW(L"USERPROFILE", had_profile ? saved_profile.c_str() : nullptr);
    }
    bool had_profile = false;
    std::wstring saved_profile;
};

TEST_F(WindowsHome, TheProfileFolderIsWrittenAsTilde) {
    TempDir tmp;
    const fs::path home = tmp.path() / L"Jo\u00e3o";
    fs::create_directories(home);
    // As Windows often hands it: with a trailing separator.
    SetEnvironmentVariableW(L"USERPROFILE", (home.wstring() + L"\\").c_str());
    const std::vector<std::string> homes = launcher::homePaths();
    // Stops here on an empty list, since front() below needs an element.
    ASSERT_FALSE(homes.empty());
    EXPECT_EQ(homes.front(), launcher::toUtf8(home));

    // Raises a to z alone; the UTF-8 bytes of the accented letter stay as they are, so the match
    // must ignore ASCII case.
    std::string upper = launcher::toUtf8(home);
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    std::string forward = launcher::toUtf8(home);
    for (char& c : forward)
        if (c == '\\') c = '/';
    // One home in capitals and one with forward slashes: both must shrink to ~, while the rest of
    // each path keeps its own separators.
    const std::string text = "iso=" + upper + "\\Jogos\\vq.iso\ncwd=" + forward + "/vq\n";
    EXPECT_EQ(launcher::homeRelative(text, homes), "iso=~\\Jogos\\vq.iso\ncwd=~/vq\n");
}

TEST_F(WindowsHome, ADriveIsNoHomeToHide) {
    // With a drive's root as home, each path on that drive would be written as ~.
    SetEnvironmentVariableW(L"USERPROFILE", L"C:\\");
    EXPECT_TRUE(launcher::homePaths().empty());
    SetEnvironmentVariableW(L"USERPROFILE", nullptr);
    EXPECT_TRUE(launcher::homePaths().empty());
}

}  // namespace
