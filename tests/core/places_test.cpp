// The browser's places that the system names: XDG's user-dirs file read as
// xdg-user-dirs writes it, and drive letters named as Explorer names them.
#include "launcher/image_browser.h"
#include "launcher/places.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(Places, UserDirsFile) {
    struct Case {
        const char* text;
        // The fields run desktop, documents, downloads, while the file text in the first case has
        // the download line before the documents line.
        launcher::KnownFolders known;
        const char* why;
    };
    // Values are cleaned before use: "/dados/Mesa/" loses its last slash, and a carriage return at
    // the line's end is ignored. "$HOME" counts only as a whole name, so "$HOMEX/d" must not turn
    // into the home folder followed by "X/d".
    const std::vector<Case> cases = {
        {"# This file is written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/\u00c1rea de trabalho\"\n"
         "XDG_DOWNLOAD_DIR=\"$HOME/Transfer\u00eancias\"\nXDG_DOCUMENTS_DIR=\"$HOME/Documentos\"\n",
         {"/home/jo\u00e3o/\u00c1rea de trabalho", "/home/jo\u00e3o/Documentos", "/home/jo\u00e3o/Transfer\u00eancias"},
         "as a Portuguese desktop writes it"},
        {"XDG_DESKTOP_DIR=\"/dados/Mesa/\"\r\nXDG_DOCUMENTS_DIR=\"$HOME/\"\r\n", {"/dados/Mesa", "", ""},
         "an absolute folder; the home folder itself switches one off"},
        {"XDG_DOWNLOAD_DIR=\"$HOME/a \\\"b\\\"\"\n", {"", "", "/home/jo\u00e3o/a \"b\""}, "escaped quotes"},
        {"XDG_DESKTOP_DIR=Desktop\nXDG_DOCUMENTS_DIR=\"relativo\"\nXDG_DOWNLOAD_DIR=\"$HOMEX/d\"\n", {"", "", ""},
         "unquoted, relative and another variable are no folders"},
        {"", {"", "", ""}, "no file"},
    };
    // Each case is parsed with the same home folder, and the fields are compared one by one so
    // that a failure shows which folder was wrong.
    for (const Case& c : cases) {
        const launcher::KnownFolders known = launcher::parseUserDirs(c.text, "/home/jo\u00e3o");
        EXPECT_EQ(known.desktop, c.known.desktop) << c.why;
        EXPECT_EQ(known.documents, c.known.documents) << c.why;
        EXPECT_EQ(known.downloads, c.known.downloads) << c.why;
    }
    // With an empty home the result must be empty too. Plain substitution would give "/Mesa", an
    // absolute path to an unrelated folder.
    EXPECT_EQ(launcher::parseUserDirs("XDG_DESKTOP_DIR=\"$HOME/Mesa\"\n", "").desktop, "") << "no home to start from";
}

TEST(Places, DrivesAsExplorerNamesThem) {
    struct Case {
        launcher::Drive drive;
        const char* label;
    };
    // A volume name replaces the general words for fixed and removable drives, but follows them
    // for an optical one: "Backup (D:)" against "Unidade de DVD (E:) VELMORA". The letter shown is
    // the root without its backslash.
    const std::vector<Case> cases = {
        {{"C:\\", launcher::DriveKind::fixed, ""}, "Disco local (C:)"},
        {{"D:\\", launcher::DriveKind::fixed, "Backup"}, "Backup (D:)"},
        {{"E:\\", launcher::DriveKind::optical, ""}, "Unidade de DVD (E:)"},
        {{"E:\\", launcher::DriveKind::optical, "VELMORA"}, "Unidade de DVD (E:) VELMORA"},
        {{"F:\\", launcher::DriveKind::removable, ""}, "Pendrive (F:)"},
        {{"F:\\", launcher::DriveKind::removable, "Fotos de Jo\u00e3o"}, "Fotos de Jo\u00e3o (F:)"},
        {{"Z:\\", launcher::DriveKind::network, ""}, "Unidade de rede (Z:)"},
    };
    for (const Case& c : cases) EXPECT_EQ(launcher::driveLabel(c.drive), c.label);

    // Takes C, E and F from the table. The places keep that order, so index 1 is the DVD drive,
    // with the label for display and the root as the path to open.
    const std::vector<launcher::BrowserPlace> places =
        launcher::drivePlaces({cases[0].drive, cases[2].drive, cases[4].drive});
    ASSERT_EQ(places.size(), 3u);
    EXPECT_EQ(places[1].label, "Unidade de DVD (E:)");
    EXPECT_EQ(places[1].path, "E:\\");
}

// The drives' own folder lists every drive letter as a folder named by its
// root, shown with its label; Linux has none.
TEST(Places, TheComputerListsTheDriveLetters) {
    const launcher::FolderListing listing = launcher::listFolder(launcher::kComputerFolder);
    EXPECT_EQ(listing.folder, launcher::kComputerFolder);
    EXPECT_EQ(listing.error, "");
    const std::vector<launcher::Drive> drives = launcher::driveLetters();
    // Stops here when the counts differ, since the loop indexes both lists together. With no drive
    // letters both are empty and the loop checks nothing.
    ASSERT_EQ(listing.entries.size(), drives.size());
    for (size_t i = 0; i < drives.size(); ++i) {
        EXPECT_TRUE(listing.entries[i].folder);
        EXPECT_EQ(listing.entries[i].name, drives[i].root);
        EXPECT_EQ(listing.entries[i].label, launcher::driveLabel(drives[i]));
    }
}

// "Pasta acima": the parent, and from a drive letter's root the drives.
TEST(Places, TheFolderAbove) {
    // Only C is in the list, which lets the Windows branch tell a shown drive from an unshown one.
    const std::vector<launcher::BrowserPlace> drives = launcher::drivePlaces({{"C:\\", launcher::DriveKind::fixed, ""}});
#if defined(_WIN32)
    EXPECT_EQ(launcher::folderAbove("C:\\Users\\Jo\u00e3o", drives), "C:\\Users");
    EXPECT_EQ(launcher::folderAbove("C:\\Users", drives), "C:\\");
    // The root of a listed drive leads to the folder of drives, whereas D, which is not listed,
    // gives an empty string.
    EXPECT_EQ(launcher::folderAbove("C:\\", drives), launcher::kComputerFolder);
    EXPECT_EQ(launcher::folderAbove("D:\\", drives), "") << "a root that is no drive letter shown";
#else
    EXPECT_EQ(launcher::folderAbove("/home/jo\u00e3o", drives), "/home");
    EXPECT_EQ(launcher::folderAbove("/home", drives), "/");
    EXPECT_EQ(launcher::folderAbove("/", drives), "") << "the root has no parent";
#endif
    // The folder of drives is the top on either system, so nothing lies above it.
    EXPECT_EQ(launcher::folderAbove(launcher::kComputerFolder, drives), "");
}

}  // namespace
