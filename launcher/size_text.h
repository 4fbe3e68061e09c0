// Sizes as the player reads them, in Brazilian Portuguese: "712 MB", "4,4 GB".
#pragma once

#include <cstdint>
#include <string>

namespace launcher {

// The size in the largest unit that keeps it above 1 (bytes, KB, MB, GB of
// 1024), GB with one decimal.
std::string sizeText(std::uint64_t bytes);

// Whole megabytes of 2^20 bytes, thousands grouped with a dot ("4.480 MB"),
// rounded down or up; a shorter file never reads as big as a longer one.
std::string megabytesText(std::uint64_t bytes, bool round_up);

}  // namespace launcher
