// How a recording pipeline uses the capture layer, start to end, on the
// simulated sound card (the sound server works the same way).
#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "support/TestSoundCard.h"

using namespace vantrel::audio;
using vantrel::test::TestSoundCard;

namespace {

// The sink's side of a recording: cuts the blocks into whole chunks for
// the encoder, carries the rest to the next block, and notes the peaks. It
// only touches its own state; the user-interface thread reads the atomics.
struct Pipeline {
    AudioCapture* capture = nullptr;
    std::size_t chunkBytes = 0;
    std::vector<char> carry;
    std::uint64_t encodedBytes = 0;  // what an encoder would have been given
    std::atomic<Peaks> latestPeaks{Peaks{}};
    std::atomic<bool> endedByItself{false};

    bool record(std::span<const std::byte> block) {
        const auto* bytes = reinterpret_cast<const char*>(block.data());
        carry.insert(carry.end(), bytes, bytes + block.size());
        const std::size_t whole = carry.size() / chunkBytes * chunkBytes;
        encodedBytes += whole;  // EncodeChunk for each chunk would go here
        carry.erase(carry.begin(), carry.begin() + std::ptrdiff_t(whole));
        // Peaks of the block just delivered, as the tray icon shows them.
        latestPeaks = capture->peaks();
        return true;
    }
};

// The first input that is the mix of what is playing, else the first one.
int chooseInput(const std::vector<Input>& inputs) {
    for (const Input& input : inputs)
        if (input.type == InputType::WhatYouHear) return input.index;
    return 0;
}

TEST(CapturePipelineExample, OpenSelectStartReadPeaksStopClose) {
    SimulatedOptions options;  // five inputs; the mix of what is playing is a half-scale tone
    options.pace = SimulatedOptions::Pace::Manual;
    TestSoundCard card(options);
    AudioCapture& capture = card;  // the program sees only the interface

    // Start-up: the device and the input list.
    ASSERT_TRUE(capture.open());
    const std::vector<Input> inputs = capture.inputs();
    ASSERT_EQ(inputs.size(), 5u);

    // Start a recording: every input off, the chosen one on at its level.
    useOnlyInput(capture, chooseInput(inputs), 100);

    Pipeline pipeline;
    pipeline.capture = &capture;
    pipeline.chunkBytes = 1152 * 2 * 2;  // one stereo MP3 frame of samples
    capture.setEndedHandler(
        [&pipeline] { pipeline.endedByItself = true; });  // post to the UI thread
    ASSERT_TRUE(capture.start(44100, 2, [&pipeline](std::span<const std::byte> block) {
        return pipeline.record(block);
    }));
    ASSERT_NE(capture.activity(), Activity::Stopped);  // a recording is in progress

    card.pump(10);  // ten 20 ms blocks arrive on the card's thread

    // The level meter.
    const Peaks peaks = pipeline.latestPeaks;
    EXPECT_NEAR(peaks.left, 64, 1);
    EXPECT_NEAR(peaks.right, 64, 1);

    // Stop: when stop() returns the sink is done with the pipeline, so its
    // state may be flushed and freed without a lock.
    capture.stop();
    EXPECT_EQ(capture.activity(), Activity::Stopped);
    EXPECT_EQ(pipeline.encodedBytes + pipeline.carry.size(), 10u * 882 * 4);
    EXPECT_FALSE(pipeline.endedByItself);

    capture.close();
}

}  // namespace
