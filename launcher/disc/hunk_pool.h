// Decoded hunks of a compressed disc image, decoded on every core ahead of
// the readers. A fixed set of slots bounds the memory: a hunk asked for is
// decoded first, the hunks after it fill the free slots in the meantime, and
// the least recently used decoded hunk makes room for the next.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace launcher {

// Turns one hunk into its bytes; each decoding thread owns one.
class HunkDecoder {
public:
    virtual ~HunkDecoder() = default;
    // Writes the hunk's hunk_bytes bytes into out; false with the player's message on failure.
    virtual bool decode(std::uint32_t hunk, unsigned char* out, std::string& error) = 0;
};

class HunkPool {
public:
    // One thread per decoder; slots * hunk_bytes bytes of decoded hunks at most.
    HunkPool(std::vector<std::unique_ptr<HunkDecoder>> decoders, std::uint32_t hunk_bytes, std::uint32_t hunk_count,
             size_t slots);
    ~HunkPool();
    HunkPool(const HunkPool&) = delete;
    HunkPool& operator=(const HunkPool&) = delete;

    // Pieces of one hunk: count pieces of length bytes, the k-th at offset +
    // k * stride (a CD frame's 2048 data bytes, frame after frame).
    struct Pieces {
        std::uint32_t offset;
        std::uint32_t length;
        std::uint32_t stride = 0;
        std::uint32_t count = 1;
    };
    // Copies the pieces of hunk one after another into out, waiting for the
    // hunk's decoding. False with the decoder's message when it failed.
    bool copy(std::uint32_t hunk, Pieces pieces, unsigned char* out, std::string& error);
    // Queues the hunks [first, end) that fit into free slots, for a reader about to want them.
    void prefetch(std::uint32_t first, std::uint32_t end);

private:
    enum class State { empty, queued, ready, failed };
    struct Slot {
        std::uint32_t hunk = 0;
        State state = State::empty;
        unsigned pins = 0;
        std::string error;
        std::list<size_t>::iterator idle;  // its place among the idle slots, when it is one
        bool is_idle = false;
    };
    static constexpr size_t kNone = static_cast<size_t>(-1);

    size_t claim(std::uint32_t hunk, bool urgent, std::unique_lock<std::mutex>& lock);
    void run(HunkDecoder& decoder);
    void setIdle(size_t slot, bool idle);
    unsigned char* data(size_t slot) { return memory_.get() + slot * static_cast<size_t>(hunk_bytes_); }

    const std::uint32_t hunk_bytes_;
    const std::uint32_t hunk_count_;
    std::unique_ptr<unsigned char[]> memory_;  // touched only as slots fill
    std::vector<Slot> slots_;
    std::unordered_map<std::uint32_t, size_t> where_;
    std::deque<size_t> queue_;
    // Slots free to take, least recently used first: empty ones and decoded ones nobody reads.
    std::list<size_t> idle_;
    bool stopping_ = false;
    std::mutex mutex_;
    std::condition_variable work_, done_;
    std::vector<std::unique_ptr<HunkDecoder>> decoders_;
    std::vector<std::thread> threads_;
};

}  // namespace launcher
