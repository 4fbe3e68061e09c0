// A piece of a test run in a forked child process, for what must not touch the
// test itself: another user, a resource limit, a mount namespace.
#pragma once

#include <functional>
#include <string>

namespace testing_support {

struct ChildResult {
    std::string output;  // what body returned, read through a pipe
    int status = 0;      // the child's ending, as waitpid reports it
};

// Forks, runs body in the child and ends it with 0 once its text is written;
// body may also end the child itself with _exit.
ChildResult runInChild(const std::function<std::string()>& body);

}  // namespace testing_support
