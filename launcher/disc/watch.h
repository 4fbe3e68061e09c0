// The chosen image's check and the extracted tree's readiness, as the window
// shows them on every frame. A worker of their own looks at the files: the
// check opens the image and the files a container names, which on a slow or
// lost drive can take long or never end, and a frame never waits for it.
#pragma once

#include "launcher/disc/disc.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

namespace launcher {

// The check and the readiness are redone only when the chosen path changes,
// when the stamp of a file they look at changes (the image, .extracted,
// .layout), or after this long, which catches a change that left every stamp
// alone; between, the worker reads three stamps and nothing else.
inline constexpr double kDiscRecheckSeconds = 30.0;
inline constexpr double kDiscQuickSeconds = 2.0;

class DiscWatch {
public:
    DiscWatch() = default;
    // A check still running is left behind, never waited for.
    ~DiscWatch();
    DiscWatch(const DiscWatch&) = delete;
    DiscWatch& operator=(const DiscWatch&) = delete;

    // Takes what the worker finished, then hands it the chosen image and the
    // disc folder to look at again; never waits. now is a clock in seconds.
    void refresh(const std::string& image, const std::filesystem::path& disc_dir, double now);

    // Whether image and ready are of this path: false until its first check
    // has come in (the window says "Verificando…" meanwhile).
    bool checkedFor(const std::string& path_asked) const { return checked && path == path_asked; }
    // A check the window waits for is on its way (the first of the path asked
    // for last, or one that reads the files again), for up to
    // kDiscQuickSeconds: the frames follow it closely while it is quick, and a
    // hung one is followed at the window's idle pace.
    bool waiting() const { return awaiting_ && asked_at_ - awaiting_since_ < kDiscQuickSeconds; }
    // The worker has something to do or does it (stamps included).
    bool busy() const;

    // The last check that came in; the interface thread's own copy.
    IsoInfo image;       // inspectImage of path
    bool ready = false;  // treeReady for path
    bool checked = false;
    std::string path;
    double checked_at = 0.0;   // the clock given with the refresh that asked for it
    std::uint64_t checks = 0;  // checks that have come in

    struct Shared;

private:
    std::shared_ptr<Shared> shared_;
    double asked_at_ = 0.0;
    bool awaiting_ = false;  // a check the window waits for, since awaiting_since_
    double awaiting_since_ = 0.0;
};

}  // namespace launcher
