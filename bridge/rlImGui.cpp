#include "rlImGui.h"

#include "imgui_internal.h"
#include "rlgl.h"

#include <GLFW/glfw3.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

float rlImGuiUiScale = 1.0f;

namespace {

struct KeyPair {
    int raylib_key;
    ImGuiKey imgui_key;
};

constexpr KeyPair kKeyMap[] = {
    {KEY_APOSTROPHE, ImGuiKey_Apostrophe}, {KEY_COMMA, ImGuiKey_Comma}, {KEY_MINUS, ImGuiKey_Minus},
    {KEY_PERIOD, ImGuiKey_Period}, {KEY_SLASH, ImGuiKey_Slash}, {KEY_ZERO, ImGuiKey_0}, {KEY_ONE, ImGuiKey_1},
    {KEY_TWO, ImGuiKey_2}, {KEY_THREE, ImGuiKey_3}, {KEY_FOUR, ImGuiKey_4}, {KEY_FIVE, ImGuiKey_5},
    {KEY_SIX, ImGuiKey_6}, {KEY_SEVEN, ImGuiKey_7}, {KEY_EIGHT, ImGuiKey_8}, {KEY_NINE, ImGuiKey_9},
    {KEY_SEMICOLON, ImGuiKey_Semicolon}, {KEY_EQUAL, ImGuiKey_Equal}, {KEY_A, ImGuiKey_A}, {KEY_B, ImGuiKey_B},
    {KEY_C, ImGuiKey_C}, {KEY_D, ImGuiKey_D}, {KEY_E, ImGuiKey_E}, {KEY_F, ImGuiKey_F}, {KEY_G, ImGuiKey_G},
    {KEY_H, ImGuiKey_H}, {KEY_I, ImGuiKey_I}, {KEY_J, ImGuiKey_J}, {KEY_K, ImGuiKey_K}, {KEY_L, ImGuiKey_L},
    {KEY_M, ImGuiKey_M}, {KEY_N, ImGuiKey_N}, {KEY_O, ImGuiKey_O}, {KEY_P, ImGuiKey_P}, {KEY_Q, ImGuiKey_Q},
    {KEY_R, ImGuiKey_R}, {KEY_S, ImGuiKey_S}, {KEY_T, ImGuiKey_T}, {KEY_U, ImGuiKey_U}, {KEY_V, ImGuiKey_V},
    {KEY_W, ImGuiKey_W}, {KEY_X, ImGuiKey_X}, {KEY_Y, ImGuiKey_Y}, {KEY_Z, ImGuiKey_Z},
    {KEY_SPACE, ImGuiKey_Space}, {KEY_ESCAPE, ImGuiKey_Escape}, {KEY_ENTER, ImGuiKey_Enter}, {KEY_TAB, ImGuiKey_Tab},
    {KEY_BACKSPACE, ImGuiKey_Backspace}, {KEY_INSERT, ImGuiKey_Insert}, {KEY_DELETE, ImGuiKey_Delete},
    {KEY_RIGHT, ImGuiKey_RightArrow}, {KEY_LEFT, ImGuiKey_LeftArrow}, {KEY_DOWN, ImGuiKey_DownArrow},
    {KEY_UP, ImGuiKey_UpArrow}, {KEY_PAGE_UP, ImGuiKey_PageUp}, {KEY_PAGE_DOWN, ImGuiKey_PageDown},
    {KEY_HOME, ImGuiKey_Home}, {KEY_END, ImGuiKey_End}, {KEY_CAPS_LOCK, ImGuiKey_CapsLock},
    {KEY_SCROLL_LOCK, ImGuiKey_ScrollLock}, {KEY_NUM_LOCK, ImGuiKey_NumLock}, {KEY_PRINT_SCREEN, ImGuiKey_PrintScreen},
    {KEY_PAUSE, ImGuiKey_Pause}, {KEY_F1, ImGuiKey_F1}, {KEY_F2, ImGuiKey_F2}, {KEY_F3, ImGuiKey_F3},
    {KEY_F4, ImGuiKey_F4}, {KEY_F5, ImGuiKey_F5}, {KEY_F6, ImGuiKey_F6}, {KEY_F7, ImGuiKey_F7}, {KEY_F8, ImGuiKey_F8},
    {KEY_F9, ImGuiKey_F9}, {KEY_F10, ImGuiKey_F10}, {KEY_F11, ImGuiKey_F11}, {KEY_F12, ImGuiKey_F12},
    {KEY_LEFT_SHIFT, ImGuiKey_LeftShift}, {KEY_LEFT_CONTROL, ImGuiKey_LeftCtrl}, {KEY_LEFT_ALT, ImGuiKey_LeftAlt},
    {KEY_LEFT_SUPER, ImGuiKey_LeftSuper}, {KEY_RIGHT_SHIFT, ImGuiKey_RightShift},
    {KEY_RIGHT_CONTROL, ImGuiKey_RightCtrl}, {KEY_RIGHT_ALT, ImGuiKey_RightAlt},
    {KEY_RIGHT_SUPER, ImGuiKey_RightSuper}, {KEY_KB_MENU, ImGuiKey_Menu},
    {KEY_LEFT_BRACKET, ImGuiKey_LeftBracket}, {KEY_BACKSLASH, ImGuiKey_Backslash},
    {KEY_RIGHT_BRACKET, ImGuiKey_RightBracket}, {KEY_GRAVE, ImGuiKey_GraveAccent},
    {KEY_KP_0, ImGuiKey_Keypad0}, {KEY_KP_1, ImGuiKey_Keypad1}, {KEY_KP_2, ImGuiKey_Keypad2},
    {KEY_KP_3, ImGuiKey_Keypad3}, {KEY_KP_4, ImGuiKey_Keypad4}, {KEY_KP_5, ImGuiKey_Keypad5},
    {KEY_KP_6, ImGuiKey_Keypad6}, {KEY_KP_7, ImGuiKey_Keypad7}, {KEY_KP_8, ImGuiKey_Keypad8},
    {KEY_KP_9, ImGuiKey_Keypad9}, {KEY_KP_DECIMAL, ImGuiKey_KeypadDecimal}, {KEY_KP_DIVIDE, ImGuiKey_KeypadDivide},
    {KEY_KP_MULTIPLY, ImGuiKey_KeypadMultiply}, {KEY_KP_SUBTRACT, ImGuiKey_KeypadSubtract},
    {KEY_KP_ADD, ImGuiKey_KeypadAdd}, {KEY_KP_ENTER, ImGuiKey_KeypadEnter}, {KEY_KP_EQUAL, ImGuiKey_KeypadEqual},
};

// raylib names pad buttons by position (the face button at the bottom is A on
// an Xbox pad, cross on a PlayStation one), as Dear ImGui does.
struct PadButtonPair {
    int raylib_button;
    ImGuiKey imgui_key;
};

constexpr PadButtonPair kPadButtons[] = {
    {GAMEPAD_BUTTON_LEFT_FACE_UP, ImGuiKey_GamepadDpadUp},       {GAMEPAD_BUTTON_LEFT_FACE_RIGHT, ImGuiKey_GamepadDpadRight},
    {GAMEPAD_BUTTON_LEFT_FACE_DOWN, ImGuiKey_GamepadDpadDown},   {GAMEPAD_BUTTON_LEFT_FACE_LEFT, ImGuiKey_GamepadDpadLeft},
    {GAMEPAD_BUTTON_RIGHT_FACE_UP, ImGuiKey_GamepadFaceUp},      {GAMEPAD_BUTTON_RIGHT_FACE_RIGHT, ImGuiKey_GamepadFaceRight},
    {GAMEPAD_BUTTON_RIGHT_FACE_DOWN, ImGuiKey_GamepadFaceDown},  {GAMEPAD_BUTTON_RIGHT_FACE_LEFT, ImGuiKey_GamepadFaceLeft},
    {GAMEPAD_BUTTON_LEFT_TRIGGER_1, ImGuiKey_GamepadL1},         {GAMEPAD_BUTTON_RIGHT_TRIGGER_1, ImGuiKey_GamepadR1},
    {GAMEPAD_BUTTON_LEFT_TRIGGER_2, ImGuiKey_GamepadL2},         {GAMEPAD_BUTTON_RIGHT_TRIGGER_2, ImGuiKey_GamepadR2},
    {GAMEPAD_BUTTON_MIDDLE_LEFT, ImGuiKey_GamepadBack},          {GAMEPAD_BUTTON_MIDDLE_RIGHT, ImGuiKey_GamepadStart},
    {GAMEPAD_BUTTON_LEFT_THUMB, ImGuiKey_GamepadL3},             {GAMEPAD_BUTTON_RIGHT_THUMB, ImGuiKey_GamepadR3},
};

// A stick direction: the axis and the travel from the dead zone to full.
struct PadStickPair {
    int axis;
    float from, to;
    ImGuiKey imgui_key;
};

constexpr PadStickPair kPadSticks[] = {
    {GAMEPAD_AXIS_LEFT_X, -0.25f, -1.0f, ImGuiKey_GamepadLStickLeft},
    {GAMEPAD_AXIS_LEFT_X, 0.25f, 1.0f, ImGuiKey_GamepadLStickRight},
    {GAMEPAD_AXIS_LEFT_Y, -0.25f, -1.0f, ImGuiKey_GamepadLStickUp},
    {GAMEPAD_AXIS_LEFT_Y, 0.25f, 1.0f, ImGuiKey_GamepadLStickDown},
    {GAMEPAD_AXIS_RIGHT_X, -0.25f, -1.0f, ImGuiKey_GamepadRStickLeft},
    {GAMEPAD_AXIS_RIGHT_X, 0.25f, 1.0f, ImGuiKey_GamepadRStickRight},
    {GAMEPAD_AXIS_RIGHT_Y, -0.25f, -1.0f, ImGuiKey_GamepadRStickUp},
    {GAMEPAD_AXIS_RIGHT_Y, 0.25f, 1.0f, ImGuiKey_GamepadRStickDown},
};

struct CursorPair {
    ImGuiMouseCursor imgui_cursor;
    int raylib_cursor;
};

constexpr CursorPair kCursorMap[] = {
    {ImGuiMouseCursor_Arrow, MOUSE_CURSOR_ARROW},          {ImGuiMouseCursor_TextInput, MOUSE_CURSOR_IBEAM},
    {ImGuiMouseCursor_ResizeAll, MOUSE_CURSOR_RESIZE_ALL}, {ImGuiMouseCursor_ResizeNS, MOUSE_CURSOR_RESIZE_NS},
    {ImGuiMouseCursor_ResizeEW, MOUSE_CURSOR_RESIZE_EW},   {ImGuiMouseCursor_ResizeNESW, MOUSE_CURSOR_RESIZE_NESW},
    {ImGuiMouseCursor_ResizeNWSE, MOUSE_CURSOR_RESIZE_NWSE}, {ImGuiMouseCursor_Hand, MOUSE_CURSOR_POINTING_HAND},
    {ImGuiMouseCursor_NotAllowed, MOUSE_CURSOR_NOT_ALLOWED},
};

// Ends a sleeping frame wait when its time is up. raylib's event waiting
// sleeps without a timeout, and only an event ends it: this thread posts an
// empty one at the deadline. It shares nothing else with the frame loop.
struct Alarm {
    std::mutex mutex;
    std::condition_variable changed;
    std::chrono::steady_clock::time_point due;
    bool armed = false;
    bool quit = false;
    std::thread thread;
};

void runAlarm(Alarm* alarm) {
    std::unique_lock lock(alarm->mutex);
    while (!alarm->quit) {
        if (!alarm->armed) {
            alarm->changed.wait(lock);
        } else if (alarm->changed.wait_until(lock, alarm->due) == std::cv_status::timeout && alarm->armed &&
                   std::chrono::steady_clock::now() >= alarm->due) {
            alarm->armed = false;
            glfwPostEmptyEvent();
        }
    }
}

// A key as the window system reported it, with the modifiers held at that
// moment, or a typed character (codepoint not 0).
struct KeyEvent {
    ImGuiKey key = ImGuiKey_None;
    bool down = false;
    bool ctrl = false, shift = false, alt = false, super = false;
    unsigned int codepoint = 0;
};

struct BridgeState {
    GLFWwindow* window = nullptr;
    std::deque<KeyEvent> keys;  // keys and characters in the order typed, not yet handed to the GUI
    int frames_since_press = 2;
    GLFWmousebuttonfun previous_mouse_button = nullptr;
    GLFWkeyfun previous_key = nullptr;
    GLFWcursorposfun previous_cursor = nullptr;
    GLFWwindowrefreshfun previous_refresh = nullptr;
    GLFWcharfun previous_char = nullptr;
    GLFWscrollfun previous_scroll = nullptr;
    bool focused = true;
    float scale = 1.0f;  // the interface scale the last mouse position was divided by
    ImGuiMouseCursor cursor = ImGuiMouseCursor_COUNT;
    std::vector<unsigned char> upload;  // packed rows for partial texture updates
    bool had_input = false;
    bool frame_ended = false;
    bool damaged = true;  // the window's content must be drawn again whatever the GUI shows
    // Everything that decides the pixels of a GUI frame, flattened: the one on
    // screen and the one just ended.
    std::vector<unsigned char> shown_picture, picture;
    Alarm alarm;
};

BridgeState* bridge = nullptr;

const char* getClipboard(ImGuiContext*) { return GetClipboardText(); }
void setClipboard(ImGuiContext*, const char* text) { SetClipboardText(text); }

void createTexture(ImTextureData* tex) {
    IM_ASSERT(tex->Format == ImTextureFormat_RGBA32 && "the bridge uploads RGBA32 only");
    unsigned int id = rlLoadTexture(tex->GetPixels(), tex->Width, tex->Height,
                                    PIXELFORMAT_UNCOMPRESSED_R8G8B8A8, 1);
    // rlgl defaults to nearest filtering and repeat; the font atlas needs bilinear and clamp.
    rlTextureParameters(id, RL_TEXTURE_MIN_FILTER, RL_TEXTURE_FILTER_LINEAR);
    rlTextureParameters(id, RL_TEXTURE_MAG_FILTER, RL_TEXTURE_FILTER_LINEAR);
    rlTextureParameters(id, RL_TEXTURE_WRAP_S, RL_TEXTURE_WRAP_CLAMP);
    rlTextureParameters(id, RL_TEXTURE_WRAP_T, RL_TEXTURE_WRAP_CLAMP);
    tex->SetTexID(static_cast<ImTextureID>(id));
    tex->SetStatus(ImTextureStatus_OK);
}

void updateTexture(ImTextureData* tex) {
    unsigned int id = static_cast<unsigned int>(tex->GetTexID());
    for (const ImTextureRect& r : tex->Updates) {
        // rlUpdateTexture expects tightly packed rows.
        const size_t row_bytes = static_cast<size_t>(r.w) * tex->BytesPerPixel;
        bridge->upload.resize(row_bytes * r.h);
        for (int y = 0; y < r.h; ++y)
            std::memcpy(bridge->upload.data() + row_bytes * y, tex->GetPixelsAt(r.x, r.y + y), row_bytes);
        rlUpdateTexture(id, r.x, r.y, r.w, r.h, PIXELFORMAT_UNCOMPRESSED_R8G8B8A8, bridge->upload.data());
    }
    tex->SetStatus(ImTextureStatus_OK);
}

void destroyTexture(ImTextureData* tex) {
    unsigned int id = static_cast<unsigned int>(tex->GetTexID());
    if (id != 0) rlUnloadTexture(id);
    tex->SetTexID(ImTextureID_Invalid);
    tex->SetStatus(ImTextureStatus_Destroyed);
}

void processTexture(ImTextureData* tex) {
    switch (tex->Status) {
    case ImTextureStatus_WantCreate: createTexture(tex); break;
    case ImTextureStatus_WantUpdates: updateTexture(tex); break;
    case ImTextureStatus_WantDestroy:
        if (tex->UnusedFrames > 0) destroyTexture(tex);
        break;
    default: break;
    }
}

ImGuiKey imguiKey(int key) {
    for (const KeyPair& pair : kKeyMap)
        if (pair.raylib_key == key) return pair.imgui_key;
    return ImGuiKey_None;
}

// Buttons and keys come from the window system's events rather than from
// per-frame state, so a press and release that land in one frame (a touchpad
// tap, a fast key) still reach the GUI as two events. raylib's own handlers
// run first, so its state stays complete.
void onMouseButton(GLFWwindow* window, int button, int action, int mods) {
    if (bridge->previous_mouse_button != nullptr) bridge->previous_mouse_button(window, button, action, mods);
    if (button >= 0 && button < ImGuiMouseButton_COUNT && action != GLFW_REPEAT)
        ImGui::GetIO().AddMouseButtonEvent(button, action == GLFW_PRESS);
}

// Positions travel as events too, so a click lands where the pointer was at that moment.
void onCursor(GLFWwindow* window, double x, double y) {
    if (bridge->previous_cursor != nullptr) bridge->previous_cursor(window, x, y);
    ImGui::GetIO().AddMousePosEvent(static_cast<float>(x) / rlImGuiUiScale, static_cast<float>(y) / rlImGuiUiScale);
}

// The window system lost the window's pixels (uncovered, restored): draw again.
void onRefresh(GLFWwindow* window) {
    if (bridge->previous_refresh != nullptr) bridge->previous_refresh(window);
    bridge->damaged = true;
}

void onKey(GLFWwindow* window, int key, int scancode, int action, int mods) {
    if (bridge->previous_key != nullptr) bridge->previous_key(window, key, scancode, action, mods);
    if (action == GLFW_REPEAT) return;
    // raylib's key codes are GLFW's, so one table serves both.
    const bool down = action == GLFW_PRESS;
    const bool is_ctrl = key == GLFW_KEY_LEFT_CONTROL || key == GLFW_KEY_RIGHT_CONTROL;
    const bool is_shift = key == GLFW_KEY_LEFT_SHIFT || key == GLFW_KEY_RIGHT_SHIFT;
    const bool is_alt = key == GLFW_KEY_LEFT_ALT || key == GLFW_KEY_RIGHT_ALT;
    const bool is_super = key == GLFW_KEY_LEFT_SUPER || key == GLFW_KEY_RIGHT_SUPER;
    bridge->keys.push_back({imguiKey(key), down, is_ctrl ? down : (mods & GLFW_MOD_CONTROL) != 0,
                            is_shift ? down : (mods & GLFW_MOD_SHIFT) != 0, is_alt ? down : (mods & GLFW_MOD_ALT) != 0,
                            is_super ? down : (mods & GLFW_MOD_SUPER) != 0, 0});
}

// Key presses at most every other frame, releases as they come: Dear ImGui
// moves the focus in the frame after a key (entering a page takes one more),
// so presses gathered by a slow frame, or typed in a burst, would otherwise act
// on a focus that is not yet where the previous key put it. Characters share
// the queue and wait behind a held press, so "a b c BackSpace d" stays in order.
void feedKeys(ImGuiIO& io) {
    ++bridge->frames_since_press;
    bool pressed = bridge->frames_since_press < 2;
    while (!bridge->keys.empty() && !(pressed && bridge->keys.front().down)) {
        const KeyEvent& e = bridge->keys.front();
        if (e.codepoint != 0) {
            io.AddInputCharacter(e.codepoint);
            bridge->keys.pop_front();
            continue;
        }
        io.AddKeyEvent(ImGuiMod_Ctrl, e.ctrl);
        io.AddKeyEvent(ImGuiMod_Shift, e.shift);
        io.AddKeyEvent(ImGuiMod_Alt, e.alt);
        io.AddKeyEvent(ImGuiMod_Super, e.super);
        if (e.key != ImGuiKey_None) io.AddKeyEvent(e.key, e.down);
        if (e.down) bridge->frames_since_press = 0;
        pressed = pressed || e.down;
        bridge->keys.pop_front();
    }
}

// raylib keeps only the last wheel step of a frame; each step counts.
void onScroll(GLFWwindow* window, double x, double y) {
    if (bridge->previous_scroll != nullptr) bridge->previous_scroll(window, x, y);
    ImGui::GetIO().AddMouseWheelEvent(static_cast<float>(x), static_cast<float>(y));
}

// Text arrives as Unicode code points, so accented letters typed into a field
// survive; as events, so a slow frame loses none (raylib's queue keeps 16).
void onChar(GLFWwindow* window, unsigned int codepoint) {
    if (bridge->previous_char != nullptr) bridge->previous_char(window, codepoint);
    if (codepoint != 0) bridge->keys.push_back({ImGuiKey_None, false, false, false, false, false, codepoint});
}

// The pad has no events to follow: its state is read each frame, as raylib
// polls it. Dear ImGui drops repeats of an unchanged state.
void feedGamepad(ImGuiIO& io) {
    if (!IsGamepadAvailable(0)) {
        io.BackendFlags &= ~ImGuiBackendFlags_HasGamepad;
        return;
    }
    io.BackendFlags |= ImGuiBackendFlags_HasGamepad;
    for (const PadButtonPair& pair : kPadButtons) io.AddKeyEvent(pair.imgui_key, IsGamepadButtonDown(0, pair.raylib_button));
    for (const PadStickPair& stick : kPadSticks) {
        const float travel = (GetGamepadAxisMovement(0, stick.axis) - stick.from) / (stick.to - stick.from);
        const float value = travel < 0.0f ? 0.0f : travel > 1.0f ? 1.0f : travel;
        io.AddKeyAnalogEvent(stick.imgui_key, value > 0.1f, value);
    }
}

void feedMouse(ImGuiIO& io) {
    if (!(io.ConfigFlags & ImGuiConfigFlags_NoMouseCursorChange)) {
        ImGuiMouseCursor wanted = ImGui::GetMouseCursor();
        if (wanted != bridge->cursor) {
            bridge->cursor = wanted;
            if (wanted == ImGuiMouseCursor_None || io.MouseDrawCursor) {
                HideCursor();
            } else {
                ShowCursor();
                int shape = MOUSE_CURSOR_DEFAULT;
                for (const CursorPair& pair : kCursorMap)
                    if (pair.imgui_cursor == wanted) shape = pair.raylib_cursor;
                SetMouseCursor(shape);
            }
        }
    }
}

template <typename T>
void append(std::vector<unsigned char>& out, const T* data, size_t count) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(data);
    out.insert(out.end(), bytes, bytes + sizeof(T) * count);
}

