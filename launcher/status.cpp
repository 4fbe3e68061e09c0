/*
 * Ranks the subjects' messages by a rising event counter that set advances and newest compares.
 */
#include "launcher/status.h"

namespace launcher {

const std::string& StatusBoard::newest() const {
    std::size_t newest = 0;
    for (std::size_t i = 1; i < kSubjectCount; ++i)
        if (said_at[i] > said_at[newest]) newest = i;
    return text[newest];  // with nothing said, every message is empty
}

void StatusBoard::set(Subject subject, std::string message) {
    const auto i = static_cast<std::size_t>(subject);
    text[i] = std::move(message);
    // Zero ranks an empty message below every held one, whose numbers start at 1.
    said_at[i] = text[i].empty() ? 0 : ++events;
}

void StatusBoard::clear(Subject subject) { set(subject, {}); }

}  // namespace launcher
