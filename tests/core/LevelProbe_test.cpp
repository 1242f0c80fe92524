// The level optimizer's listening without its window: the level it sets per
// block, steps that come too late, and what a failed listening leaves.

#include "recording/LevelProbe.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include "audio/DefaultInput.h"
#include "support/ForwardingCapture.h"
#include "support/GtestQtMain.h"
#include "support/TestSoundCard.h"
#include "support/ToneCard.h"

namespace vantrel::recording {
namespace {

using enum test::ToneInput;

// The card as the probe sees it: it may report fixed peaks and records the
// input settings made.
class SettingsLog : public test::ForwardingCapture {
public:
    using ForwardingCapture::ForwardingCapture;

    struct Setting {
        int input;
        bool on;
        std::optional<int> level;
    };
    std::optional<audio::Peaks> fixedPeaks;
    std::vector<Setting> settings;

    bool setInput(int input, bool on, std::optional<int> level) override {
        settings.push_back({input, on, level});
        return ForwardingCapture::setInput(input, on, level);
    }
    audio::Peaks peaks() const override { return fixedPeaks ? *fixedPeaks : inner_.peaks(); }
};

class LevelProbeTest : public ::testing::Test {
protected:
    void SetUp() override {
        QObject::connect(&probe, &LevelProbe::peaksHeard, [this](int left, int right) {
            heard.push_back({left, right});
        });
        QObject::connect(&probe, &LevelProbe::levelChanged,
                         [this](int level) { levels.push_back(level); });
    }

    // One captured block and the step it brings.
    void blocks(int n) {
        for (int i = 0; i < n; ++i) {
            card.pump(1);
            QCoreApplication::processEvents();
        }
    }
    std::string inputId(int input) { return audio::inputIdAt(card.inputs(), input); }
    bool listening() const { return card.activity() != audio::Activity::Stopped; }

