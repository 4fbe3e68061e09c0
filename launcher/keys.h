// The bindable actions of the PS2 pad and their default keyboard keys.
#pragma once

#include <array>

namespace launcher {

// Key codes are raylib KeyboardKey values; 0 means unbound.
struct Action {
    const char* id;
    const char* label;
    const char* group;
    std::array<int, 2> default_keys;  // {primary, secondary}
};

// The order is the order of every list, file and page that shows bindings.
inline constexpr std::array<Action, 24> kActions = {{
    {"cross", "Cruz (X)", "Bot\u00f5es", {88, 32}},
    {"circle", "C\u00edrculo (O)", "Bot\u00f5es", {67, 259}},
    {"square", "Quadrado", "Bot\u00f5es", {90, 320}},
    {"triangle", "Tri\u00e2ngulo", "Bot\u00f5es", {86, 321}},
    {"l1", "L1", "Gatilhos", {81, 0}},
    {"r1", "R1", "Gatilhos", {69, 0}},
    {"l2", "L2", "Gatilhos", {340, 0}},
    {"r2", "R2", "Gatilhos", {344, 0}},
    {"l3", "L3", "Gatilhos", {0, 0}},
    {"r3", "R3", "Gatilhos", {0, 0}},
    {"start", "Start", "Sistema", {257, 0}},
    {"select", "Select (pular v\u00eddeo)", "Sistema", {258, 0}},
    {"up", "Direcional \u2191", "Direcional", {265, 0}},
    {"down", "Direcional \u2193", "Direcional", {264, 0}},
    {"left", "Direcional \u2190", "Direcional", {263, 0}},
    {"right", "Direcional \u2192", "Direcional", {262, 0}},
    {"ls_up", "Anal\u00f3gico esquerdo \u2191", "Movimento", {87, 0}},
    {"ls_down", "Anal\u00f3gico esquerdo \u2193", "Movimento", {83, 0}},
    {"ls_left", "Anal\u00f3gico esquerdo \u2190", "Movimento", {65, 0}},
    {"ls_right", "Anal\u00f3gico esquerdo \u2192", "Movimento", {68, 0}},
    {"rs_up", "C\u00e2mera \u2191", "C\u00e2mera", {73, 0}},
    {"rs_down", "C\u00e2mera \u2193", "C\u00e2mera", {75, 0}},
    {"rs_left", "C\u00e2mera \u2190", "C\u00e2mera", {74, 0}},
    {"rs_right", "C\u00e2mera \u2192", "C\u00e2mera", {76, 0}},
}};

}  // namespace launcher
