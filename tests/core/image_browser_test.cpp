// The image browser's model on real folders: what it lists and in which order,
// its places, and its worker's checks with their cache.
#include "launcher/image_browser.h"
#include "support/disc_containers.h"
#include "support/iso_image.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using testing_support::writeBootImage;
using testing_support::TempDir;
using testing_support::writeFile;

namespace {

// Keeps the listing's own order, so comparing the result with an expected vector checks the
// sorting as well as the contents.
std::vector<std::string> names(const launcher::FolderListing& listing, bool folders) {
    std::vector<std::string> found;
    for (const launcher::BrowserEntry& entry : listing.entries)
        if (entry.folder == folders) found.push_back(entry.name);
    return found;
}

TEST(ImageBrowserListing, FoldersThenImagesInNaturalOrderAndNothingElse) {
    TempDir tmp;
    // pasta.iso is a folder despite its extension and has to come out among the folders;
    // .escondida starts with a dot and has to be left out.
    for (const char* folder : {"b", "A", "disco 10", ".escondida", "pasta.iso"}) fs::create_directories(tmp / folder);
    for (const char* file : {"x.iso", "X2.ISO", "disco 2.iso", "disco 10.iso", "notas.txt", ".oculta.iso", "sem_extensao",
                             "imagem.iso.part"})
        writeFile(tmp / file, "bytes");
    // Links are judged by their target: the first leads to a file and is listed as an image, the
    // second leads to nothing and is dropped, the third leads to a folder and is listed as one.
    fs::create_symlink(tmp / "x.iso", tmp / "atalho.iso");
    fs::create_symlink(tmp / "nada.iso", tmp / "quebrado.iso");
    fs::create_directory_symlink(tmp / "b", tmp / "atalho");
    // The FIFO has an image's extension but is no regular file, so neither expected list names it.
    ASSERT_EQ(mkfifo((tmp / "fila.iso").c_str(), 0600), 0);

    const launcher::FolderListing listing = launcher::listFolder(tmp.path().string());
    EXPECT_EQ(listing.error, "");
    EXPECT_EQ(listing.folder, tmp.path().string());
    const std::vector<std::string> folders = {"A", "atalho", "b", "disco 10", "pasta.iso"};
    const std::vector<std::string> images = {"atalho.iso", "disco 2.iso", "disco 10.iso", "x.iso", "X2.ISO"};
    EXPECT_EQ(names(listing, true), folders);
    EXPECT_EQ(names(listing, false), images);
    // Stops the test on a mismatch, because front() and entries[5] below need those entries to
    // exist.
    ASSERT_EQ(listing.entries.size(), folders.size() + images.size());
    EXPECT_TRUE(listing.entries.front().folder) << "folders come first";
    // Five folders take indexes 0 to 4, so index 5 is atalho.iso. Its target x.iso holds the five
    // characters of "bytes"; the link's own size would be the length of the path it stores.
    EXPECT_EQ(listing.entries[5].stamp.size, 5u) << "a link's entry has the stamp of what it points to";

    // A trailing slash or a dot names the same folder.
    EXPECT_EQ(launcher::listFolder(tmp.path().string() + "/").folder, tmp.path().string());
    EXPECT_EQ(launcher::listFolder((tmp / "b" / "..").string()).folder, tmp.path().string());
}

TEST(ImageBrowserListing, ExtensionsAndNaturalOrder) {
    EXPECT_TRUE(launcher::hasImageExtension("jogo.iso"));
    EXPECT_TRUE(launcher::hasImageExtension("JOGO.ISO"));
    EXPECT_TRUE(launcher::hasImageExtension("Jogo.CHD"));
    EXPECT_TRUE(launcher::hasImageExtension("jogo.cue"));
    EXPECT_FALSE(launcher::hasImageExtension("jogo.iso.txt"));
    EXPECT_FALSE(launcher::hasImageExtension("iso"));
    for (const std::string& extension : launcher::imageExtensions()) {
        EXPECT_EQ(extension.front(), '.');
        EXPECT_TRUE(launcher::hasImageExtension("disco" + extension));
    }

    struct Case {
        const char* a;
        const char* b;
    };
    // Each a sorts strictly before its b.
    const Case cases[] = {
        {"disco 2", "disco 10"}, {"Abc", "abd"},     {"a", "ab"},      {"x.iso", "x2.iso"},
        {"jogo 007", "jogo 8"},  {"jogo 08", "jogo 8"}, {"ABC", "abc"}, {"9", "a"},
    };
    // Both directions are checked, so a tie fails too. "disco 2" comes before "disco 10" because 2
    // < 10 as numbers, though '1' sorts before '2' as a character. "jogo 08" and "jogo 8" have
    // equal numbers, and "ABC" and "abc" equal letters, yet each pair still needs one fixed order.
    for (const Case& c : cases) {
        EXPECT_TRUE(launcher::naturalLess(c.a, c.b)) << c.a << " < " << c.b;
        EXPECT_FALSE(launcher::naturalLess(c.b, c.a)) << c.b << " > " << c.a;
    }
    // A comparison used for sorting must be false for equal items; std::sort has undefined
    // behaviour otherwise.
    EXPECT_FALSE(launcher::naturalLess("same", "same"));
}

TEST(ImageBrowserListing, AFolderThatCannotBeListedSaysWhy) {
    TempDir tmp;
    writeFile(tmp / "arquivo.iso", "bytes");
    const launcher::FolderListing missing = launcher::listFolder((tmp / "sumiu").string());
    EXPECT_EQ(missing.error, "Pasta n\u00e3o encontrada: " + (tmp / "sumiu").string());
    EXPECT_TRUE(missing.entries.empty());
    EXPECT_EQ(launcher::listFolder((tmp / "arquivo.iso").string()).error,
              "N\u00e3o \u00e9 uma pasta: " + (tmp / "arquivo.iso").string());
    if (geteuid() != 0) {  // root reads every folder
        fs::create_directory(tmp / "fechada");
        fs::permissions(tmp / "fechada", fs::perms::none);
        EXPECT_EQ(launcher::listFolder((tmp / "fechada").string()).error,
                  "Sem permiss\u00e3o para abrir " + (tmp / "fechada").string());
        // Opens the folder up again, since deleting a tree recursively has to read each folder in
        // it.
        fs::permissions(tmp / "fechada", fs::perms::owner_all);
    }
}

TEST(ImageBrowserPlaces, HomeKnownFoldersProjectAndTheFolderOfTheChosenImage) {
    const launcher::KnownFolders known = {"/home/ana/Mesa", "/home/ana/Documentos", "/home/ana/Baixados"};
    // The paths are made up and all of them are expected back, so a place is offered without
    // depending on its folder being there.
    const std::vector<launcher::BrowserPlace> all =
        launcher::browserPlaces("/home/ana", known, "/jogos/velmora", "/discos/ps2/v.iso");
    // The order is part of the contract. Labels are fixed texts, not folder names:
    // /home/ana/Baixados is shown as Downloads. The last place is the parent of the chosen image,
    // /discos/ps2 for /discos/ps2/v.iso.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"Pasta pessoal", "/home/ana"},          {"\u00c1rea de trabalho", "/home/ana/Mesa"},
        {"Documentos", "/home/ana/Documentos"}, {"Downloads", "/home/ana/Baixados"},
        {"Pasta do projeto", "/jogos/velmora"}, {"\u00daltima pasta", "/discos/ps2"}};
    ASSERT_EQ(all.size(), expected.size());
    for (size_t i = 0; i < all.size(); ++i) {
        EXPECT_EQ(all[i].label, expected[i].first);
        EXPECT_EQ(all[i].path, expected[i].second);
    }

