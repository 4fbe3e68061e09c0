// Cue sheets: the text that names a CD image's track files and their layout.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace launcher {

struct CueTrack {
    int number = 0;
    std::string type;          // "MODE1/2352", "MODE2/2352", "AUDIO"…
    size_t file = 0;           // index into CueSheet::files
    std::int64_t index0 = -1;  // frames from the start of its file; -1 when absent
    std::int64_t index1 = -1;
};

struct CueSheet {
    std::vector<std::string> files;  // as written, in order
    std::vector<CueTrack> tracks;
};

// Reads the FILE, TRACK and INDEX lines; other commands are skipped. False
// when the text is no cue sheet (no track, a track before any file, a
// malformed index, more tracks than a CD holds).
bool parseCueSheet(const std::string& text, CueSheet& sheet);

// How a data track type stores its sectors: bytes per sector in the file and
// where the 2048 bytes of user data start. False for audio and unknown types.
bool dataTrackForm(const std::string& type, std::uint32_t& sector_bytes, std::uint32_t& data_offset);

}  // namespace launcher
