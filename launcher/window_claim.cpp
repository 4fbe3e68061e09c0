/*
 * Marks a project as open in one window by a lock file that also carries the window's id. The
 * start that gets the lock writes the id through the descriptor in its WindowClaim; a start that
 * is refused reads the same file by path, without the lock, until an id appears.
 */
#include "launcher/window_claim.h"
#include "launcher/project.h"

#include <chrono>
#include <thread>

namespace fs = std::filesystem;

namespace launcher {

namespace {

fs::path windowLock(const std::string& root) { return projectRuntimeFile(runtimeFolder(), root, "window"); }

std::string firstLine(const fs::path& path) {
    FileDescriptor fd(openLockFile(path, false));
    if (!fd.valid()) return {};
    char text[64] = {};
    const std::int64_t n = readSome(fd.get(), text, sizeof text - 1);
    if (n <= 0) return {};
    std::string line(text, static_cast<size_t>(n));
    return line.substr(0, line.find('\n'));
}

}  // namespace

WindowClaim claimProjectWindow(const std::string& root) {
    WindowClaim claim;
    const fs::path path = windowLock(root);
    if (path.empty()) return claim;
    claim.lock = FileDescriptor(openLockFile(path, true));
    // held_elsewhere needs an open file and a refused lock; a file that cannot be opened leaves it
    // false.
    if (claim.lock.valid() && !tryLock(claim.lock.get(), true)) {
        claim.lock.close();
        claim.held_elsewhere = true;
    }
    return claim;
}

void announceWindow(const WindowClaim& claim, const std::string& window_id) {
    if (claim.lock.valid()) replaceContent(claim.lock.get(), window_id + "\n");
}

std::string claimedWindow(const std::string& root, int wait_ms) {
    const fs::path path = windowLock(root);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
    for (;;) {
        const std::string id = firstLine(path);
        // Reading comes before the clock, so a wait_ms of 0 still gets one read.
        if (!id.empty() || std::chrono::steady_clock::now() >= deadline) return id;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

}  // namespace launcher
