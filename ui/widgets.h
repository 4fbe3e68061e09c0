// The interface's own controls and shared drawing helpers (module-internal).
#pragma once

#include "imgui.h"

#include <string>

namespace ui {

ImFont* fontMedium();
ImFont* fontLarge();

// Eases the value stored under id, in the current window's storage, towards
// target with the frame time; the first call for an id returns target at once.
float anim(ImGuiID id, float target, float rate);

// How many anim() calls so far left their value short of its target: a frame
// during which this grew still has something moving.
unsigned animSteps();

// A control's fill lifted towards its hovered shade, (30, 30, 34) at t = 0 to
// (48, 48, 54) at t = 1, as unrounded channels for further blending.
struct HoverShade {
    float r;
    float g;
    float b;
};
HoverShade hoverShade(float t);
// The same shade as an opaque colour, each channel truncated.
ImU32 hoverShadeColour(float t);

// Opens a card; the caller draws its content and closes it with ImGui::EndChild().
void beginCard(const char* id, const char* title);

// A row of count equal segments with a sliding highlight; true on any click.
bool segmented(const char* id, const char* const* labels, int count, int* current, float width);

// A 46 x 24 on/off switch with the fixed id "t"; true when clicked (value already flipped).
bool toggle(const char* label, bool* value);

// The keyboard and pad focus mark around a widget of our own, in the accent
// colour like Dear ImGui's widgets; drawn only on the focused item.
void focusMark(ImGuiID id, ImVec2 min, ImVec2 max, float rounding);

// Closes a card and leaves the gap that follows every card.
void endCard();

// An option row's start: its label and, when given, a muted hint after it.
void optionRow(const char* label, const char* hint = nullptr);

// An option row ending in a switch, in an ID scope of its label.
void toggleRow(const char* label, const char* hint, bool* value);

// Puts the next control on the current line so that it ends at the right content edge.
void placeAtRight(float width);

// Text whose right edge ends at the content region's right edge, on the current line.
void rightAligned(const char* text);

// A dot and a message in one colour, as in the disc and pad status lines;
// a message wider than the card is shortened.
void statusLine(ImU32 colour, const char* text);

// Where a text too wide for its place loses characters: in the middle for a
// path (its start and its file name both tell), at the end for other text.
enum class Elide { End, Middle };

// The text as it fits max_width in the current font: whole when it fits,
// else shortened with "…" where `where` says.
std::string fitText(const std::string& text, float max_width, Elide where);

// Text shortened to max_width. A shortened one shows the whole text in a
// tooltip on hover, and can be reached by the keyboard and the pad, whose
// focus shows the tooltip too.
void fittedText(const std::string& text, float max_width, Elide where);

// The room left on the current line up to the content region's right edge.
float roomToRight();

// A row's label and its value right-aligned, in the given colour (0: the text
// colour), shortened so that it never runs into the label.
void valueRow(const char* label, const char* value, ImU32 colour = 0, Elide where = Elide::End);

// Text in one of the palette's colours.
void colouredText(ImU32 colour, const char* text);

// Width of the switch, for placing it at the end of a row.
inline constexpr float kToggleWidth = 46.0f;

}  // namespace ui
