/*
 * Checks the encoder component through the record it hands to the encoder and through the life of
 * its stream. Settings are held in fields and setters; PrepareStream turns them into the record
 * and yields a handle, which CloseStream or the destructor gives back. The record is examined as
 * raw words and bytes, so a misplaced field shows up as well as a wrong value. The remaining tests
 * cover the file lists, what Assign copies and the version numbers.
 */
#include "encoder/TLameCoder.h"

#include <gtest/gtest.h>
#include <lame/lame.h>

#include <array>
#include <cstring>
#include <functional>
#include <memory>

// Inside the namespace, so that its MONO and STEREO win over libmp3lame's.
namespace vantrel::encoder {
namespace {

using Words = std::array<std::uint32_t, 19>;

// Copies the first 19 words, 76 bytes, with memcpy, since reading the struct through a pointer to
// another type would break the aliasing rules. The bytes after them are not in the result and need
// their own check.
Words FirstWords(const EncoderConfig& config) {
    Words words;
    std::memcpy(words.data(), &config, sizeof(words));
    return words;
}

// The record a new component hands the encoder.
constexpr Words kNewRecord = {256, 1, 331, 44100,    0, 0, 128, 320, 0, 1,
                              0,   0, 0,   LameTrue, 0, 0, 0,   0,   4};

}  // namespace

TEST(TLameCoder, NewComponentDefaults) {
    TLameCoder c;
    EXPECT_EQ(c.SampleRate, 44100u);
    EXPECT_EQ(c.Bitrate, 128u);
    EXPECT_EQ(c.MaxBitrate, 320u);
    EXPECT_EQ(c.Quality, NORMAL_QUALITY);
    EXPECT_EQ(c.CRC, LameTrue);
    EXPECT_EQ(c.VBRQuality, 4);
    EXPECT_EQ(c.Mode, STEREO);
    EXPECT_EQ(c.Private, LameFalse);
    EXPECT_EQ(c.Copyright, LameFalse);
    EXPECT_EQ(c.Original, LameFalse);
    EXPECT_EQ(c.WriteVBRHeader, LameFalse);
    EXPECT_EQ(c.EnableVBR(), LameFalse);
    EXPECT_EQ(c.DefaultExt, ".mp3");
    EXPECT_TRUE(c.Mp3FileName.empty());
    EXPECT_TRUE(c.InputFiles().empty());
    EXPECT_TRUE(c.OutputFiles().empty());
    EXPECT_EQ(c.StreamHandle, 0u);
    EXPECT_EQ(c.Samples, 0u);
    EXPECT_EQ(c.BufferSize, 0u);
    // The defaults live in the component's fields. The record itself stays zero until
    // PrepareStream fills it.
    const auto* raw = reinterpret_cast<const std::uint8_t*>(&c.Config());
    for (std::size_t i = 0; i < BE_CONFIG_SIZE; ++i) ASSERT_EQ(raw[i], 0) << "byte " << i;
}

// Each case changes a new component and, in step with it, the words of kNewRecord that should
// differ. The words a case does not touch are compared too, so a setting that spills into another
// field is noticed.
TEST(TLameCoder, PrepareStreamWritesTheRecord) {
    struct Case {
        const char* name;
        std::function<void(TLameCoder&)> set;
        std::function<void(Words&)> expect;
    };
    // Word 3 holds the sample rate, 5 the mode, 6 and 7 the bit rate and its maximum, 8 the
    // quality, and 16 and 17 the two VBR switches. MONO, for example, changes word 5 from 0 to 3
    // and nothing else.
    const Case cases[] = {
        {"new", [](TLameCoder&) {}, [](Words&) {}},
        {"MONO", [](TLameCoder& c) { c.Mode = MONO; }, [](Words& w) { w[5] = 3; }},
        {"HIGH_QUALITY", [](TLameCoder& c) { c.Quality = HIGH_QUALITY; },
         [](Words& w) { w[8] = 2; }},
        {"VBR", [](TLameCoder& c) { c.SetEnableVBR(LameTrue); },
         [](Words& w) { w[16] = w[17] = LameTrue; }},
        {"recording at 8000 Hz, VBR",
         [](TLameCoder& c) {
             c.SampleRate = 8000;
             c.MaxBitrate = 32;
             c.Bitrate = 32;
             c.SetEnableVBR(LameTrue);
         },
         [](Words& w) {
             w[3] = 8000;
             w[6] = w[7] = 32;
             w[16] = w[17] = LameTrue;
         }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        TLameCoder c;
        k.set(c);
        Words expected = kNewRecord;
        k.expect(expected);
        ASSERT_EQ(c.PrepareStream(), BE_ERR_SUCCESSFUL);
        EXPECT_EQ(FirstWords(c.Config()), expected);
        const auto* raw = reinterpret_cast<const std::uint8_t*>(&c.Config());
        // The 19 words compared above cover bytes 0 to 75, so this picks up at 76, and the rest of
        // the record must be zero.
        for (std::size_t i = 76; i < BE_CONFIG_SIZE; ++i) ASSERT_EQ(raw[i], 0) << "byte " << i;
        EXPECT_NE(c.StreamHandle, 0u);
        EXPECT_EQ(c.CloseStream(), BE_ERR_SUCCESSFUL);
    }
}

TEST(TLameCoder, EnableVBRWritesTheHeaderSwitchToo) {
    struct Case {
        std::uint32_t before, write;
    };
    // Any value is stored as given, in both fields.
    const Case cases[] = {{LameTrue, LameFalse}, {LameFalse, LameTrue}, {LameFalse, 1}};
    for (const Case& k : cases) {
        TLameCoder c;
        c.SetEnableVBR(k.before);
        c.SetEnableVBR(k.write);
        EXPECT_EQ(c.EnableVBR(), k.write);
        EXPECT_EQ(c.WriteVBRHeader, k.write);
        // The complement is certain to differ from the value just stored. The link runs one way:
        // SetEnableVBR sets both fields, but a direct change to WriteVBRHeader leaves EnableVBR
        // alone.
        c.WriteVBRHeader = ~k.write;
        EXPECT_EQ(c.EnableVBR(), k.write);
    }
}

TEST(TLameCoder, OutputFilesFollowInputFiles) {
    TLameCoder c;
    // Each output name replaces what follows the last dot of the file name: a.tar.gz becomes
    // a.tar.mp3. A name without a dot gets the extension added, the dot in the folder dir.d does
    // not count, and .hidden is taken to be all extension, which leaves .mp3.
    c.SetInputFiles({"a.wav", "b", "dir.d/take", "/x/a.tar.gz", "/x/.hidden"});
    EXPECT_EQ(c.InputFiles().size(), 5u);
    EXPECT_EQ(c.OutputFiles(), (std::vector<std::string>{"a.mp3", "b.mp3", "dir.d/take.mp3",
                                                         "/x/a.tar.mp3", "/x/.mp3"}));
    c.DefaultExt = ".ogg";
    c.SetInputFiles({"a.wav", "b"});
    EXPECT_EQ(c.OutputFiles(), (std::vector<std::string>{"a.ogg", "b.ogg"}));
    // Outputs set by hand may differ in number from the inputs, and they do not change the input
    // list.
    c.SetOutputFiles({"z.mp3"});
    EXPECT_EQ(c.OutputFiles(), (std::vector<std::string>{"z.mp3"}));
    EXPECT_EQ(c.InputFiles(), (std::vector<std::string>{"a.wav", "b"}));
}

TEST(TLameCoder, AssignCopiesTheSettingsOnly) {
    TLameCoder source;
    source.SampleRate = 22050;
    source.Mode = MONO;
    source.Bitrate = 32;
    source.MaxBitrate = 96;
    source.Quality = VOICE_QUALITY;
    source.Private = LameTrue;
    source.CRC = LameFalse;
    source.Copyright = LameTrue;
    source.Original = LameTrue;
    source.SetEnableVBR(LameTrue);
    // The setter has just made both switches LameTrue. Setting them apart shows that Assign copies
    // each one, since going through SetEnableVBR alone would leave LameTrue here.
    source.WriteVBRHeader = LameFalse;
    source.VBRQuality = 7;
    source.SetInputFiles({"in.wav"});
    source.DefaultExt = ".x";
    source.Mp3FileName = "source.mp3";
    // The source is copied while its stream is open. A handle copied along would have two owners,
    // and each component closes its stream when it is destroyed.
    ASSERT_EQ(source.PrepareStream(), BE_ERR_SUCCESSFUL);

    TLameCoder target;
    // This list belongs to the target and must be neither replaced nor cleared by Assign.
    target.SetOutputFiles({"keep.mp3"});
    target.Assign(source);
    EXPECT_EQ(target.SampleRate, 22050u);
    EXPECT_EQ(target.Mode, MONO);
    EXPECT_EQ(target.Bitrate, 32u);
    EXPECT_EQ(target.MaxBitrate, 96u);
    EXPECT_EQ(target.Quality, VOICE_QUALITY);
    EXPECT_EQ(target.Private, LameTrue);
    EXPECT_EQ(target.CRC, LameFalse);
    EXPECT_EQ(target.Copyright, LameTrue);
    EXPECT_EQ(target.Original, LameTrue);
    EXPECT_EQ(target.EnableVBR(), LameTrue);
    EXPECT_EQ(target.WriteVBRHeader, LameFalse);
    EXPECT_EQ(target.VBRQuality, 7);
    EXPECT_TRUE(target.InputFiles().empty());
    EXPECT_EQ(target.OutputFiles(), std::vector<std::string>{"keep.mp3"});
    EXPECT_EQ(target.DefaultExt, ".mp3");
    EXPECT_TRUE(target.Mp3FileName.empty());
    EXPECT_EQ(target.StreamHandle, 0u);
    EXPECT_EQ(target.Samples, 0u);
    EXPECT_EQ(target.BufferSize, 0u);
    EXPECT_EQ(target.Config().dwConfig, 0u);
    EXPECT_EQ(source.CloseStream(), BE_ERR_SUCCESSFUL);
}

TEST(TLameVersion, ReportsTheEngineAndCopiesFourBytes) {
    // The expected numbers come from libmp3lame itself, so the test holds for whichever version is
    // linked.
    lame_version_t lame{};
    get_lame_version_numerical(&lame);
    const TLameCoder c;
    EXPECT_EQ(c.LameVersion().MajorVersion(), lame.major);
    EXPECT_EQ(c.LameVersion().MinorVersion(), lame.minor);
    EXPECT_EQ(c.LameVersion().DLLMajorVersion(), 1);

    TLameVersion target;
    TLameVersion source;
    // Four different values, so that two fields swapped by the copy would be noticed.
    source.SetDLLMajorVersion(9);
    source.SetDLLMinorVersion(8);
    source.SetMajorVersion(7);
    source.SetMinorVersion(6);
    target.Assign(source);
    EXPECT_EQ(target.DLLMajorVersion(), 9);
    EXPECT_EQ(target.DLLMinorVersion(), 8);
    EXPECT_EQ(target.MajorVersion(), 7);
    EXPECT_EQ(target.MinorVersion(), 6);
}

// Handles are refused once closed, never handed out twice, and a component
// that is destroyed with its stream open closes it.
TEST(TLameCoder, StreamHandles) {
    HBE_STREAM left = 0;
    {
        TLameCoder c;
        ASSERT_EQ(c.PrepareStream(), BE_ERR_SUCCESSFUL);
        left = c.StreamHandle;
    }
    EXPECT_EQ(beCloseStream(left), BE_ERR_INVALID_HANDLE);

    std::vector<std::unique_ptr<TLameCoder>> open;
    BE_ERR rc = BE_ERR_SUCCESSFUL;
    // Opens streams until the handles run out, with 100 as a stop in case they do not. The
    // component refused at the end is in the vector as well, though it has no stream.
    while (rc == BE_ERR_SUCCESSFUL && open.size() < 100) {
        open.push_back(std::make_unique<TLameCoder>());
        rc = open.back()->PrepareStream();
        if (open.size() > 1 && rc == BE_ERR_SUCCESSFUL) {
            EXPECT_NE(open.back()->StreamHandle, open[open.size() - 2]->StreamHandle);
        }
    }
    EXPECT_EQ(rc, BE_ERR_NO_MORE_HANDLES);
    EXPECT_GE(open.size(), 2u);
    // Drops the refused component, so that back() is one with an open stream.
    open.pop_back();
    const HBE_STREAM closed = open.back()->StreamHandle;
    EXPECT_EQ(open.back()->CloseStream(), BE_ERR_SUCCESSFUL);
    EXPECT_EQ(open.back()->CloseStream(), BE_ERR_INVALID_HANDLE);
    // The close above freed a place, so this succeeds although the handles had run out. The new
    // handle must differ from the closed one, or a component still holding the old number would
    // reach this stream.
    TLameCoder again;
    ASSERT_EQ(again.PrepareStream(), BE_ERR_SUCCESSFUL);
    EXPECT_NE(again.StreamHandle, closed);
    // Starts at 1 so that the 0 expected below proves the count is reset even when the handle is
    // refused.
    std::uint32_t bytes = 1;
    std::vector<std::uint8_t> out(again.BufferSize);
    EXPECT_EQ(open.back()->FlushStream(out.data(), bytes), BE_ERR_INVALID_HANDLE);
    EXPECT_EQ(bytes, 0u);
}

}  // namespace vantrel::encoder
