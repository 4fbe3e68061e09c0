// launcher.ini and keymap.ini as text: parsing values into Settings and
// producing the exact text written back. Disk access lives in App.
#pragma once

#include "launcher/ini.h"
#include "launcher/mods.h"
#include "launcher/settings.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace launcher {

// Optional sign and digits, stopping at the first other character ("45fps" is 45);
// no digits, or a value outside 32 bits, is a failure.
std::optional<int> parseInt(std::string_view text);

// atof semantics in every process locale: the longest leading number, 0 when
// there is none.
float parseDecimal(std::string_view text);

// Shortest general notation with at most six significant digits ("1.15", "0.6", "1").
std::string formatDecimal(float value);

// Sets every option and binding from a parsed launcher.ini, with fallbacks and clamps.
void applySettings(const IniDocument& ini, Settings& settings);

std::string settingsText(const Settings& settings, const std::vector<Mod>& mods);
std::string keymapText(const Settings& settings);

}  // namespace launcher
