/*
 * Turns one compressed CD hunk back into frames of sector plus subcode and confirms them by CRC.
 * The constructor sizes a scratch buffer and opens one raw Deflate stream; decode splits the hunk,
 * inflates sectors and then subcode through that same stream, interleaves both into the caller's
 * buffer, restores what was stripped and checks the CRC last. Each call overwrites the stream and
 * scratch buffer, so an object serves one call at a time.
 */
#include "launcher/disc/chd_cd_hunks.h"

// libchdr's CD header has no C++ guard of its own.
extern "C" {
#include <libchdr/cdrom.h>
}
#include <zlib.h>

#include <array>
#include <cstring>

namespace launcher {

namespace {

constexpr std::uint32_t kSectorBytes = CD_MAX_SECTOR_DATA;
constexpr std::uint32_t kSubcodeBytes = CD_MAX_SUBCODE_DATA;
constexpr std::uint32_t kFrameBytes = CD_FRAME_SIZE;
constexpr unsigned char kSyncHeader[12] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};

// Table k gives what a byte does to the CRC when k more bytes follow it, so
// eight bytes fold in with eight independent lookups.
using CrcTables = std::array<std::array<std::uint16_t, 256>, 8>;

constexpr CrcTables makeCrcTables() {
    CrcTables tables{};
    for (unsigned byte = 0; byte < 256; ++byte) {
        // The byte enters at the top because this CRC shifts left: byte 1 starts as 0x0100,
        // reaches 0x8000 after seven shifts, and the eighth leaves 0x1021.
        std::uint16_t crc = static_cast<std::uint16_t>(byte << 8);
        for (int bit = 0; bit < 8; ++bit)
            crc = static_cast<std::uint16_t>((crc & 0x8000) != 0 ? (crc << 1) ^ 0x1021 : crc << 1);
        tables[0][byte] = crc;
    }
    for (size_t k = 1; k < tables.size(); ++k)
        for (unsigned byte = 0; byte < 256; ++byte) {
            const std::uint16_t previous = tables[k - 1][byte];
            // Pushes one more zero byte through the previous table's CRC: for byte 1, k = 1,
            // 0x2100 ^ tables[0][0x10] (0x1231) gives 0x3331.
            tables[k][byte] = static_cast<std::uint16_t>((previous << 8) ^ tables[0][previous >> 8]);
        }
    return tables;
}

constexpr CrcTables kCrcTables = makeCrcTables();

}  // namespace

std::uint16_t chdCrc16(const unsigned char* data, std::size_t length) {
    const CrcTables& t = kCrcTables;
    std::uint16_t crc = 0xFFFF;
    // The running CRC is 16 bits wide, so it mixes only with the first two bytes of each block;
    // the other six are looked up alone.
    for (; length >= 8; data += 8, length -= 8)
        crc = static_cast<std::uint16_t>(t[7][(crc >> 8) ^ data[0]] ^ t[6][(crc & 0xFF) ^ data[1]] ^ t[5][data[2]] ^
                                         t[4][data[3]] ^ t[3][data[4]] ^ t[2][data[5]] ^ t[1][data[6]] ^
                                         t[0][data[7]]);
    for (; length > 0; ++data, --length)
        crc = static_cast<std::uint16_t>((crc << 8) ^ t[0][(crc >> 8) ^ *data]);
    return crc;
}

CdDeflateHunks::CdDeflateHunks(std::uint32_t hunk_bytes)
    : hunk_bytes_(hunk_bytes), frames_(hunk_bytes / kFrameBytes), stream_(new z_stream{}) {
    // A size that is not whole frames leaves ready_ false, and decode then refuses every hunk.
    if (frames_ == 0 || hunk_bytes % kFrameBytes != 0) return;
    sectors_.resize(std::size_t{frames_} * kFrameBytes);
    // chdman writes raw Deflate: no zlib header, no Adler-32.
    ready_ = inflateInit2(static_cast<z_stream*>(stream_), -MAX_WBITS) == Z_OK;
}

CdDeflateHunks::~CdDeflateHunks() {
    auto* stream = static_cast<z_stream*>(stream_);
    if (ready_) inflateEnd(stream);
    delete stream;
}

bool CdDeflateHunks::inflateInto(const unsigned char* in, std::uint32_t in_length, unsigned char* out,
                                 std::uint32_t out_length) {
    auto* stream = static_cast<z_stream*>(stream_);
    // Reset keeps zlib's allocations and zeroes total_out, which the final comparison relies on.
    if (inflateReset(stream) != Z_OK) return false;
    stream->next_in = const_cast<unsigned char*>(in);
    stream->avail_in = in_length;
    stream->next_out = out;
    stream->avail_out = out_length;
    inflate(stream, Z_FINISH);
    // Success means exactly the expected byte count; wrong content of the right length is left to
    // the CRC in decode.
    return stream->total_out == out_length;
}

// The hunk is: one bit per frame saying its sync and ECC were stripped, the
// length of the compressed sectors (2 bytes, 3 for hunks of 64 KiB or more),
// the sectors of all frames, then the subcode of all frames.
bool CdDeflateHunks::decode(const unsigned char* compressed, std::uint32_t length, std::uint16_t crc,
                            unsigned char* out) {
    if (!ready_) return false;
    const std::uint32_t flag_bytes = (frames_ + 7) / 8;
    const std::uint32_t length_bytes = hunk_bytes_ < 65536 ? 2 : 3;
    const std::uint32_t header_bytes = flag_bytes + length_bytes;
    // Must precede the subtraction below, which is unsigned and would wrap.
    if (length < header_bytes) return false;
    std::uint32_t sectors_length = 0;
    for (std::uint32_t k = 0; k < length_bytes; ++k) sectors_length = sectors_length << 8 | compressed[flag_bytes + k];
    if (sectors_length > length - header_bytes) return false;
    unsigned char* sectors = sectors_.data();
    unsigned char* subcode = sectors + std::size_t{frames_} * kSectorBytes;
    if (!inflateInto(compressed + header_bytes, sectors_length, sectors, frames_ * kSectorBytes)) return false;
    if (!inflateInto(compressed + header_bytes + sectors_length, length - header_bytes - sectors_length, subcode,
                     frames_ * kSubcodeBytes))
        return false;
    for (std::uint32_t frame = 0; frame < frames_; ++frame) {
        unsigned char* sector = out + std::size_t{frame} * kFrameBytes;
        std::memcpy(sector, sectors + std::size_t{frame} * kSectorBytes, kSectorBytes);
        std::memcpy(sector + kSectorBytes, subcode + std::size_t{frame} * kSubcodeBytes, kSubcodeBytes);
        // Flags run from the lowest bit up: frame 10 is bit 2 of byte 1.
        if ((compressed[frame / 8] & (1u << (frame % 8))) != 0) {
            std::memcpy(sector, kSyncHeader, sizeof kSyncHeader);
            ecc_generate(sector);
        }
    }
    // The CRC covers the rebuilt frames, so it comes after sync and ECC. On a mismatch out has
    // already been written.
    return chdCrc16(out, hunk_bytes_) == crc;
}

}  // namespace launcher
