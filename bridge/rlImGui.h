// Dear ImGui platform and renderer backend on top of raylib.
//
// Supports: Dear ImGui 1.92 dynamic textures (ImGuiBackendFlags_RendererHasTextures),
// mouse position, buttons and wheel, keyboard with modifiers, the first gamepad
// (buttons and sticks; ImGuiBackendFlags_HasGamepad while one is connected),
// text input, clipboard, mouse cursor shapes, window focus, an interface scale
// that shrinks the whole layout uniformly (rlImGuiUiScale), telling whether a
// GUI frame would show anything new (rlImGuiPictureChanged), and sleeping
// between frames until a window event or a timeout (rlImGuiSetEventWait).
//
// Does not support:
// - more than one window or one Dear ImGui context: its state is a single global;
// - raylib on anything but its GLFW platform: buttons, keys and the pointer are
//   read from GLFW callbacks on the current GLFW window;
// - touch input (gamepad navigation is Dear ImGui's own, fed by the gamepad above);
// - setting the mouse position (ImGuiBackendFlags_HasSetMousePos), multi-viewports
//   and docking's platform windows, input method (IME) placement;
// - ImDrawCallback_ResetRenderState: other draw-list callbacks run, this one is skipped.
#pragma once

#include "imgui.h"
#include "raylib.h"

// Interface scale s applied every frame: the GUI sees a display s times smaller
// than the window and mouse positions divided by s, and everything it draws is
// multiplied by s again when rendered. 1.0 until the caller changes it.
extern float rlImGuiUiScale;

// Creates the GUI context; fonts may be added between the two calls.
void rlImGuiBeginInitImGui();
void rlImGuiEndInitImGui();

// Starts a GUI frame from the window's current state.
void rlImGuiBegin();
// Ends the GUI frame without drawing it, and tells whether its picture
// differs from the one rendered last or the window needs repainting anyway
// (uncovered, resized, a texture to upload).
bool rlImGuiPictureChanged();
// Renders the GUI frame through rlgl (between BeginDrawing and EndDrawing),
// ending it first unless rlImGuiPictureChanged already has.
void rlImGuiEnd();
// Whether the GUI frame begun last took input events, or keeps some for the
// next frames (Dear ImGui hands a press and its release to separate frames).
bool rlImGuiHadInput();
// With timeout > 0 the window library sleeps at the end of the next
// EndDrawing until a window event arrives or timeout seconds have passed;
// with 0 it only polls, as usual. Applies until changed.
void rlImGuiSetEventWait(double timeout);
// The window library's code of a GUI key, 0 for one it has no code for.
int rlImGuiRaylibKey(ImGuiKey key);
// Releases the GUI's textures and destroys the context.
void rlImGuiShutdown();

// Draws a raylib texture stretched to width x height.
void rlImGuiImageSize(const Texture* image, int width, int height);
