/*
 * Forks, sends the child's text back through a pipe and collects its exit status.
 */
#include "support/child.h"

#include <sys/wait.h>
#include <unistd.h>

namespace testing_support {

ChildResult runInChild(const std::function<std::string()>& body) {
    ChildResult run;
    int channel[2];
    if (::pipe(channel) != 0) {
        run.output = "pipe failed";
        return run;
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(channel[0]);
        const std::string text = body();
        // _exit skips the exit handlers and unflushed stdio that the child inherited from the
        // test.
        if (::write(channel[1], text.data(), text.size()) < 0) ::_exit(3);
        ::_exit(0);
    }
    ::close(channel[1]);
    char buffer[512];
    // Reading to the end comes before waitpid, or a text larger than the pipe would block the
    // child forever.
    for (ssize_t n; (n = ::read(channel[0], buffer, sizeof buffer)) > 0;)
        run.output.append(buffer, static_cast<size_t>(n));
    ::close(channel[0]);
    ::waitpid(pid, &run.status, 0);
    return run;
}

}  // namespace testing_support
