// The containers players keep discs in, made from a plain ISO for the tests:
// raw CD sectors with their cue sheets by hand, CHD files by chdman.
#pragma once

#include <filesystem>
#include <string>

namespace testing_support {

enum class RawMode { mode1, mode2_form1 };

// The ISO's 2048-byte sectors as raw 2352-byte CD sectors: sync, header
// (address and mode), the Mode 2 subheader, the data; EDC/ECC left zero.
std::string rawSectors(const std::string& iso, RawMode mode);

// Audio frames (2352 bytes each) of a repeatable pattern, which no data reader may return.
std::string audioFrames(size_t frames);

// Runs chdman with arguments (its progress silenced); throws when it fails.
void chdman(const std::string& arguments);

// A cue sheet of one file with a data track and, after it, audio_tracks tracks
// of audio_frames frames each (in the same file).
std::string cueSheet(const std::string& file, const std::string& type, int audio_tracks = 0,
                     size_t data_frames = 0, size_t audio_frames = 0);

}  // namespace testing_support
