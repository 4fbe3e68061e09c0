#include "launcher/disc/disc.h"
#include "launcher/disc/containers.h"
#include "launcher/disc/reader.h"
#include "launcher/runner_contract.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>

namespace fs = std::filesystem;

namespace launcher {

namespace {
constexpr size_t kReadWindow = 0x200000;       // the boot file's record sits well inside the first 2 MiB
constexpr size_t kMinimumBytes = 0x8007;       // one past the identifier of sector 16
constexpr size_t kIdentifierOffset = 0x8001;   // "CD001" of the first volume descriptor
}  // namespace

IsoInfo inspectImage(const std::string& path) {
    IsoInfo info;
    if (path.empty()) {
        info.message = "Escolha a ISO do Velmora Quenth";
        return info;
    }
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    if (ec || !(fs::is_regular_file(status) || fs::is_block_file(status))) {
        info.message = "Arquivo n\u00e3o encontrado";
        return info;
    }
    info.exists = true;

    // The disc's logical sectors, whatever holds them: a container's own
    // trouble (a damaged CHD, a cue sheet's missing .bin) is the message.
    const OpenedDisc disc = openDisc(path);
    if (!disc.reader) {
        info.message = containerFormat(path) && !disc.error.empty() ? disc.error : "N\u00e3o \u00e9 uma imagem ISO 9660";
        return info;
    }
    info.size = disc.reader->byteSize();
    std::unique_ptr<char[]> bytes(new char[kReadWindow]);  // only the bytes read are looked at
    size_t kept = 0;
    const size_t wanted = static_cast<size_t>(std::min<std::uint64_t>(kReadWindow, disc.reader->byteSize()));
    if (disc.reader->readBytes(0, bytes.get(), wanted)) kept = wanted;
    else if (disc.reader->format() != ImageFormat::iso && disc.reader->format() != ImageFormat::device) {
        info.message = disc.reader->error();
        return info;
    }
    if (kept < kMinimumBytes || std::memcmp(bytes.get() + kIdentifierOffset, "CD001", 5) != 0) {
        info.message = "N\u00e3o \u00e9 uma imagem ISO 9660";
        return info;
    }
    constexpr std::string_view boot = contract::kBootFileName;
    if (std::search(bytes.get(), bytes.get() + kept, boot.begin(), boot.end()) == bytes.get() + kept) {
        info.message = "ISO v\u00e1lida, mas n\u00e3o parece ser Velmora Quenth (SLUS-90909)";
        return info;
    }
    info.valid = true;
    info.message = "Velmora Quenth (NTSC-U) \u00b7 SLUS-90909";
    if (disc.reader->format() != ImageFormat::iso) info.message += std::string(" \u00b7 ") + formatName(disc.reader->format());
    return info;
}

}  // namespace launcher
