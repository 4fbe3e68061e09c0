// CHD files through libchdr. A CD image gives its first data track, whatever
// the sector form chdman kept (2048 bytes, or raw 2352-byte Mode 1 or Mode 2
// sectors); any other image (hard disk, raw, DVD) is read as 2048-byte
// sectors of its bytes. Every decoding thread has a libchdr handle of its own,
// since one handle is not safe to share.
#include "launcher/disc/chd_cd_hunks.h"
#include "launcher/disc/containers.h"
#include "launcher/disc/hunk_pool.h"
#include "launcher/platform/platform.h"
#include "launcher/utf8_path.h"

#include <libchdr/chd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

namespace launcher {

namespace {

constexpr unsigned char kMagic[8] = {'M', 'C', 'o', 'm', 'p', 'r', 'H', 'D'};
constexpr size_t kV5HeaderSize = 124;
constexpr std::uint32_t kMapEntryBytes = 12;
// Bounds that keep a forged header from costing more than a real disc could.
constexpr std::uint64_t kMaxLogicalBytes = 16ull << 30;  // more than a dual-layer DVD
constexpr std::uint32_t kMaxHunkBytes = 1u << 20;
constexpr std::uint64_t kMaxMapBytes = 48ull << 20;
// What the decoding may hold: decoded hunks, and the hunk map that each
// decoding thread's handle keeps a copy of.
constexpr size_t kPoolBytes = 16u << 20;
constexpr size_t kReadAheadBytes = 2u << 20;
constexpr std::uint64_t kMapsBytes = 24u << 20;
constexpr unsigned kMaxDecoders = 16;
// A decoding thread pays for its handle: libchdr reserves 256 MiB for each
// LZMA decoder (the dictionary its level 9 asks for), plus the handle's map
// and buffers. A small image decodes as fast on one thread.
constexpr std::uint64_t kBytesPerDecoder = 1u << 20;

constexpr std::uint32_t kCdFrameBytes = 2448;  // 2352 bytes of sector and 96 of subcode
constexpr std::uint32_t kCdTrackPadding = 4;   // each track's frames are padded to a multiple of 4

// libchdr's map entry types (v5): 0-3 a codec, 4 stored, 5 a copy of an earlier hunk, 6 the parent's.
constexpr unsigned char kStored = 4, kSelf = 5, kParent = 6;

const std::string kDamaged = "O arquivo CHD est\u00e1 danificado";
const std::string kParentNeeded = "O CHD depende de outro arquivo CHD (pai); use um CHD completo";
const std::string kNoDataTrack = "O CHD n\u00e3o tem uma trilha de dados";

std::string truncatedAt(std::uint32_t hunk) {
    return "O arquivo CHD est\u00e1 incompleto: termina antes do bloco " + std::to_string(hunk);
}
std::string damagedHunk(std::uint32_t hunk) {
    return "O CHD est\u00e1 danificado: o bloco " + std::to_string(hunk) + " n\u00e3o confere com sua soma de verifica\u00e7\u00e3o";
}
std::string unsupportedVersion(std::uint32_t version) {
    return "Vers\u00e3o de CHD n\u00e3o suportada (v" + std::to_string(version) + "); converta-o de novo com o chdman";
}
std::string unsupportedCodec(std::uint32_t tag) {
    std::string name;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const char c = static_cast<char>((tag >> shift) & 0xFF);
        name += (c >= 0x20 && c < 0x7F) ? c : '?';
    }
    return "O CHD usa uma compress\u00e3o n\u00e3o suportada (" + name + ")";
}

std::uint32_t be32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
           static_cast<std::uint32_t>(p[2]) << 8 | p[3];
}
std::uint64_t be64(const unsigned char* p) { return std::uint64_t{be32(p)} << 32 | be32(p + 4); }
std::uint64_t be48(const unsigned char* p) { return std::uint64_t{be32(p)} << 16 | p[4] << 8 | p[5]; }

