/*
 * Pins how long the window loop may wait between frames and whether a frame is drawn. The tests
 * feed nextPace a description of the frame and an invented clock in seconds; the Pacer carries
 * what it saw from call to call, so the order and times of the calls are part of each case. A new
 * Pacer takes its first frame for a change, so the tests of settled states leave a long gap before
 * they judge.
 */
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

// Drops the draw decision but still advances the pacer, so calls whose result is ignored are setup
// and can't be removed.
double wait(shell::Pacer& pacer, const FrameFacts& facts, double clock) {
    return shell::nextPace(pacer, facts, clock).wait;
}

struct SteadyCase {
    const char* what;
    FrameFacts facts;
    double wait;
};

TEST(Pacing, WhatAStateHeldForAWhileCosts) {
    // For a visible window that is extracting, picture_changed decides between no wait and
    // kFrameSeconds. A hidden window falls to the heartbeat whatever else is set, and a pad or an
    // active text field counts only with focus.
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
        {"focused, game running: the light pulses",
         with([](FrameFacts& f) { f.game_running = f.picture_changed = true; }), 0.0},
        {"unfocused, extracting", with([](FrameFacts& f) { f.focused = false; f.extracting = f.picture_changed = true; }),
         0.0},
        {"unfocused, an animation not at rest",
         with([](FrameFacts& f) { f.focused = false; f.moving = f.picture_changed = true; }), 0.0},
        {"unfocused, extracting, this frame shows nothing new",
         with([](FrameFacts& f) { f.focused = false; f.extracting = true; }), shell::kFrameSeconds},
        {"focused, typing: the caret blinks", with([](FrameFacts& f) { f.typing = f.picture_changed = true; }), 0.0},
        {"focused, typing, this frame shows nothing new", with([](FrameFacts& f) { f.typing = true; }),
         shell::kFrameSeconds},
        {"unfocused, a text field left active", with([](FrameFacts& f) { f.focused = false; f.typing = true; }),
         kHeartbeatSeconds},
        {"focused, a pad connected", with([](FrameFacts& f) { f.pad = true; }), kPadPollSeconds},
        {"unfocused, a pad connected", with([](FrameFacts& f) { f.focused = false; f.pad = true; }),
         kHeartbeatSeconds},
        {"focused, input on every frame", with([](FrameFacts& f) { f.input = f.picture_changed = true; }), 0.0},
    };
    for (const SteadyCase& c : cases) {
        SCOPED_TRACE(c.what);
        shell::Pacer pacer;
        // Compares two truths: a visible window must start at full rate, a hidden one must already
        // wait longer than a frame.
        EXPECT_EQ(wait(pacer, c.facts, 0.0) <= shell::kFrameSeconds, c.facts.visible) << "the first frame is a change";
        // By 30 the settling after the first frame is over; the same answer at 60 shows that the
        // rate holds.
        EXPECT_EQ(wait(pacer, c.facts, 30.0), c.wait);
        EXPECT_EQ(wait(pacer, c.facts, 60.0), c.wait);
    }
}

struct ChangeCase {
    const char* what;
    FrameFacts before;
    FrameFacts after;
};

TEST(Pacing, AChangeBringsFullRateAtOnceUntilTheInterfaceSettles) {
    // Unfocused with the game running, so that the case below changes game_running alone.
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
        // The first call uses up the change a new pacer sees and the second lets it settle, so
        // what happens at 40 comes from c.after.
        wait(pacer, c.before, 0.0);
        wait(pacer, c.before, 30.0);
        // Full rate: frames built one display frame apart (those an unfocused window does not show included).
        EXPECT_LE(wait(pacer, c.after, 40.0), shell::kFrameSeconds);
        // A click or a drop lasts one frame, so its flag goes; the rest of the state stays, as
        // going back would be another change.
        FrameFacts calm = c.after;
        calm.input = calm.dropped = false;
        // Both times count from the change at 40. If the calm frame at 0.9 of the period started
        // it again, the check at 1.1 would still find full rate.
        EXPECT_LE(wait(pacer, calm, 40.0 + kSettleSeconds * 0.9), shell::kFrameSeconds) << "still settling";
        // A lower bound, since a connected pad settles at kPadPollSeconds and the other cases at
        // the heartbeat, which is no shorter.
        EXPECT_GE(wait(pacer, calm, 40.0 + kSettleSeconds * 1.1), kPadPollSeconds) << "settled";
    }
}

TEST(Pacing, OnlyFramesSomeoneCanSeeAreDrawn) {
    struct DrawCase {
        const char* what;
        FrameFacts facts;
        bool draw;
    };
    // Input forces a draw of an unchanged picture, but only in a focused window; an unfocused one
    // needs a new picture, and a hidden one draws nothing.
    const DrawCase cases[] = {
        {"focused, same picture", resting(), false},
        {"focused, new picture", with([](FrameFacts& f) { f.picture_changed = true; }), true},
        {"focused, a key or the pointer, same picture", with([](FrameFacts& f) { f.input = true; }), true},
        {"unfocused, the pointer passing, same picture", with([](FrameFacts& f) { f.focused = false; f.input = true; }),
         false},
        {"unfocused, same picture", with([](FrameFacts& f) { f.focused = false; }), false},
        {"unfocused, new picture", with([](FrameFacts& f) { f.focused = false; f.picture_changed = true; }), true},
        {"minimized, new picture", with([](FrameFacts& f) { f.visible = false; f.picture_changed = true; }), false},
    };
    for (const DrawCase& c : cases) {
        SCOPED_TRACE(c.what);
        shell::Pacer pacer;
        // Asked at 0 and again once settled: the draw decision must not follow the settling that
        // shortens the wait.
        EXPECT_EQ(shell::nextPace(pacer, c.facts, 0.0).draw, c.draw);
        EXPECT_EQ(shell::nextPace(pacer, c.facts, 30.0).draw, c.draw);
    }
}

TEST(Pacing, MinimizedWindowsOnlyKeepTheHeartbeat) {
    shell::Pacer pacer;
    const FrameFacts hidden = with([](FrameFacts& f) { f.visible = false; });
    wait(pacer, resting(), 0.0);
    EXPECT_EQ(wait(pacer, hidden, 1.0), kHeartbeatSeconds) << "minimizing is a change, but nothing shows";
    EXPECT_LE(wait(pacer, resting(), 2.0), shell::kFrameSeconds) << "back at full rate at once";
}

}  // namespace
