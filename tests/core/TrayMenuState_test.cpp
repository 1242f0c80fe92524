// The tray menu's items in every state the recorder can be in, with the
// caption the pause item carried in from the state before.

#include "present/TrayMenuState.h"

#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <string>

using namespace vantrel::recording;
using namespace vantrel::present;

namespace {

struct MenuCase {
    const char* name;
    RecorderState state;
    std::string_view pauseBefore;
};

// Every state, with each caption the pause item can have on entering it
// (after a paused stop the idle menu still reads "&Resume").
const MenuCase Cases[] = {
    {"IdleAtStart", RecorderState::Idle, PauseCaption},
    {"IdleAfterPausedStop", RecorderState::Idle, ResumeCaption},
    {"Recording", RecorderState::Recording, PauseCaption},
    {"Resumed", RecorderState::Recording, ResumeCaption},
    {"Paused", RecorderState::Paused, PauseCaption},
    {"SavingAfterRecording", RecorderState::Saving, PauseCaption},
    {"SavingAfterPause", RecorderState::Saving, ResumeCaption},
    {"Lent", RecorderState::Lent, PauseCaption},
    {"ClosedAfterPausedStop", RecorderState::Closed, ResumeCaption},
};

void PrintTo(const MenuCase& c, std::ostream* os) { *os << c.name; }

class TrayMenuKeys : public testing::TestWithParam<std::tuple<MenuCase, bool>> {};

}  // namespace

// A menu looks for a key among all its items, hidden and disabled ones
// included: two on one key only move the highlight, and the key does nothing.
TEST_P(TrayMenuKeys, EveryItemHasAKeyOfItsOwn) {
    const auto& [c, recordShown] = GetParam();
    std::map<char, std::string> owners;
    for (const TrayMenuItem& item : menuItems(menuStateFor(c.state), c.pauseBefore, recordShown)) {
        const char key = accessKey(item.caption);
        ASSERT_NE(key, 0) << item.caption;
        const auto [at, fresh] = owners.emplace(key, item.caption);
        EXPECT_TRUE(fresh) << '"' << item.caption << "\" and \"" << at->second << "\" share "
                           << key;
    }
}

INSTANTIATE_TEST_SUITE_P(States, TrayMenuKeys,
                         testing::Combine(testing::ValuesIn(Cases), testing::Bool()),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) ? "_StatusNotifier" : "_XEmbed");
                         });

// The captions the user reads, state by state: the pause item keeps its
// caption in idle, disabled, and Record is hidden on XEmbed trays.
TEST(TrayMenuState, ItemsByState) {
    const auto look = [](RecorderState state, std::string_view pauseBefore, bool recordShown) {
        std::string seen;
        for (const TrayMenuItem& item : menuItems(menuStateFor(state), pauseBefore, recordShown)) {
            if (!item.visible) continue;
            seen += item.caption + (item.enabled ? "+" : "-") + "|";
        }
        return seen;
    };
    EXPECT_EQ(look(RecorderState::Idle, PauseCaption, true),
              "Rec&ord+|&Pause-|&Stop  [Tray Click]-|&Config...  [Tray Doulble-Click]+|"
              "&Help...+|E&xit+|");
    EXPECT_EQ(look(RecorderState::Idle, ResumeCaption, false),
              "&Resume-|&Stop  [Tray Click]-|&Config...  [Tray Doulble-Click]+|&Help...+|E&xit+|");
    EXPECT_EQ(look(RecorderState::Recording, ResumeCaption, true),
              "Rec&ord-|&Pause+|&Stop  [Tray Click]+|&Config...  [Tray Doulble-Click]-|"
              "&Help...+|E&xit+|");
    EXPECT_EQ(look(RecorderState::Paused, PauseCaption, true),
              "Rec&ord-|&Resume+|&Stop  [Tray Click]+|&Config...  [Tray Doulble-Click]-|"
              "&Help...+|E&xit+|");
    EXPECT_EQ(look(RecorderState::Saving, ResumeCaption, true),
              "Rec&ord-|&Resume-|&Stop  [Tray Click]-|&Config...  [Tray Doulble-Click]-|"
              "&Help...-|E&xit-|");
    // While the optimizer holds the input (the tray is off, and its clicks
    // refused) and as the program ends, hosts that draw their own copy still
    // show the idle menu.
    for (RecorderState state : {RecorderState::Lent, RecorderState::Closed})
        EXPECT_EQ(look(state, ResumeCaption, true), look(RecorderState::Idle, ResumeCaption, true));
}

TEST(TrayMenuState, AccessKey) {
    EXPECT_EQ(accessKey("E&xit"), 'X');
    EXPECT_EQ(accessKey("Rec&ord"), 'O');
    EXPECT_EQ(accessKey("A&&B &c"), 'C');
    EXPECT_EQ(accessKey("Plain"), 0);
    EXPECT_EQ(accessKey("Trailing&"), 0);
}