bool knownCodec(std::uint32_t tag) {
    for (std::uint32_t known : {std::uint32_t{CHD_CODEC_NONE}, std::uint32_t{CHD_CODEC_ZLIB}, std::uint32_t{CHD_CODEC_LZMA},
                                std::uint32_t{CHD_CODEC_HUFFMAN}, std::uint32_t{CHD_CODEC_FLAC},
                                std::uint32_t{CHD_CODEC_ZSTD}, std::uint32_t{CHD_CODEC_CD_ZLIB},
                                std::uint32_t{CHD_CODEC_CD_LZMA}, std::uint32_t{CHD_CODEC_CD_FLAC},
                                std::uint32_t{CHD_CODEC_CD_ZSTD}})
        if (tag == known) return true;
    return false;
}

// The v5 header, read before libchdr sees the file so that a forged one is judged first.
struct Header {
    std::uint32_t codecs[4] = {};
    std::uint64_t logical_bytes = 0;
    std::uint64_t map_offset = 0;
    std::uint32_t hunk_bytes = 0;
    std::uint32_t unit_bytes = 0;
    std::uint32_t hunk_count = 0;
};

std::string readHeader(int fd, std::uint64_t file_size, Header& header) {
    unsigned char raw[kV5HeaderSize];
    if (!readAt(fd, raw, 16, 0) || std::memcmp(raw, kMagic, sizeof kMagic) != 0) return kDamaged;
    const std::uint32_t version = be32(raw + 12);
    if (version != 5) return unsupportedVersion(version);
    if (!readAt(fd, raw, kV5HeaderSize, 0)) return truncatedAt(0);
    for (int k = 0; k < 4; ++k) {
        header.codecs[k] = be32(raw + 16 + 4 * k);
        if (!knownCodec(header.codecs[k])) return unsupportedCodec(header.codecs[k]);
    }
    header.logical_bytes = be64(raw + 32);
    header.map_offset = be64(raw + 40);
    header.hunk_bytes = be32(raw + 56);
    header.unit_bytes = be32(raw + 60);
    if (std::any_of(raw + 104, raw + 124, [](unsigned char b) { return b != 0; })) return kParentNeeded;
    if (header.hunk_bytes == 0 || header.hunk_bytes > kMaxHunkBytes || header.unit_bytes == 0 ||
        header.hunk_bytes % header.unit_bytes != 0 || header.logical_bytes == 0 ||
        header.logical_bytes > kMaxLogicalBytes)
        return kDamaged;
    const std::uint64_t hunks = (header.logical_bytes + header.hunk_bytes - 1) / header.hunk_bytes;
    if (hunks * kMapEntryBytes > kMaxMapBytes) return kDamaged;
    header.hunk_count = static_cast<std::uint32_t>(hunks);
    if (header.map_offset >= file_size) return truncatedAt(0);
    return {};
}

// libchdr reads through these, by pread on the shared descriptor: each
// handle keeps its own position.
struct Source {
    int fd;
    std::uint64_t size;
    std::uint64_t position = 0;
};

std::uint64_t sourceSize(void* source) { return static_cast<Source*>(source)->size; }

size_t sourceRead(void* buffer, size_t size, size_t count, void* opaque) {
    Source& source = *static_cast<Source*>(opaque);
    if (size == 0 || count > SIZE_MAX / size) return 0;
    const size_t wanted = size * count;
    size_t done = 0;
    while (done < wanted) {
        const size_t n = readSomeAt(source.fd, static_cast<char*>(buffer) + done, wanted - done, source.position + done);
        if (n == 0) break;
        done += n;
    }
    source.position += done;
    return done / size;
}

int sourceClose(void*) { return 0; }  // the reader owns the descriptor

int sourceSeek(void* opaque, std::int64_t offset, int whence) {
    Source& source = *static_cast<Source*>(opaque);
    std::int64_t base = 0;
    if (whence == SEEK_CUR) base = static_cast<std::int64_t>(source.position);
    else if (whence == SEEK_END) base = static_cast<std::int64_t>(source.size);
    if (offset < -base) return -1;
    source.position = static_cast<std::uint64_t>(base + offset);
    return 0;
}

