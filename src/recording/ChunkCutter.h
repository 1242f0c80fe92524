#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace vantrel::recording {

// Cuts a stream of captured PCM, arriving in blocks of any size, into whole
// encoder chunks. What is left of a block (less than one chunk) is carried
// in the chunk buffer itself and completed by the next block.
class ChunkCutter {
public:
    explicit ChunkCutter(std::size_t chunkBytes)
        : chunk_((chunkBytes + 1) / 2), chunkBytes_(chunkBytes) {}

    std::size_t chunkBytes() const { return chunkBytes_; }
    std::size_t carryBytes() const { return carry_; }
    // Drops the carried bytes.
    void reset() { carry_ = 0; }

    // Hands every whole chunk of carry + block to sink(const std::int16_t*),
    // in order. A sink returning false stops the cut: no further chunk of this
    // block is handed over, and Feed returns false.
    template <class Sink>
    bool feed(const void* block, std::size_t length, Sink&& sink) {
        const auto* in = static_cast<const std::uint8_t*>(block);
        auto* pcm = reinterpret_cast<std::uint8_t*>(chunk_.data());
        while (length > 0) {
            const std::size_t take = std::min(length, chunkBytes_ - carry_);
            std::memcpy(pcm + carry_, in, take);
            carry_ += take;
            in += take;
            length -= take;
            if (carry_ < chunkBytes_) break;
            carry_ = 0;
            if (!sink(static_cast<const std::int16_t*>(chunk_.data()))) return false;
        }
        return true;
    }

private:
    std::vector<std::int16_t> chunk_;  // 16-bit aligned for the encoder
    std::size_t chunkBytes_;
    std::size_t carry_ = 0;
};

}  // namespace vantrel::recording
