#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

namespace vantrel::recording {

// A bounded byte queue between one writer thread and one reader thread, with
// no lock: the capture callback puts blocks in, the recording's worker takes
// them out. Neither side ever waits for the other.
class SoundRing {
public:
    // The storage is left untouched until used, so pages a short or
    // low-rate recording never reaches cost no memory.
    explicit SoundRing(std::size_t capacity)
        : bytes_(new std::uint8_t[capacity]), capacity_(capacity) {}

    std::size_t capacity() const { return capacity_; }
    // Writer or reader: bytes waiting to be read.
    std::size_t used() const {
        return written_.load(std::memory_order_acquire) - read_.load(std::memory_order_acquire);
    }

    // Writer: appends the whole block, or nothing when it does not fit.
    bool put(const void* block, std::size_t length) {
        const std::uint64_t at = written_.load(std::memory_order_relaxed);
        if (length > capacity() - (at - read_.load(std::memory_order_acquire))) return false;
        copy(at, static_cast<const std::uint8_t*>(block), length);
        written_.store(at + length, std::memory_order_release);
        return true;
    }

    // Reader: hands at most `most` of what is waiting to sink(const void*,
    // size_t) in at most two pieces (the second where the storage wraps),
    // then frees it. Taken a batch at a time, a backlog gives the capture
    // its room back as each batch is written. Returns the bytes handed over.
    template <class Sink>
    std::size_t take(std::size_t most, Sink&& sink) {
        const std::uint64_t from = read_.load(std::memory_order_relaxed);
        const std::size_t length =
            std::min<std::size_t>(most, written_.load(std::memory_order_acquire) - from);
        const std::size_t start = from % capacity();
        const std::size_t first = std::min(length, capacity() - start);
        if (first > 0) sink(bytes_.get() + start, first);
        if (length > first) sink(bytes_.get(), length - first);
        read_.store(from + length, std::memory_order_release);
        return length;
    }

private:
    void copy(std::uint64_t at, const std::uint8_t* in, std::size_t length) {
        const std::size_t start = at % capacity();
        const std::size_t first = std::min(length, capacity() - start);
        std::memcpy(bytes_.get() + start, in, first);
        std::memcpy(bytes_.get(), in + first, length - first);
    }

    std::unique_ptr<std::uint8_t[]> bytes_;
    std::size_t capacity_;
    // Running totals; only the writer moves written_, only the reader read_.
    std::atomic<std::uint64_t> written_{0};
    std::atomic<std::uint64_t> read_{0};
};

}  // namespace vantrel::recording
