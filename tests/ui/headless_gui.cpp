/*
 * Runs Dear ImGui frames without a window and remembers what each one drew, so that tests can find
 * widgets by label and act on them. During a frame the item hooks collect ids, labels and
 * rectangles; frames() publishes them once the frame is complete, and the lookups read only that
 * published copy. The input methods queue an event and draw a frame to have it processed, so a
 * widget must have been drawn before it can be clicked. The records and the fake platform values
 * are globals, shared by whatever runs in the process.
 */
#include "ui/headless_gui.h"

#include "ui/platform.h"
#include "ui/ui.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdarg>
#include <deque>
#include <unordered_map>
#include <vector>

namespace {

struct SeenItem {
    std::string label;
    ImRect rect;
    ImGuiID id;
};

// The map keeps one rectangle per id, the last one reported, while the vector keeps drawing order
// and repeated labels, which is what lets nth tell equal labels apart.
std::unordered_map<ImGuiID, ImRect> item_rects, item_rects_drawn;
std::vector<SeenItem> items_drawing, items_drawn;

}  // namespace

// Dear ImGui's item hooks: every widget reports its rectangle and label.
void ImGuiTestEngineHook_ItemAdd(ImGuiContext*, ImGuiID id, const ImRect& bb, const ImGuiLastItemData*) {
    item_rects[id] = bb;
}
void ImGuiTestEngineHook_ItemInfo(ImGuiContext*, ImGuiID id, const char* label, ImGuiItemStatusFlags) {
    // ImGui reports an item's rectangle before its label, so the rectangle is normally there
    // already; for an id not added in this frame, operator[] yields an empty one.
    items_drawing.push_back({label != nullptr ? label : "", item_rects[id], id});
}
void ImGuiTestEngineHook_Log(ImGuiContext*, const char*, ...) {}
const char* ImGuiTestEngine_FindItemDebugLabel(ImGuiContext*, ImGuiID) { return nullptr; }

