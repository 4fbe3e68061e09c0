/*
 * Turns INI text into a map of sections, keys and values: readIni loads a file of limited size,
 * parseIni splits it line by line, and get looks values up with a fallback.
 */
#include "launcher/ini.h"

#include "launcher/file_io.h"

namespace launcher {

// A value with a line break would come back from parseIni cut short, its rest read as another
// line.
bool fitsOnALine(std::string_view value) { return value.find_first_of("\n\r") == std::string_view::npos; }

std::string trim(std::string_view text) {
    constexpr std::string_view blanks = " \t\r\n";
    size_t first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) return {};
    size_t last = text.find_last_not_of(blanks);
    return std::string(text.substr(first, last - first + 1));
}

IniDocument parseIni(std::string_view text, EnvList* env) {
    IniDocument ini;
    std::string section;
    while (!text.empty()) {
        size_t end = text.find('\n');
        std::string line = trim(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);

        if (line.empty() || line[0] == '#' || line[0] == ';') continue;
        if (line[0] == '[') {
            size_t close = line.find(']');
            // For "[env]" close is 4, so 3 characters from index 1 give "env"; without a bracket
            // the rest of the line is the name.
            section = trim(std::string_view(line).substr(1, close == std::string::npos ? std::string::npos : close - 1));
            continue;
        }
        // The first "=" splits, so "a=b=c" gives key "a" and value "b=c".
        size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        std::string key = trim(std::string_view(line).substr(0, eq));
        std::string value = trim(std::string_view(line).substr(eq + 1));
        // Must precede the move below. The list keeps repeated keys in file order, while the map
        // keeps the last value.
        if (env != nullptr && section == "env") env->emplace_back(key, value);
        ini[section][key] = std::move(value);
    }
    return ini;
}

IniDocument readIni(const std::filesystem::path& path, EnvList* env) {
    std::optional<std::string> text = readFileBytes(path, kIniSizeLimit);
    return text ? parseIni(*text, env) : IniDocument{};
}

std::string get(const IniDocument& ini, const std::string& section, const std::string& key,
                const std::string& fallback) {
    auto s = ini.find(section);
    if (s == ini.end()) return fallback;
    auto k = s->second.find(key);
    // A key present with an empty value returns that empty value, not the fallback.
    return k == s->second.end() ? fallback : k->second;
}

}  // namespace launcher
