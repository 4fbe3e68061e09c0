// A folder that never answers, as a lost network share: a FUSE mount whose
// server answers the kernel's handshake and the folder's own status and
// nothing else, so every look inside it (a name, a listing, an open) waits
// until the caller is interrupted by a signal (a process ending is).
// Mounting needs root; mounted() says whether it could be made. Going away,
// it cuts the connection: every call still waiting fails then.
#pragma once

#include <atomic>
#include <filesystem>
#include <thread>

namespace testing_support {

class HungFolder {
public:
    explicit HungFolder(const std::filesystem::path& where);
    ~HungFolder();
    HungFolder(const HungFolder&) = delete;
    HungFolder& operator=(const HungFolder&) = delete;

    bool mounted() const { return mounted_; }
    const std::filesystem::path& path() const { return path_; }
    // Requests left waiting so far, from any process: a caller is stuck inside.
    int waiting() const { return waiting_; }
    // In a child forked while it is mounted: lets go of the parent's server, so
    // that only the parent keeps the share alive.
    void leaveToParent();

private:
    void serve();

    std::filesystem::path path_;
    int device_ = -1;
    bool mounted_ = false;
    std::atomic<bool> stop_{false};
    std::atomic<int> waiting_{0};
    std::thread server_;
};

}  // namespace testing_support
