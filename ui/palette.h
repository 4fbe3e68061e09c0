// The interface's colours, packed as Dear ImGui's ImU32 (0xAABBGGRR).
#pragma once

#include "imgui.h"

namespace ui::palette {

inline constexpr ImU32 text = 0xFFEFEDED;
inline constexpr ImU32 muted = 0xFFA09A9A;
inline constexpr ImU32 faint = 0xFF7E7878;
inline constexpr ImU32 background = 0xFF0C0B0B;
inline constexpr ImU32 sidebar = 0xFF090808;
inline constexpr ImU32 status_panel = 0xFF0F0D0D;
inline constexpr ImU32 header_bar = 0xFF100E0E;
inline constexpr ImU32 card = 0xFF181515;
inline constexpr ImU32 control = 0xFF221E1E;
inline constexpr ImU32 line = 0xFF363030;
inline constexpr ImU32 accent = 0xFF2D32E5;
inline constexpr ImU32 bright_accent = 0xFF484EF5;
inline constexpr ImU32 pressed_accent = 0xFF2024BE;
inline constexpr ImU32 glow = 0xFF0D0E3C;
inline constexpr ImU32 accent_15 = 0x262D32E5;
inline constexpr ImU32 accent_24 = 0x3C2D32E5;
inline constexpr ImU32 accent_35 = 0x5A2D32E5;
inline constexpr ImU32 accent_39 = 0x642D32E5;
inline constexpr ImU32 accent_47 = 0x782D32E5;
inline constexpr ImU32 positive = 0xFF78C856;
inline constexpr ImU32 positive_ring = 0x5A78C856;
inline constexpr ImU32 warning = 0xFF3CAAEC;
inline constexpr ImU32 error = 0xFF5A5AF2;  // #F25A5A: a crash, brighter than the accent it sits beside

// Channel i (0 red, 1 green, 2 blue, 3 alpha) of a packed colour.
inline constexpr float channel(ImU32 colour, int i) { return static_cast<float>((colour >> (8 * i)) & 0xFF); }

// from moved toward to by s (0 from, 1 to), opaque: the fades between two named colours.
inline ImU32 mix(ImU32 from, ImU32 to, float s) {
    auto step = [&](int i) {
        return static_cast<unsigned>(channel(from, i) + (channel(to, i) - channel(from, i)) * s);
    };
    return IM_COL32(step(0), step(1), step(2), 255);
}

}  // namespace ui::palette