// Flattens what rendering a frame reads: the framebuffer's size, the scales,
// the vertices, indices, clip rectangles and textures of every draw command.
void flattenPicture(const ImDrawData* data, std::vector<unsigned char>& out) {
    out.clear();
    const int size[2] = {GetRenderWidth(), GetRenderHeight()};
    append(out, size, 2);
    const float scales[5] = {data->DisplayPos.x, data->DisplayPos.y, data->FramebufferScale.x,
                             data->FramebufferScale.y, rlImGuiUiScale};
    append(out, scales, 5);
    for (const ImDrawList* list : data->CmdLists) {
        append(out, list->VtxBuffer.Data, static_cast<size_t>(list->VtxBuffer.Size));
        append(out, list->IdxBuffer.Data, static_cast<size_t>(list->IdxBuffer.Size));
        for (const ImDrawCmd& cmd : list->CmdBuffer) {
            // The reference, not its id: a texture not uploaded yet has none (and makes the frame new anyway).
            const unsigned int range[3] = {cmd.VtxOffset, cmd.IdxOffset, cmd.ElemCount};
            append(out, &cmd.ClipRect, 1);
            append(out, &cmd.TexRef, 1);
            append(out, range, 3);
            append(out, &cmd.UserCallback, 1);
        }
    }
}

