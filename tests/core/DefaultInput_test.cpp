#include "app/DefaultInput.h"

#include <gtest/gtest.h>

using namespace vantrel::audio;

namespace {

struct Case {
    const char* what;
    std::vector<Input> inputs;
    int chosen;
};

Input In(const char* name, InputType type) { return {-1, name, name, type, false}; }

class DefaultInput : public testing::TestWithParam<Case> {};

TEST_P(DefaultInput, Chosen) {
    EXPECT_EQ(vantrel::app::SelectDefaultInput(GetParam().inputs), GetParam().chosen);
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, DefaultInput,
    testing::Values(
        Case{"mix of what is playing first although last",
             {In("Line In", InputType::Line), In("Stereo Mix", InputType::AnalogMix),
              In("What U Hear", InputType::WhatYouHear)},
             2},
        Case{"without it the stereo mix",
             {In("Line In", InputType::Line), In("Stereo Mix", InputType::AnalogMix)},
             1},
        Case{"words in either order and any case",
             {In("Microphone", InputType::Microphone), In("Mixer (stereo)", InputType::AnalogMix)},
             1},
        Case{"mono mix is not a stereo mix",
             {In("Microphone", InputType::Microphone), In("Mono Mix", InputType::AnalogMix)},
             0},
        Case{"a stereo mix name needs the analog mix type",
             {In("Microphone", InputType::Microphone), In("Stereo Mix", InputType::Line)},
             0},
        Case{"first of two mixes of what is playing",
             {In("Microphone", InputType::Microphone), In("Monitor A", InputType::WhatYouHear),
              In("Monitor B", InputType::WhatYouHear)},
             1},
        Case{"no inputs", {}, -1}),
    [](const testing::TestParamInfo<Case>& info) { return "case" + std::to_string(info.index); });

TEST(InputById, FoundByIdentityNotByName) {
    const std::vector<Input> inputs{{0, "Mic", "alsa_input.usb", InputType::Microphone, true},
                                    {1, "Mic", "alsa_input.pci", InputType::Microphone, false}};
    EXPECT_EQ(vantrel::app::FindInputById(inputs, "alsa_input.pci"), 1);
    EXPECT_EQ(vantrel::app::FindInputById(inputs, "Mic"), -1);
    EXPECT_EQ(vantrel::app::FindInputById(inputs, ""), -1);
    EXPECT_EQ(vantrel::app::InputIdAt(inputs, 0), "alsa_input.usb");
    EXPECT_EQ(vantrel::app::InputIdAt(inputs, 2), "");
    EXPECT_EQ(vantrel::app::InputIdAt(inputs, -1), "");
}

}  // namespace