const core_file_callbacks kSourceCallbacks = {sourceSize, sourceRead, sourceClose, sourceSeek};

std::string openError(chd_error error, const Header& header, std::uint64_t file_size) {
    switch (error) {
    case CHDERR_UNSUPPORTED_FORMAT:
        for (std::uint32_t codec : header.codecs)
            if (codec != CHD_CODEC_NONE) return unsupportedCodec(codec);
        return kDamaged;
    case CHDERR_UNSUPPORTED_VERSION: return unsupportedVersion(0);
    case CHDERR_REQUIRES_PARENT: return kParentNeeded;
    case CHDERR_READ_ERROR:
    case CHDERR_INVALID_FILE: return header.map_offset + 16 > file_size ? truncatedAt(0) : kDamaged;
    default: return kDamaged;
    }
}

// One libchdr handle over the shared descriptor. Hunks of the CD Deflate
// codec are decoded beside it (same bytes, same check, a fraction of the
// time); the header, the map and every other codec stay libchdr's.
class ChdHandle : public HunkDecoder {
public:
    ChdHandle(int fd, std::uint64_t size, const Header& header)
        : source_{fd, size}, codecs_{header.codecs[0], header.codecs[1], header.codecs[2], header.codecs[3]},
          hunk_bytes_(header.hunk_bytes),
          has_cd_deflate_(std::find(std::begin(codecs_), std::end(codecs_), CHD_CODEC_CD_ZLIB) != std::end(codecs_)) {}
    ~ChdHandle() override {
        if (chd_ != nullptr) chd_close(chd_);
    }
    chd_error open() { return chd_open_core_file_callbacks(&kSourceCallbacks, &source_, CHD_OPEN_READ, nullptr, &chd_); }
    chd_file* get() const { return chd_; }

    bool decode(std::uint32_t hunk, unsigned char* out, std::string& error) override {
        // Only a compressed map has 12-byte entries naming a codec; a CHD stored
        // without compression has 4-byte offsets and no codec at all.
        if (has_cd_deflate_) {
            const unsigned char* entry = chd_get_header(chd_)->rawmap + std::size_t{hunk} * kMapEntryBytes;
            if (entry[0] < kStored && codecs_[entry[0]] == CHD_CODEC_CD_ZLIB)
                return decodeCdDeflate(hunk, entry, out, error);
        }
        const chd_error result = chd_read(chd_, hunk, out);
        if (result == CHDERR_NONE) return true;
        error = result == CHDERR_READ_ERROR ? truncatedAt(hunk) : damagedHunk(hunk);
        return false;
    }

private:
    bool decodeCdDeflate(std::uint32_t hunk, const unsigned char* entry, unsigned char* out, std::string& error) {
        const std::uint32_t length = static_cast<std::uint32_t>(entry[1]) << 16 | entry[2] << 8 | entry[3];
        const std::uint64_t offset = be48(entry + 4);
        const std::uint16_t crc = static_cast<std::uint16_t>(entry[10] << 8 | entry[11]);
        if (length > 2 * hunk_bytes_) {  // chdman stores a hunk that does not shrink as it is
            error = damagedHunk(hunk);
            return false;
        }
        if (!cd_deflate_) cd_deflate_ = std::make_unique<CdDeflateHunks>(hunk_bytes_);
        compressed_.resize(length);
        if (!readAt(source_.fd, compressed_.data(), length, offset)) {
            error = truncatedAt(hunk);
            return false;
        }
        if (cd_deflate_->decode(compressed_.data(), length, crc, out)) return true;
        error = damagedHunk(hunk);
        return false;
    }

    Source source_;
    chd_file* chd_ = nullptr;
    std::uint32_t codecs_[4];
    std::uint32_t hunk_bytes_;
    bool has_cd_deflate_;  // one of the codecs is the CD Deflate codec decoded here
    std::unique_ptr<CdDeflateHunks> cd_deflate_;  // made by the first such hunk
    std::vector<unsigned char> compressed_;
};

