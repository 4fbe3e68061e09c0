// The disc folder's swap and its link: an extraction never empties a folder
// that is not a launcher tree, and a swap killed at any step on a filesystem
// without the atomic exchange is finished or undone at the next start.
#include "launcher/app.h"
#include "launcher/disc/disc.h"
#include "launcher/disc/staging.h"
#include "support/iso_image.h"
#include "support/project.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using testing_support::readFile;
using testing_support::TempDir;
using testing_support::writeFile;

namespace {

// Gives each test an old and a new image, made from source trees that stay on disk, so that a disc
// folder can be compared byte for byte with either. The disc folder itself does not exist until a
// test extracts into it or links it.
class DiscSwap : public ::testing::Test {
protected:
    void SetUp() override {
        writeFile(tmp / "old-tree/SLUS_909.09", "old boot");
        writeFile(tmp / "old-tree/DATA/LEVEL.DAT", testing_support::randomBytes(50000, 1));
        testing_support::makeIsoFromTree(tmp / "old-tree", old_image);
        // As long as the old boot file, so only the content tells the two apart; LEVEL.DAT differs
        // in size too, and MORE.DAT is in the new tree alone.
        writeFile(tmp / "new-tree/SLUS_909.09", "new boot");
        writeFile(tmp / "new-tree/DATA/LEVEL.DAT", testing_support::randomBytes(60000, 2));
        writeFile(tmp / "new-tree/DATA/MORE.DAT", testing_support::randomBytes(7000, 3));
        testing_support::makeIsoFromTree(tmp / "new-tree", new_image);
    }
    std::string extract(const fs::path& image) { return testing_support::extract(image, disc); }
    // Which image the tree in the disc folder is whole from: "old", "new", or "" when neither.
    std::string wholeTree() const {
        // A tree without both markers is not whole, whatever files it holds.
        if (!fs::exists(disc / ".extracted") || !fs::exists(disc / ".layout")) return "";
        for (const char* which : {"old", "new"}) {
            // The stamp must match the image exactly, and then every file of the source tree must
            // match as well. A mix of old and new files therefore gives "" and not the name of
            // either image.
            bool same = readFile(disc / ".extracted") == launcher::isoStamp((tmp / (std::string(which) + ".iso")).string()) + "\n";
            // The walk follows the source tree, so the launcher's own files in the disc folder are
            // not compared.
            for (const auto& entry : fs::recursive_directory_iterator(tmp / (std::string(which) + "-tree")))
                if (entry.is_regular_file())
                    same = same && readFile(disc / entry.path().lexically_relative(tmp / (std::string(which) + "-tree"))) ==
                                       readFile(entry.path());
            if (same) return which;
        }
        return "";
    }
    // Must stay the first member: the paths below are built from it, and members are initialised
    // in order of declaration.
    TempDir tmp;
    fs::path old_image = tmp / "old.iso";
    fs::path new_image = tmp / "new.iso";
    fs::path disc = tmp / "project/recomp/disc";
};

TEST_F(DiscSwap, ALinkToAFolderThatIsNotALauncherTreeIsNeverEmptied) {
    // A second temporary folder stands for the player's own files, outside the project.
    TempDir home;
    writeFile(home / "Docs/thesis.odt", "chapter one");
    writeFile(home / "Docs/photos/beach.jpg", "sand");
    fs::create_directories(disc.parent_path());
    fs::create_directory_symlink(home / "Docs", disc);
    const std::string error = extract(new_image);
    // The message names the folder the link points to, since that is where the files at risk are.
    EXPECT_EQ(error, "recomp/disc aponta para " + (home / "Docs").string() +
                         ", que n\u00e3o \u00e9 uma extra\u00e7\u00e3o do launcher (n\u00e3o tem .layout nem .extracted e "
                         "n\u00e3o est\u00e1 vazia): nada foi alterado nela. Aponte o link para uma pasta vazia e extraia de novo");
    EXPECT_EQ(readFile(home / "Docs/thesis.odt"), "chapter one");
    EXPECT_EQ(readFile(home / "Docs/photos/beach.jpg"), "sand");
    // Docs must be the only entry; a staging or set-aside folder made next to the link's target
    // would raise the count to 2.
    EXPECT_EQ(std::distance(fs::directory_iterator(home.path()), fs::directory_iterator()), 1) << "no folder beside it";

    // A link to an empty folder, and then to the tree made there, is the player's choice: the tree goes there.
    fs::remove(disc);
    fs::create_directories(home / "Games/disc");
    fs::create_directory_symlink(home / "Games/disc", disc);
    ASSERT_EQ(extract(old_image), "");
    EXPECT_EQ(wholeTree(), "old");
    // The target is no longer empty here, but it now holds the launcher's markers, so it may be
    // replaced.
    ASSERT_EQ(extract(new_image), "");
    EXPECT_EQ(wholeTree(), "new");
    // The swap happens at the target; renaming over the link itself would leave a plain folder
    // here.
    EXPECT_TRUE(fs::is_symlink(disc));
    EXPECT_EQ(readFile(home / "Docs/thesis.odt"), "chapter one");
}

// At namespace scope so that the hook's lambda can read it without a capture. Only the forked
// child sets it, and the parent's copy stays -1.
int kill_at_step = -1;

TEST_F(DiscSwap, AKilledSwapWithoutTheExchangeIsFinishedOrUndoneAtTheNextStart) {
    struct Case {
        // The last step the child completes before it dies.
        int step;
        const char* after_recovery;
    };
    // 0 before the swap, 1 old tree set aside, 2 new tree in place, 3 the old tree's removal begun.
    for (const Case c : {Case{0, "old"}, Case{1, "new"}, Case{2, "new"}, Case{3, "new"}}) {
        SCOPED_TRACE("killed after step " + std::to_string(c.step));
        // Each round starts without a project, so nothing the previous kill left can affect it.
        fs::remove_all(tmp / "project");
        ASSERT_EQ(extract(old_image), "");
        // The hooks are set in the child's memory alone, so the parent has nothing to reset and
        // later extracts in the usual way.
        const pid_t run = fork();
        if (run == 0) {
            kill_at_step = c.step;
            launcher::swap_test_hooks.without_exchange = true;
            launcher::swap_test_hooks.after_step = [](int step) {
                // _exit runs no destructors, so the child dies with the swap half done and does
                // not delete the temporary folder the parent still needs. Status 9 tells this
                // apart from the 0 of a run that never reached the step.
                if (step == kill_at_step) _exit(9);
            };
            extract(new_image);
            // The child must not return from the test body, or it would go on running the
            // remaining tests beside the parent.
            _exit(0);
        }
        int st = 0;
        ASSERT_EQ(waitpid(run, &st, 0), run);
        ASSERT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 9) << "the run was stopped at that step";
        // Looked at before any recovery: the stamp alone is tested for in the two side folders, as
        // wholeTree only reads the disc folder.
        EXPECT_TRUE(!wholeTree().empty() || fs::exists(disc.string() + ".partial/.extracted") ||
                    fs::exists(disc.string() + ".old/.extracted"))
            << "a whole tree is somewhere at every instant";

        // The next start of the launcher.
        testing_support::makeProject(tmp / "project");
        // Starting the app is what runs the recovery; the test does not call it directly.
        auto app = testing_support::startApp(tmp / "project");
        EXPECT_EQ(wholeTree(), c.after_recovery);
        EXPECT_FALSE(fs::exists(disc.string() + ".old"));
        ASSERT_EQ(extract(new_image), "") << "and the next extraction runs as usual";
        EXPECT_EQ(wholeTree(), "new");
        EXPECT_FALSE(fs::exists(disc.string() + ".partial"));
    }
}

