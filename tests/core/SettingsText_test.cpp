/*
 * Compares the texts built from a preset number and the recorder's options with the exact strings
 * expected. One table drives the four-line summary, a second drives the startup and change forms
 * of the quality tip from the same preset, and the last test passes both forms through
 * withLineBreaks. Line ends are part of each comparison: the summary and the startup tip use a
 * lone carriage return, the change tip a carriage return and a line feed.
 */
#include "present/SettingsText.h"

#include <gtest/gtest.h>

using namespace vantrel::present;

namespace {
std::string plain(const QString& s) { return s.toStdString(); }
}  // namespace

TEST(ApplySummary, FourLinesWithTrailingSpaces) {
    struct Case {
        const char* channel;
        int preset;
        bool vbr;
        int level;
        bool stereo;
        const char* text;
    };
    const Case cases[] = {
        {"Line In", 12, true, 10, true,
         "Channel: Line In\rSample Rate: 44100hz\rBit Rate: 128kbps [VBR]\rVolume: 10%    "
         "[Stereo]"},
        // VBR off: the third line keeps its trailing space; stereo off: four spaces stay.
        {"Line In", 12, false, 10, true,
         "Channel: Line In\rSample Rate: 44100hz\rBit Rate: 128kbps \rVolume: 10%    [Stereo]"},
        {"Microphone", 0, false, 100, false,
         "Channel: Microphone\rSample Rate: 8000hz\rBit Rate: 8kbps \rVolume: 100%    "},
        // No input selected: the name is empty; VBR still shows the preset's bit rate.
        {"", 19, true, 1, false,
         "Channel: \rSample Rate: 48000hz\rBit Rate: 320kbps [VBR]\rVolume: 1%    "},
    };
    for (const Case& c : cases)
        EXPECT_EQ(
            plain(applySummary(QString::fromUtf8(c.channel), c.preset, c.vbr, c.level, c.stereo)),
            c.text);
}

TEST(SliderTips, StartupAndChangeForms) {
    struct Case {
        int preset;
        const char* startup;
        const char* change;
    };
    // The change form pads the sample rate to five places and the bit rate to three, so preset 3
    // shows 11025 as it is and 40 with one leading space.
    const Case cases[] = {
        {12, "SampleRate: 44100 hz\rBitRate: 128 kbps",
         "Sample Rate: 44100 hz\r\nBit Rate: 128 kbps"},
        // Right-aligned on change: 8000 gets a leading space, 8 kbps two.
        {0, "SampleRate: 8000 hz\rBitRate: 8 kbps", "Sample Rate:  8000 hz\r\nBit Rate:   8 kbps"},
        {3, "SampleRate: 11025 hz\rBitRate: 40 kbps",
         "Sample Rate: 11025 hz\r\nBit Rate:  40 kbps"},
        {19, "SampleRate: 48000 hz\rBitRate: 320 kbps",
         "Sample Rate: 48000 hz\r\nBit Rate: 320 kbps"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(plain(startupQualityTip(c.preset)), c.startup);
        EXPECT_EQ(plain(qualityChangeTip(c.preset)), c.change);
    }
    EXPECT_EQ(plain(volumeTip(10)), "10%");
    EXPECT_EQ(plain(volumeTip(100)), "100%");
}

TEST(SliderTips, CarriageReturnsBreakLinesWhenShown) {
    EXPECT_EQ(plain(withLineBreaks(startupQualityTip(12))),
              "SampleRate: 44100 hz\nBitRate: 128 kbps");
    // The pair of carriage return and line feed must collapse into one line feed; replacing just
    // the carriage return would leave an empty line between the two.
    EXPECT_EQ(plain(withLineBreaks(qualityChangeTip(12))),
              "Sample Rate: 44100 hz\nBit Rate: 128 kbps");
}
