/*
 * Draws the launcher's own controls and rows in Dear ImGui's immediate mode. The custom controls
 * pair an invisible button, which takes clicks and focus, with shapes painted on the window's draw
 * list, and ease their highlights through anim, whose values persist between frames. Rows write a
 * label first, then use placeAtRight to move back onto that line for the value or switch. Values
 * and status messages go through fittedText, which shortens them with fitText and adds a tooltip
 * holding the whole text. beginCard leaves a child window open that endCard closes.
 */
#include "ui/widgets.h"

#include "ui/palette.h"

#include "imgui_internal.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace ui {

namespace {
// Only ever grows; a caller compares two readings to learn whether something moved in between.
unsigned anim_steps = 0;

ImU32 rgb(unsigned r, unsigned g, unsigned b) { return IM_COL32(r, g, b, 255); }
}  // namespace

float anim(ImGuiID id, float target, float rate) {
    // Kept in the current window's storage, so the values go with their context.
    ImGuiStorage* storage = ImGui::GetStateStorage();
    // NaN marks an id with no stored value yet; zero could not, being an ordinary eased value.
    float v = storage->GetFloat(id, std::numeric_limits<float>::quiet_NaN());
    if (std::isnan(v)) {
        storage->SetFloat(id, target);
        return target;
    }
    float dt = ImGui::GetIO().DeltaTime;
    // The exponential makes the easing independent of the frame rate: two frames of half the
    // length cover the same distance as one. At rate 18 and a 1/60 s frame, a step covers 1 -
    // exp(-0.3), about 26% of what is left.
    v += (target - v) * (1.0f - std::exp(-rate * dt));
    // The curve alone only creeps towards its target, so the last 0.002 is jumped; without that,
    // animSteps would go on reporting movement long after it stopped being visible.
    if (std::fabs(target - v) < 0.002f) v = target;
    if (v != target) ++anim_steps;
    storage->SetFloat(id, v);
    return v;
}

unsigned animSteps() { return anim_steps; }

HoverShade hoverShade(float t) { return {30 + 18 * t, 30 + 18 * t, 34 + 20 * t}; }

ImU32 hoverShadeColour(float t) {
    const HoverShade shade = hoverShade(t);
    return rgb(static_cast<unsigned>(shade.r), static_cast<unsigned>(shade.g), static_cast<unsigned>(shade.b));
}

void beginCard(const char* id, const char* title) {
    ImGui::PushStyleColor(ImGuiCol_ChildBg, palette::card);
    ImGui::PushStyleColor(ImGuiCol_Border, palette::line);
    ImGui::PushStyleVar(ImGuiStyleVar_ChildRounding, 10.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(20, 16));
    // Flattened: arrows and the pad move between the card's controls and the rest of the window as one space.
    ImGui::BeginChild(id, ImVec2(0, 0),
                      ImGuiChildFlags_Borders | ImGuiChildFlags_AlwaysUseWindowPadding | ImGuiChildFlags_AutoResizeY |
                          ImGuiChildFlags_NavFlattened);
    // BeginChild has already used these for the card itself; popping them here keeps them off
    // child windows opened inside it.
    ImGui::PopStyleVar(2);
    ImGui::PopStyleColor(2);
    if (title != nullptr && title[0] != '\0') {
        ImGui::PushStyleColor(ImGuiCol_Text, palette::accent);
        ImGui::TextUnformatted(title);
        ImGui::PopStyleColor();
        ImGui::Dummy(ImVec2(0, 4));
    }
}