// Every hunk must decode from this file alone and without a loop: a copy
// names an earlier hunk, a codec slot in use names a codec. A CHD stored
// without compression has a map of 4-byte hunk offsets instead, each read
// from the file as it stands (one past its end reads as a cut file).
bool mapSound(const chd_header& header, const Header& mine) {
    if (header.rawmap == nullptr || header.hunkcount != mine.hunk_count) return false;
    if (mine.codecs[0] == CHD_CODEC_NONE) return header.mapentrybytes == 4;
    if (header.mapentrybytes != kMapEntryBytes) return false;
    for (std::uint32_t hunk = 0; hunk < header.hunkcount; ++hunk) {
        const unsigned char* entry = header.rawmap + std::size_t{hunk} * kMapEntryBytes;
        const unsigned char type = entry[0];
        if (type < kStored && mine.codecs[type] == CHD_CODEC_NONE) return false;
        if (type == kSelf && be48(entry + 4) >= hunk) return false;
        if (type == kParent || type > kParent) return false;
    }
    return true;
}

// Where the disc's 2048-byte sectors lie in the CHD's bytes.
struct SectorPlace {
    std::uint64_t first_byte = 0;  // of sector 0's data
    std::uint32_t stride = 2048;   // from one sector's data to the next
    std::uint64_t sectors = 0;
    std::uint64_t pregap = 0;  // sectors of a pregap kept in the file, just before sector 0
};

struct TrackKind {
    const char* name;
    std::uint32_t data_offset;  // of the 2048 bytes in the frame
};
// The track types that hold 2048-byte user data, as chdman names them.
constexpr TrackKind kDataTracks[] = {
    {"MODE1", 0}, {"MODE1_RAW", 16}, {"MODE2_FORM1", 0}, {"MODE2_RAW", 24}, {"MODE2", 8}, {"MODE2_FORM_MIX", 8},
};

// The first data track of a CD image, from its track metadata; false when it has none.
bool cdPlace(chd_file* chd, const Header& header, bool& is_cd, SectorPlace& place) {
    std::uint64_t frame = 0;
    is_cd = false;
    for (std::uint32_t index = 0; index < 99; ++index) {
        char text[256] = {};
        std::uint32_t length = 0;
        int track = 0, frames = 0, pregap = 0, postgap = 0;
        char type[32] = {}, subtype[32] = {}, pgtype[32] = {}, pgsub[32] = {};
        if (chd_get_metadata(chd, CDROM_TRACK_METADATA2_TAG, index, text, sizeof text - 1, &length, nullptr,
                             nullptr) == CHDERR_NONE) {
            if (std::sscanf(text, CDROM_TRACK_METADATA2_FORMAT, &track, type, subtype, &frames, &pregap, pgtype, pgsub,
                            &postgap) < 4)
                return false;
        } else if (chd_get_metadata(chd, CDROM_TRACK_METADATA_TAG, index, text, sizeof text - 1, &length, nullptr,
                                    nullptr) == CHDERR_NONE) {
            if (std::sscanf(text, CDROM_TRACK_METADATA_FORMAT, &track, type, subtype, &frames) != 4) return false;
        } else {
            return false;
        }
        is_cd = true;
        if (frames < 0 || pregap < 0) return false;
        // A pregap kept in the file ("V…") comes before the track's own sectors.
        const std::uint64_t skipped = pgtype[0] == 'V' ? static_cast<std::uint64_t>(pregap) : 0;
        for (const TrackKind& kind : kDataTracks) {
            if (std::strcmp(type, kind.name) != 0 || static_cast<std::uint64_t>(frames) <= skipped) continue;
            place.first_byte = (frame + skipped) * kCdFrameBytes + kind.data_offset;
            place.stride = kCdFrameBytes;
            place.sectors = static_cast<std::uint64_t>(frames) - skipped;
            place.pregap = skipped;
            const std::uint64_t end = place.first_byte + (place.sectors - 1) * kCdFrameBytes + 2048;
            return end <= header.logical_bytes;
        }
        frame += (static_cast<std::uint64_t>(frames) + kCdTrackPadding - 1) / kCdTrackPadding * kCdTrackPadding;
    }
    return false;
}

