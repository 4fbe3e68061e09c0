// UTF-8 ↔ UTF-16 for the Windows calls: the model keeps UTF-8, the system
// takes and gives wide strings.
#pragma once

#include <string>
#include <string_view>

namespace launcher {

std::wstring widen(std::string_view utf8);
std::string narrow(std::wstring_view wide);

}  // namespace launcher
