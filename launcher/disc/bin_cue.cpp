// Cue sheets with their .bin, and a raw .bin alone. A CD's data sits in the
// first data track; audio tracks after it are left out.
#include "launcher/disc/containers.h"
#include "launcher/disc/cue_sheet.h"
#include "launcher/disc/sector_file.h"
#include "launcher/platform/platform.h"
#include "launcher/utf8_path.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <utility>

namespace fs = std::filesystem;

namespace launcher {

namespace {

constexpr std::uint64_t kMaxCueBytes = 1u << 20;  // a cue sheet of 99 tracks is a few KB
constexpr std::uint32_t kRawSector = 2352;
constexpr unsigned char kSync[12] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};

const char* const kCueUnreadable = "A folha CUE n\u00e3o p\u00f4de ser lida";
const char* const kCueNoData = "A folha CUE n\u00e3o tem uma trilha de dados";

std::string outsideFolder(const std::string& name) {
    return "A folha CUE aponta para fora da sua pasta: " + name;
}
std::string missingFile(const std::string& name) {
    return "A folha CUE aponta para um arquivo que n\u00e3o existe: " + name;
}
std::string notAFile(const std::string& name) {
    return "A folha CUE aponta para algo que n\u00e3o \u00e9 um arquivo comum: " + name;
}
std::string badSectors(const std::string& name) {
    return "O arquivo " + name + " n\u00e3o tem setores de 2048 nem de 2352 bytes";
}
std::string readFailed(const std::string& name) { return "Falha ao ler " + name; }

// A regular file's size, or -1.
std::int64_t regularFileSize(const FileDescriptor& file) {
    if (!file.valid() || fileKind(file.get()) != FileKind::regular) return -1;
    return static_cast<std::int64_t>(fileSize(file.get()));
}

bool lowerEqual(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
               return std::tolower(x) == std::tolower(y);
           });
}

// The data file a cue sheet names, inside the sheet's folder. Cue sheets made
// on other systems may differ from the file in letter case or use "\".
std::string resolveDataFile(const fs::path& folder, std::string name, fs::path& found) {
    const std::string as_written = name;
    std::replace(name.begin(), name.end(), '\\', '/');
    const fs::path relative = fromUtf8(name).lexically_normal();
    if (relative.is_absolute() || relative.empty() || *relative.begin() == "..") return outsideFolder(as_written);
    found = folder / relative;
    std::error_code ec;
    if (fs::exists(found, ec)) return {};
    for (const auto& entry : fs::directory_iterator(found.parent_path(), ec)) {
        if (!lowerEqual(toUtf8(entry.path().filename()), toUtf8(relative.filename()))) continue;
        found = entry.path();
        return {};
    }
    return missingFile(as_written);
}

bool startsWithSync(int fd, std::uint64_t offset) {
    unsigned char head[sizeof kSync];
    return readAt(fd, head, sizeof head, offset) && std::memcmp(head, kSync, sizeof kSync) == 0;
}

}  // namespace

OpenedDisc openCue(const std::string& path) {
    // Every file is opened without waiting and then judged by what was opened:
    // a FIFO in a file's place (or a link to one) would hold the open forever.
    const FileDescriptor cue(openForReadingNoWait(fromUtf8(path)));
    const std::int64_t cue_size = regularFileSize(cue);
    if (cue_size < 0 || static_cast<std::uint64_t>(cue_size) > kMaxCueBytes) return {nullptr, kCueUnreadable};
    std::string text(static_cast<size_t>(cue_size), '\0');
    CueSheet sheet;
    if (!readAt(cue.get(), text.data(), text.size(), 0) || !parseCueSheet(text, sheet)) return {nullptr, kCueUnreadable};

    const auto data = std::find_if(sheet.tracks.begin(), sheet.tracks.end(), [](const CueTrack& track) {
        std::uint32_t bytes = 0, offset = 0;
        return dataTrackForm(track.type, bytes, offset);
    });
    if (data == sheet.tracks.end()) return {nullptr, kCueNoData};
    SectorLayout layout;
    dataTrackForm(data->type, layout.sector_bytes, layout.data_offset);

    const std::string& name = sheet.files[data->file];
    fs::path file;
    if (std::string error = resolveDataFile(fromUtf8(path).parent_path(), name, file); !error.empty())
        return {nullptr, error};
    FileDescriptor bin(openForReadingNoWait(file));
    if (!bin.valid()) return {nullptr, missingFile(name)};
    const std::int64_t bin_size = regularFileSize(bin);
    if (bin_size < 0) return {nullptr, notAFile(name)};

    // The track runs to the next track of its file, or to the file's end.
    const std::uint64_t bytes = layout.sector_bytes;
    std::uint64_t end = static_cast<std::uint64_t>(bin_size);
    const auto next = std::find_if(data + 1, sheet.tracks.end(), [&](const CueTrack& t) { return t.file == data->file; });
    if (next != sheet.tracks.end()) end = std::min(end, static_cast<std::uint64_t>(next->index0 >= 0 ? next->index0 : next->index1) * bytes);
    layout.first_byte = static_cast<std::uint64_t>(data->index1) * bytes;
    if (end <= layout.first_byte || (end - layout.first_byte) % bytes != 0) return {nullptr, badSectors(name)};
    if (bytes == kRawSector && !startsWithSync(bin.get(), layout.first_byte)) return {nullptr, badSectors(name)};
    layout.sectors = (end - layout.first_byte) / bytes;
    const std::string shown = toUtf8(file.filename());
    return {std::make_unique<SectorFileReader>(std::move(bin), ImageFormat::bin_cue, layout, readFailed(shown)), {}};
}

OpenedDisc openRawBin(const std::string& path) {
    const std::string name = toUtf8(fromUtf8(path).filename());
    FileDescriptor bin(openForReadingNoWait(fromUtf8(path)));
    const std::int64_t size = regularFileSize(bin);
    if (size < 0) return {nullptr, readFailed(name)};
    SectorLayout layout{0, kRawSector, 0, static_cast<std::uint64_t>(size) / kRawSector};
    if (size % kRawSector != 0 || layout.sectors == 0 || !startsWithSync(bin.get(), 0)) return {nullptr, badSectors(name)};
    // The mode byte of the volume descriptor's sector (or of the first one, on a shorter image).
    unsigned char mode = 0;
    const std::uint64_t probe = layout.sectors > 16 ? 16 : 0;
    if (!readAt(bin.get(), &mode, 1, probe * kRawSector + 15)) return {nullptr, readFailed(name)};
    if (mode == 1) layout.data_offset = 16;
    else if (mode == 2) layout.data_offset = 24;
    else return {nullptr, badSectors(name)};
    return {std::make_unique<SectorFileReader>(std::move(bin), ImageFormat::raw_bin, layout, readFailed(name)), {}};
}

}  // namespace launcher
