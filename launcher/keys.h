// The bindable actions of the PS2 pad and their default keyboard keys.
#pragma once

#include "launcher/key_codes.h"

#include <array>
#include <string>

namespace launcher {

// Key codes are those of launcher/key_codes.h; 0 means unbound.
struct Action {
    const char* id;
    const char* label;
    const char* group;
    std::array<int, 2> default_keys;  // {primary, secondary}
};

// The order is the order of every list, file and page that shows bindings.
inline constexpr std::array<Action, 24> kActions = {{
    {"cross", "Cruz (X)", "Bot\u00f5es", {key::kX, key::kSpace}},
    {"circle", "C\u00edrculo (O)", "Bot\u00f5es", {key::kC, key::kBackspace}},
    {"square", "Quadrado", "Bot\u00f5es", {key::kZ, key::kPad0}},
    {"triangle", "Tri\u00e2ngulo", "Bot\u00f5es", {key::kV, key::kPad1}},
    {"l1", "L1", "Gatilhos", {key::kQ, key::kNone}},
    {"r1", "R1", "Gatilhos", {key::kE, key::kNone}},
    {"l2", "L2", "Gatilhos", {key::kLeftShift, key::kNone}},
    {"r2", "R2", "Gatilhos", {key::kRightShift, key::kNone}},
    {"l3", "L3", "Gatilhos", {key::kNone, key::kNone}},
    {"r3", "R3", "Gatilhos", {key::kNone, key::kNone}},
    {"start", "Start", "Sistema", {key::kEnter, key::kNone}},
    {"select", "Select (pular v\u00eddeo)", "Sistema", {key::kTab, key::kNone}},
    {"up", "Direcional \u2191", "Direcional", {key::kUp, key::kNone}},
    {"down", "Direcional \u2193", "Direcional", {key::kDown, key::kNone}},
    {"left", "Direcional \u2190", "Direcional", {key::kLeft, key::kNone}},
    {"right", "Direcional \u2192", "Direcional", {key::kRight, key::kNone}},
    {"ls_up", "Anal\u00f3gico esquerdo \u2191", "Movimento", {key::kW, key::kNone}},
    {"ls_down", "Anal\u00f3gico esquerdo \u2193", "Movimento", {key::kS, key::kNone}},
    {"ls_left", "Anal\u00f3gico esquerdo \u2190", "Movimento", {key::kA, key::kNone}},
    {"ls_right", "Anal\u00f3gico esquerdo \u2192", "Movimento", {key::kD, key::kNone}},
    {"rs_up", "C\u00e2mera \u2191", "C\u00e2mera", {key::kI, key::kNone}},
    {"rs_down", "C\u00e2mera \u2193", "C\u00e2mera", {key::kK, key::kNone}},
    {"rs_left", "C\u00e2mera \u2190", "C\u00e2mera", {key::kJ, key::kNone}},
    {"rs_right", "C\u00e2mera \u2192", "C\u00e2mera", {key::kL, key::kNone}},
}};

// The name a key is shown by: its letter, digit or label in Portuguese, an em
// dash when unbound, "Tecla <code>" when it has no name.
std::string keyName(int code);

}  // namespace launcher
