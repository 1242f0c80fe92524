/*
 * Encodes generated PCM and checks the MP3 bytes from several sides: parsed into frames, decoded
 * back to sound, compared with a direct libmp3lame run, and timed by ffprobe. StreamSetup
 * describes a stream briefly and turns into the Mp3Settings that the encoder and openLame() both
 * take. Most tests go through test::encodeMp3, whose last argument says whether the finished VBR
 * header frame is written over the placeholder at the start. The refusal tests call Mp3Encoder
 * itself.
 */
#include "encoder/Mp3Encoder.h"

#include <gtest/gtest.h>
#include <lame/lame.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <set>
#include <string>

#include "support/Ffprobe.h"
#include "support/Mp3Decode.h"
#include "support/Mp3Encode.h"
#include "support/Mp3Frames.h"

namespace vantrel::encoder {
namespace {

using test::Mp3Frame;

// A stream as a recording configures it.
struct StreamSetup {
    // Rates are in Hz and bitrates in kbps. With VBR, bitrate is the lowest and maxBitrate the
    // highest a sound frame may have; with CBR each sound frame has bitrate.
    int rate, bitrate, maxBitrate;
    bool mono, vbr;
    int channels() const { return mono ? 1 : 2; }
    Mp3Settings settings() const {
        Mp3Settings s;
        s.sampleRate = rate;
        s.bitrate = bitrate;
        s.maxBitrate = maxBitrate;
        s.channels = mono ? Channels::Mono : Channels::Stereo;
        s.vbr = vbr;
        return s;
    }
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter, so it has to stay
// in the namespace of StreamSetup.
std::ostream& operator<<(std::ostream& os, const StreamSetup& s) {
    return os << s.rate << " Hz " << s.bitrate << "-" << s.maxBitrate << " kbps "
              << (s.mono ? "mono " : "stereo ") << (s.vbr ? "VBR" : "CBR");
}

// libmp3lame's delay (576) and the decoder's (529), plus padding to a frame.
std::size_t mostExtraFrames(const test::Mp3Frames& frames) {
    // Needs at least one parsed frame, because the frame size is read from the first. At 44100 Hz
    // a frame has 1152 samples per channel, which allows 576 + 529 + 1152 = 2257 extra.
    return 576 + 529 + std::size_t(frames.frames.front().samplesPerChannel());
}

// Noise whose loudness changes every quarter second, so VBR frames differ.
std::vector<std::int16_t> varyingNoise(int rate, int channels, double seconds) {
    const std::size_t frames = std::size_t(rate * seconds);
    std::vector<std::int16_t> pcm = test::makeNoise(0.5, channels, frames);
    const std::size_t block = std::size_t(rate) / 4;
    for (std::size_t i = 0; i < frames; ++i) {
        // The quarter seconds cycle through full level, digital silence and almost silence. A
        // sample of 16000 becomes 16000, 0 and 32.
        const double gain = (i / block) % 3 == 0 ? 1.0 : (i / block) % 3 == 1 ? 0.0 : 0.002;
        for (int c = 0; c < channels; ++c) {
            // The samples are interleaved, and the gain depends on the frame alone, so all
            // channels change level together. In stereo, the second channel of frame 3 is sample
            // 7.
            auto& v = pcm[i * std::size_t(channels) + std::size_t(c)];
            // No gain is above 1, so the rounded value still fits 16 bits.
            v = std::int16_t(std::lround(v * gain));
        }
    }
    return pcm;
}

std::string testPath(const std::string& name) {
    const char* dir = std::getenv("VANTREL_TEST_DIR");
    return (dir ? std::string(dir) : ::testing::TempDir()) + "/" + name;
}

void writeFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    // The stream is a temporary and closes at the end of this statement, so the bytes are in the
    // file before another program opens it.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

class ToneSurvives : public ::testing::TestWithParam<StreamSetup> {};

TEST_P(ToneSurvives, DecodedFramedAndTimed) {
    const StreamSetup s = GetParam();
    const auto pcm =
        test::MakeTone(440.0, 0.5, std::uint32_t(s.rate), s.channels(), std::size_t(s.rate) * 2);
    const test::EncodeResult out = test::encodeMp3(s.settings(), pcm);
    ASSERT_TRUE(out.opened);
    ASSERT_TRUE(out.ok);

    const test::DecodedMp3 mp3 = test::DecodeMp3Bytes(out.mp3);
    ASSERT_TRUE(mp3.ok);
    EXPECT_EQ(mp3.sampleRate, long(s.rate));
    EXPECT_EQ(mp3.channels, s.channels());
    for (int c = 0; c < mp3.channels; ++c) {
        EXPECT_NEAR(test::estimateFrequency(mp3, c), 440.0, 2.0) << "channel " << c;
        EXPECT_NEAR(test::peakAmplitude(mp3, c), 0.5, 0.05) << "channel " << c;
    }

    const test::Mp3Frames frames = test::ParseMp3Frames(out.mp3);
    ASSERT_FALSE(frames.frames.empty());
    // The parser's end falls short of the size if anything but frames follows, such as a tag or a
    // torn frame.
    EXPECT_EQ(frames.end, out.mp3.size()) << "bytes that are not frames";
    // A chunk is whole frames of every channel; a buffer holds libmp3lame's worst case.
    const std::size_t perChannel = out.chunkSamples / std::size_t(s.channels());
    EXPECT_EQ(out.chunkSamples % std::size_t(s.channels()), 0u);
    EXPECT_EQ(perChannel % std::size_t(frames.frames.front().samplesPerChannel()), 0u);
    // libmp3lame's documented worst case for one call: 1152 samples per channel need 1152 * 5 / 4
    // + 7200 = 8640 bytes.
    EXPECT_GE(out.bufferSize, perChannel * 5 / 4 + 7200);
    // Fewer frames than went in would mean that the end of the sound was lost, for example by a
    // missing flush. The upper bound allows for delay and padding.
    EXPECT_GE(mp3.frames(), out.framesIn);
    EXPECT_LE(mp3.frames(), out.framesIn + mostExtraFrames(frames));
    EXPECT_EQ(frames.frames.front().vbrHeader, s.vbr);
    std::set<int> bitrates;
    for (const Mp3Frame& f : frames.frames) {
        SCOPED_TRACE(f.offset);
        ASSERT_TRUE(f.crc);
        ASSERT_EQ(f.sampleRate, s.rate);
        // The channel mode field of an MPEG frame header: 3 is one channel, 0 is plain stereo.
        // Joint stereo would be 1 and fails here.
        ASSERT_EQ(f.mode, s.mono ? 3 : 0);
        ASSERT_FALSE(f.privateBit || f.copyright || f.original);
        // The VBR header frame carries no sound, so its bitrate says nothing about the range.
        if (!f.vbrHeader) bitrates.insert(f.bitrate);
    }
    if (s.vbr) {
        // A std::set is sorted, so its first element is the lowest bitrate and its last the
        // highest.
        EXPECT_GE(*bitrates.begin(), s.bitrate);
        EXPECT_LE(*bitrates.rbegin(), s.maxBitrate);
    } else {
        EXPECT_EQ(bitrates, std::set<int>({s.bitrate}));
    }
}

// Presets of the recorder.
INSTANTIATE_TEST_SUITE_P(Presets, ToneSurvives,
                         ::testing::Values(StreamSetup{8000, 8, 8, true, false},
                                           StreamSetup{8000, 32, 32, false, true},
                                           StreamSetup{11025, 64, 64, false, false},
                                           StreamSetup{16000, 96, 96, true, false},
                                           StreamSetup{22050, 32, 96, true, true},
                                           StreamSetup{32000, 128, 128, false, false},
                                           StreamSetup{44100, 128, 128, false, false},
                                           StreamSetup{44100, 32, 128, false, true},
                                           StreamSetup{48000, 320, 320, false, false}));

TEST(Mp3Encoder, VbrBitratesVaryWithinTheRange) {
    for (const StreamSetup& s :
         {StreamSetup{44100, 32, 128, false, true}, StreamSetup{22050, 32, 96, true, true}}) {
        SCOPED_TRACE(::testing::PrintToString(s));
        const test::EncodeResult out =
            test::encodeMp3(s.settings(), varyingNoise(s.rate, s.channels(), 3.0));
        ASSERT_TRUE(out.ok);
        std::set<int> bitrates;
        for (const Mp3Frame& f : test::ParseMp3Frames(out.mp3).frames)
            if (!f.vbrHeader) bitrates.insert(f.bitrate);
        // Staying within the range is not enough: a stream stuck at one bitrate would pass the two
        // checks below.
        EXPECT_GE(bitrates.size(), 3u);
        EXPECT_GE(*bitrates.begin(), s.bitrate);
        EXPECT_LE(*bitrates.rbegin(), s.maxBitrate);
    }
}

// The encoder in chunkSamples()-sized chunks gives the bytes of one
// libmp3lame call over all of the PCM with the same settings.
TEST(Mp3Encoder, ChunkingDoesNotChangeTheBytes) {
    for (const StreamSetup& s :
         {StreamSetup{44100, 128, 128, false, false}, StreamSetup{22050, 32, 96, true, true},
          StreamSetup{8000, 8, 8, true, false}}) {
        SCOPED_TRACE(::testing::PrintToString(s));
        auto pcm = varyingNoise(s.rate, s.channels(), 2.0);
        const auto tone = test::MakeTone(523.0, 0.2, s.rate, s.channels(), pcm.size());
        // Halving the noise makes room for the tone: at most 16384 plus about 6554 stays below
        // 32767, so the sum does not wrap.
        for (std::size_t i = 0; i < pcm.size(); ++i) pcm[i] = std::int16_t(pcm[i] / 2 + tone[i]);

        // The placeholder has to stay in the stream, because the direct run below does not replace
        // its own either.
        const test::EncodeResult chunked = test::encodeMp3(s.settings(), pcm, false);
        ASSERT_TRUE(chunked.ok);

        LameHandle lame = openLame(s.settings());
        ASSERT_TRUE(lame);
        // libmp3lame takes the number of samples per channel, also for interleaved input.
        const int n = int(chunked.framesIn);
        std::vector<std::uint8_t> whole(std::size_t(n) * 5 / 4 + 7200);
        // The interleaved call reads pairs of samples, so mono goes through the call with separate
        // channels, with no right one.
        int bytes = s.mono ? lame_encode_buffer(lame.get(), pcm.data(), nullptr, n, whole.data(),
                                                int(whole.size()))
                           : lame_encode_buffer_interleaved(lame.get(), pcm.data(), n, whole.data(),
                                                            int(whole.size()));
        ASSERT_GE(bytes, 0);
        // The flush writes the samples still held back in the encoder. It continues right behind
        // the first output and is told only the space that remains.
        const int flushed =
            lame_encode_flush(lame.get(), whole.data() + bytes, int(whole.size()) - bytes);
        ASSERT_GE(flushed, 0);
        whole.resize(std::size_t(bytes + flushed));
        EXPECT_TRUE(whole == chunked.mp3) << whole.size() << " vs " << chunked.mp3.size();

        std::vector<std::uint8_t> tag(8192);
        // The tag holds the totals of the stream, so it is fetched after the flush. For CBR the
        // size returned here is 0, and an empty tag is compared with an empty tagFrame.
        tag.resize(lame_get_lametag_frame(lame.get(), tag.data(), tag.size()));
        EXPECT_TRUE(tag == chunked.tagFrame);
    }
}

// Each case spoils one thing in the default settings, and both the encoder and openLame() must
// refuse it. The last check opens the unchanged defaults, which shows that the refusals come from
// the edits.
TEST(Mp3Encoder, RefusedSettingsOpenNothing) {
    struct Case {
        const char* name;
        void (*edit)(Mp3Settings&);
    };
    const Case cases[] = {
        {"rate 0", [](Mp3Settings& s) { s.sampleRate = 0; }},
        {"rate -1", [](Mp3Settings& s) { s.sampleRate = -1; }},
        {"rate INT_MIN", [](Mp3Settings& s) { s.sampleRate = INT_MIN; }},
        {"rate 0, VBR", [](Mp3Settings& s) { s.sampleRate = 0, s.vbr = true; }},
        {"channels 5", [](Mp3Settings& s) { s.channels = static_cast<Channels>(5); }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Mp3Settings settings;
        k.edit(settings);
        EXPECT_FALSE(Mp3Encoder::open(settings).has_value());
        EXPECT_FALSE(openLame(settings));
    }
    EXPECT_TRUE(Mp3Encoder::open(Mp3Settings{}).has_value());
}

// More than one chunk, or a stereo chunk split inside a frame, could outgrow
// the output buffer or shift the channels: refused, nothing written.
TEST(Mp3Encoder, ChunksBeyondOneOrSplitInsideAFrameAreRefused) {
    std::optional<Mp3Encoder> coder = Mp3Encoder::open(Mp3Settings{});
    ASSERT_TRUE(coder);
    const std::size_t n = coder->chunkSamples();
    const std::vector<std::int16_t> pcm(n * 4);
    // With two channels n is even. n + 2 is one frame too many, n * 4 is whole chunks but more
    // than one, and n - 1 ends between the left and the right sample.
    for (std::size_t size : {n + 2, n * 4, n - 1}) {
        EXPECT_FALSE(coder->encode({pcm.data(), size})) << size;
    }
    // The same encoder still takes a full chunk after the refusals.
    EXPECT_TRUE(coder->encode({pcm.data(), n}));
}

// The finished VBR header frame replaces the placeholder: the file's length
// is then the real one. CBR recordings have no such frame and stay as encoded.
TEST(Mp3Encoder, VbrHeaderFrameGivesTheRealLength) {
    struct Case {
        StreamSetup setup;
        bool headerFrame;
    };
    const Case cases[] = {{{44100, 32, 128, false, true}, true},
                          {{22050, 32, 96, true, true}, true},
                          {{44100, 128, 128, false, false}, false},
                          {{8000, 8, 8, true, false}, false}};
    for (const Case& k : cases) {
        const StreamSetup& s = k.setup;
        SCOPED_TRACE(::testing::PrintToString(s));
        auto pcm = varyingNoise(s.rate, s.channels(), 10.0);
        const auto tone =
            test::MakeTone(330.0, 0.3, std::uint32_t(s.rate), s.channels(), pcm.size() / 2);
        std::copy(tone.begin(), tone.end(), pcm.begin());

        // Both runs encode the same PCM, so they may differ in the header frame alone.
        const test::EncodeResult raw = test::encodeMp3(s.settings(), pcm, false);
        const test::EncodeResult mended = test::encodeMp3(s.settings(), pcm, true);
        ASSERT_TRUE(mended.ok);

        const test::Mp3Frames frames = test::ParseMp3Frames(mended.mp3);
        ASSERT_FALSE(frames.frames.empty());
        if (k.headerFrame) {
            // The tag is written over the placeholder, so it needs exactly that length: a longer
            // one would run into the first sound frame, a shorter one would leave old bytes
            // behind.
            ASSERT_EQ(mended.tagFrame.size(), frames.frames.front().length);
            EXPECT_TRUE(frames.frames.front().vbrHeader);
            EXPECT_TRUE(frames.frames.front().crc);
            EXPECT_TRUE(std::equal(mended.mp3.begin() + long(mended.tagFrame.size()),
                                   mended.mp3.end(),
                                   raw.mp3.begin() + long(mended.tagFrame.size())));
        } else {
            EXPECT_TRUE(mended.tagFrame.empty());
            EXPECT_TRUE(mended.mp3 == raw.mp3);
        }
        if (!k.headerFrame) continue;
        const std::string path = testPath("mended.mp3");
        writeFile(path, mended.mp3);
        const auto seconds = test::probeDuration(path);
        ASSERT_TRUE(seconds.has_value());
        // For 44100 Hz that is 441000 / 44100 = 10 s. The tolerance covers a few frames of about
        // 26 ms each.
        EXPECT_NEAR(*seconds, double(mended.framesIn) / s.rate, 0.1);
    }
}

}  // namespace
}  // namespace vantrel::encoder
