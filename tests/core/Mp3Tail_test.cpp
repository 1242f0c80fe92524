// A recording cut short is mended to whole frames with a VBR header that
// counts what is there, as players and checkers see it.
#include "recording/Mp3Tail.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "support/Ffprobe.h"
#include "support/FileFixtures.h"
#include "support/Mp3Decode.h"
#include "support/Mp3Encode.h"
#include "support/Mp3Frames.h"

using namespace vantrel;
using recording::mendMp3Tail;

namespace {

// Tests take frame offsets from whole and cut placeholder at the same places, so both must have
// the same frame layout.
struct Encoded {
    std::vector<std::uint8_t> whole;        // as a finished recording holds it
    std::vector<std::uint8_t> placeholder;  // as a killed one: the VBR header never filled in
};

// With writeBack false the header frame stays the placeholder, as when a recording is killed
// before it can be finished. For CBR there is no such frame to fill in.
std::vector<std::uint8_t> encodeOnce(bool vbr, bool stereo, std::uint32_t rate, std::uint32_t kbps,
                                     bool writeBack) {
    encoder::Mp3Settings settings;
    settings.sampleRate = static_cast<int>(rate);
    // For VBR, kbps is the upper end of a range that starts at 32; for CBR both ends are kbps.
    settings.bitrate = vbr ? 32 : static_cast<int>(kbps);
    settings.maxBitrate = static_cast<int>(kbps);
    settings.channels = stereo ? encoder::Channels::Stereo : encoder::Channels::Mono;
    settings.vbr = vbr;
    // Six seconds per channel: 264600 samples at 44100 Hz, or about 230 frames.
    const std::vector<std::int16_t> pcm = test::makeNoise(0.3, stereo ? 2 : 1, rate * 6);
    return test::encodeMp3(settings, pcm, writeBack).mp3;
}

Encoded encode(bool vbr, bool stereo, std::uint32_t rate, std::uint32_t kbps) {
    return {encodeOnce(vbr, stereo, rate, kbps, true), encodeOnce(vbr, stereo, rate, kbps, false)};
}

struct Case {
    const char* name;
    bool vbr;
    bool stereo;
    std::uint32_t rate;
    // The constant bitrate, or the highest one for VBR.
    std::uint32_t kbps;
};

class Mp3Tail : public ::testing::TestWithParam<Case> {};

TEST_P(Mp3Tail, AFinishedRecordingIsLeftAsItIs) {
    const Case c = GetParam();
    test::TempFolder folder;
    const std::string path = folder.file("tmpfile1.mp3");
    const Encoded e = encode(c.vbr, c.stereo, c.rate, c.kbps);
    test::writeFileBytes(path, e.whole);
    // Also proves that the header's counts are taken as the encoder takes them.
    const recording::Mp3TailResult r = mendMp3Tail(path);
    EXPECT_TRUE(r.ok);
    // Comparing the bytes below is not enough: a mender that rewrote the same content would pass
    // it, so the result must also say that nothing was changed.
    EXPECT_FALSE(r.changed);
    EXPECT_EQ(test::ReadFileBytes(path), e.whole);
    EXPECT_EQ(r.audioFrames, test::ParseMp3Frames(e.whole).audioFrames());
}

TEST_P(Mp3Tail, ACutRecordingEndsOnItsLastWholeFrame) {
    const Case c = GetParam();
    test::TempFolder folder;
    const std::string path = folder.file("tmpfile1.mp3");
    const Encoded e = encode(c.vbr, c.stereo, c.rate, c.kbps);
    const test::Mp3Frames frames = test::ParseMp3Frames(e.whole);
    // Puts the middle frame well away from the header frame and the end. The shortest preset, 8000
    // Hz with 576 samples per frame, still has more than 80 frames.
    ASSERT_GT(frames.frames.size(), 40u);
    // Cut inside a frame, on a frame's edge, and inside the header itself.
    const test::Mp3Frame& middle = frames.frames[frames.frames.size() / 2];
    for (const std::size_t cut : {middle.offset + middle.length / 2, middle.offset,
                                  middle.offset + 2, e.whole.size() - 1}) {
        for (const bool killed : {false, true}) {
            if (killed && !c.vbr) continue;  // only a VBR recording has a header to fill in
            SCOPED_TRACE("cut at " + std::to_string(cut) +
                         (killed ? ", header never written" : ""));
            const std::vector<std::uint8_t>& source = killed ? e.placeholder : e.whole;
            test::writeFileBytes(path, {source.begin(), source.begin() + std::ptrdiff_t(cut)});
            const recording::Mp3TailResult r = mendMp3Tail(path);
            ASSERT_TRUE(r.ok);
            // Cut on a frame's edge, a recording without a header is whole.
            EXPECT_EQ(r.changed, c.vbr || cut != middle.offset);

            const std::vector<std::uint8_t> mended = test::ReadFileBytes(path);
            const test::Mp3Frames left = test::ParseMp3Frames(mended);
            EXPECT_EQ(left.end, mended.size()) << "a torn frame is left";
            EXPECT_EQ(r.audioFrames, left.audioFrames());
            std::size_t whole = 0;  // sound frames wholly before the cut
            for (const test::Mp3Frame& f : frames.frames)
                whole += !f.vbrHeader && f.offset + f.length <= cut;
            // The header frame does not count as sound. A cut inside the frame with index 100
            // leaves 99 sound frames with VBR and 100 with CBR.
            EXPECT_EQ(r.audioFrames, whole);
            EXPECT_EQ(left.frames.front().vbrHeader, c.vbr);

            EXPECT_EQ(test::mp3valFaults(path), std::vector<std::string>{});
            // For example, 100 frames of 1152 samples at 44100 Hz last 2.61 s. The samples per
            // frame come from the last frame, which is a sound frame in either kind of stream.
            const double seconds =
                double(whole) * frames.frames.back().samplesPerChannel() / c.rate;
            const std::optional<double> probed = test::probeDuration(path);
            ASSERT_TRUE(probed.has_value());
            // The encoder's delay and padding, when its tag says them.
            EXPECT_NEAR(*probed, seconds, 0.07);
            const test::DecodedMp3 decoded = test::DecodeMp3Bytes(mended);
            ASSERT_TRUE(decoded.ok);
            // Decoding counts the samples really there, so this holds apart from what the header
            // claims.
            EXPECT_NEAR(double(decoded.frames()) / c.rate, seconds, 0.07);
        }
    }
}

TEST_P(Mp3Tail, ATagWrittenBeforeTheRunEndedStays) {
    const Case c = GetParam();
    test::TempFolder folder;
    const std::string path = folder.file("tmpfile1.mp3");
    const Encoded e = encode(c.vbr, c.stereo, c.rate, c.kbps);
    // The VBR case starts from the placeholder, so the header has to be filled in while the tag at
    // the end is left alone.
    std::vector<std::uint8_t> tagged = c.vbr ? e.placeholder : e.whole;
    // An ID3v1 tag is 128 bytes at the very end of a file: the three letters and 125 more.
    const std::string tag = "TAG" + std::string(125, 'x');
    tagged.insert(tagged.end(), tag.begin(), tag.end());
    test::writeFileBytes(path, tagged);
    const recording::Mp3TailResult r = mendMp3Tail(path);
    ASSERT_TRUE(r.ok);
    const std::vector<std::uint8_t> mended = test::ReadFileBytes(path);
    // The header is filled in where it stands, so the file neither grows nor loses frames or tag.
    ASSERT_EQ(mended.size(), tagged.size());
    EXPECT_EQ(std::string(mended.end() - 128, mended.end()), tag);
    EXPECT_EQ(test::mp3valFaults(path), std::vector<std::string>{});
}

// Covers both kinds of stream, one and two channels, and both frame sizes: 1152 samples at 44100
// Hz, 576 at the lower rates.
INSTANTIATE_TEST_SUITE_P(Presets, Mp3Tail,
                         ::testing::Values(Case{"Vbr44kStereo", true, true, 44100, 128},
                                           Case{"Cbr44kStereo", false, true, 44100, 128},
                                           Case{"Vbr22kMono", true, false, 22050, 64},
                                           Case{"Cbr8kMono", false, false, 8000, 16}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Mp3TailNothing, FilesWithoutASoundFrameHoldNone) {
    test::TempFolder folder;
    const std::string path = folder.file("tmpfile1.mp3");
    const Encoded e = encode(true, true, 44100, 128);
    const std::size_t headerFrame = test::ParseMp3Frames(e.whole).frames.front().length;
    // The fourth entry ends in a torn sound frame: even at 32 kbps and 44100 Hz a frame takes 104
    // bytes, so 100 bytes cannot hold one.
    const std::vector<std::vector<std::uint8_t>> nothing = {
        {},
        std::vector<std::uint8_t>(headerFrame, 0),  // killed before the first frame
        {e.whole.begin(), e.whole.begin() + std::ptrdiff_t(headerFrame)},  // the header frame alone
        {e.whole.begin(), e.whole.begin() + std::ptrdiff_t(headerFrame + 100)},
        {'n', 'o', 't', ' ', 'm', 'p', '3'},
    };
    for (const auto& bytes : nothing) {
        SCOPED_TRACE(std::to_string(bytes.size()) + " bytes");
        test::writeFileBytes(path, bytes);
        const recording::Mp3TailResult r = mendMp3Tail(path);
        // Having no sound is not a failure. ok says that the file could be handled, and a caller
        // has to look at audioFrames to learn whether anything is in it.
        EXPECT_TRUE(r.ok);
        EXPECT_EQ(r.audioFrames, 0u);
    }
    // A missing file and a folder are failures, unlike the empty file above.
    EXPECT_FALSE(mendMp3Tail(folder.file("missing.mp3")).ok);
    EXPECT_FALSE(mendMp3Tail(folder.path()).ok);
}

}  // namespace
