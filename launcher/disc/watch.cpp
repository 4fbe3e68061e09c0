#include "launcher/disc/watch.h"

#include "launcher/background.h"
#include "launcher/runner_contract.h"
#include "launcher/utf8_path.h"

#include <array>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <utility>

namespace fs = std::filesystem;

namespace launcher {

namespace {

struct Look {
    std::string image;
    fs::path disc_dir;
    double now = 0.0;
};

struct Found {
    std::string image;
    IsoInfo info;
    bool ready = false;
    double checked_at = 0.0;
};

}  // namespace

// What the interface thread and the worker share, all under mutex.
struct DiscWatch::Shared {
    std::mutex mutex;
    std::condition_variable wake;
    bool stopping = false;
    std::optional<Look> look;    // the newest request, not yet taken by the worker
    std::optional<Found> found;  // the newest check, not yet taken by the interface
    bool working = false;
    bool reading = false;        // the check itself runs, not only the stamps
};

namespace {

std::array<FileStamp, 3> stampsOf(const Look& look) {
    return {
        look.image.empty() ? FileStamp{} : fileStamp(fromUtf8(look.image)),
        fileStamp(look.disc_dir / contract::kStampFile),
        fileStamp(look.disc_dir / contract::kLayoutFile, false),
    };
}

void watchFiles(DiscWatch::Shared& shared) {
    // The worker's own memory of its last check.
    bool checked = false;
    std::string path;
    std::array<FileStamp, 3> stamps{};
    double checked_at = 0.0;

    std::unique_lock lock(shared.mutex);
    while (true) {
        shared.wake.wait(lock, [&] { return shared.stopping || shared.look; });
        if (shared.stopping) return;
        const Look look = std::move(*shared.look);
        shared.look.reset();
        shared.working = true;
        lock.unlock();
        // Stamps first: a file that changes while it is being read shows up next time.
        const std::array<FileStamp, 3> now_stamps = stampsOf(look);
        const double age = look.now - checked_at;  // negative only for a clock that was restarted
        const bool fresh = checked && path == look.image && stamps == now_stamps && age >= 0 && age < kDiscRecheckSeconds;
        if (!fresh) {
            lock.lock();
            shared.reading = true;
            lock.unlock();
            Found found{look.image, inspectImage(look.image), treeReady(look.disc_dir, look.image), look.now};
            checked = true;
            path = look.image;
            stamps = now_stamps;
            checked_at = look.now;
            lock.lock();
            shared.found = std::move(found);
            shared.reading = false;
        } else {
            lock.lock();
        }
        shared.working = false;
    }
}

}  // namespace

DiscWatch::~DiscWatch() {
    if (!shared_) return;
    {
        std::lock_guard lock(shared_->mutex);
        shared_->stopping = true;
    }
    shared_->wake.notify_all();
}

void DiscWatch::refresh(const std::string& image_path, const fs::path& disc_dir, double now) {
    if (!shared_) {
        auto shared = std::make_shared<Shared>();
        if (!startDetached(shared, watchFiles)) return;  // no thread now: asked again next frame
        shared_ = std::move(shared);
    }
    {
        std::lock_guard lock(shared_->mutex);
        if (shared_->found) {
            Found& found = *shared_->found;
            image = std::move(found.info);
            ready = found.ready;
            path = std::move(found.image);
            checked_at = found.checked_at;
            checked = true;
            ++checks;
            shared_->found.reset();
        }
        shared_->look = Look{image_path, disc_dir, now};
        const bool awaiting = !checkedFor(image_path) || shared_->reading;
        if (awaiting && !awaiting_) awaiting_since_ = now;
        awaiting_ = awaiting;
    }
    asked_at_ = now;
    shared_->wake.notify_one();
}

bool DiscWatch::busy() const {
    if (!shared_) return false;
    std::lock_guard lock(shared_->mutex);
    return shared_->look.has_value() || shared_->working;
}

}  // namespace launcher
