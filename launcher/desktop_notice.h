// A message shown by the desktop rather than by the launcher's window, for
// when that window cannot open and no terminal shows standard error (a start
// from the application menu).
#pragma once

#include <string>

namespace launcher {

// Tools tried, in this order, each only when found on the search path.
inline constexpr const char* kNoticeTools[] = {"notify-send", "zenity", "kdialog", "xmessage"};

// Shows title and message with the first tool that takes it: one that exits
// with 0 (a notification was sent) or is still showing its dialog after a
// moment; one that fails (no display, no notification service) passes it on.
// search_path is a PATH value. Returns the tool's name, empty when none took it.
std::string showDesktopNotice(const std::string& title, const std::string& message, const std::string& search_path);

}  // namespace launcher
