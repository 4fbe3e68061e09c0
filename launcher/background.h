// Work handed off the interface thread. The thread holds everything it
// touches through a shared pointer and is never joined: its owner, and the
// launcher with it, can go while it still waits on a file that never answers
// (a lost network share); the owner asks it to stop through that shared state.
#pragma once

#include <memory>
#include <system_error>
#include <thread>
#include <utility>

namespace launcher {

// Runs work(*shared) on a new thread left to itself; false when none could start.
template <class Shared, class Work>
bool startDetached(std::shared_ptr<Shared> shared, Work work) {
    try {
        std::thread([shared = std::move(shared), work = std::move(work)] { work(*shared); }).detach();
        return true;
    } catch (const std::system_error&) {
        return false;
    }
}

}  // namespace launcher
