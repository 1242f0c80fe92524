// The timer's options: what a start asks of the timer, and the message a bad
// value gets before anything starts.

#include "app/RunMode.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using vantrel::app::TimerCancel;
using vantrel::app::TimerOptionError;
using vantrel::app::TimerOptions;
using vantrel::app::timerOptionsFrom;
using vantrel::app::TimerRequest;

namespace {

// Feeds a table of argument lists to timerOptionsFrom and compares each result with the expected
// one: nothing asked, a timer request, a cancel, or an error with its complete message. The
// expected errors come from two helpers that add the rejected value to a fixed help text, so the
// comparison covers the wording down to the final newline. The cases share no state, and the
// joined arguments serve only to label a failure.
std::string joined(const std::vector<std::string>& args) {
    std::string text;
    for (const std::string& arg : args) text += (text.empty() ? "" : " ") + arg;
    return text.empty() ? "(none)" : text;
}

// Has no closing full stop or newline, because badFor may still append the rejected value before
// ending the line.
const std::string ForHelp =
    "vantrel: --record-for needs a duration from 1s to 24h in s, m or h, such as 45s, 90m or 2h";
const std::string AtHelp = "vantrel: --record-at needs a 24-hour time HH:MM, such as 14:00";

// An empty value drops the ", not" part, so an option with nothing after it and "--record-for="
// expect the same message. For "90" the text ends in: or 2h, not "90".
TimerOptionError badFor(const std::string& value) {
    return {ForHelp + (value.empty() ? "" : ", not \"" + value + "\"") + "\n"};
}
TimerOptionError badAt(const std::string& value) {
    return {AtHelp + (value.empty() ? "" : ", not \"" + value + "\"") + "\n"};
}

}  // namespace

TEST(TimerOptions, ReadFromTheCommandLine) {
    struct Case {
        std::vector<std::string> args;
        TimerOptions options;
    };
    // A TimerRequest holds the start time as minutes after midnight, then the duration, and {}
    // leaves either unset: 23:59 is 23 * 60 + 59 = 1439. The pair 1440m and 1441m sits on either
    // side of the 24-hour limit.
    const Case cases[] = {
        {{}, std::monostate{}},
        {{"--toggle"}, std::monostate{}},
        {{"--record-for", "45s"}, TimerRequest{{}, 45s}},
        {{"--record-for", "90m"}, TimerRequest{{}, 90min}},
        {{"--record-for=2h"}, TimerRequest{{}, 2h}},
        {{"--record-for", "24h"}, TimerRequest{{}, 24h}},
        {{"--record-for", "1440m"}, TimerRequest{{}, 24h}},
        {{"--record-at", "14:00"}, TimerRequest{14 * 60, {}}},
        {{"--record-at", "0:05"}, TimerRequest{5, {}}},
        {{"--record-at=23:59"}, TimerRequest{23 * 60 + 59, {}}},
        {{"--record-at", "07:30", "--record-for", "90m"}, TimerRequest{7 * 60 + 30, 90min}},
        {{"--record-for", "1h", "--record-at", "7:30"}, TimerRequest{7 * 60 + 30, 1h}},
        // The toolkit's options pass.
        {{"-style", "fusion", "--record-for", "3s"}, TimerRequest{{}, 3s}},
        {{"--cancel-timer"}, TimerCancel{}},
        // Bad values: the message names the option and echoes what was given.
        {{"--record-for"}, badFor("")},
        {{"--record-for", "90"}, badFor("90")},
        {{"--record-for", "m"}, badFor("m")},
        {{"--record-for", "0s"}, badFor("0s")},
        {{"--record-for", "25h"}, badFor("25h")},
        {{"--record-for", "1441m"}, badFor("1441m")},
        {{"--record-for", "-5m"}, badFor("-5m")},
        {{"--record-for", "1.5h"}, badFor("1.5h")},
        {{"--record-for", "90M"}, badFor("90M")},
        {{"--record-for", "99999999999h"}, badFor("99999999999h")},
        {{"--record-for="}, badFor("")},
        {{"--record-at"}, badAt("")},
        {{"--record-at", "24:00"}, badAt("24:00")},
        {{"--record-at", "12:60"}, badAt("12:60")},
        {{"--record-at", "2pm"}, badAt("2pm")},
        {{"--record-at", "14"}, badAt("14")},
        {{"--record-at", "14:0"}, badAt("14:0")},
        {{"--record-at", "114:00"}, badAt("114:00")},
        {{"--record-at", ":30"}, badAt(":30")},
        {{"--record-at", "14:00:00"}, badAt("14:00:00")},
        {{"--record-at", "+1:00"}, badAt("+1:00")},
        {{"--cancel-timer", "--record-for", "5m"},
         TimerOptionError{
             "vantrel: --cancel-timer does not go with --record-at or --record-for\n"}},
    };
    // EXPECT rather than ASSERT, so one failing row does not hide the rows after it.
    for (const Case& c : cases) EXPECT_EQ(timerOptionsFrom(c.args), c.options) << joined(c.args);
}
