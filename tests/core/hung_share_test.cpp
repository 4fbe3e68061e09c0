// The disc watch on a share that never answers (a FUSE mount served by the
// test): its check is left behind, and the process still ends.
#include "launcher/disc/watch.h"
#include "support/hung_folder.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using testing_support::TempDir;

namespace {

// An image on a share that never answers: the watch never waits for its
// check, and a process whose watch goes while that check hangs still ends.
TEST(DiscWatchHung, ACheckThatNeverReturnsIsLeftBehind) {
    TempDir tmp;
    testing_support::HungFolder share(tmp / "rede");
    if (!share.mounted()) GTEST_SKIP() << "a folder that never answers is mounted by root only";
    const std::string image = (share.path() / "jogo.iso").string();
    int go[2];
    ASSERT_EQ(pipe(go), 0);
    const pid_t child = fork();
    if (child == 0) {
        share.leaveToParent();
        {
            launcher::DiscWatch watch;
            for (int frame = 0; frame < 10; ++frame) watch.refresh(image, tmp / "disc", frame / 60.0);
            char byte = 0;
            (void)!read(go[0], &byte, 1);  // the check hangs inside the share now
            if (watch.checkedFor(image) || !watch.waiting()) std::_Exit(3);
        }
        std::exit(0);  // the watch is gone, its worker still waits: the process ends all the same
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (share.waiting() == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_GT(share.waiting(), 0) << "the check reached the share";
    ASSERT_EQ(write(go[1], "x", 1), 1);
    int status = -1;
    pid_t ended = 0;
    while ((ended = waitpid(child, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (ended == 0) {
        kill(child, SIGKILL);  // the share answers the kill's interruption, so the child can go
        waitpid(child, &status, 0);
        FAIL() << "the process waited for the hung check";
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    close(go[0]);
    close(go[1]);
}

}  // namespace
