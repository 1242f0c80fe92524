// What every command does in every state of the recorder: one row a state,
// one column a command.

#include "recording/Commands.h"

#include <gtest/gtest.h>

#include <array>
#include <ostream>
#include <string>

using namespace vantrel::recording;

namespace {

constexpr std::array Commands = {Command::Record, Command::Stop,   Command::RecordOrStop,
                                 Command::Pause,  Command::Config, Command::DoubleClick,
                                 Command::Help,   Command::Exit};

struct Row {
    const char* name;
    RecorderState state;
    std::array<Effect, Commands.size()> effects;
};

using E = Effect;
// clang-format off
const Row Table[] = {
    //                                       Record    Stop     RecordOrStop  Pause      Config           DoubleClick         Help         Exit
    {"Idle",      RecorderState::Idle,      {E::Start, E::None, E::Start,     E::None,   E::OpenSettings, E::OpenSettings,    E::OpenHelp, E::Exit}},
    {"Recording", RecorderState::Recording, {E::None,  E::Stop, E::Stop,      E::Pause,  E::None,         E::SettingsRefused, E::OpenHelp, E::StopThenExit}},
    {"Paused",    RecorderState::Paused,    {E::None,  E::Stop, E::Stop,      E::Resume, E::None,         E::SettingsRefused, E::OpenHelp, E::StopThenExit}},
    // The save window decides first.
    {"Saving",    RecorderState::Saving,    {E::None,  E::None, E::None,      E::None,   E::None,         E::None,            E::OpenHelp, E::None}},
    // The level optimizer holds the input: even Exit waits for it.
    {"Lent",      RecorderState::Lent,      {E::None,  E::None, E::None,      E::None,   E::None,         E::None,            E::None,     E::None}},
    // The program ends (or the input could not be opened again).
    {"Closed",    RecorderState::Closed,    {E::None,  E::None, E::None,      E::None,   E::None,         E::None,            E::None,     E::None}},
};
// clang-format on

void PrintTo(const Row& row, std::ostream* os) { *os << row.name; }

class CommandTable : public testing::TestWithParam<Row> {};

}  // namespace

TEST_P(CommandTable, EachCommandDoesWhatItsStateAllows) {
    const Row& row = GetParam();
    for (std::size_t i = 0; i < Commands.size(); ++i)
        EXPECT_EQ(effectOf(Commands[i], row.state), row.effects[i]) << "column " << i + 1;
}

INSTANTIATE_TEST_SUITE_P(States, CommandTable, testing::ValuesIn(Table),
                         [](const auto& info) { return std::string(info.param.name); });

// The faces keep their idle look while the optimizer holds the input or the
// program ends; every other state is shown as it is.
TEST(CommandTable, LentAndClosedLookIdle) {
    EXPECT_EQ(shownAs(RecorderState::Lent), RecorderState::Idle);
    EXPECT_EQ(shownAs(RecorderState::Closed), RecorderState::Idle);
    for (RecorderState state : {RecorderState::Idle, RecorderState::Recording,
                                RecorderState::Paused, RecorderState::Saving})
        EXPECT_EQ(shownAs(state), state);
}
