/*
 * Worker threads decode hunks into a fixed set of slots, and readers copy pieces out of them. copy
 * and prefetch both go through claim, which finds or assigns a slot and queues it; run takes slots
 * off the queue, decodes with the mutex released and reports through done_. One mutex guards the
 * slots' states, the map, the queue and the idle list. A slot is off the idle list while queued or
 * pinned, which keeps its memory from going to another hunk.
 */
#include "launcher/disc/hunk_pool.h"

#include <algorithm>
#include <cstring>
#include <system_error>

namespace launcher {

HunkPool::HunkPool(std::vector<std::unique_ptr<HunkDecoder>> decoders, std::uint32_t hunk_bytes,
                   std::uint32_t hunk_count, size_t slots)
    : hunk_bytes_(hunk_bytes), hunk_count_(hunk_count), memory_(new unsigned char[slots * hunk_bytes]),
      slots_(slots), decoders_(std::move(decoders)) {
    for (size_t k = 0; k < slots_.size(); ++k) setIdle(k, true);
    for (auto& decoder : decoders_) {
        try {
            threads_.emplace_back(&HunkPool::run, this, std::ref(*decoder));
        } catch (const std::system_error&) {
            break;  // fewer threads decode the same hunks
        }
    }
}

HunkPool::~HunkPool() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    work_.notify_all();
    for (std::thread& thread : threads_) thread.join();
}

void HunkPool::setIdle(size_t slot, bool idle) {
    Slot& s = slots_[slot];
    if (s.is_idle == idle) return;
    // A slot that held a hunk joins at the back, so claim, taking from the front, gives up the
    // longest unused one.
    if (idle) s.idle = idle_.insert(s.state == State::empty ? idle_.begin() : idle_.end(), slot);
    else idle_.erase(s.idle);
    s.is_idle = idle;
}

size_t HunkPool::claim(std::uint32_t hunk, bool urgent, std::unique_lock<std::mutex>& lock) {
    if (auto found = where_.find(hunk); found != where_.end()) return found->second;
    if (!urgent && idle_.empty()) return kNone;
    done_.wait(lock, [&] { return !idle_.empty(); });
    // Another reader may have asked for the same hunk while this one waited.
    if (auto found = where_.find(hunk); found != where_.end()) return found->second;
    const size_t slot = idle_.front();
    setIdle(slot, false);
    Slot& s = slots_[slot];
    // The old hunk's entry goes before the slot is renumbered, or it would still lead here and its
    // readers would get another hunk's bytes.
    if (s.state != State::empty) where_.erase(s.hunk);
    s.hunk = hunk;
    s.state = State::queued;
    s.error.clear();
    where_[hunk] = slot;
    if (urgent) queue_.push_front(slot);
    else queue_.push_back(slot);
    work_.notify_one();
    return slot;
}

bool HunkPool::copy(std::uint32_t hunk, Pieces pieces, unsigned char* out, std::string& error) {
    // 64 bits hold the largest possible sum, so nothing wraps past the check. Offset 16, stride
    // 2352, count 8 and length 2048 end at 16 + 2352 * 7 + 2048 = 18528.
    const std::uint64_t end = std::uint64_t{pieces.offset} + std::uint64_t{pieces.stride} * (pieces.count - 1) + pieces.length;
    if (hunk >= hunk_count_ || pieces.count == 0 || end > hunk_bytes_) {
        error = "bloco fora do disco";
        return false;
    }
    std::unique_lock lock(mutex_);
    const size_t slot = claim(hunk, true, lock);
    Slot& s = slots_[slot];
    // A hunk found already decoded may be idle; it must leave the list before the mutex is
    // released for the wait or the copy.
    setIdle(slot, false);
    ++s.pins;
    // A read-ahead hunk still waiting in the queue moves to its front.
    if (s.state == State::queued) {
        // The state stays queued while a worker decodes, though the slot has left the queue; the
        // search then finds nothing and changes nothing.
        for (auto it = queue_.begin(); it != queue_.end(); ++it) {
            if (*it != slot) continue;
            queue_.erase(it);
            queue_.push_front(slot);
            break;
        }
    }
    if (threads_.empty() && s.state == State::queued) {
        // No thread could start: the reader decodes for itself, one hunk at a time.
        std::erase(queue_, slot);
        s.state = decoders_.front()->decode(hunk, data(slot), s.error) ? State::ready : State::failed;
    }
    done_.wait(lock, [&] { return s.state == State::ready || s.state == State::failed; });
    const bool ok = s.state == State::ready;
    if (ok) {
        lock.unlock();  // pinned: nobody takes the slot while its bytes are copied
        for (std::uint32_t k = 0; k < pieces.count; ++k)
            std::memcpy(out + std::size_t{k} * pieces.length, data(slot) + pieces.offset + std::size_t{k} * pieces.stride,
                        pieces.length);
        lock.lock();
    } else {
        error = s.error;
    }
    if (--s.pins == 0) {
        setIdle(slot, true);
        // Readers blocked in claim for want of an idle slot wait on done_ too.
        done_.notify_all();
    }
    return ok;
}

void HunkPool::prefetch(std::uint32_t first, std::uint32_t end) {
    if (threads_.empty()) return;  // nothing would decode them
    if (end > hunk_count_) end = hunk_count_;
    std::unique_lock lock(mutex_);
    for (std::uint32_t hunk = first; hunk < end; ++hunk) {
        if (where_.count(hunk) != 0) continue;
        if (claim(hunk, false, lock) == kNone) return;
    }
}

void HunkPool::run(HunkDecoder& decoder) {
    std::unique_lock lock(mutex_);
    for (;;) {
        work_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
        if (stopping_) return;
        const size_t slot = queue_.front();
        queue_.pop_front();
        const std::uint32_t hunk = slots_[slot].hunk;
        lock.unlock();
        std::string error;
        const bool ok = decoder.decode(hunk, data(slot), error);
        lock.lock();
        Slot& s = slots_[slot];
        s.state = ok ? State::ready : State::failed;
        s.error = std::move(error);
        // No reader is waiting, as after a prefetch, so the slot becomes reusable at once;
        // otherwise the last copy to unpin it does this.
        if (s.pins == 0) setIdle(slot, true);
        done_.notify_all();
    }
}

}  // namespace launcher