    EXPECT_EQ(launcher::browserPlaces("", {}, "/p", "").size(), 1u) << "no HOME, no known folders, no image chosen yet";
    // The path is joined to the current folder and normalized before its parent is taken:
    // discos/.. cancels out, leaving v.iso directly in the current folder. No discos folder has to
    // exist for that.
    const std::vector<launcher::BrowserPlace> relative = launcher::browserPlaces("/h", {}, "/p", "discos/../v.iso");
    EXPECT_EQ(relative.back().path, fs::current_path().string()) << "a typed relative path, made absolute";
}

TEST(ImageBrowserPlaces, MountedDrivesByName) {
    TempDir tmp;
    for (const char* drive : {"media/ana/PENDRIVE 10", "media/ana/pendrive 9", "media/ana/.oculto", "run/ana/Backup"})
        fs::create_directories(tmp / drive);
    writeFile(tmp / "media/ana/arquivo.iso", "not a drive");
    // Drives from all the roots are merged into one natural order, so Backup from the second root
    // comes before both drives of the first, and 9 before 10 whatever the case. The hidden folder
    // is left out, and the root that does not exist adds nothing.
    const std::vector<launcher::BrowserPlace> drives =
        launcher::mountedDrives({(tmp / "media/ana").string(), (tmp / "run/ana").string(), (tmp / "sumiu").string()});
    ASSERT_EQ(drives.size(), 3u);
    EXPECT_EQ(drives[0].label, "Backup");
    EXPECT_EQ(drives[0].path, (tmp / "run/ana/Backup").string());
    EXPECT_EQ(drives[1].label, "pendrive 9");
    EXPECT_EQ(drives[2].label, "PENDRIVE 10");

    const char* user = std::getenv("USER");
    // Copied into a string because the pointer from getenv may no longer be valid once setenv
    // changes the variable.
    const std::string saved = user != nullptr ? user : "";
    setenv("USER", "ana", 1);
    EXPECT_EQ(launcher::userMountFolders(), (std::vector<std::string>{"/media/ana", "/run/media/ana"}));
    // Put into a path, this name would climb out of the mount folder: /media/../x is /x.
    setenv("USER", "../x", 1);
    EXPECT_TRUE(launcher::userMountFolders().empty()) << "a name that is not one folder";
    setenv("USER", saved.c_str(), 1);
}