class ChdReader : public DiscReader {
public:
    ChdReader(FileDescriptor file, std::uint64_t file_size, Header header, SectorPlace place,
              std::unique_ptr<ChdHandle> first)
        : fd_(std::move(file)), file_size_(file_size), header_(header), place_(place), first_(std::move(first)) {}

    ImageFormat format() const override { return ImageFormat::chd; }
    std::uint64_t sectorCount() const override { return place_.sectors; }

    bool readSectors(std::uint64_t lba, std::uint32_t count, unsigned char* buffer) override {
        if (lba > place_.sectors || count > place_.sectors - lba) return fail("Setor fora do disco no CHD");
        if (count == 0) return true;
        std::call_once(started_, [this] { startPool(); });
        std::string error;
        if (place_.stride == kSectorSize) {
            // Back to back sectors are one stretch of bytes.
            if (!copyBytes(place_.first_byte + lba * kSectorSize, std::size_t{count} * kSectorSize, buffer, error))
                return fail(error);
        } else if (!copyFrames(lba, count, buffer, error)) {
            return fail(error);
        }
        const std::uint64_t last = place_.first_byte + (lba + count - 1) * place_.stride + kSectorSize - 1;
        const std::uint64_t end = place_.first_byte + (place_.sectors - 1) * place_.stride + kSectorSize;
        const std::uint32_t next = static_cast<std::uint32_t>(last / header_.hunk_bytes) + 1;
        const std::uint32_t end_hunk = static_cast<std::uint32_t>((end + header_.hunk_bytes - 1) / header_.hunk_bytes);
        pool_->prefetch(next, std::min<std::uint64_t>(end_hunk, std::uint64_t{next} + read_ahead_));
        return true;
    }

    std::string error() const override {
        std::lock_guard lock(error_mutex_);
        return error_;
    }

    // Some images keep the volume's first sectors in the track's pregap (the
    // cue's INDEX 00 where INDEX 01 belonged, saved as PGTYPE:V…): when the
    // volume descriptor is found only there, the volume starts at the pregap.
    void findVolumeStart() {
        if (place_.pregap == 0 || volumeDescriptorAt16()) return;
        const SectorPlace after = place_;
        place_.first_byte -= place_.pregap * place_.stride;
        place_.sectors += place_.pregap;
        place_.pregap = 0;
        if (!volumeDescriptorAt16()) place_ = after;
        fail({});
    }

private:
    bool volumeDescriptorAt16() {
        unsigned char sector[kSectorSize];
        return readSectors(16, 1, sector) && sector[0] == 1 && std::memcmp(sector + 1, "CD001", 5) == 0;
    }

    bool fail(std::string message) {
        std::lock_guard lock(error_mutex_);
        error_ = std::move(message);
        return false;
    }

    // CD frames: the sectors of one hunk in one visit of the pool.
    bool copyFrames(std::uint64_t lba, std::uint32_t count, unsigned char* out, std::string& error) {
        for (std::uint32_t done = 0; done < count;) {
            const std::uint64_t position = place_.first_byte + (lba + done) * place_.stride;
            const std::uint32_t hunk = static_cast<std::uint32_t>(position / header_.hunk_bytes);
            const std::uint32_t offset = static_cast<std::uint32_t>(position % header_.hunk_bytes);
            unsigned char* to = out + std::size_t{done} * kSectorSize;
            if (header_.hunk_bytes - offset < kSectorSize) {  // a hunk size that splits frames: this one straddles
                if (!copyBytes(position, kSectorSize, to, error)) return false;
                ++done;
                continue;
            }
            const std::uint32_t in_hunk = 1 + (header_.hunk_bytes - offset - kSectorSize) / place_.stride;
            const std::uint32_t run = std::min(in_hunk, count - done);
            if (!pool_->copy(hunk, {offset, kSectorSize, place_.stride, run}, to, error)) return false;
            done += run;
        }
        return true;
    }

