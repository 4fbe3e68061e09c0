// One window per project. Two windows on one project would each hold their
// own copy of the settings, and the one closed last would overwrite the
// other's change: the first window holds a lock in the user's runtime folder,
// named after the project's path, and writes its window's id into it; a
// second start finds the lock held and hands that window to the front.
#pragma once

#include "launcher/platform/platform.h"

#include <string>

namespace launcher {

struct WindowClaim {
    FileDescriptor lock;  // held for the window's whole life
    bool held_elsewhere = false;
};

// Takes the project's window lock; held_elsewhere when another window has it.
// Without a runtime folder there is no lock, and every start opens its window.
WindowClaim claimProjectWindow(const std::string& root);

// Writes the open window's id for a later start to find.
void announceWindow(const WindowClaim& claim, const std::string& window_id);

// The id that the window holding the lock wrote, waiting up to wait_ms for a
// window that is still opening; empty when none came.
std::string claimedWindow(const std::string& root, int wait_ms);

}  // namespace launcher
