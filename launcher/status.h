// What the launcher tells the player on its status line, one message per
// subject: a newer event about a subject replaces that subject's message, an
// action that makes a message untrue clears it, and the line shows the newest
// message still held. So a failed extraction never outlives a good one, and a
// mod's failure is not wiped by news about the disc.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace launcher {

enum class Subject {
    image,       // the chosen disc image: none chosen, not found
    extraction,  // the extraction of the chosen image: running, failed, waiting
    engine,      // the runner: not built
    game,        // the game: running, stopping, how it ended, why it did not start
    mods,        // a mod's hook
    settings,    // launcher.ini and the project folder
    count,
};

inline constexpr std::size_t kSubjectCount = static_cast<std::size_t>(Subject::count);

struct StatusBoard {
    std::array<std::string, kSubjectCount> text;
    std::array<std::uint64_t, kSubjectCount> said_at{};  // event number of each message, 0 when none
    std::uint64_t events = 0;

    const std::string& about(Subject subject) const { return text[static_cast<std::size_t>(subject)]; }
    // The newest message still held; empty when none is.
    const std::string& newest() const;
    // Replaces the subject's message; it becomes the newest.
    void set(Subject subject, std::string message);
    void clear(Subject subject);
};

}  // namespace launcher