// Needs count above zero and *current within 0 to count - 1, or the highlight falls outside the
// row. With width 300 and three segments each is 100 wide, and the highlight for index 1 spans 102
// to 198 from the left edge.
bool segmented(const char* id, const char* const* labels, int count, int* current, float width) {
    const float seg = width / static_cast<float>(count);
    const ImVec2 p = ImGui::GetCursorScreenPos();
    ImDrawList* dl = ImGui::GetWindowDrawList();
    dl->AddRectFilled(p, ImVec2(p.x + width, p.y + 32), ImGui::GetColorU32(palette::control), 8.0f);

    ImGui::PushID(id);
    // The eased value is an offset from the row's left edge, so scrolling or moving the window
    // does not set the highlight sliding. It is read before the clicks below, so a new choice
    // starts to slide in the next frame.
    const float hl = anim(ImGui::GetID("hl"), seg * static_cast<float>(*current), 18.0f);
    dl->AddRectFilled(ImVec2(p.x + hl + 2, p.y + 2), ImVec2(p.x + hl + seg - 2, p.y + 30),
                      ImGui::GetColorU32(palette::accent), 6.0f);
    bool clicked = false;
    for (int i = 0; i < count; ++i) {
        ImGui::SetCursorScreenPos(ImVec2(p.x + seg * static_cast<float>(i), p.y));
        // Gives the same "s" and "h" names a separate id, and so a separate hover value, in each
        // segment.
        ImGui::PushID(i);
        if (ImGui::InvisibleButton("s", ImVec2(seg, 32), ImGuiButtonFlags_EnableNav)) {
            *current = i;
            clicked = true;
        }
        // Tested after the click has changed *current, so a segment just chosen starts losing its
        // wash at once.
        const bool wash = ImGui::IsItemHovered() && i != *current;
        const float h = anim(ImGui::GetID("h"), wash ? 1.0f : 0.0f, 20.0f);
        const ImGuiID segment = ImGui::GetItemID();
        ImGui::PopID();
        const ImVec2 a(p.x + seg * static_cast<float>(i) + 2, p.y + 2);
        const ImVec2 b(p.x + seg * static_cast<float>(i + 1) - 2, p.y + 30);
        focusMark(segment, a, b, 6);
        if (h > 0.01f) dl->AddRectFilled(a, b, ImGui::GetColorU32(hoverShadeColour(std::min(h, 1.0f))), 6.0f);
        const ImVec2 size = ImGui::CalcTextSize(labels[i]);
        dl->AddText(ImVec2((a.x + b.x - size.x) / 2, (a.y + b.y - size.y) / 2), ImGui::GetColorU32(palette::text),
                    labels[i]);
    }
    ImGui::PopID();
    // The segments moved the cursor about; this puts it under the row, and the dummy item reports
    // the full width to the layout.
    ImGui::SetCursorScreenPos(ImVec2(p.x, p.y + 32));
    ImGui::Dummy(ImVec2(width, 2));
    return clicked;
}

// The button id is the same for each switch, so two in one ID scope would clash and share their
// animation; toggleRow pushes its label for this reason.
bool toggle(const char*, bool* value) {
    const ImVec2 p = ImGui::GetCursorScreenPos();
    const bool clicked = ImGui::InvisibleButton("t", ImVec2(kToggleWidth, 24), ImGuiButtonFlags_EnableNav);
    if (clicked) *value = !*value;
    const ImGuiID id = ImGui::GetID("t");
    const float k = anim(id, *value ? 1.0f : 0.0f, 18.0f);
    // The neighbouring id holds the hover value, apart from the knob position stored under the
    // button's own id.
    const float h = anim(id + 1, ImGui::IsItemHovered() ? 1.0f : 0.0f, 20.0f);

    const float hc = std::clamp(h, 0.0f, 1.0f);
    const float kc = std::clamp(k, 0.0f, 1.0f);
    const HoverShade rest = hoverShade(hc);
    // Blends from the hover shade to (229, 50, 45) as the switch turns on. Halfway and not hovered
    // it is (129, 40, 39) after truncation. The outline below ends on the same colour, so it
    // merges with the track when on.
    const auto track = rgb(static_cast<unsigned>(rest.r + (229 - rest.r) * kc),
                           static_cast<unsigned>(rest.g + (50 - rest.g) * kc),
                           static_cast<unsigned>(rest.b + (45 - rest.b) * kc));
    const auto outline = rgb(static_cast<unsigned>(48 + 181 * kc), static_cast<unsigned>(48 + 2 * kc),
                             static_cast<unsigned>(54 - 9 * kc));
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const ImVec2 end(p.x + kToggleWidth, p.y + 24);
    dl->AddRectFilled(p, end, ImGui::GetColorU32(track), 12.0f);
    dl->AddRect(p, end, ImGui::GetColorU32(outline), 12.0f, 0, 1.0f);
    // The knob's centre travels from 12 to 34, which is 12 short of the right edge, and its radius
    // grows from 9 to 9.8 on hover.
    dl->AddCircleFilled(ImVec2(p.x + 12 + 22 * k, p.y + 12), 9 + 0.8f * h, ImGui::GetColorU32(palette::text));
    focusMark(id, p, end, 12);
    return clicked;
}

