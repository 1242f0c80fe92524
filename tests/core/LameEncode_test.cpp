/*
 * Encodes synthetic sound through the MP3 component and checks the resulting bytes from the
 * outside. A StreamSetup is applied to a fresh coder, an encode helper runs the PCM through it,
 * and the output is then decoded, split into frames or compared with libmp3lame called directly.
 * Other tests call the stream functions themselves, to see that bad configurations and chunk sizes
 * are refused with cleared outputs and without using up handles. Settings have to be in the coder
 * before its stream is prepared, and the finished VBR header is fetched after the flush.
 */
#include <gtest/gtest.h>
#include <lame/lame.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <set>
#include <string>

#include "encoder/LameSetup.h"
#include "encoder/TLameCoder.h"
#include "support/Ffprobe.h"
#include "support/Mp3Decode.h"
#include "support/Mp3Encode.h"
#include "support/Mp3Frames.h"

// Inside the namespace, so that its MONO and STEREO win over libmp3lame's.
namespace vantrel::encoder {
namespace {

using test::Mp3Frame;

// A stream as a recording configures it.
struct StreamSetup {
    // Hz, then kbps. The constant-bitrate cases give both bitrates the same value; with VBR they
    // are the lowest and highest an audio frame may use.
    std::uint32_t rate, bitrate, maxBitrate;
    // The cases below fill these by position, so {44100, 32, 128, false, true} is stereo VBR.
    // Swapping the two flags would still compile and test another stream.
    bool mono, vbr;
    MPEG_QUALITY quality = NORMAL_QUALITY;
    int channels() const { return mono ? 1 : 2; }
    // Must run before the coder's stream is prepared. CRC and the other header bits are left
    // alone, so ToneSurvives also pins the coder's defaults for them.
    void Apply(TLameCoder& c) const {
        c.SampleRate = rate;
        c.Bitrate = bitrate;
        c.MaxBitrate = maxBitrate;
        c.Mode = mono ? MONO : STEREO;
        c.Quality = quality;
        c.SetEnableVBR(vbr ? LameTrue : LameFalse);
    }
};

// Found by GoogleTest through the argument's namespace, so it has to stay in this one; without it
// a failing case would be printed as raw bytes.
std::ostream& operator<<(std::ostream& os, const StreamSetup& s) {
    return os << s.rate << " Hz " << s.bitrate << "-" << s.maxBitrate << " kbps "
              << (s.mono ? "mono " : "stereo ") << (s.vbr ? "VBR" : "CBR") << " q"
              << int(s.quality);
}

// libmp3lame's delay (576) and the decoder's (529), plus padding to a frame.
std::size_t MostExtraFrames(const test::Mp3Frames& frames) {
    // Needs at least one parsed frame. With 1152 samples per frame the limit is 576 + 529 + 1152 =
    // 2257; the lower sample rates have 576 per frame, giving 1681.
    return 576 + 529 + std::size_t(frames.frames.front().samplesPerChannel());
}

// Noise whose loudness changes every quarter second, so VBR frames differ.
std::vector<std::int16_t> VaryingNoise(std::uint32_t rate, int channels, double seconds) {
    const std::size_t frames = std::size_t(rate * seconds);
    std::vector<std::int16_t> pcm = test::MakeNoise(0.5, channels, frames);
    const std::size_t block = rate / 4;
    for (std::size_t i = 0; i < frames; ++i) {
        // Loud, silent and barely audible blocks take turns. At 44100 Hz a block is 11025 frames:
        // 0 to 11024 keep their loudness, the next 11025 become zero, and the 11025 after those
        // are scaled to 0.002.
        const double gain = (i / block) % 3 == 0 ? 1.0 : (i / block) % 3 == 1 ? 0.0 : 0.002;
        for (int c = 0; c < channels; ++c) {
            // The samples are interleaved, so one gain covers both channels of a frame.
            auto& v = pcm[i * std::size_t(channels) + std::size_t(c)];
            v = std::int16_t(std::lround(v * gain));
        }
    }
    return pcm;
}

std::string TestPath(const std::string& name) {
    const char* dir = std::getenv("VANTREL_TEST_DIR");
    return (dir ? std::string(dir) : ::testing::TempDir()) + "/" + name;
}

void WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    // The stream is a temporary: it closes at the end of this statement, so the bytes are in the
    // file before a prober opens it. Opening truncates, so a later case can reuse the path.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

class ToneSurvives : public ::testing::TestWithParam<StreamSetup> {};

// Judges the same bytes twice: the decoder tells whether the sound survived, the frame parser
// whether the stream is built as the settings ask.
TEST_P(ToneSurvives, DecodedFramedAndTimed) {
    const StreamSetup s = GetParam();
    TLameCoder coder;
    s.Apply(coder);
    const auto pcm = test::MakeTone(440.0, 0.5, s.rate, s.channels(), s.rate * 2);
    const test::CoderEncode out = test::EncodeWithCoder(coder, pcm);
    ASSERT_EQ(out.prepare, BE_ERR_SUCCESSFUL);
    ASSERT_EQ(out.encode, BE_ERR_SUCCESSFUL);

    const test::DecodedMp3 mp3 = test::DecodeMp3Bytes(out.mp3);
    ASSERT_TRUE(mp3.ok);
    EXPECT_EQ(mp3.sampleRate, long(s.rate));
    EXPECT_EQ(mp3.channels, s.channels());
    for (int c = 0; c < mp3.channels; ++c) {
        EXPECT_NEAR(test::EstimateFrequency(mp3, c), 440.0, 2.0) << "channel " << c;
        EXPECT_NEAR(test::PeakAmplitude(mp3, c), 0.5, 0.05) << "channel " << c;
    }

    const test::Mp3Frames frames = test::ParseMp3Frames(out.mp3);
    ASSERT_FALSE(frames.frames.empty());
    EXPECT_EQ(frames.end, out.mp3.size()) << "bytes that are not frames";
    // A chunk is whole frames of every channel; a buffer holds libmp3lame's worst case.
    const std::uint32_t perChannel = coder.Samples / std::uint32_t(s.channels());
    // Samples counts the values of both channels together: 2304 in stereo would be 1152 per
    // channel.
    EXPECT_EQ(coder.Samples % std::uint32_t(s.channels()), 0u);
    EXPECT_EQ(perChannel % std::uint32_t(frames.frames.front().samplesPerChannel()), 0u);
    // For 1152 samples per channel this asks for at least 1440 + 7200 = 8640 bytes.
    EXPECT_GE(coder.BufferSize, perChannel * 5 / 4 + 7200);
    // The flush pushes out what the encoder still held, so the decoded sound may be longer than
    // the input but not shorter.
    EXPECT_GE(mp3.frames(), out.framesIn);
    EXPECT_LE(mp3.frames(), out.framesIn + MostExtraFrames(frames));
    EXPECT_EQ(frames.frames.front().vbrHeader, s.vbr);
    std::set<int> bitrates;
    for (const Mp3Frame& f : frames.frames) {
        SCOPED_TRACE(f.offset);
        ASSERT_TRUE(f.crc);
        ASSERT_EQ(f.sampleRate, int(s.rate));
        // In an MPEG audio header 3 is single channel and 0 plain stereo; joint stereo would be 1
        // and fail here.
        ASSERT_EQ(f.mode, s.mono ? 3 : 0);
        ASSERT_FALSE(f.privateBit || f.copyright || f.original);
        // The VBR header frame carries no sound, so its bitrate says nothing about the range kept
        // for audio.
        if (!f.vbrHeader) bitrates.insert(f.bitrate);
    }
    if (s.vbr) {
        // The 8000 Hz VBR preset has 32 at both ends, so there the range shrinks to a single
        // bitrate.
        EXPECT_GE(*bitrates.begin(), int(s.bitrate));
        EXPECT_LE(*bitrates.rbegin(), int(s.maxBitrate));
    } else {
        EXPECT_EQ(bitrates, std::set<int>({int(s.bitrate)}));
    }
}

// Presets of the recorder, a few with another quality preset.
INSTANTIATE_TEST_SUITE_P(
    Presets, ToneSurvives,
    ::testing::Values(StreamSetup{8000, 8, 8, true, false}, StreamSetup{8000, 32, 32, false, true},
                      StreamSetup{11025, 64, 64, false, false, LOW_QUALITY},
                      StreamSetup{16000, 96, 96, true, false, VOICE_QUALITY},
                      StreamSetup{22050, 32, 96, true, true},
                      StreamSetup{32000, 128, 128, false, false},
                      StreamSetup{44100, 128, 128, false, false},
                      StreamSetup{44100, 32, 128, false, true},
                      StreamSetup{48000, 320, 320, false, false, HIGH_QUALITY}));

TEST(LameEncode, VbrBitratesVaryWithinTheRange) {
    for (const StreamSetup& s :
         {StreamSetup{44100, 32, 128, false, true}, StreamSetup{22050, 32, 96, true, true}}) {
        SCOPED_TRACE(::testing::PrintToString(s));
        TLameCoder coder;
        s.Apply(coder);
        const test::CoderEncode out =
            test::EncodeWithCoder(coder, VaryingNoise(s.rate, s.channels(), 3.0));
        ASSERT_EQ(out.encode, BE_ERR_SUCCESSFUL);
        std::set<int> bitrates;
        for (const Mp3Frame& f : test::ParseMp3Frames(out.mp3).frames)
            if (!f.vbrHeader) bitrates.insert(f.bitrate);
        // A VBR stream stuck at one or two bitrates would pass the range checks below, so the
        // spread is asked for separately.
        EXPECT_GE(bitrates.size(), 3u);
        EXPECT_GE(*bitrates.begin(), int(s.bitrate));
        EXPECT_LE(*bitrates.rbegin(), int(s.maxBitrate));
    }
}

TEST(LameEncode, HeaderBitsFollowTheSettings) {
    struct Case {
        std::uint32_t crc, priv, copyright, original;
    };
    // Across the four rows every bit is seen both on and off.
    const Case cases[] = {{LameFalse, LameTrue, LameFalse, LameFalse},
                          {LameTrue, LameFalse, LameTrue, LameFalse},
                          {LameFalse, LameFalse, LameFalse, LameTrue},
                          {LameTrue, LameTrue, LameTrue, LameTrue}};
    for (const Case& k : cases) {
        TLameCoder coder;
        coder.CRC = k.crc;
        coder.Private = k.priv;
        coder.Copyright = k.copyright;
        coder.Original = k.original;
        const test::CoderEncode out =
            test::EncodeWithCoder(coder, test::MakeTone(1000.0, 0.3, 44100, 2, 22050));
        ASSERT_EQ(out.encode, BE_ERR_SUCCESSFUL);
        const test::Mp3Frames frames = test::ParseMp3Frames(out.mp3);
        ASSERT_FALSE(frames.frames.empty());
        for (const Mp3Frame& f : frames.frames) {
            ASSERT_EQ(f.crc, k.crc != 0);
            ASSERT_EQ(f.privateBit, k.priv != 0);
            ASSERT_EQ(f.copyright, k.copyright != 0);
            ASSERT_EQ(f.original, k.original != 0);
        }
    }
}

// The component in Samples-sized chunks gives the bytes of one libmp3lame
// call over all of the PCM with the same settings.
TEST(LameEncode, ChunkingDoesNotChangeTheBytes) {
    for (const StreamSetup& s :
         {StreamSetup{44100, 128, 128, false, false}, StreamSetup{22050, 32, 96, true, true},
          StreamSetup{8000, 8, 8, true, false}}) {
        SCOPED_TRACE(::testing::PrintToString(s));
        auto pcm = VaryingNoise(s.rate, s.channels(), 2.0);
        const auto tone = test::MakeTone(523.0, 0.2, s.rate, s.channels(), pcm.size());
        // Halved noise reaches at most 16384 and the tone about 6554, so the sum stays near 22938
        // and cannot overflow 16 bits.
        for (std::size_t i = 0; i < pcm.size(); ++i) pcm[i] = std::int16_t(pcm[i] / 2 + tone[i]);

        TLameCoder coder;
        s.Apply(coder);
        // With false the VBR placeholder frame stays in the stream, as it does in the direct
        // libmp3lame output compared below.
        const test::CoderEncode chunked = test::EncodeWithCoder(coder, pcm, false);
        ASSERT_EQ(chunked.encode, BE_ERR_SUCCESSFUL);

        BE_ERR rc = BE_ERR_SUCCESSFUL;
        // Opened from the coder's own configuration, so the chunking is what differs between the
        // two encodes.
        LameHandle lame = OpenLame(coder.Config(), rc);
        ASSERT_TRUE(lame);
        const int n = int(chunked.framesIn);
        // The library counts samples per channel: 88200 of them give 110250 + 7200 = 117450 bytes.
        std::vector<std::uint8_t> whole(std::size_t(n) * 5 / 4 + 7200);
        int bytes = s.mono ? lame_encode_buffer(lame.get(), pcm.data(), nullptr, n, whole.data(),
                                                int(whole.size()))
                           : lame_encode_buffer_interleaved(lame.get(), pcm.data(), n, whole.data(),
                                                            int(whole.size()));
        ASSERT_GE(bytes, 0);
        // Appends the frames still held back. It has to precede the tag request, since the tag
        // describes the whole stream.
        const int flushed =
            lame_encode_flush(lame.get(), whole.data() + bytes, int(whole.size()) - bytes);
        ASSERT_GE(flushed, 0);
        whole.resize(std::size_t(bytes + flushed));
        // Compared as a bool so that a failure prints two sizes instead of every byte.
        EXPECT_TRUE(whole == chunked.mp3) << whole.size() << " vs " << chunked.mp3.size();

        std::vector<std::uint8_t> tag(8192);
        // The call returns the tag's length, or 0 when the stream has none; shrinking to that
        // makes the CBR tags empty.
        tag.resize(lame_get_lametag_frame(lame.get(), tag.data(), tag.size()));
        EXPECT_TRUE(tag == chunked.tagFrame);
    }
}

TEST(LameEncode, RefusedConfigurationsOpenNothing) {
    struct Case {
        const char* name;
        void (*edit)(EncoderConfig&);
    };
    const Case cases[] = {
        {"kind 0", [](EncoderConfig& c) { c.dwConfig = 0; }},
        {"kind 255", [](EncoderConfig& c) { c.dwConfig = 255; }},
        {"rate 0", [](EncoderConfig& c) { c.dwSampleRate = 0; }},
        {"rate 3e9", [](EncoderConfig& c) { c.dwSampleRate = 3000000000u; }},
        {"output rate 12345", [](EncoderConfig& c) { c.dwReSampleRate = 12345; }},
        {"mode 4", [](EncoderConfig& c) { c.nMode = 4; }},
        {"mode -1", [](EncoderConfig& c) { c.nMode = -1; }},
        {"emphasis 7", [](EncoderConfig& c) { c.dwEmphasis = 7; }},
    };
    // Shows that the unedited configuration is accepted, so each refusal below comes from its one
    // edit. Closing gives the handle back before the sixteen at the end are opened.
    TLameCoder model;
    ASSERT_EQ(model.PrepareStream(), BE_ERR_SUCCESSFUL);
    ASSERT_EQ(model.CloseStream(), BE_ERR_SUCCESSFUL);
    // More refusals than there are handles: a refusal must not hold one.
    for (int round = 0; round < 3; ++round) {
        // Three rounds of eight cases make 24 refusals, more than the sixteen streams opened
        // afterwards.
        for (const Case& k : cases) {
            SCOPED_TRACE(k.name);
            EncoderConfig config = model.Config();
            k.edit(config);
            // Starting at 1 shows that the refused call itself wrote the zeros.
            std::uint32_t samples = 1, size = 1;
            HBE_STREAM handle = 1;
            EXPECT_NE(beInitStream(&config, &samples, &size, &handle), BE_ERR_SUCCESSFUL);
            EXPECT_EQ(samples, 0u);
            EXPECT_EQ(size, 0u);
            EXPECT_EQ(handle, 0u);
        }
    }
    TLameCoder zeroRate;
    zeroRate.SampleRate = 0;
    EXPECT_NE(zeroRate.PrepareStream(), BE_ERR_SUCCESSFUL);
    EXPECT_EQ(zeroRate.StreamHandle, 0u);

    // Keeps the coders alive together, so sixteen streams are open at once; handles lost to the
    // refusals would make one of these fail.
    std::vector<std::unique_ptr<TLameCoder>> open;
    for (int i = 0; i < 16; ++i) {
        open.push_back(std::make_unique<TLameCoder>());
        ASSERT_EQ(open.back()->PrepareStream(), BE_ERR_SUCCESSFUL) << i;
    }
}

// More than one chunk, or a stereo chunk split inside a frame, could outgrow
// the output buffer or shift the channels: refused, nothing written.
TEST(LameEncode, ChunkCountsBeyondSamplesAreRefused) {
    TLameCoder coder;
    ASSERT_EQ(coder.PrepareStream(), BE_ERR_SUCCESSFUL);
    // Large enough for the biggest count tried, so even a wrongly accepted chunk would read within
    // the array.
    std::vector<std::int16_t> pcm(coder.Samples * 4);
    std::vector<std::uint8_t> out(coder.BufferSize);
    // One stereo frame too many, four chunks at once, and a count that fits but is odd, ending on
    // a left sample without its right one.
    for (std::uint32_t n : {coder.Samples + 2, coder.Samples * 4, coder.Samples - 1}) {
        std::uint32_t bytes = 1;
        EXPECT_NE(beEncodeChunk(coder.StreamHandle, n, pcm.data(), out.data(), &bytes),
                  BE_ERR_SUCCESSFUL)
            << n;
        EXPECT_EQ(bytes, 0u);
    }
    EXPECT_EQ(coder.CloseStream(), BE_ERR_SUCCESSFUL);
}

// The finished VBR header frame replaces the placeholder: the file's length
// is then the real one. CBR recordings have no such frame and stay as encoded.
TEST(LameEncode, VbrHeaderFrameGivesTheRealLength) {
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
        auto pcm = VaryingNoise(s.rate, s.channels(), 10.0);
        const auto tone = test::MakeTone(330.0, 0.3, s.rate, s.channels(), pcm.size() / 2);
        std::copy(tone.begin(), tone.end(), pcm.begin());

        TLameCoder coder;
        s.Apply(coder);
        // Two fresh coders with equal settings and PCM: the last argument alone decides whether
        // the finished header is put in.
        const test::CoderEncode raw = test::EncodeWithCoder(coder, pcm, false);
        TLameCoder again;
        s.Apply(again);
        const test::CoderEncode mended = test::EncodeWithCoder(again, pcm, true);
        ASSERT_EQ(mended.encode, BE_ERR_SUCCESSFUL);

        const test::Mp3Frames frames = test::ParseMp3Frames(mended.mp3);
        ASSERT_FALSE(frames.frames.empty());
        if (k.headerFrame) {
            // Equal lengths let the header overwrite the first frame in place; the comparison
            // below shows that the audio after it keeps its bytes and position.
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
        const std::string path = TestPath("mended.mp3");
        WriteFile(path, mended.mp3);
        const auto seconds = test::ProbeDuration(path);
        ASSERT_TRUE(seconds.has_value());
        // Ten seconds of input: 441000 frames at 44100 Hz must be reported as 10 s, give or take
        // 0.1.
        EXPECT_NEAR(*seconds, double(mended.framesIn) / s.rate, 0.1);
    }
}

}  // namespace
}  // namespace vantrel::encoder
