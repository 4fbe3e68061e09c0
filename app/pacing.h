// How fast the frame loop runs: at the display's rate while anything changes
// or moves, asleep until a window event or a slow heartbeat while nothing
// does, so that an open launcher beside a running game costs next to nothing.
// Pure: the loop hands in what it saw and the clock, and so do the tests.
#pragma once

namespace shell {

// Wake-ups while idle: often enough to notice the game ending, a file
// appearing or a pad being plugged in, at almost no cost.
inline constexpr double kHeartbeatSeconds = 1.0 / 3.0;
// A pad's buttons are polled, not signalled: while one is connected to the
// focused window it is looked at this often.
inline constexpr double kPadPollSeconds = 0.1;
// A frame that is not drawn still takes a frame's time before the next one.
inline constexpr double kFrameSeconds = 1.0 / 60.0;
// Full rate lasts this long after the last change, so the interface settles
// at once: clicks handed to the GUI one per frame, cards sized from the
// previous frame, hover colours easing in.
inline constexpr double kSettleSeconds = 0.5;

// What the loop knows once a frame is drawn.
struct FrameFacts {
    bool focused = true;
    bool visible = true;  // neither minimized nor hidden
    int width = 0;
    int height = 0;
    bool input = false;    // the GUI took input events, or keeps some for the next frames
    bool dropped = false;  // a file was dropped on the window
    bool moving = false;   // something drawn is on its way to rest
    bool typing = false;   // a text field has the keyboard: its caret blinks
    bool extracting = false;  // an extraction, a verification or a repair runs
    bool game_running = false;  // the status light pulses while the game runs
    bool pad = false;           // a gamepad is connected
    bool picture_changed = false;  // the frame differs from what the window shows, or the window needs repainting
};

// What the loop remembers from frame to frame.
struct Pacer {
    FrameFacts last;
    bool started = false;
    double changed_at = 0.0;  // clock of the last change
};

struct Pace {
    // Render and show this frame: when its picture changed, or while the
    // player works the focused window (the window library acts on keys such
    // as F12 in a shown frame); never for a window nobody sees, and never
    // for one left alone with nothing new to show (under software GL a
    // drawn frame costs tens of milliseconds).
    bool draw = true;
    // Seconds to sleep after it, waking early for any window event; 0 goes on
    // at the display's rate.
    double wait = 0.0;
};

// The pace after a frame has been built; clock counts seconds.
Pace nextPace(Pacer& pacer, const FrameFacts& facts, double clock);

}  // namespace shell
