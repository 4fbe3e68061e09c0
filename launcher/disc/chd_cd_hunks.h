// The CD codec of CHD files that chdman picks for data that barely
// compresses (Deflate, "cdzl"), decoded here rather than through libchdr:
// the same bytes and the same check against the hunk's CRC-16, but with a
// CRC taken eight bytes at a time, where libchdr's byte-at-a-time CRC costs
// as much as the whole decoding. Every other codec stays with libchdr.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace launcher {

// CRC-16/CCITT (polynomial 0x1021, start 0xFFFF, not reflected): the check
// CHD keeps of every hunk.
std::uint16_t chdCrc16(const unsigned char* data, std::size_t length);

// Decodes one hunk of whole CD frames (2352 bytes of sector, 96 of subcode)
// the way libchdr does: sync and ECC rebuilt where the hunk marks them
// stripped. One per decoding thread (it keeps zlib's state and buffers).
class CdDeflateHunks {
public:
    explicit CdDeflateHunks(std::uint32_t hunk_bytes);
    ~CdDeflateHunks();
    CdDeflateHunks(const CdDeflateHunks&) = delete;
    CdDeflateHunks& operator=(const CdDeflateHunks&) = delete;

    bool ready() const { return ready_; }
    // False when the compressed bytes do not decode to the hunk or its CRC differs.
    bool decode(const unsigned char* compressed, std::uint32_t length, std::uint16_t crc, unsigned char* out);

private:
    bool inflateInto(const unsigned char* in, std::uint32_t in_length, unsigned char* out, std::uint32_t out_length);

    std::uint32_t hunk_bytes_;
    std::uint32_t frames_;
    void* stream_;  // zlib's z_stream, kept out of this header
    bool ready_ = false;
    std::vector<unsigned char> sectors_;  // the frames' 2352-byte parts, then their subcode
};

}  // namespace launcher
