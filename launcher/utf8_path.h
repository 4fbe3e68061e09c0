// Paths are UTF-8 text in the model; std::filesystem::path holds them in the
// system's own form (wide characters on Windows). Every crossing between the
// two goes through this pair: on Windows a plain std::string would be read in
// the old 8-bit code page and "C:\Users\João" would name another folder.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace launcher {

inline std::filesystem::path fromUtf8(std::string_view text) {
    return std::filesystem::path(std::u8string_view(reinterpret_cast<const char8_t*>(text.data()), text.size()));
}

// With the system's own separators throughout (C:\Jogos\recomp\disc, not C:\Jogos\recomp/disc).
inline std::string toUtf8(const std::filesystem::path& path) {
    const std::u8string text = std::filesystem::path(path).make_preferred().u8string();
    return std::string(text.begin(), text.end());
}

}  // namespace launcher