    bool copyBytes(std::uint64_t position, std::size_t length, unsigned char* out, std::string& error) {
        while (length > 0) {
            const std::uint32_t hunk = static_cast<std::uint32_t>(position / header_.hunk_bytes);
            const std::uint32_t offset = static_cast<std::uint32_t>(position % header_.hunk_bytes);
            const std::uint32_t piece =
                static_cast<std::uint32_t>(std::min<std::uint64_t>(length, header_.hunk_bytes - offset));
            if (!pool_->copy(hunk, {offset, piece}, out, error)) return false;
            position += piece;
            out += piece;
            length -= piece;
        }
        return true;
    }

    // The decoding threads start with the first read, so that opening stays cheap.
    void startPool() {
        const std::uint64_t map_bytes = std::uint64_t{header_.hunk_count} * kMapEntryBytes;
        const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
        const std::uint64_t image_share = (header_.logical_bytes + kBytesPerDecoder - 1) / kBytesPerDecoder;
        const unsigned wanted = static_cast<unsigned>(std::max<std::uint64_t>(
            1, std::min<std::uint64_t>({cores, kMaxDecoders, kMapsBytes / std::max<std::uint64_t>(map_bytes, 1), image_share})));
        std::vector<std::unique_ptr<HunkDecoder>> decoders;
        decoders.push_back(std::move(first_));
        while (decoders.size() < wanted) {
            auto handle = std::make_unique<ChdHandle>(fd_.get(), file_size_, header_);
            if (handle->open() != CHDERR_NONE) break;
            decoders.push_back(std::move(handle));
        }
        // No more slots than the image has hunks: each then keeps its hunk.
        const size_t slots = std::min<size_t>(std::max<size_t>(4 * decoders.size(), kPoolBytes / header_.hunk_bytes),
                                              header_.hunk_count);
        read_ahead_ = static_cast<std::uint32_t>(
            std::clamp<size_t>(kReadAheadBytes / header_.hunk_bytes, decoders.size(), std::max(decoders.size(), slots / 4)));
        pool_ = std::make_unique<HunkPool>(std::move(decoders), header_.hunk_bytes, header_.hunk_count, slots);
    }

    FileDescriptor fd_;
    std::uint64_t file_size_;
    Header header_;
    SectorPlace place_;
    std::unique_ptr<ChdHandle> first_;
    std::once_flag started_;
    std::unique_ptr<HunkPool> pool_;
    std::uint32_t read_ahead_ = 1;
    mutable std::mutex error_mutex_;
    std::string error_;
};

}  // namespace

OpenedDisc openChd(const std::string& path) {
    FileDescriptor fd(openForReadingNoWait(fromUtf8(path)));
    if (!fd.valid() || fileKind(fd.get()) != FileKind::regular) return {nullptr, kDamaged};
    const std::uint64_t size = fileSize(fd.get());
    Header header;
    if (std::string error = readHeader(fd.get(), size, header); !error.empty()) return {nullptr, error};
    auto first = std::make_unique<ChdHandle>(fd.get(), size, header);
    if (const chd_error error = first->open(); error != CHDERR_NONE) return {nullptr, openError(error, header, size)};
    const chd_header* parsed = chd_get_header(first->get());
    if (parsed == nullptr || !mapSound(*parsed, header)) return {nullptr, kDamaged};

    SectorPlace place;
    bool is_cd = false;
    if (!cdPlace(first->get(), header, is_cd, place)) {
        if (is_cd) return {nullptr, kNoDataTrack};
        place = {0, kSectorSize, header.logical_bytes / kSectorSize};
        if (place.sectors == 0) return {nullptr, kNoDataTrack};
    }
    auto reader = std::make_unique<ChdReader>(std::move(fd), size, header, place, std::move(first));
    reader->findVolumeStart();
    return {std::move(reader), {}};
}

}  // namespace launcher