namespace testing_support {

HeadlessGui::HeadlessGui(float width, float height) {
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(width, height);
    // ImGui's clock advances by a fixed step per frame, whatever the real time: 60 frames are one
    // second to it.
    io.DeltaTime = 1.0f / 60.0f;
    io.BackendFlags |= ImGuiBackendFlags_RendererHasTextures | ImGuiBackendFlags_HasGamepad;
    io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard | ImGuiConfigFlags_NavEnableGamepad;
    ImFont* font = io.Fonts->AddFontDefault();
    io.FontDefault = font;
    ui::applyTheme(font, font, font);
    // ImGui calls the item hooks only while this is set; without it no widget would ever be found.
    GImGui->TestEngineHookItems = true;
}

HeadlessGui::~HeadlessGui() { ImGui::DestroyContext(); }

void HeadlessGui::frames(int count) {
    for (int i = 0; i < count; ++i) {
        items_drawing.clear();
        item_rects.clear();
        ImGui::NewFrame();
        if (body_) body_();
        ImGui::Render();
        // Copied only after Render, so a lookup made while the body is drawing sees the whole
        // previous frame and not half of the current one.
        items_drawn = items_drawing;
        item_rects_drawn = item_rects;
        // Stand in for a renderer: every texture request is served at once.
        for (ImTextureData* tex : ImGui::GetPlatformIO().Textures) {
            // The constructor announced a backend that handles textures, so the requests must be
            // answered here. The id 1 is only a placeholder, since nothing is drawn with it.
            if (tex->Status == ImTextureStatus_WantCreate) {
                tex->SetTexID(static_cast<ImTextureID>(1));
                tex->SetStatus(ImTextureStatus_OK);
            } else if (tex->Status == ImTextureStatus_WantUpdates) {
                tex->SetStatus(ImTextureStatus_OK);
            } else if (tex->Status == ImTextureStatus_WantDestroy && tex->UnusedFrames > 0) {
                tex->SetTexID(ImTextureID_Invalid);
                tex->SetStatus(ImTextureStatus_Destroyed);
            }
        }
    }
}

void HeadlessGui::moveMouse(float x, float y) {
    ImGui::GetIO().AddMousePosEvent(x, y);
    frames();
}

// Press and release get separate frames because an ordinary button acts on the release. One click
// takes three frames, so two in a row put their presses 3/60 = 0.05 s apart, well within ImGui's
// default double-click time of 0.30 s.
void HeadlessGui::click(float x, float y, int button) {
    moveMouse(x, y);
    ImGui::GetIO().AddMouseButtonEvent(button, true);
    frames();
    ImGui::GetIO().AddMouseButtonEvent(button, false);
    frames();
}

void HeadlessGui::pressKey(ImGuiKey key) {
    ImGui::GetIO().AddKeyEvent(key, true);
    frames();
    ImGui::GetIO().AddKeyEvent(key, false);
    frames();
}

// A label matches its whole text or, for labels with a hidden id part, the text shown.
bool labelled(const std::string& item_label, const std::string& label) {
    // "Abrir##x" is found as "Abrir" or by its full text. A label that starts with ##, such as
    // "##row", matches only in full, as its shown part is empty.
    return item_label == label || (item_label.find("##") != std::string::npos && item_label.find("##") != 0 &&
                                   item_label.substr(0, item_label.find("##")) == label);
}

// nth is counted down only on a match, and the count carries over from the labelled items to the
// search by id.
ImRect HeadlessGui::rectOf(const std::string& label, int nth) const {
    for (const SeenItem& item : items_drawn)
        if (labelled(item.label, label) && nth-- == 0) return item.rect;
    // Widgets that report no label (combo boxes): an item with that id directly in some window.
    for (ImGuiWindow* window : GImGui->Windows) {
        // Hashing the label with the window's id as seed gives the id ImGui itself computes, but
        // only for widgets not nested under a pushed id.
        auto it = item_rects_drawn.find(ImHashStr(label.c_str(), 0, window->ID));
        if (it != item_rects_drawn.end() && nth-- == 0) return it->second;
    }
    ADD_FAILURE() << "no widget labelled \"" << label << "\" in the last frame";
    // ADD_FAILURE does not stop the test, so the caller gets a rectangle off the screen, where a
    // click at its center (-99.5, -99.5) hits no widget.
    return ImRect(-100, -100, -99, -99);
}

ImVec2 HeadlessGui::centerOf(const std::string& label, int nth) const { return rectOf(label, nth).GetCenter(); }

bool HeadlessGui::has(const std::string& label) const {
    for (const SeenItem& item : items_drawn)
        if (labelled(item.label, label)) return true;
    for (ImGuiWindow* window : GImGui->Windows)
        if (item_rects_drawn.count(ImHashStr(label.c_str(), 0, window->ID)) != 0) return true;
    return false;
}

int HeadlessGui::count(const std::string& label) const {
    // Counts labelled items only: a widget that has() finds through its id alone counts as 0 here.
    return static_cast<int>(std::count_if(items_drawn.begin(), items_drawn.end(),
                                          [&](const SeenItem& item) { return labelled(item.label, label); }));
}

void HeadlessGui::clickOn(const std::string& label, int nth) {
    const ImVec2 at = centerOf(label, nth);
    click(at.x, at.y);
}

ImGuiID HeadlessGui::idOf(const std::string& label, int nth) const {
    for (const SeenItem& item : items_drawn)
        if (labelled(item.label, label) && nth-- == 0) return item.id;
    for (ImGuiWindow* window : GImGui->Windows) {
        const ImGuiID id = ImHashStr(label.c_str(), 0, window->ID);
        if (item_rects_drawn.count(id) != 0 && nth-- == 0) return id;
    }
    ADD_FAILURE() << "no widget labelled \"" << label << "\" in the last frame";
    return 0;
}

ImRect HeadlessGui::focusRect() const {
    auto it = item_rects_drawn.find(GImGui->NavId);
    return it != item_rects_drawn.end() ? it->second : ImRect(-100, -100, -99, -99);
}

bool HeadlessGui::focusOn(const std::string& label, int nth) const {
    const ImRect want = rectOf(label, nth), got = focusRect();
    // Without the NavId test, no focus and a missing widget would compare equal, as both yield the
    // same off-screen rectangle.
    return GImGui->NavId != 0 && want.Min.x == got.Min.x && want.Min.y == got.Min.y && want.Max.x == got.Max.x &&
           want.Max.y == got.Max.y;
}

std::string HeadlessGui::focusLabel() const {
    for (const SeenItem& item : items_drawn)
        if (item.id == GImGui->NavId) return item.label;
    return "";
}

void HeadlessGui::type(const std::string& utf8) {
    // The characters go to whichever text field is active, so one has to be clicked or focused
    // first.
    ImGui::GetIO().AddInputCharactersUTF8(utf8.c_str());
    frames();
}

}  // namespace testing_support

namespace fake_platform {
double time = 0;
bool focused = true;
std::string gamepad;
std::deque<int> keys;

void queueKey(int raylib_key) { keys.push_back(raylib_key); }

// These globals outlive a single test; resetting them keeps one test's values out of the next.
void reset() {
    time = 0;
    focused = true;
    gamepad.clear();
    keys.clear();
}
}  // namespace fake_platform

namespace ui {

double platformTime() { return fake_platform::time; }

bool windowFocused() { return fake_platform::focused; }

bool drawActionIcon(const std::string&, float) { return false; }

int nextKeyPressed() {
    // 0 means no key is waiting, as with raylib's GetKeyPressed; otherwise each call takes the
    // oldest queued key.
    if (fake_platform::keys.empty()) return 0;
    int key = fake_platform::keys.front();
    fake_platform::keys.pop_front();
    return key;
}

std::string gamepadName() { return fake_platform::gamepad; }

std::string graphicsRenderer() { return "Placa de teste"; }

std::string graphicsVersion() { return "4.6 teste"; }

}  // namespace ui