void endFrame() {
    if (bridge->frame_ended) return;
    ImGui::Render();
    flattenPicture(ImGui::GetDrawData(), bridge->picture);
    bridge->frame_ended = true;
}

// Clip rectangle in framebuffer pixels, following raylib's own HiDPI rule so
// that rlgl's viewport and our scissor agree.
void applyScissor(const ImDrawData* data, const ImVec4& clip) {
    const ImVec2 pos = data->DisplayPos;
    const ImVec2 fb = data->FramebufferScale;
    float x0 = (clip.x - pos.x) * fb.x, y0 = (clip.y - pos.y) * fb.y;
    float x1 = (clip.z - pos.x) * fb.x, y1 = (clip.w - pos.y) * fb.y;
    rlScissor(static_cast<int>(x0), static_cast<int>(static_cast<float>(GetRenderHeight()) - y1),
              static_cast<int>(x1 - x0), static_cast<int>(y1 - y0));
}

void renderTriangles(const ImDrawList* list, const ImDrawCmd& cmd) {
    const ImDrawVert* vertices = list->VtxBuffer.Data + cmd.VtxOffset;
    const ImDrawIdx* indices = list->IdxBuffer.Data + cmd.IdxOffset;
    rlSetTexture(static_cast<unsigned int>(cmd.GetTexID()));
    rlBegin(RL_TRIANGLES);
    for (unsigned int i = 0; i + 2 < cmd.ElemCount; i += 3) {
        rlCheckRenderBatchLimit(3);
        for (unsigned int k = 0; k < 3; ++k) {
            const ImDrawVert& v = vertices[indices[i + k]];
            rlColor4ub(v.col & 0xFF, (v.col >> 8) & 0xFF, (v.col >> 16) & 0xFF, (v.col >> 24) & 0xFF);
            rlTexCoord2f(v.uv.x, v.uv.y);
            rlVertex2f(v.pos.x, v.pos.y);
        }
    }
    rlEnd();
}

