// The reader for a chosen path: its container's, when it has one.
#include "launcher/disc/containers.h"

namespace launcher {

OpenedDisc openDisc(const std::string& path) {
    if (std::optional<OpenedDisc> opened = openContainer(path)) return std::move(*opened);
    return {nullptr, "N\u00e3o \u00e9 uma imagem ISO 9660"};
}

}  // namespace launcher

namespace launcher {

const char* formatName(ImageFormat format) {
    switch (format) {
    case ImageFormat::iso: return "ISO";
    case ImageFormat::device: return "unidade de disco";
    case ImageFormat::chd: return "CHD";
    case ImageFormat::bin_cue: return "BIN/CUE";
    case ImageFormat::raw_bin: return "BIN";
    }
    return "?";
}

}  // namespace launcher