    test::TestSoundCard card{test::toneCard()};
    SettingsLog log{card};
    LevelProbe probe{log};
    std::vector<audio::Peaks> heard;
    std::vector<int> levels;
};

// Per block the level falls by one exactly when the left peak is above 120.
TEST_F(LevelProbeTest, LevelFollowsTheLeftPeak) {
    struct Case {
        test::ToneInput input;
        int firstPeak;
        int finalLevel;
    };
    for (const Case c : {Case{LoudLeft, 128, 94}, Case{LoudRight, 12, 100}, Case{Peak120, 120, 100},
                         Case{Peak121, 121, 99}, Case{Quiet, 12, 100}}) {
        SCOPED_TRACE(c.input);
        heard.clear();
        ASSERT_TRUE(probe.open());
        ASSERT_EQ(probe.listen(inputId(c.input)), LevelProbe::Listening::Started);
        EXPECT_TRUE(listening());
        EXPECT_EQ(probe.level(), 100);
        EXPECT_EQ(card.inputLevel(c.input), 100);
        for (int block = 0; block < 10; ++block) {
            const int before = probe.level();
            blocks(1);
            ASSERT_EQ(int(heard.size()), block + 1);
            const int peak = heard.back().left;
            if (block == 0) {
                EXPECT_EQ(peak, c.firstPeak);
            }
            EXPECT_EQ(probe.level(), peak > 120 ? before - 1 : before);
            EXPECT_EQ(card.inputLevel(c.input), probe.level());
        }
        EXPECT_EQ(probe.level(), c.finalLevel);
        EXPECT_EQ(levels.back(), c.finalLevel);
        if (c.input == LoudRight) {
            EXPECT_EQ(heard.back().right, 128);
        }
    }
}

// Every block whose left peak is above 120 sets the input, also once the level is at 1.
TEST_F(LevelProbeTest, SetsTheInputForEveryLoudBlock) {
    log.fixedPeaks = audio::Peaks{121, 0};
    ASSERT_TRUE(probe.open());
    ASSERT_EQ(probe.listen(inputId(LoudRight)), LevelProbe::Listening::Started);
    ASSERT_FALSE(log.settings.empty());
    EXPECT_EQ(log.settings.back().level, std::optional(100));
    log.settings.clear();
    const int count = 105;
    blocks(count);
    ASSERT_EQ(int(log.settings.size()), count);
    for (int n = 0; n < count; ++n) {
        EXPECT_EQ(log.settings[n].input, int(LoudRight));
        EXPECT_TRUE(log.settings[n].on);
        EXPECT_EQ(log.settings[n].level, std::optional(std::max(1, 99 - n)));
    }
    EXPECT_EQ(probe.level(), 1);
}

// A step still on its way when listening stops or starts again changes nothing.
TEST_F(LevelProbeTest, LateStepsAreDropped) {
    for (const bool again : {false, true}) {
        SCOPED_TRACE(again);
        heard.clear();
        ASSERT_TRUE(probe.open());
        ASSERT_EQ(probe.listen(inputId(LoudLeft)), LevelProbe::Listening::Started);
        card.pump(1);
        // The capture thread only passed the peaks on: nothing changed yet.
        EXPECT_TRUE(heard.empty());
        EXPECT_EQ(card.inputLevel(LoudLeft), 100);
        if (again) {
            ASSERT_TRUE(probe.open());
            ASSERT_EQ(probe.listen(inputId(Quiet)), LevelProbe::Listening::Started);
        } else {
            probe.stop();
        }
        QCoreApplication::processEvents();
        EXPECT_TRUE(heard.empty());
        EXPECT_EQ(probe.level(), 100);
        EXPECT_EQ(listening(), again);
        if (again) {
            EXPECT_FALSE(card.isInputOn(LoudLeft));
            EXPECT_TRUE(card.isInputOn(Quiet));
            EXPECT_EQ(card.inputLevel(Quiet), 100);
        } else {
            EXPECT_EQ(card.inputLevel(LoudLeft), 100);
        }
    }
}

TEST_F(LevelProbeTest, FailedListening) {
    ASSERT_TRUE(probe.open());
    const std::string loudLeft = inputId(LoudLeft);
    ASSERT_EQ(probe.listen(loudLeft), LevelProbe::Listening::Started);
    blocks(3);
    EXPECT_EQ(probe.level(), 97);

    // The device cannot be opened: listening ended, the level stays.
    card.options().failOpen = true;
    EXPECT_FALSE(probe.open());
    EXPECT_FALSE(listening());
    EXPECT_FALSE(card.isOpen());
    EXPECT_EQ(probe.level(), 97);

    // Capture does not start: the input is on at the start level.
    card.options().failOpen = false;
    card.options().failStart = true;
    ASSERT_TRUE(probe.open());
    EXPECT_EQ(probe.listen(loudLeft), LevelProbe::Listening::StartFailed);
    EXPECT_FALSE(listening());
    EXPECT_TRUE(card.isInputOn(LoudLeft));
    EXPECT_EQ(card.inputLevel(LoudLeft), 100);
    EXPECT_EQ(probe.level(), 100);

    // An input that went away is not replaced by another; nothing is set.
    card.options().failStart = false;
    log.settings.clear();
    levels.clear();
    EXPECT_EQ(probe.listen("no such input"), LevelProbe::Listening::InputGone);
    EXPECT_FALSE(listening());
    EXPECT_TRUE(log.settings.empty());
    EXPECT_TRUE(levels.empty());

    // No input picked: the default one is heard.
    EXPECT_EQ(probe.listen(""), LevelProbe::Listening::Started);
    EXPECT_TRUE(listening());
}

// The probe leaves the device closed, listening or not.
TEST_F(LevelProbeTest, ClosesTheDeviceAsItGoes) {
    auto own = std::make_unique<LevelProbe>(card);
    ASSERT_TRUE(own->open());
    ASSERT_EQ(own->listen(inputId(LoudLeft)), LevelProbe::Listening::Started);
    card.pump(1);
    own.reset();
    QCoreApplication::processEvents();
    EXPECT_FALSE(listening());
    EXPECT_FALSE(card.isOpen());
}

}  // namespace
}  // namespace vantrel::recording

VANTREL_GTEST_QT_MAIN
