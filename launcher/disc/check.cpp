#include "launcher/disc/disc.h"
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
    if (!fs::is_regular_file(fs::status(path, ec)) || ec) {
        info.message = "Arquivo n\u00e3o encontrado";
        return info;
    }
    info.exists = true;
    std::uintmax_t size = fs::file_size(path, ec);
    info.size = ec ? 0 : size;

    std::unique_ptr<char[]> bytes(new char[kReadWindow]);  // only the bytes read are looked at
    size_t kept = 0;
    if (const OpenedDisc disc = openDisc(path); disc.reader) {
        const size_t wanted = static_cast<size_t>(std::min<std::uint64_t>(kReadWindow, disc.reader->byteSize()));
        if (disc.reader->readBytes(0, bytes.get(), wanted)) kept = wanted;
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
    return info;
}

}  // namespace launcher
