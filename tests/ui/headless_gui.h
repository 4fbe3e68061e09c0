// A Dear ImGui context without a window: frames are driven by the test with
// injected mouse and keyboard input, as a player would drive them.
#pragma once

#include "imgui.h"
#include "imgui_internal.h"

#include <functional>
#include <string>

namespace testing_support {

class HeadlessGui {
public:
    explicit HeadlessGui(float width = 1180, float height = 760);
    ~HeadlessGui();
    HeadlessGui(const HeadlessGui&) = delete;
    HeadlessGui& operator=(const HeadlessGui&) = delete;

    void setBody(std::function<void()> body) { body_ = std::move(body); }
    // Runs count frames of the body.
    void frames(int count = 1);
    // Moves the mouse there, presses and releases the button, one frame each.
    void click(float x, float y, int button = 0);
    void moveMouse(float x, float y);
    void pressKey(ImGuiKey key);
    void type(const std::string& utf8);

    // Where the last frame drew the nth widget with this label (its id string:
    // a button's text, "##iso", an invisible button's "n"); fails the test when absent.
    ImRect rectOf(const std::string& label, int nth = 0) const;
    ImVec2 centerOf(const std::string& label, int nth = 0) const;
    bool has(const std::string& label) const;
    // How many widgets with this label the last frame drew.
    int count(const std::string& label) const;
    void clickOn(const std::string& label, int nth = 0);

    // The keyboard and pad focus after the last frame: its rectangle, whether it is
    // the nth widget with that label, and its label ("" for none or unlabelled).
    ImRect focusRect() const;
    ImGuiID idOf(const std::string& label, int nth = 0) const;
    bool focusOn(const std::string& label, int nth = 0) const;
    std::string focusLabel() const;

private:
    std::function<void()> body_;
};

}  // namespace testing_support

// The stand-in for the window library and the desktop, steered by the tests.
namespace fake_platform {
extern double time;
extern bool focused;
extern std::string gamepad;
void queueKey(int raylib_key);
void reset();
}  // namespace fake_platform
