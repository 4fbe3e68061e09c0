/*
 * Turns a key code into the text shown for it. Codes in a consecutive range get their label by
 * arithmetic, the other named keys by a search of a fixed table, and what remains is shown by its
 * number, so every code yields some text.
 */
#include "launcher/keys.h"

#include <string>

namespace launcher {

namespace {

struct KeyLabel {
    int code;
    const char* name;
};

// Only keys whose label cannot be worked out from the code; the codes differ, so the order of the
// entries does not matter.
constexpr KeyLabel kNamedKeys[] = {
    {key::kSpace, "Espa\u00e7o"}, {key::kApostrophe, "'"}, {key::kComma, ","}, {key::kMinus, "-"},
    {key::kPeriod, "."}, {key::kSlash, "/"}, {key::kSemicolon, ";"}, {key::kEqual, "="},
    {key::kLeftBracket, "["}, {key::kRightBracket, "]"}, {key::kEscape, "Esc"}, {key::kEnter, "Enter"},
    {key::kTab, "Tab"}, {key::kBackspace, "Backspace"}, {key::kInsert, "Insert"}, {key::kDelete, "Delete"},
    {key::kRight, "\u2192"}, {key::kLeft, "\u2190"}, {key::kDown, "\u2193"}, {key::kUp, "\u2191"},
    {key::kPageUp, "Page Up"}, {key::kPageDown, "Page Down"}, {key::kHome, "Home"}, {key::kEnd, "End"},
    {key::kPadDivide, "Num /"}, {key::kPadMultiply, "Num *"}, {key::kPadSubtract, "Num -"},
    {key::kPadAdd, "Num +"}, {key::kPadEnter, "Num Enter"}, {key::kLeftShift, "Shift esq."},
    {key::kLeftControl, "Ctrl esq."}, {key::kLeftAlt, "Alt esq."}, {key::kRightShift, "Shift dir."},
    {key::kRightControl, "Ctrl dir."}, {key::kRightAlt, "Alt dir."},
};

}  // namespace

std::string keyName(int code) {
    if (code == key::kNone) return "\u2014";
    if ((code >= key::kA && code <= key::kZ) || (code >= key::kZero && code <= key::kNine))
        return std::string(1, static_cast<char>(code));
    // Appended rather than "F" + number: GCC 12 sees an overlap that is not there (-Wrestrict).
    if (code >= key::kF1 && code <= key::kF12) return std::string("F").append(std::to_string(code - key::kF1 + 1));
    // The offset from kPad0 is the digit: 327 - 320 gives "Num 7".
    if (code >= key::kPad0 && code <= key::kPad9) return std::string("Num ").append(std::to_string(code - key::kPad0));
    for (const KeyLabel& named : kNamedKeys)
        if (named.code == code) return named.name;
    // Reached by negative codes too, so a stray value still shows: 348 becomes "Tecla 348".
    return std::string("Tecla ").append(std::to_string(code));
}

}  // namespace launcher
