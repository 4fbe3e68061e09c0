// A fresh project folder, its model, and the whole launcher window drawn
// headless at a given size: the starting point of every interface test that
// drives the real frame.
#pragma once

#include "launcher/app.h"
#include "support/project.h"
#include "support/temp_dir.h"
#include "ui/frame.h"
#include "ui/headless_gui.h"
#include "ui/ui.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <memory>
#include <thread>

namespace testing_support {

class LauncherWindow : public ::testing::Test {
protected:
    explicit LauncherWindow(float height = 760) : gui(1180, height), height_(height) {}

    void SetUp() override {
        fake_platform::reset();
        ui::resetFrameState();
        app = startApp(tmp.path());
        gui.setBody([this] { ui::draw(*app, state, 1180, height_); });
    }
    void TearDown() override {
        if (app->worker.joinable()) app->worker.join();
        // -1 is a game only another user's processes hold: never a pid to signal.
        if (app->pid > 0) {
            kill(static_cast<pid_t>(app->pid), SIGKILL);
            while (app->running()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    // Frames go on, as in the window, until the condition holds; fails after a generous deadline.
    void framesUntil(const std::function<bool()>& condition) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!condition() && std::chrono::steady_clock::now() < deadline) {
            gui.frames();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_TRUE(condition());
    }
    // Until the watch's worker has brought the chosen image's check in, and is done.
    void framesUntilChecked() {
        framesUntil([this] { return state.disc.checkedFor(app->settings.iso) && !state.disc.busy(); });
        gui.frames();
    }

    TempDir tmp;
    std::unique_ptr<launcher::App> app;
    ui::State state;
    HeadlessGui gui;

private:
    float height_;
};

}  // namespace testing_support
