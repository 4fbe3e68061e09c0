/*
 * Formats byte counts for display, putting in the Brazilian decimal comma and thousands dot by
 * hand.
 */
#include "launcher/size_text.h"

#include <cstdio>

namespace launcher {

std::string sizeText(std::uint64_t bytes) {
    char text[32];
    const double value = static_cast<double>(bytes);
    if (bytes >= (1ull << 30)) {
        std::snprintf(text, sizeof text, "%.1f GB", value / (1024.0 * 1024.0 * 1024.0));
        // 1.5 × 2^30 bytes prints as "1.5 GB" and becomes "1,5 GB".
        for (char* c = text; *c != '\0'; ++c)
            if (*c == '.') *c = ',';
    } else if (bytes >= (1ull << 20)) {
        std::snprintf(text, sizeof text, "%.0f MB", value / (1024.0 * 1024.0));
    } else if (bytes >= 1024) {
        std::snprintf(text, sizeof text, "%.0f KB", value / 1024.0);
    } else {
        std::snprintf(text, sizeof text, "%llu bytes", static_cast<unsigned long long>(bytes));
    }
    return text;
}

std::string megabytesText(std::uint64_t bytes, bool round_up) {
    constexpr std::uint64_t kMegabyte = 1u << 20;
    // 1048577 bytes gives 1 rounded down and 2 rounded up.
    const std::string digits = std::to_string(bytes / kMegabyte + (round_up && bytes % kMegabyte != 0 ? 1 : 0));
    std::string grouped;
    for (size_t i = 0; i < digits.size(); ++i) {
        // True when the digits left form whole groups of three: 4480 gets its dot at i = 1.
        if (i > 0 && (digits.size() - i) % 3 == 0) grouped += '.';
        grouped += digits[i];
    }
    return grouped + " MB";
}

}  // namespace launcher
