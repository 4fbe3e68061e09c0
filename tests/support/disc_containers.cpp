/*
 * Wraps 2048-byte sectors in raw 2352-byte ones, in memory, and writes the cue sheets that
 * describe such files. rawSectors and audioFrames give whole frames, so their results can be
 * joined into one file; cueSheet must then be told the same frame counts, because it computes the
 * track positions from them alone.
 */
#include "support/disc_containers.h"

#include "support/iso_image.h"

#include <cstdio>
#include <cstring>

namespace testing_support {

namespace {
constexpr size_t kUser = 2048;
constexpr size_t kRaw = 2352;

// Puts two decimal digits in one byte, 59 becoming 0x59; good for 0 to 99.
unsigned char bcd(unsigned value) { return static_cast<unsigned char>((value / 10) << 4 | (value % 10)); }

// "mm:ss:ff" of a frame count.
std::string msf(size_t frames) {
    char text[64];
    std::snprintf(text, sizeof text, "%02zu:%02zu:%02zu", frames / (75 * 60), frames / 75 % 60, frames % 75);
    return text;
}
}  // namespace

std::string rawSectors(const std::string& iso, RawMode mode) {
    // A partial sector at the end is dropped.
    const size_t sectors = iso.size() / kUser;
    std::string out(sectors * kRaw, '\0');
    for (size_t s = 0; s < sectors; ++s) {
        unsigned char* raw = reinterpret_cast<unsigned char*>(out.data()) + s * kRaw;
        // Bytes 0 and 11 of the sync pattern stay zero from the fill of out.
        std::memset(raw + 1, 0xFF, 10);
        const size_t address = s + 150;  // the first data sector sits two seconds in
        raw[12] = bcd(static_cast<unsigned>(address / (75 * 60)));
        raw[13] = bcd(static_cast<unsigned>(address / 75 % 60));
        raw[14] = bcd(static_cast<unsigned>(address % 75));
        if (mode == RawMode::mode1) {
            raw[15] = 1;
            std::memcpy(raw + 16, iso.data() + s * kUser, kUser);
        } else {
            raw[15] = 2;
            const unsigned char subheader[4] = {0, 0, 0x08, 0};  // form 1, data
            std::memcpy(raw + 16, subheader, 4);
            std::memcpy(raw + 20, subheader, 4);
            std::memcpy(raw + 24, iso.data() + s * kUser, kUser);
        }
    }
    return out;
}

std::string audioFrames(size_t frames) { return randomBytes(frames * kRaw, 77); }

void chdman(const std::string& arguments) { run("chdman " + arguments + " >/dev/null 2>&1"); }

std::string cueSheet(const std::string& file, const std::string& type, int audio_tracks, size_t data_frames,
                     size_t audio_frames) {
    std::string cue = "FILE \"" + file + "\" BINARY\r\n  TRACK 01 " + type + "\r\n    INDEX 01 00:00:00\r\n";
    size_t at = data_frames;
    for (int t = 0; t < audio_tracks; ++t) {
        char number[16];
        std::snprintf(number, sizeof number, "%02d", t + 2);
        // INDEX 00 opens a gap of 150 frames and INDEX 01 follows it: with data_frames 300, track
        // 2 gets 00:04:00 and 00:06:00. The gap is part of audio_frames.
        cue += std::string("  TRACK ") + number + " AUDIO\r\n    INDEX 00 " + msf(at) + "\r\n    INDEX 01 " +
               msf(at + 150) + "\r\n";
        at += audio_frames;
    }
    return cue;
}

}  // namespace testing_support