void renderDrawData(ImDrawData* data) {
    if (data->Textures != nullptr)
        for (ImTextureData* tex : *data->Textures)
            if (tex->Status != ImTextureStatus_OK) processTexture(tex);

    rlDrawRenderBatchActive();
    rlDisableBackfaceCulling();
    rlPushMatrix();
    rlScalef(rlImGuiUiScale, rlImGuiUiScale, 1.0f);
    for (const ImDrawList* list : data->CmdLists) {
        for (const ImDrawCmd& cmd : list->CmdBuffer) {
            if (cmd.UserCallback != nullptr) {
                if (cmd.UserCallback != ImDrawCallback_ResetRenderState) cmd.UserCallback(list, &cmd);
                continue;
            }
            if (cmd.ClipRect.z <= cmd.ClipRect.x || cmd.ClipRect.w <= cmd.ClipRect.y) continue;
            rlDrawRenderBatchActive();  // scissor changes apply to whole batches
            rlEnableScissorTest();
            applyScissor(data, cmd.ClipRect);
            renderTriangles(list, cmd);
            rlDrawRenderBatchActive();
        }
    }
    rlPopMatrix();
    rlSetTexture(0);
    rlDisableScissorTest();
    rlEnableBackfaceCulling();
}

}  // namespace

void rlImGuiBeginInitImGui() {
    ImGui::CreateContext();
    bridge = IM_NEW(BridgeState)();
    ImGuiIO& io = ImGui::GetIO();
    io.BackendPlatformName = "launcher-raylib";
    io.BackendRendererName = "launcher-rlgl";
    io.BackendFlags |= ImGuiBackendFlags_HasMouseCursors | ImGuiBackendFlags_RendererHasTextures;
    ImGuiPlatformIO& platform = ImGui::GetPlatformIO();
    platform.Platform_GetClipboardTextFn = getClipboard;
    platform.Platform_SetClipboardTextFn = setClipboard;
    io.Fonts->AddFontDefault();

    bridge->window = glfwGetCurrentContext();
    if (bridge->window != nullptr) {
        bridge->previous_mouse_button = glfwSetMouseButtonCallback(bridge->window, onMouseButton);
        bridge->previous_key = glfwSetKeyCallback(bridge->window, onKey);
        bridge->previous_cursor = glfwSetCursorPosCallback(bridge->window, onCursor);
        bridge->previous_refresh = glfwSetWindowRefreshCallback(bridge->window, onRefresh);
        bridge->previous_char = glfwSetCharCallback(bridge->window, onChar);
        bridge->previous_scroll = glfwSetScrollCallback(bridge->window, onScroll);
    }
}