void focusMark(ImGuiID id, ImVec2 min, ImVec2 max, float rounding) {
    // Dear ImGui's own mark (accent, two units, a little outside the item),
    // drawn only while the keyboard or the pad leads, with the widget's rounding.
    ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, rounding);
    ImGui::RenderNavCursor(ImRect(min, max), id);
    ImGui::PopStyleVar();
}

void endCard() {
    ImGui::EndChild();
    // Submitted after EndChild, so the gap belongs to the parent window and not to the card.
    ImGui::Dummy(ImVec2(0, 6));
}

void optionRow(const char* label, const char* hint) {
    // Lowers the label to the text line of a framed control, so that both line up when one follows
    // on this row.
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(label);
    if (hint != nullptr) {
        ImGui::SameLine();
        ImGui::PushStyleColor(ImGuiCol_Text, palette::muted);
        // Passed as an argument, not as the format, so a percent sign in a hint is printed as it
        // is.
        ImGui::Text("  %s", hint);
        ImGui::PopStyleColor();
    }
}

void toggleRow(const char* label, const char* hint, bool* value) {
    optionRow(label, hint);
    placeAtRight(kToggleWidth);
    ImGui::PushID(label);
    toggle(label, value);
    ImGui::PopID();
}

// Both the content edge and SameLine's offset count from the window's left side: an edge at 500
// and a width of 46 start the item at 454. An item must already stand on the line.
void placeAtRight(float width) { ImGui::SameLine(ImGui::GetContentRegionMax().x - width); }

void colouredText(ImU32 colour, const char* text) {
    ImGui::PushStyleColor(ImGuiCol_Text, colour);
    ImGui::TextUnformatted(text);
    ImGui::PopStyleColor();
}

void statusLine(ImU32 colour, const char* text) {
    const ImVec2 p = ImGui::GetCursorScreenPos();
    ImGui::GetWindowDrawList()->AddCircleFilled(ImVec2(p.x + 6, p.y + ImGui::GetTextLineHeight() / 2), 4,
                                                ImGui::GetColorU32(colour));
    ImGui::SetCursorScreenPos(ImVec2(p.x + 18, p.y));
    ImGui::PushStyleColor(ImGuiCol_Text, colour);
    // The room is measured after the cursor has moved past the dot, so those 18 units are already
    // taken off.
    fittedText(text, roomToRight(), Elide::End);
    ImGui::PopStyleColor();
}

void valueRow(const char* label, const char* value, ImU32 colour, Elide where) {
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(label);
    // The value starts at least a gap after its label, however long it is.
    constexpr float kGap = 24;
    // Turns the label's screen position into the window's scrolled content coordinates, the ones
    // GetContentRegionMax uses. With the edge at 500 and the label ending at 120, the value gets
    // 500 - 120 - 24 = 356.
    const float label_end = ImGui::GetItemRectMax().x - ImGui::GetWindowPos().x + ImGui::GetScrollX();
    const float room = std::max(0.0f, ImGui::GetContentRegionMax().x - label_end - kGap);
    // Fitted here only to learn the width to align by; fittedText below repeats it from the full
    // value, which it needs for the tooltip.
    const std::string shown = fitText(value, room, where);
    if (colour != 0) ImGui::PushStyleColor(ImGuiCol_Text, colour);
    placeAtRight(ImGui::CalcTextSize(shown.c_str()).x);
    fittedText(value, room, where);
    if (colour != 0) ImGui::PopStyleColor();
}

namespace {

float textWidth(const std::string& text, size_t from, size_t to) {
    return ImGui::CalcTextSize(text.data() + from, text.data() + to).x;
}

}  // namespace

