#include "app/pacing.h"

namespace shell {

namespace {

double idleWait(Pacer& pacer, const FrameFacts& facts, double clock) {
    const FrameFacts& last = pacer.last;
    const bool changed = !pacer.started || facts.input || facts.dropped || facts.focused != last.focused ||
                         facts.visible != last.visible || facts.width != last.width || facts.height != last.height ||
                         facts.extracting != last.extracting || facts.game_running != last.game_running ||
                         facts.pad != last.pad;
    if (changed) pacer.changed_at = clock;
    pacer.last = facts;
    pacer.started = true;

    // Nothing shows: only the heartbeat, to follow the game, the extraction and the files.
    if (!facts.visible) return kHeartbeatSeconds;
    if (clock - pacer.changed_at < kSettleSeconds || facts.moving || facts.extracting) return 0.0;
    // The caret and the status light move by themselves, but only for someone looking.
    if (facts.focused && (facts.typing || facts.game_running)) return 0.0;
    if (facts.focused && facts.pad) return kPadPollSeconds;
    return kHeartbeatSeconds;
}

}  // namespace

Pace nextPace(Pacer& pacer, const FrameFacts& facts, double clock) {
    Pace pace;
    pace.draw = facts.visible && (facts.picture_changed || (facts.focused && facts.input));
    pace.wait = idleWait(pacer, facts, clock);
    if (!pace.draw && pace.wait == 0.0) pace.wait = kFrameSeconds;
    return pace;
}

}  // namespace shell