void rlImGuiEndInitImGui() {
    // Fonts are rasterised on demand with 1.92's dynamic atlas; nothing to build here.
}

void rlImGuiBegin() {
    ImGuiIO& io = ImGui::GetIO();
    const float scale = rlImGuiUiScale;
    float width, height;
    if (IsWindowFullscreen()) {
        int monitor = GetCurrentMonitor();
        width = static_cast<float>(GetMonitorWidth(monitor));
        height = static_cast<float>(GetMonitorHeight(monitor));
    } else {
        width = static_cast<float>(GetScreenWidth());
        height = static_cast<float>(GetScreenHeight());
    }
    io.DisplaySize = ImVec2(width / scale, height / scale);
    Vector2 dpi = GetWindowScaleDPI();
    io.DisplayFramebufferScale = ImVec2(dpi.x * scale, dpi.y * scale);
    float frame_time = GetFrameTime();
    io.DeltaTime = frame_time > 0.0f ? frame_time : 0.001f;

    bool focused = IsWindowFocused();
    if (focused != bridge->focused) {
        bridge->focused = focused;
        io.AddFocusEvent(focused);
    }
    if (scale != bridge->scale) {
        // The layout changed under a resting pointer: tell the GUI where it now is.
        bridge->scale = scale;
        io.AddMousePosEvent(static_cast<float>(GetMouseX()) / scale, static_cast<float>(GetMouseY()) / scale);
    }
    feedKeys(io);
    feedMouse(io);
    feedGamepad(io);
    const ImGuiContext& context = *ImGui::GetCurrentContext();
    const bool queued = !context.InputEventsQueue.empty();
    ImGui::NewFrame();
    // Keys the bridge holds back for the next frames count too.
    bridge->had_input = queued || !context.InputEventsQueue.empty() || !bridge->keys.empty();
    bridge->frame_ended = false;
}

