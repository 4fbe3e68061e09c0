// Files on Windows: UTF-8 paths with accents, the whole-file replace while
// another program reads, links refused, locks and the temporaries a killed
// write leaves, hard links, and a CHD under an accented name.
#include "launcher/disc/disc.h"
#include "launcher/file_io.h"
#include "launcher/platform/platform.h"
#include "launcher/utf8_path.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <windows.h>

namespace fs = std::filesystem;
using testing_support::readFile;
using testing_support::TempDir;
using testing_support::writeFile;

namespace {

std::string readThrough(HANDLE handle) {
    char buffer[256] = {};
    DWORD read = 0;
    OVERLAPPED start{};
    ReadFile(handle, buffer, sizeof buffer - 1, &read, &start);
    return std::string(buffer, read);
}

TEST(WindowsFiles, Utf8PathsReachTheSystemIntact) {
    TempDir tmp;
    const std::string folder = launcher::toUtf8(tmp.path()) + "\\Jo\u00e3o \u00e9 \u65e5\u672c";
    const fs::path file = launcher::fromUtf8(folder) / "launcher.ini";
    fs::create_directories(file.parent_path());
    ASSERT_TRUE(launcher::writeFileAtomically(file, "[game]\niso=C:\\Jogos\\Jo\u00e3o.iso\n"));
    EXPECT_EQ(launcher::readFileBytes(launcher::fromUtf8(folder + "\\launcher.ini"), 4096),
              "[game]\niso=C:\\Jogos\\Jo\u00e3o.iso\n");
    // The same file as Windows names it in wide characters.
    EXPECT_TRUE(fs::exists(fs::path(L"" + tmp.path().wstring() + L"\\Jo\u00e3o \u00e9 \u65e5\u672c\\launcher.ini")));
    EXPECT_EQ(launcher::toUtf8(launcher::fromUtf8(folder)), folder) << "the pair is exact both ways";
}

bool underWine() {
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

TEST(WindowsFiles, ReplaceKeepsWorkingWhileAnotherProgramReads) {
    // Wine (8.0) has no rename with POSIX meaning, which this needs; Windows 10 has.
    if (underWine()) GTEST_SKIP() << "Wine cannot replace a file another program has open";
    TempDir tmp;
    const fs::path file = tmp / "keymap.ini";
    writeFile(file, "old");
    // A reader that lets others rename the file (as Windows programs that
    // share it do): it keeps the old bytes, the path gives the new ones.
    HANDLE reader = CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(reader, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(launcher::writeFileAtomically(file, "new"));
    EXPECT_EQ(readThrough(reader), "old");
    CloseHandle(reader);
    EXPECT_EQ(readFile(file), "new");
}

TEST(WindowsFiles, ReplaceWaitsForAReaderThatHoldsTheFileAMoment) {
    TempDir tmp;
    const fs::path file = tmp / "keymap.ini";
    writeFile(file, "old");
    HANDLE holder =
        CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    std::thread release([holder] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        CloseHandle(holder);
    });
    EXPECT_TRUE(launcher::writeFileAtomically(file, "newer"));
    release.join();
    EXPECT_EQ(readFile(file), "newer");
    for (const auto& entry : fs::directory_iterator(tmp.path()))
        EXPECT_EQ(entry.path().filename(), "keymap.ini") << "no temporary left behind";
}

TEST(WindowsFiles, StaleTemporariesGoAndLiveOnesStay) {
    TempDir tmp;
    const fs::path file = tmp / "launcher.ini";
    writeFile(file, "x");
    writeFile(tmp / "launcher.ini.tmp-abc123", "killed halfway");
    writeFile(tmp / "launcher.ini.tmp-keep", "not one of ours: wrong shape");
    launcher::FileDescriptor live(launcher::openLockFile(tmp / "launcher.ini.tmp-LIVE42", true));
    ASSERT_TRUE(live.valid());
    ASSERT_TRUE(launcher::tryLock(live.get(), true));
    launcher::removeStaleTemporaries(file);
    EXPECT_FALSE(fs::exists(tmp / "launcher.ini.tmp-abc123"));
    EXPECT_TRUE(fs::exists(tmp / "launcher.ini.tmp-keep"));
    EXPECT_TRUE(fs::exists(tmp / "launcher.ini.tmp-LIVE42")) << "a write in progress holds its lock";
}

TEST(WindowsFiles, LocksExcludeOtherHandlesUntilClosed) {
    TempDir tmp;
    const fs::path lock = tmp / "game.lock";
    launcher::FileDescriptor first(launcher::openLockFile(lock, true));
    ASSERT_TRUE(first.valid());
    ASSERT_TRUE(launcher::tryLock(first.get(), true));
    // The content stays readable under the lock (the game's pid).
    ASSERT_TRUE(launcher::replaceContent(first.get(), "1234\n"));
    launcher::FileDescriptor second(launcher::openLockFile(lock, false));
    ASSERT_TRUE(second.valid());
    EXPECT_FALSE(launcher::tryLock(second.get(), false));
    char text[8] = {};
    EXPECT_TRUE(launcher::readAt(second.get(), text, 5, 0));
    EXPECT_EQ(std::string(text), "1234\n");
    first.close();
    EXPECT_TRUE(launcher::tryLock(second.get(), false));
    EXPECT_EQ(launcher::openLockFile(tmp.path(), false), -1) << "a folder is no lock file";
}

TEST(WindowsFiles, LinksAreNotFollowedWhenCreating) {
    TempDir tmp;
    writeFile(tmp / "elsewhere.txt", "keep me");
    std::error_code ec;
    fs::create_symlink(tmp / "elsewhere.txt", tmp / "link.txt", ec);
    if (ec) GTEST_SKIP() << "this system lets no ordinary program make links: " << ec.message();
    EXPECT_EQ(launcher::createFile(tmp / "link.txt"), -1);
    EXPECT_EQ(readFile(tmp / "elsewhere.txt"), "keep me");
    EXPECT_EQ(launcher::openLockFile(tmp / "link.txt", true), -1);
}

TEST(WindowsFiles, PositionedReadsAndFreeSpace) {
    TempDir tmp;
    writeFile(tmp / "data.bin", "0123456789");
    launcher::FileDescriptor fd(launcher::openForReading(tmp / "data.bin"));
    ASSERT_TRUE(fd.valid());
    EXPECT_EQ(launcher::fileKind(fd.get()), launcher::FileKind::regular);
    EXPECT_EQ(launcher::fileSize(fd.get()), 10u);
    char buffer[4] = {};
    EXPECT_TRUE(launcher::readAt(fd.get(), buffer, 4, 6));
    EXPECT_EQ(std::string(buffer, 4), "6789");
    EXPECT_FALSE(launcher::readAt(fd.get(), buffer, 4, 8)) << "past the end";
    EXPECT_EQ(launcher::readSomeAt(fd.get(), buffer, 4, 8), 2u);
    launcher::FileDescriptor folder(launcher::openForReading(tmp.path()));
    ASSERT_TRUE(folder.valid());
    EXPECT_EQ(launcher::fileKind(folder.get()), launcher::FileKind::directory);
    const std::uint64_t free = launcher::freeBytes(tmp.path());
    EXPECT_GT(free, 0u);
    EXPECT_NE(free, UINT64_MAX);
}

TEST(WindowsFiles, HardLinksGiveAFileASecondName) {
    TempDir tmp;
    writeFile(tmp / "um.bin", "dados");
    ASSERT_TRUE(launcher::hardLink(tmp / "um.bin", tmp / "dois.bin"));
    EXPECT_EQ(readFile(tmp / "dois.bin"), "dados");
    EXPECT_FALSE(launcher::hardLink(tmp / "falta.bin", tmp / "tres.bin"));
    EXPECT_FALSE(launcher::linksUnsupported(launcher::lastSystemError())) << "a missing file is no filesystem limit";
}

// The CHD reader opens its file through the UTF-8 path like every other
// reader: an old CHD under an accented name is read and told for what it is.
// (Whole CHDs are extracted under Wine by extract_compare.sh, made by chdman.)
TEST(WindowsFiles, AChdUnderAnAccentedNameIsRead) {
    TempDir tmp;
    const fs::path chd = tmp.path() / launcher::fromUtf8("Jo\u00e3o.chd");
    std::string header = std::string("MComprHD") + std::string(4096, '\0');
    header[15] = 4;  // the version, big-endian at byte 12
    writeFile(chd, header);
    const launcher::IsoInfo info = launcher::inspectImage(launcher::toUtf8(chd));
    EXPECT_FALSE(info.valid);
    EXPECT_EQ(info.message, "Vers\u00e3o de CHD n\u00e3o suportada (v4); converta-o de novo com o chdman");
}

}  // namespace