TEST_F(DiscSwap, AWholeNewTreeIsNeverThrownAwayWhileTheDiscFolderIsIncomplete) {
    // What an older launcher left on exFAT: the old tree half deleted, the whole new one beside it.
    ASSERT_EQ(extract(new_image), "");
    // The new tree is made by a real extraction and moved out of the way, because both images
    // extract to the same folder. Put back as .partial, it has genuine markers and complete files.
    fs::rename(disc, tmp / "new-made");
    ASSERT_EQ(extract(old_image), "");
    fs::rename(tmp / "new-made", disc.string() + ".partial");
    // Without its stamp and DATA the old tree is incomplete, yet .layout still marks it as the
    // launcher's.
    fs::remove(disc / ".extracted");
    fs::remove_all(disc / "DATA");
    launcher::recoverDiscSwap(disc);
    EXPECT_EQ(wholeTree(), "new");
    EXPECT_FALSE(fs::exists(disc.string() + ".partial"));
    EXPECT_FALSE(fs::exists(disc.string() + ".old"));
}

TEST_F(DiscSwap, FoldersBesideTheDiscAreDeletedOnlyWhenTheyAreProvablyOurs) {
    struct Case {
        const char* suffix;
        const char* own_file;  // what makes it ours, none for the player's own folder
        bool removed;
    };
    for (const Case c : {Case{".old", nullptr, false}, Case{".partial", nullptr, false}, Case{".old", ".layout", true},
                         Case{".partial", ".extraindo", true}, Case{".partial", ".extracted", true}}) {
        SCOPED_TRACE(std::string(c.suffix) + " with " + (c.own_file != nullptr ? c.own_file : "the player's photos"));
        fs::remove_all(tmp / "project");
        ASSERT_EQ(extract(old_image), "");
        const fs::path beside = disc.string() + c.suffix;
        writeFile(beside / "fotos/ferias.jpg", "praia");
        // The marker is empty: its presence decides, not its content.
        if (c.own_file != nullptr) writeFile(beside / c.own_file, "");

        // The start of the launcher (and so of --verify) recovers the swap.
        testing_support::makeProject(tmp / "project");
        auto app = testing_support::startApp(tmp / "project");
        const std::string named = beside.string() +
                                  " n\u00e3o foi criada pelo launcher (n\u00e3o tem .layout, .extracted nem .extraindo): "
                                  "nada foi apagado nela";
        const bool aside = std::string(c.suffix) == ".old";
        // The start complains only of a foreign .old folder; a foreign .partial goes unmentioned
        // until an extraction needs that name.
        EXPECT_EQ(app->status, aside && !c.removed ? named : "");
        // Of the five cases only the launcher's own .old is gone after the start. Both kinds of
        // .partial are still there, and the extraction below deals with them.
        EXPECT_EQ(fs::exists(beside), !c.removed || !aside);

        // An extraction clears its own leftover staging folder, and never the player's.
        const std::string error = extract(new_image);
        // New files are staged in .partial, so a foreign folder there stops the extraction before
        // the old tree is touched. A foreign .old does not stop it here.
        if (!aside && !c.removed) {
            EXPECT_EQ(error, named + "; mova-a ou apague-a e extraia de novo");
            EXPECT_EQ(wholeTree(), "old");
        } else {
            EXPECT_EQ(error, "");
            EXPECT_EQ(wholeTree(), "new");
            EXPECT_FALSE(fs::exists(disc / ".extraindo")) << "the marker stays out of the finished tree";
        }
        if (c.removed) EXPECT_FALSE(fs::exists(beside));
        else EXPECT_EQ(readFile(beside / "fotos/ferias.jpg"), "praia");
    }
}

TEST_F(DiscSwap, WithoutTheExchangeAFolderSetAsideThatIsNotOursStopsTheSwapAndStays) {
    ASSERT_EQ(extract(old_image), "");
    writeFile(disc.string() + ".old/fotos/ferias.jpg", "praia");
    // The hook belongs to the whole process. No ASSERT may stand between setting and clearing it,
    // since a failed one returns at once and would leave it set for later tests.
    launcher::swap_test_hooks.without_exchange = true;
    const std::string error = extract(new_image);
    launcher::swap_test_hooks.without_exchange = false;
    EXPECT_EQ(error, disc.string() + ".old n\u00e3o foi criada pelo launcher (n\u00e3o tem .layout, .extracted nem "
                                     ".extraindo): nada foi apagado nela");
    // Without the exchange the old tree has to move to .old first; with that name taken, it stays
    // in the disc folder.
    EXPECT_EQ(wholeTree(), "old");
    EXPECT_EQ(readFile(disc.string() + ".old/fotos/ferias.jpg"), "praia");
    EXPECT_FALSE(fs::exists(disc.string() + ".partial")) << "the new tree goes with the failed run";
}

}  // namespace
