// The launch tests' project: a stand-in runner that behaves as files in the
// project ask, the model started there, and ways to watch processes come and go.
#pragma once

#include "launcher/app.h"
#include "support/project.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <sstream>
#include <string>
#include <sys/file.h>
#include <sys/types.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace launch_fixture {

namespace fs = std::filesystem;
using testing_support::readFile;
using testing_support::TempDir;
using testing_support::writeFile;

inline const char* const kEnded = "O jogo foi encerrado";
inline const char* const kFailed = "O jogo terminou com erro (veja o log)";
inline const char* const kStopping = "Encerrando o jogo\u2026";

// A stand-in runner: prints what it was given, then behaves as files in the project ask.
inline const char* const kStandIn = R"sh(#!/bin/sh
echo started >>runner-starts
echo "argc=$#"
for a in "$@"; do echo "arg=$a"; done
echo "cwd=$(pwd)"
if [ -e recomp/diagnostics/gs-dump/cena.request ]; then echo request=present; else echo request=absent; fi
env | sed 's/^/env=/'
[ -f runner-environ ] && cat /proc/$$/environ >"$(cat runner-environ)"
[ -f runner-sleep ] && sleep "$(cat runner-sleep)"
[ -f runner-touch ] && touch "$(cat runner-touch)"
[ -f runner-stubborn ] && trap '' TERM
# A runner that saves on SIGTERM, and dies at once on a second one (the default
# action, restored as it starts to save).
if [ -f runner-saves ]; then
  trap 'echo term >>terms; trap - TERM; sleep "$(cat runner-saves)"; echo complete >save; exit 0' TERM
  touch runner-ready
  while :; do sleep 0.05; done
fi
[ -f runner-crashes ] && kill -SEGV $$
# Children live while the file that asked for them is there (or until they are ended).
if [ -f runner-detach ]; then
  # Children in sessions of their own, still holding what the game inherited, left behind.
  setsid sh -c 'echo $$ >>children; while [ -e runner-detach ]; do sleep 0.05; done' &
  setsid sh -c 'echo $$ >>children; while [ -e runner-detach ]; do sleep 0.05; done' &
  exit 0
fi
if [ -f runner-children ]; then
  while [ -e runner-children ]; do sleep 0.05; done & echo $! >>children
  while [ -e runner-children ]; do sleep 0.05; done & echo $! >>children
  wait
fi
exit "$(cat runner-exit 2>/dev/null || echo 0)"
)sh";

class Launch : public ::testing::Test {
protected:
    void SetUp() override {
        runner = testing_support::writeRunner(tmp.path(), kStandIn);
        testing_support::writeReadyDisc(tmp.path());
        app = testing_support::startApp(tmp.path());
    }
    void TearDown() override {
        if (app->pid > 0) {
            kill(static_cast<pid_t>(-app->pid), SIGKILL);
            waitEnd();
        }
        // What a stopped runner left holding its lock (a shell's sleep) goes too.
        for (const launcher::App::Leftover& leftover : app->leftovers) kill(static_cast<pid_t>(leftover.pid), SIGKILL);
    }
    void waitEnd(launcher::App* model = nullptr) {
        if (model == nullptr) model = app.get();
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (model->running() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_EQ(model->pid, 0);
    }
    // The pids of the game's own children, once both have started.
    std::vector<pid_t> gameChildren() const {
        std::vector<pid_t> pids;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (pids.size() < 2 && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            std::istringstream lines(readFile(tmp / "children"));
            pids.clear();
            for (pid_t pid; lines >> pid;) pids.push_back(pid);
        }
        return pids;
    }
    size_t starts() const {
        const std::string text = readFile(tmp / "runner-starts");
        return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
    }
    std::string log() const { return readFile(tmp / "ps2recomp/logs/runner.log"); }
    TempDir tmp;
    fs::path runner;
    std::unique_ptr<launcher::App> app;
};


// Gone for good: no such process, or a zombie nobody has reaped yet.
inline bool processGone(pid_t pid) {
    if (kill(pid, 0) != 0) return errno == ESRCH;
    std::string stat = readFile("/proc/" + std::to_string(pid) + "/stat");
    const size_t close = stat.rfind(')');
    return close != std::string::npos && stat.compare(close + 2, 1, "Z") == 0;
}

inline bool allGone(const std::vector<pid_t>& pids) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (;;) {
        if (std::all_of(pids.begin(), pids.end(), processGone)) return true;
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// Waits until the file exists.
inline bool appears(const fs::path& file) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!fs::exists(file)) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// The leftovers a launcher knows of, once it has looked.
inline std::vector<launcher::App::Leftover> leftoversOf(launcher::App& model) {
    model.running();
    return model.leftovers;
}

// Polls until the model sees no leftover any more.
inline bool leftoversGone(launcher::App& model) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!leftoversOf(model).empty()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// Every one of these processes is among the leftovers, under its name as the
// system shows it (the stand-in's helpers are shells; their sleeps come and go beside them).
inline bool named(const std::vector<launcher::App::Leftover>& leftovers, const std::vector<pid_t>& pids) {
    return std::all_of(pids.begin(), pids.end(), [&](pid_t pid) {
        const std::string comm = readFile("/proc/" + std::to_string(pid) + "/comm");
        return std::any_of(leftovers.begin(), leftovers.end(), [&](const launcher::App::Leftover& l) {
            return l.pid == pid && !l.name.empty() && comm == l.name + "\n";
        });
    });
}

// A process of its own session and group, started by this test: sleep, with
// the game's lock taken first when asked.
inline pid_t startProcess(const fs::path& lock = {}) {
    const pid_t child = fork();
    if (child == 0) {
        setsid();
        if (!lock.empty()) {
            const int fd = open(lock.c_str(), O_RDWR | O_CREAT, 0644);
            if (fd < 0 || flock(fd, LOCK_EX) != 0) _exit(3);
        }
        execlp("sleep", "sleep", "300", static_cast<char*>(nullptr));
        _exit(127);
    }
    return child;
}

inline void waitUntilHeld(const fs::path& lock) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
        const int fd = open(lock.c_str(), O_RDONLY);
        const bool held = fd >= 0 && flock(fd, LOCK_SH | LOCK_NB) != 0;
        if (fd >= 0) close(fd);
        if (held) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

}  // namespace launch_fixture
