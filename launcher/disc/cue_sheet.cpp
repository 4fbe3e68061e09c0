/*
 * Turns the text of a cue sheet into its file names and tracks, and tells how a data track's
 * sectors are stored. The parser goes line by line, taking words from a cursor that moves along
 * the line. Order carries meaning: a track belongs to the latest file named before it, and an
 * index to the latest track. Track types are stored in upper case, the form the sector table is
 * matched against.
 */
#include "launcher/disc/cue_sheet.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace launcher {

namespace {

constexpr size_t kMaxTracks = 99;

std::string upper(std::string word) {
    std::transform(word.begin(), word.end(), word.begin(), [](unsigned char c) { return std::toupper(c); });
    return word;
}

// The next word of a line; a double-quoted one may hold spaces.
bool nextWord(const std::string& line, size_t& pos, std::string& word) {
    while (pos < line.size() && std::isspace(static_cast<unsigned char>(line[pos]))) ++pos;
    // False means that no word is left, or that a quote is never closed.
    if (pos >= line.size()) return false;
    word.clear();
    if (line[pos] == '"') {
        const size_t close = line.find('"', pos + 1);
        if (close == std::string::npos) return false;
        word = line.substr(pos + 1, close - pos - 1);
        // Moves past the closing quote, so the next call starts after it.
        pos = close + 1;
        return true;
    }
    while (pos < line.size() && !std::isspace(static_cast<unsigned char>(line[pos]))) word += line[pos++];
    return true;
}

// "mm:ss:ff" in frames (75 a second).
bool parseTime(const std::string& text, std::int64_t& frames) {
    int minutes = 0, seconds = 0, fraction = 0;
    char tail = 0;
    // The extra %c catches trailing characters: "00:02:16x" converts four fields and is refused.
    if (std::sscanf(text.c_str(), "%d:%d:%d%c", &minutes, &seconds, &fraction, &tail) != 3) return false;
    if (minutes < 0 || minutes > 99 * 60 || seconds < 0 || seconds > 59 || fraction < 0 || fraction > 74) return false;
    // "00:02:16" gives (0 * 60 + 2) * 75 + 16 = 166 frames.
    frames = (std::int64_t{minutes} * 60 + seconds) * 75 + fraction;
    return true;
}

}  // namespace

bool parseCueSheet(const std::string& text, CueSheet& sheet) {
    // Clears what an earlier parse left; after a false return the sheet may be partly filled.
    sheet = {};
    // Editors save cue sheets with a UTF-8 byte-order mark and with any line
    // end, the old Mac's lone CR included: each CR ends a line too.
    std::string plain = text.rfind("\xEF\xBB\xBF", 0) == 0 ? text.substr(3) : text;
    // A CR LF pair leaves an empty line, which yields no word and is skipped.
    std::replace(plain.begin(), plain.end(), '\r', '\n');
    std::istringstream lines(plain);
    std::string line, command, word;
    while (std::getline(lines, line)) {
        size_t pos = 0;
        if (!nextWord(line, pos, command)) continue;
        command = upper(command);
        if (command == "FILE") {
            if (!nextWord(line, pos, word) || word.empty()) return false;
            sheet.files.push_back(word);
        } else if (command == "TRACK") {
            CueTrack track;
            if (sheet.files.empty() || sheet.tracks.size() >= kMaxTracks || !nextWord(line, pos, word)) return false;
            // Text that is no number gives 0 and is not refused.
            track.number = std::atoi(word.c_str());
            if (!nextWord(line, pos, word)) return false;
            track.type = upper(word);
            track.file = sheet.files.size() - 1;
            sheet.tracks.push_back(track);
        } else if (command == "INDEX") {
            std::int64_t frames = 0;
            if (sheet.tracks.empty() || !nextWord(line, pos, word)) return false;
            const int number = std::atoi(word.c_str());
            if (!nextWord(line, pos, word) || !parseTime(word, frames)) return false;
            // Higher index numbers must still have a well-formed time, but are not kept.
            if (number == 0) sheet.tracks.back().index0 = frames;
            else if (number == 1) sheet.tracks.back().index1 = frames;
        }
    }
    if (sheet.tracks.empty()) return false;
    // An index 1 that was never given is still -1, and one such track refuses the whole sheet.
    return std::all_of(sheet.tracks.begin(), sheet.tracks.end(), [](const CueTrack& t) { return t.index1 >= 0; });
}

bool dataTrackForm(const std::string& type, std::uint32_t& sector_bytes, std::uint32_t& data_offset) {
    struct Form {
        const char* type;
        std::uint32_t bytes, offset;
    };
    // A raw 2352-byte sector starts with 12 sync and 4 header bytes, so mode 1 data begins at 16;
    // mode 2 adds an 8-byte subheader, hence 24. The 2336-byte form lacks the first 16 bytes,
    // which leaves 8.
    static constexpr Form kForms[] = {
        {"MODE1/2048", 2048, 0}, {"MODE1/2352", 2352, 16}, {"MODE2/2352", 2352, 24},
        {"MODE2/2336", 2336, 8}, {"MODE2/2048", 2048, 0},
    };
    for (const Form& form : kForms) {
        if (type != form.type) continue;
        sector_bytes = form.bytes;
        data_offset = form.offset;
        return true;
    }
    return false;
}

}  // namespace launcher
