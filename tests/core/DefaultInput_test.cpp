/*
 * Checks how an input is picked from a list: the default by type and name, one by its identity,
 * and the one to start with from remembered settings. The default and start-up choices run as
 * tables whose rows hold what goes in and what must come out, with in() building the inputs for
 * both; the identity lookups are a plain test. A chosen input is a place in the list handed in,
 * and -1 means none.
 */
#include "audio/DefaultInput.h"

#include <gtest/gtest.h>

using namespace vantrel::audio;

namespace {

struct Case {
    const char* what;
    std::vector<Input> inputs;
    int chosen;
};

// The name doubles as the identity, so a start-up row can find an input by giving its name as
// channelId. The index is -1 throughout, so an expected 2 can only be a place in the list.
Input in(const char* name, InputType type) { return {-1, name, name, type, false}; }

class DefaultInput : public testing::TestWithParam<Case> {};

TEST_P(DefaultInput, Chosen) {
    EXPECT_EQ(vantrel::audio::selectDefaultInput(GetParam().inputs), GetParam().chosen);
}

// GoogleTest allows only letters, digits and underscores in these names, so rows are named by
// number, not by their sentences.
INSTANTIATE_TEST_SUITE_P(
    Inputs, DefaultInput,
    testing::Values(
        Case{"mix of what is playing first although last",
             {in("Line In", InputType::Line), in("Stereo Mix", InputType::AnalogMix),
              in("What U Hear", InputType::WhatYouHear)},
             2},
        Case{"without it the stereo mix",
             {in("Line In", InputType::Line), in("Stereo Mix", InputType::AnalogMix)},
             1},
        Case{"words in either order and any case",
             {in("Microphone", InputType::Microphone), in("Mixer (stereo)", InputType::AnalogMix)},
             1},
        Case{"mono mix is not a stereo mix",
             {in("Microphone", InputType::Microphone), in("Mono Mix", InputType::AnalogMix)},
             0},
        Case{"a stereo mix name needs the analog mix type",
             {in("Microphone", InputType::Microphone), in("Stereo Mix", InputType::Line)},
             0},
        Case{"first of two mixes of what is playing",
             {in("Microphone", InputType::Microphone), in("Monitor A", InputType::WhatYouHear),
              in("Monitor B", InputType::WhatYouHear)},
             1},
        Case{"no inputs", {}, -1}),
    [](const testing::TestParamInfo<Case>& info) { return "case" + std::to_string(info.index); });

TEST(InputById, FoundByIdentityNotByName) {
    // Both share a name, so a lookup comparing names would stop at 0 instead of reaching 1.
    const std::vector<Input> inputs{{0, "Mic", "alsa_input.usb", InputType::Microphone, true},
                                    {1, "Mic", "alsa_input.pci", InputType::Microphone, false}};
    EXPECT_EQ(vantrel::audio::findInputById(inputs, "alsa_input.pci"), 1);
    EXPECT_EQ(vantrel::audio::findInputById(inputs, "Mic"), -1);
    EXPECT_EQ(vantrel::audio::findInputById(inputs, ""), -1);
    EXPECT_EQ(vantrel::audio::inputIdAt(inputs, 0), "alsa_input.usb");
    // Two inputs make 0 and 1 the valid places; 2 is the first one past the end.
    EXPECT_EQ(vantrel::audio::inputIdAt(inputs, 2), "");
    EXPECT_EQ(vantrel::audio::inputIdAt(inputs, -1), "");
}

}  // namespace

namespace {

// The input recorded from start-up on, from what the settings file says.
struct StartCase {
    const char* what;
    int channel;
    const char* channelId;
    int index;
    // Expected only where an identity was remembered and is not listed; a bad place such as 7 does
    // not set it.
    bool missing;
};

class StartupInput : public testing::TestWithParam<StartCase> {};

TEST_P(StartupInput, RememberedOrToldMissing) {
    // Monitor, at 2, is the default of this list, so an expected index of 2 means the fallback was
    // taken.
    const std::vector<Input> inputs{in("Microphone", InputType::Microphone),
                                    in("Line In", InputType::Line),
                                    in("Monitor", InputType::WhatYouHear)};
    const StartCase& c = GetParam();
    // Qualified because the fixture has the same name and would be found first.
    const vantrel::audio::StartupInput got =
        vantrel::audio::startupInput(inputs, c.channel, c.channelId);
    EXPECT_EQ(got.index, c.index);
    EXPECT_EQ(got.missing, c.missing);
    // Nothing to stand in with: still missing.
    if (*c.channelId) {
        EXPECT_TRUE(vantrel::audio::startupInput({}, c.channel, c.channelId).missing);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Files, StartupInput,
    testing::Values(StartCase{"by identity, wherever it is now", 0, "Line In", 1, false},
                    StartCase{"gone: the default stands in and says so", 0, "USB Mic", 2, true},
                    StartCase{"gone, though its old place is listed", 1, "USB Mic", 2, true},
                    StartCase{"by place in a file that names none", 1, "", 1, false},
                    StartCase{"a place that names no input", 7, "", 2, false},
                    StartCase{"no file, or none chosen", -1, "", 2, false}),
    [](const testing::TestParamInfo<StartCase>& info) {
        return "case" + std::to_string(info.index);
    });

}  // namespace