bool rlImGuiPictureChanged() {
    endFrame();
    bool textures_pending = false;
    for (ImTextureData* tex : ImGui::GetPlatformIO().Textures)
        textures_pending = textures_pending || tex->Status != ImTextureStatus_OK;
    return bridge->damaged || textures_pending || bridge->picture != bridge->shown_picture;
}

void rlImGuiEnd() {
    endFrame();
    renderDrawData(ImGui::GetDrawData());
    bridge->shown_picture.swap(bridge->picture);
    bridge->damaged = false;
}

bool rlImGuiHadInput() { return bridge->had_input; }

int rlImGuiRaylibKey(ImGuiKey key) {
    for (const KeyPair& pair : kKeyMap)
        if (pair.imgui_key == key) return pair.raylib_key;
    return 0;
}

void rlImGuiSetEventWait(double timeout) {
    Alarm& alarm = bridge->alarm;
    bool was_armed = false;
    {
        std::lock_guard lock(alarm.mutex);
        was_armed = alarm.armed;
        alarm.armed = timeout > 0;
        alarm.due = std::chrono::steady_clock::now() +
                    std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(timeout));
    }
    if (was_armed || timeout > 0) alarm.changed.notify_one();  // at full rate the alarm thread sleeps on
    if (timeout > 0) {
        if (!alarm.thread.joinable()) alarm.thread = std::thread(runAlarm, &alarm);
        EnableEventWaiting();
    } else {
        DisableEventWaiting();
    }
}

