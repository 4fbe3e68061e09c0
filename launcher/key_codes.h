// Keyboard key codes as launcher.ini and keymap.ini store them: the window
// library's values, which the game reads too. The interface's platform file
// checks every name against the library at compile time.
#pragma once

namespace launcher::key {

inline constexpr int kNone = 0;  // unbound

// Letters and digits are their ASCII capitals and digits.
inline constexpr int kZero = '0';
inline constexpr int kNine = '9';
inline constexpr int kA = 'A';
inline constexpr int kC = 'C';
inline constexpr int kD = 'D';
inline constexpr int kE = 'E';
inline constexpr int kI = 'I';
inline constexpr int kJ = 'J';
inline constexpr int kK = 'K';
inline constexpr int kL = 'L';
inline constexpr int kQ = 'Q';
inline constexpr int kS = 'S';
inline constexpr int kV = 'V';
inline constexpr int kW = 'W';
inline constexpr int kX = 'X';
inline constexpr int kZ = 'Z';

inline constexpr int kSpace = 32;
inline constexpr int kApostrophe = 39;
inline constexpr int kComma = 44;
inline constexpr int kMinus = 45;
inline constexpr int kPeriod = 46;
inline constexpr int kSlash = 47;
inline constexpr int kSemicolon = 59;
inline constexpr int kEqual = 61;
inline constexpr int kLeftBracket = 91;
inline constexpr int kRightBracket = 93;

inline constexpr int kEscape = 256;
inline constexpr int kEnter = 257;
inline constexpr int kTab = 258;
inline constexpr int kBackspace = 259;
inline constexpr int kInsert = 260;
inline constexpr int kDelete = 261;
inline constexpr int kRight = 262;
inline constexpr int kLeft = 263;
inline constexpr int kDown = 264;
inline constexpr int kUp = 265;
inline constexpr int kPageUp = 266;
inline constexpr int kPageDown = 267;
inline constexpr int kHome = 268;
inline constexpr int kEnd = 269;

// F1..F12 and the keypad digits 0..9 are consecutive.
inline constexpr int kF1 = 290;
inline constexpr int kF12 = 301;
inline constexpr int kPad0 = 320;
inline constexpr int kPad1 = 321;
inline constexpr int kPad9 = 329;
inline constexpr int kPadDivide = 331;
inline constexpr int kPadMultiply = 332;
inline constexpr int kPadSubtract = 333;
inline constexpr int kPadAdd = 334;
inline constexpr int kPadEnter = 335;

inline constexpr int kLeftShift = 340;
inline constexpr int kLeftControl = 341;
inline constexpr int kLeftAlt = 342;
inline constexpr int kRightShift = 344;
inline constexpr int kRightControl = 345;
inline constexpr int kRightAlt = 346;

}  // namespace launcher::key
