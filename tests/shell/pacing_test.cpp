#include "app/pacing.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using shell::FrameFacts;
using shell::kHeartbeatSeconds;
using shell::kPadPollSeconds;
using shell::kSettleSeconds;

// A focused, visible window at rest.
FrameFacts resting() {
    FrameFacts facts;
    facts.width = 1180;
    facts.height = 760;
    return facts;
}

FrameFacts with(std::function<void(FrameFacts&)> change) {
    FrameFacts facts = resting();
    change(facts);
    return facts;
}

struct SteadyCase {
    const char* what;
    FrameFacts facts;
    double wait;
};

TEST(Pacing, WhatAStateHeldForAWhileCosts) {
    const SteadyCase cases[] = {
        {"focused, idle", resting(), kHeartbeatSeconds},
        {"unfocused, game running", with([](FrameFacts& f) { f.focused = false; f.game_running = true; }),
         kHeartbeatSeconds},
        {"minimized, game running", with([](FrameFacts& f) { f.visible = false; f.game_running = true; }),
         kHeartbeatSeconds},
        {"minimized while extracting, moving and typing",
         with([](FrameFacts& f) { f.visible = false; f.extracting = f.moving = f.typing = true; }), kHeartbeatSeconds},
        {"minimized under a stream of events", with([](FrameFacts& f) { f.visible = false; f.input = true; }),
         kHeartbeatSeconds},
        {"focused, game running: the light pulses", with([](FrameFacts& f) { f.game_running = true; }), 0.0},
        {"unfocused, extracting", with([](FrameFacts& f) { f.focused = false; f.extracting = true; }), 0.0},
        {"unfocused, an animation not at rest", with([](FrameFacts& f) { f.focused = false; f.moving = true; }), 0.0},
        {"focused, typing", with([](FrameFacts& f) { f.typing = true; }), 0.0},
        {"unfocused, a text field left active", with([](FrameFacts& f) { f.focused = false; f.typing = true; }),
         kHeartbeatSeconds},
        {"focused, a pad connected", with([](FrameFacts& f) { f.pad = true; }), kPadPollSeconds},
        {"unfocused, a pad connected", with([](FrameFacts& f) { f.focused = false; f.pad = true; }),
         kHeartbeatSeconds},
        {"focused, input on every frame", with([](FrameFacts& f) { f.input = true; }), 0.0},
    };
    for (const SteadyCase& c : cases) {
        SCOPED_TRACE(c.what);
        shell::Pacer pacer;
        EXPECT_EQ(shell::idleWait(pacer, c.facts, 0.0), c.facts.visible ? 0.0 : kHeartbeatSeconds)
            << "the first frame is a change";
        EXPECT_EQ(shell::idleWait(pacer, c.facts, 30.0), c.wait);
        EXPECT_EQ(shell::idleWait(pacer, c.facts, 60.0), c.wait);
    }
}

struct ChangeCase {
    const char* what;
    FrameFacts before;
    FrameFacts after;
};

TEST(Pacing, AChangeBringsFullRateAtOnceUntilTheInterfaceSettles) {
    const FrameFacts away = with([](FrameFacts& f) { f.focused = false; f.game_running = true; });
    const ChangeCase cases[] = {
        {"a click", resting(), with([](FrameFacts& f) { f.input = true; })},
        {"a dropped file", resting(), with([](FrameFacts& f) { f.dropped = true; })},
        {"the player comes back", with([](FrameFacts& f) { f.focused = false; }), resting()},
        {"the window is restored", with([](FrameFacts& f) { f.visible = false; f.focused = false; }), resting()},
        {"the player leaves", resting(), with([](FrameFacts& f) { f.focused = false; })},
        {"the game ends while away", away, with([](FrameFacts& f) { f.focused = false; })},
        {"the extraction ends", with([](FrameFacts& f) { f.extracting = true; }), resting()},
        {"a pad is plugged in", resting(), with([](FrameFacts& f) { f.pad = true; })},
        {"the window is resized", resting(), with([](FrameFacts& f) { f.width = 900; })},
    };
    for (const ChangeCase& c : cases) {
        SCOPED_TRACE(c.what);
        shell::Pacer pacer;
        shell::idleWait(pacer, c.before, 0.0);
        shell::idleWait(pacer, c.before, 30.0);
        EXPECT_EQ(shell::idleWait(pacer, c.after, 40.0), 0.0);
        FrameFacts calm = c.after;
        calm.input = calm.dropped = false;
        EXPECT_EQ(shell::idleWait(pacer, calm, 40.0 + kSettleSeconds * 0.9), 0.0) << "still settling";
        EXPECT_GT(shell::idleWait(pacer, calm, 40.0 + kSettleSeconds * 1.1), 0.0) << "settled";
    }
}

TEST(Pacing, MinimizedWindowsOnlyKeepTheHeartbeat) {
    shell::Pacer pacer;
    const FrameFacts hidden = with([](FrameFacts& f) { f.visible = false; });
    shell::idleWait(pacer, resting(), 0.0);
    EXPECT_EQ(shell::idleWait(pacer, hidden, 1.0), kHeartbeatSeconds) << "minimizing is a change, but nothing shows";
    EXPECT_EQ(shell::idleWait(pacer, resting(), 2.0), 0.0) << "back at full rate at once";
}

}  // namespace
