#include "launcher/desktop_notice.h"

#include <chrono>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace launcher {

namespace {

// A dialog still open after this long is showing; a tool that cannot show
// anything (no display, no notification service) has given up well before.
constexpr std::chrono::milliseconds kShowingAfter{1500};

std::string findTool(const std::string& name, const std::string& search_path) {
    size_t start = 0;
    while (start <= search_path.size()) {
        size_t end = search_path.find(':', start);
        if (end == std::string::npos) end = search_path.size();
        const std::string dir = search_path.substr(start, end - start);
        start = end + 1;
        if (dir.empty() || dir.front() != '/') continue;  // a relative entry would depend on the working folder
        const std::string candidate = dir + "/" + name;
        struct stat st{};
        if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return {};
}

std::vector<std::string> toolArguments(const std::string& tool, const std::string& title, const std::string& message) {
    if (tool == "notify-send") return {tool, "--urgency=critical", "--app-name=" + title, title, message};
    if (tool == "zenity") return {tool, "--error", "--no-markup", "--title=" + title, "--text=" + message};
    if (tool == "kdialog") return {tool, "--title", title, "--error", message};
    return {tool, "-center", "-title", title, title + "\n\n" + message};
}

enum class Outcome { Shown, Failed };

// Runs the tool in a session of its own, so a dialog left open outlives the launcher.
Outcome runTool(const std::string& path, const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const pid_t child = ::fork();
    if (child < 0) return Outcome::Failed;
    if (child == 0) {
        ::setsid();
        const int null = ::open("/dev/null", O_RDWR);
        if (null >= 0) {
            ::dup2(null, 0);
            ::dup2(null, 1);
            ::dup2(null, 2);
        }
        ::execv(path.c_str(), argv.data());
        ::_exit(127);
    }
    const auto deadline = std::chrono::steady_clock::now() + kShowingAfter;
    while (std::chrono::steady_clock::now() < deadline) {
        int st = 0;
        const pid_t done = ::waitpid(child, &st, WNOHANG);
        if (done == child) return WIFEXITED(st) && WEXITSTATUS(st) == 0 ? Outcome::Shown : Outcome::Failed;
        if (done < 0) return Outcome::Failed;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return Outcome::Shown;
}

}  // namespace

std::string showDesktopNotice(const std::string& title, const std::string& message, const std::string& search_path) {
    for (const char* name : kNoticeTools) {
        const std::string path = findTool(name, search_path);
        if (path.empty()) continue;
        if (runTool(path, toolArguments(name, title, message)) == Outcome::Shown) return name;
    }
    return {};
}

}  // namespace launcher
