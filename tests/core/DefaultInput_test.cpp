#include "app/DefaultInput.h"

#include <gtest/gtest.h>

#include "audio/SimulatedSoundCard.h"

using namespace vantrel::audio;

namespace {

struct Case {
    const char* what;
    std::vector<SimulatedInput> inputs;
    int chosen;
};

SimulatedInput In(const char* name, std::uint32_t type) { return {name, type, {}}; }

class DefaultInput : public testing::TestWithParam<Case> {};

TEST_P(DefaultInput, Chosen) {
    SimulatedOptions options;
    options.inputs = GetParam().inputs;
    SimulatedSoundCard card(options);
    ASSERT_TRUE(card.RecordInit(-1));
    EXPECT_EQ(vantrel::app::SelectDefaultInput(card), GetParam().chosen);
    card.RecordFree();
}

// Type codes carry a low part too: only the top byte counts.
INSTANTIATE_TEST_SUITE_P(
    Inputs, DefaultInput,
    testing::Values(
        Case{"mix of what is playing first although last",
             {In("Line In", InputTypeLine), In("Stereo Mix", InputTypeAnalogMix),
              In("What U Hear", InputTypeWhatYouHear | 0x3)},
             2},
        Case{"without it the stereo mix",
             {In("Line In", InputTypeLine), In("Stereo Mix", InputTypeAnalogMix)},
             1},
        Case{"words in either order and any case",
             {In("Microphone", InputTypeMicrophone), In("Mixer (stereo)", InputTypeAnalogMix)},
             1},
        Case{"mono mix is not a stereo mix",
             {In("Microphone", InputTypeMicrophone), In("Mono Mix", InputTypeAnalogMix)},
             0},
        Case{"a stereo mix name needs the analog mix type",
             {In("Microphone", InputTypeMicrophone), In("Stereo Mix", InputTypeLine)},
             0},
        Case{"first of two mixes of what is playing",
             {In("Microphone", InputTypeMicrophone), In("Monitor A", InputTypeWhatYouHear),
              In("Monitor B", InputTypeWhatYouHear)},
             1},
        Case{"no inputs", {}, -1}),
    [](const testing::TestParamInfo<Case>& info) { return "case" + std::to_string(info.index); });

}  // namespace