void rlImGuiShutdown() {
    if (bridge->window != nullptr) {
        glfwSetMouseButtonCallback(bridge->window, bridge->previous_mouse_button);
        glfwSetKeyCallback(bridge->window, bridge->previous_key);
        glfwSetCursorPosCallback(bridge->window, bridge->previous_cursor);
        glfwSetWindowRefreshCallback(bridge->window, bridge->previous_refresh);
        glfwSetCharCallback(bridge->window, bridge->previous_char);
        glfwSetScrollCallback(bridge->window, bridge->previous_scroll);
    }
    for (ImTextureData* tex : ImGui::GetPlatformIO().Textures)
        if (tex->RefCount == 1 && tex->Status != ImTextureStatus_Destroyed) destroyTexture(tex);
    if (bridge->alarm.thread.joinable()) {
        {
            std::lock_guard lock(bridge->alarm.mutex);
            bridge->alarm.quit = true;
        }
        bridge->alarm.changed.notify_one();
        bridge->alarm.thread.join();
    }
    DisableEventWaiting();
    IM_DELETE(bridge);
    bridge = nullptr;
    ImGui::DestroyContext();
}

void rlImGuiImageSize(const Texture* image, int width, int height) {
    if (image == nullptr) return;
    ImGui::Image(ImTextureRef(static_cast<ImTextureID>(image->id)),
                 ImVec2(static_cast<float>(width), static_cast<float>(height)));
}
