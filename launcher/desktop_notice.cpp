#include "launcher/desktop_notice.h"

#include "launcher/platform/platform.h"

#include <vector>

namespace launcher {

namespace {

// A dialog still open after this long is showing; a tool that cannot show
// anything (no display, no notification service) has given up well before.
constexpr int kShowingAfterMs = 1500;

std::string findTool(const std::string& name, const std::string& search_path) {
    size_t start = 0;
    while (start <= search_path.size()) {
        size_t end = search_path.find(':', start);
        if (end == std::string::npos) end = search_path.size();
        const std::string dir = search_path.substr(start, end - start);
        start = end + 1;
        if (dir.empty() || dir.front() != '/') continue;  // a relative entry would depend on the working folder
        const std::string candidate = dir + "/" + name;
        if (executableFile(candidate)) return candidate;
    }
    return {};
}

std::vector<std::string> toolArguments(const std::string& tool, const std::string& title, const std::string& message) {
    if (tool == "notify-send") return {tool, "--urgency=critical", "--app-name=" + title, title, message};
    if (tool == "zenity") return {tool, "--error", "--no-markup", "--title=" + title, "--text=" + message};
    if (tool == "kdialog") return {tool, "--title", title, "--error", message};
    return {tool, "-center", "-title", title, title + "\n\n" + message};
}

}  // namespace

std::string showDesktopNotice(const std::string& title, const std::string& message, const std::string& search_path) {
    for (const char* name : kNoticeTools) {
        const std::string path = findTool(name, search_path);
        if (path.empty()) continue;
        // 0: a notification went out; -1: a dialog is still on the screen.
        const int code = runDetached(path, toolArguments(name, title, message), kShowingAfterMs);
        if (code == 0 || code == -1) return name;
    }
    return {};
}

}  // namespace launcher
