#include "launcher/disc/disc.h"
#include "launcher/disc/containers.h"
#include "launcher/disc/reader.h"
#include "launcher/ini.h"
#include "launcher/runner_contract.h"
#include "launcher/size_text.h"
#include "launcher/utf8_path.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>

namespace fs = std::filesystem;

namespace launcher {

namespace {
constexpr size_t kReadWindow = 0x200000;       // the boot file's record sits well inside the first 2 MiB
constexpr size_t kMinimumBytes = 0x8007;       // one past the identifier of sector 16
constexpr size_t kIdentifierOffset = 0x8001;   // "CD001" of the first volume descriptor
constexpr size_t kReadStep = 0x10000;          // 64 KiB, past sector 16 and the root directory of most discs

// The volume's size as the primary volume descriptor declares it: volume space
// size times logical block size, each stored both-endian. 0 when the bytes read
// do not reach it, or sector 16 is no primary descriptor whose halves agree.
std::uint64_t declaredVolumeBytes(const char* bytes, size_t kept) {
    constexpr size_t kDescriptor = 0x8000;
    if (kept < kDescriptor + 132) return 0;
    const auto* pvd = reinterpret_cast<const unsigned char*>(bytes + kDescriptor);
    const auto little = [&](size_t at, int width) {
        std::uint64_t value = 0;
        for (int i = width - 1; i >= 0; --i) value = value << 8 | pvd[at + static_cast<size_t>(i)];
        return value;
    };
    const auto big = [&](size_t at, int width) {
        std::uint64_t value = 0;
        for (int i = 0; i < width; ++i) value = value << 8 | pvd[at + static_cast<size_t>(i)];
        return value;
    };
    const std::uint64_t blocks = little(80, 4);
    const std::uint64_t block_size = little(128, 2);
    if (pvd[0] != 1 || blocks != big(84, 4) || block_size != big(130, 2)) return 0;
    return blocks * block_size;
}

}  // namespace

const char* imagePathProblem(const std::string& path) {
    return fitsOnALine(path) ? nullptr : "O nome do arquivo tem uma quebra de linha: renomeie-o para us\u00e1-lo";
}

bool imagePresent(const std::string& path) {
    std::error_code ec;
    const fs::file_status what = fs::status(fromUtf8(path), ec);
    return !path.empty() && (fs::is_regular_file(what) || fs::is_block_file(what));
}

IsoInfo inspectImage(const std::string& path) {
    IsoInfo info;
    if (path.empty()) {
        info.message = "Escolha a ISO do Velmora Quenth";
        return info;
    }
    std::error_code ec;
    const fs::path file = fromUtf8(path);
    const fs::file_status what = fs::status(file, ec);
    if (!fs::is_regular_file(what) && !fs::is_block_file(what)) {
        // Said as what it is: the player typed a folder, or a tool left a FIFO.
        // A block device is a disc in its drive, read like an image.
        info.message = fs::is_directory(what) ? "\u00c9 uma pasta, n\u00e3o uma imagem de disco"
                       : fs::is_fifo(what)    ? "\u00c9 um FIFO, n\u00e3o uma imagem de disco"
                       : fs::exists(what)     ? "N\u00e3o \u00e9 um arquivo comum"
                                              : "Arquivo n\u00e3o encontrado";
        return info;
    }
    info.exists = true;
    // A file the system will not let us read is refused for that reason, not
    // judged by the bytes it would not give.
    if (const FileDescriptor probe(openForReading(file)); !probe.valid()) {
        const int error = lastSystemError();
        if (error == EACCES || error == EPERM) {
            info.message = "Sem permiss\u00e3o para ler " + toUtf8(file.filename());
            return info;
        }
    }
    // The disc's logical sectors, whatever holds them: a container's own
    // trouble (a damaged CHD, a cue sheet's missing .bin) is the message.
    const OpenedDisc disc = openDisc(path);
    if (!disc.reader) {
        info.message = containerFormat(path) && !disc.error.empty() ? disc.error : "N\u00e3o \u00e9 uma imagem ISO 9660";
        return info;
    }
    info.size = disc.reader->byteSize();
    const bool container = disc.reader->format() != ImageFormat::iso && disc.reader->format() != ImageFormat::device;

    // Read in steps and stop at the answer: the identifier is in the first
    // step, and a disc names its boot file in its first sectors, so the rest
    // of the window is read only for an image that is not the game's.
    constexpr std::string_view boot = contract::kBootFileName;
    std::unique_ptr<char[]> bytes(new char[kReadWindow]);  // only the bytes read are looked at
    size_t kept = 0;
    bool identified = false;
    bool found = false;
    const size_t window = static_cast<size_t>(std::min<std::uint64_t>(kReadWindow, disc.reader->byteSize()));
    while (kept < window && !found) {
        const size_t step = std::min(kReadStep, window - kept);
        if (!disc.reader->readBytes(kept, bytes.get() + kept, step)) {
            if (container) {
                info.message = disc.reader->error();
                return info;
            }
            break;
        }
        const size_t from = kept >= boot.size() ? kept - (boot.size() - 1) : 0;  // a name across two steps
        kept += step;
        if (kept < kMinimumBytes) continue;
        identified = identified || std::memcmp(bytes.get() + kIdentifierOffset, "CD001", 5) == 0;
        if (!identified) break;
        found = std::search(bytes.get() + from, bytes.get() + kept, boot.begin(), boot.end()) != bytes.get() + kept;
    }
    if (!identified) {
        info.message = "N\u00e3o \u00e9 uma imagem ISO 9660";
        return info;
    }
    // A cut copy (a download or a copy that stopped) holds fewer sectors than
    // its own volume descriptor declares: it would fail halfway through extraction.
    if (const std::uint64_t declared = declaredVolumeBytes(bytes.get(), kept); declared > disc.reader->byteSize()) {
        info.message = "A imagem est\u00e1 incompleta: tem " + megabytesText(disc.reader->byteSize(), false) + " de " +
                       megabytesText(declared, true);
        return info;
    }
    if (!found) {
        info.message = "ISO v\u00e1lida, mas n\u00e3o parece ser Velmora Quenth (SLUS-90909)";
        return info;
    }
    info.valid = true;
    info.message = "Velmora Quenth (NTSC-U) \u00b7 SLUS-90909";
    if (disc.reader->format() != ImageFormat::iso) info.message += std::string(" \u00b7 ") + formatName(disc.reader->format());
    return info;
}

}  // namespace launcher
