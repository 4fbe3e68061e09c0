// The small INI dialect shared by launcher.ini and mod manifests: [section]
// headers, key=value lines, # and ; comment lines, no quoting, no inline
// comments, the last duplicate wins.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace launcher {

using IniSection = std::map<std::string, std::string>;
using IniDocument = std::map<std::string, IniSection>;
using EnvList = std::vector<std::pair<std::string, std::string>>;

// Whether a value can be written as one entry: a line break in it would add
// keys or sections of its own when the file is read back.
bool fitsOnALine(std::string_view value);

// Without leading and trailing space, tab, CR and LF (only those four).
std::string trim(std::string_view text);

// Parses text; when env is given, every entry of the section named exactly
// "env" is also appended to it in file order, duplicates included.
IniDocument parseIni(std::string_view text, EnvList* env = nullptr);

// Reads and parses a file; one that cannot be read (see readFileBytes) is an empty document.
IniDocument readIni(const std::filesystem::path& path, EnvList* env = nullptr);

// ini[section][key] when both exist (an empty value included), else fallback.
std::string get(const IniDocument& ini, const std::string& section, const std::string& key,
                const std::string& fallback);

}  // namespace launcher