// Drives one browser by hand: open() asks for a folder, update() is called until the worker's
// results have come in, and the checks are then looked up by entry. Time for the browser is the
// clock field, which stands still unless a test moves it, so a relisting falls due exactly when a
// test wants it.
class ImageBrowserWorker : public ::testing::Test {
protected:
    // Updates the browser at the clock's time until the condition holds; fails after a generous deadline.
    bool until(const std::function<bool()>& condition) {
        // This deadline runs on real time, apart from the clock handed to the browser, so a slow
        // machine can wait long without making the folder due for another look.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < deadline) {
            browser.update(clock);
            if (condition()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }
    // Not being busy is not enough: the folder name must be filled in too, which shows that a
    // listing has arrived. A listing that ends in an error has to satisfy this as well, or the
    // tests of failing folders would time out.
    bool settled() {
        return until([this] { return !browser.busy() && !browser.listing().folder.empty(); });
    }
    // The reference points into the browser's current listing, so take it anew after an update
    // instead of keeping it. For an unlisted name the test is marked as failed but goes on, with a
    // static empty entry that outlives the call.
    const launcher::BrowserEntry& entry(const std::string& name) {
        for (const launcher::BrowserEntry& e : browser.listing().entries)
            if (e.name == name) return e;
        ADD_FAILURE() << name << " is not listed";
        static const launcher::BrowserEntry none;
        return none;
    }

    // Declared before the browser, which is built from its path; members are destroyed in reverse
    // order, so the browser and its worker go before the folder does.
    TempDir tmp;
    double clock = 100;
    // The only mount folder given is one inside tmp that does not exist yet, so drives plugged
    // into the real machine cannot change the results.
    launcher::ImageBrowser browser{{(tmp / "media").string()}};
};

TEST_F(ImageBrowserWorker, ChecksEveryImageOnceUntilItChanges) {
    writeBootImage(tmp / "jogo.iso", "SLUS_909.09");
    writeBootImage(tmp / "outro.iso", "SLES_123.45");
    writeFile(tmp / "falso.iso", "not a disc image");
    fs::create_directory(tmp / "pasta");

    browser.open({tmp.path().string()}, clock);
    ASSERT_TRUE(settled());
    EXPECT_EQ(browser.listing().entries.size(), 4u);
    EXPECT_FALSE(browser.check(entry("pasta")));
    // check() gives something that tests false while there is no result for the entry, so it is
    // asserted before being dereferenced below.
    ASSERT_TRUE(browser.check(entry("jogo.iso")));
    EXPECT_TRUE(browser.check(entry("jogo.iso"))->valid);
    EXPECT_EQ(browser.check(entry("jogo.iso"))->message, "Velmora Quenth (NTSC-U) \u00b7 SLUS-90909");
    EXPECT_EQ(browser.check(entry("outro.iso"))->message,
              "ISO v\u00e1lida, mas n\u00e3o parece ser Velmora Quenth (SLUS-90909)");
    EXPECT_EQ(browser.check(entry("falso.iso"))->message, "N\u00e3o \u00e9 uma imagem ISO 9660");
    // Three images were checked, the false one included; the folder does not count.
    EXPECT_EQ(browser.checksDone(), 3u);
    EXPECT_TRUE(browser.drives().empty());

    // Listed again after a while: nothing changed, nothing is read again.
    clock += launcher::ImageBrowser::kRelistSeconds;
    browser.update(clock);
    EXPECT_TRUE(browser.busy()) << "the folder is being listed again";
    ASSERT_TRUE(settled());
    EXPECT_EQ(browser.checksDone(), 3u);

    // A drive plugged in shows up with the next listing.
    fs::create_directories(tmp / "media/PENDRIVE");
    // The clock has to move a full interval before the browser looks again; until() then lets the
    // worker's answer in.
    clock += launcher::ImageBrowser::kRelistSeconds;
    ASSERT_TRUE(until([this] { return !browser.drives().empty(); }));
    EXPECT_EQ(browser.drives()[0].label, "PENDRIVE");
    ASSERT_TRUE(settled());

    // A changed file is checked again; the others keep their check.
    writeBootImage(tmp / "outro.iso", "SLUS_909.09");
    writeBootImage(tmp / "novo.iso", "SLUS_909.09");
    clock += launcher::ImageBrowser::kRelistSeconds;
    // Three checks were done before; the rewritten outro.iso and the new novo.iso make five. A
    // sixth would mean that jogo.iso or falso.iso was read again for nothing.
    ASSERT_TRUE(until([this] { return browser.checksDone() == 5 && !browser.busy(); }));
    ASSERT_TRUE(browser.check(entry("outro.iso")));
    EXPECT_TRUE(browser.check(entry("outro.iso"))->valid);
    EXPECT_TRUE(browser.check(entry("novo.iso"))->valid);

    // A check of an older version of the file is not shown for the new one.
    launcher::BrowserEntry changed = entry("jogo.iso");
    // One nanosecond is enough: a result belongs to the exact stamp it was made for, not just to
    // the file's name.
    changed.stamp.modified_ns += 1;
    EXPECT_FALSE(browser.check(changed));
}

TEST_F(ImageBrowserWorker, ACheckReadsOnlyWhatItNeeds) {
    testing_support::IsoWriter big(16 * 512);  // 16 MiB
    big.descriptor(18, 2048);
    big.record(18, "SLUS_909.09;1", 20, 5, false);
    big.save(tmp / "grande.iso");
    // Taken after the image is saved and before the folder is opened, so the difference holds the
    // reads of the listing and the check, and none from preparing the file.
    const long long before = testing_support::bytesReadSoFar();
    ASSERT_GE(before, 0);
    browser.open({tmp.path().string()}, clock);
    ASSERT_TRUE(settled());
    ASSERT_TRUE(browser.check(entry("grande.iso")));
    // 128 << 10 is 131072 bytes, 1/128 of the 16 MiB image, so a check that reads the whole file
    // fails by far.
    EXPECT_LE(testing_support::bytesReadSoFar() - before, 128 << 10) << "the game's disc names its boot file early";
}

TEST_F(ImageBrowserWorker, FirstFolderThatOpensAndNothingThatHangs) {
    fs::create_directory(tmp / "ok");
    writeBootImage(tmp / "ok" / "jogo.iso", "SLUS_909.09");
    ASSERT_EQ(mkfifo((tmp / "ok" / "fila.iso").c_str(), 0600), 0);  // opening it would wait for a writer

    // Candidates are tried in order: the first does not exist, the second opens, and the third is
    // not used although it would open too.
    browser.open({(tmp / "sumiu").string(), (tmp / "ok").string(), tmp.path().string()}, clock);
    ASSERT_TRUE(settled());
    EXPECT_EQ(browser.listing().folder, (tmp / "ok").string());
    EXPECT_EQ(browser.folder(), (tmp / "ok").string());
    EXPECT_EQ(names(browser.listing(), false), std::vector<std::string>{"jogo.iso"});
    EXPECT_EQ(browser.checksDone(), 1u);

    // Both candidates fail for different reasons, a missing folder and then a file, which tells
    // whose error is kept.
    browser.open({(tmp / "sumiu").string(), (tmp / "ok" / "jogo.iso").string()}, clock);
    ASSERT_TRUE(settled());
    EXPECT_EQ(browser.listing().error, "N\u00e3o \u00e9 uma pasta: " + (tmp / "ok" / "jogo.iso").string())
        << "none opens: the last one's reason";
    EXPECT_TRUE(browser.listing().entries.empty());

    // The browser goes away while its worker has work queued: it stops at once.
    for (int i = 0; i < 30; ++i) writeBootImage(tmp / ("copia" + std::to_string(i) + ".iso"), "SLUS_909.09");
    // Destroyed right after open(), with no update() in between, while thirty images wait in the
    // folder. The destructor has to end the worker without going through them all.
    auto quitting = std::make_unique<launcher::ImageBrowser>();
    quitting->open({tmp.path().string()}, clock);
    quitting.reset();
}

// A folder left open is only looked at while it stays as it was: no listing,
// no check again, however many images it holds (checks of the folder shown
// are never forgotten); a file added is listed and checked, alone.
TEST_F(ImageBrowserWorker, AnUnchangedFolderIsNotListedOrCheckedAgain) {
    // More images than the cache limit, so a cache that dropped entries of the folder shown would
    // check some of them again at each look and raise checksDone().
    const size_t images = launcher::ImageBrowser::kCheckCacheLimit + 8;
    for (size_t i = 0; i < images; ++i) writeFile(tmp / ("imagem " + std::to_string(i) + ".iso"), "small");
    browser.open({tmp.path().string()}, clock);
    ASSERT_TRUE(settled());
    EXPECT_EQ(browser.checksDone(), images);
    EXPECT_EQ(browser.listingsDone(), 1u);

    // Each look makes the browser busy for a moment but must find the folder unchanged, so after
    // five looks both counters stand where the first listing left them.
    for (int look = 0; look < 5; ++look) {
        clock += launcher::ImageBrowser::kRelistSeconds;
        browser.update(clock);
        EXPECT_TRUE(browser.busy()) << "the folder is looked at again";
        ASSERT_TRUE(settled());
    }
    EXPECT_EQ(browser.listingsDone(), 1u);
    EXPECT_EQ(browser.checksDone(), images);

    writeBootImage(tmp / "novo.iso", "SLUS_909.09");
    clock += launcher::ImageBrowser::kRelistSeconds;
    ASSERT_TRUE(until([this] { return browser.listingsDone() == 2 && !browser.busy(); }));
    EXPECT_EQ(browser.checksDone(), images + 1);
    ASSERT_TRUE(browser.check(entry("novo.iso")));
    EXPECT_TRUE(browser.check(entry("novo.iso"))->valid);
}

// A cue sheet naming a FIFO is judged at once and holds up no other check.
TEST_F(ImageBrowserWorker, ACueSheetNamingAFifoHoldsUpNothing) {
    ASSERT_EQ(mkfifo((tmp / "fila.bin").c_str(), 0600), 0);
    // Opening a FIFO for reading waits for a writer, and none ever comes here. A check stuck on it
    // would keep the browser busy until settled() gives up.
    writeFile(tmp / "a.cue", testing_support::cueSheet("fila.bin", "MODE2/2352"));
    writeBootImage(tmp / "b.iso", "SLUS_909.09");
    browser.open({tmp.path().string()}, clock);
    ASSERT_TRUE(settled());
    ASSERT_TRUE(browser.check(entry("a.cue")));
    EXPECT_EQ(browser.check(entry("a.cue"))->message,
              "A folha CUE aponta para algo que n\u00e3o \u00e9 um arquivo comum: fila.bin");
    ASSERT_TRUE(browser.check(entry("b.iso")));
    EXPECT_TRUE(browser.check(entry("b.iso"))->valid);
}

TEST(ImageBrowserListing, ANameWithALineBreakIsListedWholeAndShownOnOneLine) {
    TempDir tmp;
    // The name is kept with its line break because the file can only be opened by its real name;
    // nameOnOneLine() is for display alone.
    writeFile(tmp / "jogo\nparte 2.iso", "bytes");
    const launcher::FolderListing listing = launcher::listFolder(tmp.path().string());
    EXPECT_EQ(names(listing, false), std::vector<std::string>{"jogo\nparte 2.iso"});
    EXPECT_EQ(launcher::nameOnOneLine("jogo\nparte 2.iso"), "jogo?parte 2.iso");
    // Each control character becomes one question mark, so \r\t gives two, and DEL (0x7f) counts
    // as one of them.
    EXPECT_EQ(launcher::nameOnOneLine("a\r\tb\x7f.iso"), "a??b?.iso");
    // In UTF-8 the accented letter is the bytes 0xC3 0xB3. Where char is signed they are negative,
    // so a plain "less than space" test would wrongly replace them.
    EXPECT_EQ(launcher::nameOnOneLine("c\u00f3pia.iso"), "c\u00f3pia.iso") << "letters of every language stay";
}

}  // namespace