// When not even the ellipsis fits, it is returned alone, so the result can be wider than
// max_width.
std::string fitText(const std::string& text, float max_width, Elide where) {
    if (textWidth(text, 0, text.size()) <= max_width) return text;
    const std::string ellipsis = "\u2026";
    const float budget = max_width - ImGui::CalcTextSize(ellipsis.c_str()).x;
    if (budget <= 0) return ellipsis;
    // Cuts fall between characters, never inside one's UTF-8 bytes.
    std::vector<size_t> cuts;
    // Bytes of the form 10xxxxxx continue a character and are no place to cut: "é", two bytes
    // long, gives the cuts 0 and 2. The end of the text is always a cut.
    for (size_t i = 0; i <= text.size(); ++i)
        if (i == text.size() || (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) cuts.push_back(i);
    auto longestHead = [&](float width) {
        size_t lo = 0, hi = cuts.size() - 1;
        while (lo < hi) {
            // Rounded up because lo = mid must make progress: with lo 3 and hi 4, rounding down
            // would give 3 again and loop forever. longestTail moves hi to mid instead, so it
            // rounds down.
            const size_t mid = (lo + hi + 1) / 2;
            if (textWidth(text, 0, cuts[mid]) <= width) lo = mid; else hi = mid - 1;
        }
        return cuts[lo];
    };
    auto longestTail = [&](float width) {
        size_t lo = 0, hi = cuts.size() - 1;
        while (lo < hi) {
            const size_t mid = (lo + hi) / 2;
            if (textWidth(text, cuts[mid], text.size()) <= width) hi = mid; else lo = mid + 1;
        }
        return cuts[lo];
    };
    if (where == Elide::End) {
        // Spaces left before the cut are dropped, so "abc " becomes "abc…".
        size_t head = longestHead(budget);
        while (head > 0 && text[head - 1] == ' ') --head;
        return text.substr(0, head) + ellipsis;
    }
    // The tail takes up to half the budget, and the head then gets all that the tail left. With a
    // budget of 90 and a tail 41 wide, the head may use 49.
    const size_t tail = longestTail(budget / 2);
    const size_t head = longestHead(budget - textWidth(text, tail, text.size()));
    return text.substr(0, head) + ellipsis + text.substr(tail);
}

float roomToRight() {
    return std::max(0.0f, ImGui::GetContentRegionMax().x - (ImGui::GetCursorScreenPos().x - ImGui::GetWindowPos().x +
                                                            ImGui::GetScrollX()));
}

void fittedText(const std::string& text, float max_width, Elide where) {
    const std::string shown = fitText(text, max_width, where);
    if (shown == text) {
        ImGui::TextUnformatted(text.c_str(), text.c_str() + text.size());
        return;
    }
    // An item of its own, in place of the text, so that the keyboard can reach it.
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    // Text drawn straight on the draw list does not follow the line's baseline by itself; without
    // this offset a shortened value would sit higher than the label beside it.
    const float baseline = window->DC.CurrLineTextBaseOffset;
    const ImVec2 p = ImGui::GetCursorScreenPos();
    const ImVec2 size = ImGui::CalcTextSize(shown.c_str());
    // The full text tells apart several shortened items in one window, which all use the name
    // "fit".
    ImGui::PushID(text.c_str());
    ImGui::InvisibleButton("fit", ImVec2(size.x, size.y + baseline), ImGuiButtonFlags_EnableNav);
    const ImGuiID id = ImGui::GetItemID();
    ImGui::PopID();
    window->DrawList->AddText(ImVec2(p.x, p.y + baseline), ImGui::GetColorU32(ImGuiCol_Text), shown.c_str());
    focusMark(id, ImVec2(p.x, p.y + baseline), ImVec2(p.x + size.x, p.y + baseline + size.y), 4);
    // Focus counts only while the navigation mark is visible, so an item focused by a mouse click
    // does not hold its tooltip open.
    const bool focused = ImGui::IsItemFocused() && GImGui->NavCursorVisible;
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_ForTooltip) || focused) {
        ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(10, 6));  // the theme's windows have none
        ImGui::BeginTooltip();
        ImGui::PopStyleVar();
        // Wraps long texts at 60% of the display width, but at 640 at most: a display 1000 wide
        // gives 600, one 1180 wide gives 640.
        ImGui::PushTextWrapPos(std::min(ImGui::GetIO().DisplaySize.x * 0.6f, 640.0f));
        ImGui::TextUnformatted(text.c_str(), text.c_str() + text.size());
        ImGui::PopTextWrapPos();
        ImGui::EndTooltip();
    }
}

// Does not shorten: a text wider than the room left runs over what is already on the line.
void rightAligned(const char* text) {
    placeAtRight(ImGui::CalcTextSize(text).x);
    ImGui::TextUnformatted(text);
}

}  // namespace ui
