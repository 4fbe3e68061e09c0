// Dear ImGui platform and renderer backend on top of raylib.
//
// Supports: Dear ImGui 1.92 dynamic textures (ImGuiBackendFlags_RendererHasTextures),
// mouse position, buttons and wheel, keyboard with modifiers, the first gamepad
// (buttons and sticks; ImGuiBackendFlags_HasGamepad while one is connected),
// text input, clipboard, mouse cursor shapes, window focus, and an interface scale that
// shrinks the whole layout uniformly (rlImGuiUiScale).
//
// Does not support:
// - more than one window or one Dear ImGui context: its state is a single global;
// - raylib on anything but its GLFW platform: buttons, keys and the pointer are
//   read from GLFW callbacks on the current GLFW window;
// - gamepad navigation (ImGuiConfigFlags_NavEnableGamepad) and touch input;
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

// Starts a GUI frame from the window's current state (between BeginDrawing and EndDrawing).
void rlImGuiBegin();
// Renders the GUI frame through rlgl.
void rlImGuiEnd();
// Releases the GUI's textures and destroys the context.
void rlImGuiShutdown();

// Draws a raylib texture stretched to width x height.
void rlImGuiImageSize(const Texture* image, int width, int height);
