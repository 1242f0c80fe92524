#include "recording/ChunkCutter.h"

#include <gtest/gtest.h>

#include <numeric>

using vantrel::recording::ChunkCutter;

namespace {

struct CutCase {
    std::size_t chunkBytes;
    std::vector<std::size_t> blocks;
};

std::vector<std::uint8_t> counting(std::size_t n, std::uint8_t start) {
    std::vector<std::uint8_t> bytes(n);
    std::iota(bytes.begin(), bytes.end(), start);
    return bytes;
}

}  // namespace

// Whatever the block sizes, the chunks are the stream cut at the last whole
// chunk, in order, and the rest is carried.
TEST(ChunkCutter, ChunksAreTheStreamCutAtTheLastWholeChunk) {
    const CutCase cases[] = {
        {8, {3}},             // shorter than a chunk: all carried
        {8, {3, 5}},          // completes exactly
        {8, {8, 8, 8}},       // whole chunks only
        {8, {20, 1, 1, 30}},  // several chunks and carries
        {4608, {4000, 10004, 1236, 4608, 2}},
        {2304, {100000}},
        {6, {0, 7, 0, 11}},  // empty blocks change nothing
    };
    for (const CutCase& c : cases) {
        ChunkCutter cutter(c.chunkBytes);
        std::vector<std::uint8_t> stream, chunks;
        std::uint8_t next = 0;
        for (std::size_t length : c.blocks) {
            const auto block = counting(length, next);
            next = static_cast<std::uint8_t>(next + length);
            stream.insert(stream.end(), block.begin(), block.end());
            EXPECT_TRUE(cutter.feed(block.data(), block.size(), [&](const std::int16_t* pcm) {
                const auto* b = reinterpret_cast<const std::uint8_t*>(pcm);
                chunks.insert(chunks.end(), b, b + c.chunkBytes);
                return true;
            }));
        }
        const std::size_t whole = stream.size() / c.chunkBytes * c.chunkBytes;
        EXPECT_EQ(chunks, std::vector<std::uint8_t>(stream.begin(), stream.begin() + whole))
            << "chunk " << c.chunkBytes;
        EXPECT_EQ(cutter.carryBytes(), stream.size() - whole);
        cutter.reset();
        EXPECT_EQ(cutter.carryBytes(), 0u);
    }
}

TEST(ChunkCutter, FailingSinkStopsTheBlock) {
    ChunkCutter cutter(4);
    const auto block = counting(20, 0);
    int handed = 0;
    EXPECT_FALSE(
        cutter.feed(block.data(), block.size(), [&](const std::int16_t*) { return ++handed < 2; }));
    EXPECT_EQ(handed, 2);
}
