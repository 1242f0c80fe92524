// How a recording pipeline uses the capture layer, start to end, on the
// simulated sound card (the sound server works the same way).
#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "audio/SimulatedSoundCard.h"

using namespace vantrel::audio;

namespace {

// The callback's side of a recording: cuts the blocks into whole chunks for
// the encoder, carries the rest to the next block, and notes the peaks. It
// only touches its own state; the user-interface thread reads the atomics.
struct Pipeline {
    AudioCapture* capture = nullptr;
    std::size_t chunkBytes = 0;
    std::vector<char> carry;
    std::uint64_t encodedBytes = 0;  // what an encoder would have been given
    std::atomic<std::uint32_t> latestLevel{0};
    std::atomic<bool> endedByItself{false};

    static bool Record(const void* buffer, std::uint32_t length, void* user) {
        auto& p = *static_cast<Pipeline*>(user);
        p.carry.insert(p.carry.end(), static_cast<const char*>(buffer),
                       static_cast<const char*>(buffer) + length);
        const std::size_t whole = p.carry.size() / p.chunkBytes * p.chunkBytes;
        p.encodedBytes += whole;  // EncodeChunk for each chunk would go here
        p.carry.erase(p.carry.begin(), p.carry.begin() + std::ptrdiff_t(whole));
        // Peaks of the block just delivered, as the tray icon shows them.
        p.latestLevel = p.capture->ChannelGetLevel(RecordChannel);
        return true;
    }
};

// The first input that is the mix of what is playing, else the first one.
int ChooseInput(AudioCapture& capture) {
    for (int i = 0; capture.RecordGetInput(i) != NoInput; ++i)
        if ((capture.RecordGetInput(i) & InputTypeMask) == InputTypeWhatYouHear) return i;
    return 0;
}

TEST(CapturePipelineExample, InitSelectStartReadLevelsStopFree) {
    SimulatedOptions options;  // four inputs; the mix of what is playing is a half-scale tone
    options.pace = SimulatedOptions::Pace::Manual;
    SimulatedSoundCard card(options);
    AudioCapture& capture = card;  // the program sees only the interface

    // Start-up: version, devices, the input list.
    ASSERT_EQ(capture.GetVersion(), InterfaceVersion);
    ASSERT_TRUE(capture.RecordInit(-1));
    ASSERT_TRUE(capture.Init(-1, 44100, 0, nullptr));
    std::vector<std::string> names;
    while (auto name = capture.RecordGetInputName(int(names.size()))) names.push_back(*name);
    ASSERT_EQ(names.size(), 4u);

    // Start a recording: every input off, the chosen one on at its level.
    const int input = ChooseInput(capture);
    for (int i = 0; capture.RecordSetInput(i, InputOff); ++i) {
    }
    capture.RecordSetInput(input, InputOn | InputLevel | 100);

    Pipeline pipeline;
    pipeline.capture = &capture;
    pipeline.chunkBytes = 1152 * 2 * 2;  // one stereo MP3 frame of samples
    capture.SetCaptureEndedHandler(
        [&pipeline] { pipeline.endedByItself = true; });  // post to the UI thread
    ASSERT_TRUE(capture.RecordStart(44100, RecordStereo, &Pipeline::Record, &pipeline));
    ASSERT_NE(capture.ChannelIsActive(RecordChannel), ActiveStopped);  // a recording is in progress

    card.Pump(10);  // ten 20 ms blocks arrive on the card's thread

    // The level meter: left in the low word, right in the high word.
    const std::uint32_t level = pipeline.latestLevel;
    EXPECT_NEAR(level & 0xFFFF, 64, 1);
    EXPECT_NEAR(level >> 16, 64, 1);

    // Stop: when ChannelStop returns the callback is done with the pipeline,
    // so its state may be flushed and freed without a lock.
    ASSERT_TRUE(capture.ChannelStop(RecordChannel));
    EXPECT_EQ(capture.ChannelIsActive(RecordChannel), ActiveStopped);
    EXPECT_EQ(pipeline.encodedBytes + pipeline.carry.size(), 10u * 882 * 4);
    EXPECT_FALSE(pipeline.endedByItself);

    // Close.
    capture.RecordFree();
    capture.Stop();
    capture.Free();
}

}  // namespace
