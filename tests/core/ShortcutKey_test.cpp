// The Shortcut setting's text turned into the key an X grab and the desktop
// portal take, and the portal's description of a bound key read back.

#include "app/ShortcutKey.h"

#include <gtest/gtest.h>

#include <string>

using namespace vantrel::app;

namespace {

const auto caseName = [](const auto& info) { return std::string(info.param.name); };

struct KeyCase {
    const char* name;
    const char* text;
    bool usable;
    std::uint32_t keysym;
    std::uint16_t modifiers;
    const char* trigger;
    const char* shownAs;
};

const KeyCase KeyCases[] = {
    {"CtrlAltLetter", "Ctrl+Alt+R", true, 'r', xmod::Control | xmod::Alt, "CTRL+ALT+r",
     "Ctrl+Alt+R"},
    // Written as the user may: any case, spaces, another order.
    {"LowerCaseAndSpaces", " alt+ctrl+r ", true, 'r', xmod::Control | xmod::Alt, "CTRL+ALT+r",
     "Ctrl+Alt+R"},
    {"ShiftLetterStaysLowerKeysym", "Ctrl+Shift+S", true, 's', xmod::Control | xmod::Shift,
     "CTRL+SHIFT+s", "Ctrl+Shift+S"},
    {"MetaIsSuper", "Meta+F9", true, 0xffc6, xmod::Super, "LOGO+F9", "Meta+F9"},
    {"Digit", "Ctrl+Alt+5", true, '5', xmod::Control | xmod::Alt, "CTRL+ALT+5", "Ctrl+Alt+5"},
    {"Punctuation", "Ctrl+Alt+.", true, '.', xmod::Control | xmod::Alt, "CTRL+ALT+period",
     "Ctrl+Alt+."},
    {"NamedKeysymDiffersFromQt", "Ctrl+PgUp", true, 0xff55, xmod::Control, "CTRL+Prior",
     "Ctrl+PgUp"},
    // Keys that type nothing may stand alone.
    {"FunctionKeyAlone", "F12", true, 0xffc9, 0, "F12", "F12"},
    {"LastFunctionKey", "F35", true, 0xffe0, 0, "F35", "F35"},
    {"MediaKey", "Media Record", true, 0x1008ff1c, 0, "XF86AudioRecord", "Media Record"},
    {"PauseKey", "Pause", true, 0xff13, 0, "Pause", "Pause"},
    // Held by us, these would no longer type anywhere else.
    {"LetterAlone", "R", false, 0, 0, "", ""},
    {"ShiftedLetter", "Shift+R", false, 0, 0, "", ""},
    {"SpaceAlone", "Space", false, 0, 0, "", ""},
    {"ShiftedDigit", "Shift+1", false, 0, 0, "", ""},
    // Not one key.
    {"Empty", "", false, 0, 0, "", ""},
    {"Blank", "   ", false, 0, 0, "", ""},
    {"TwoKeys", "Ctrl+X, Ctrl+S", false, 0, 0, "", ""},
    {"ModifiersOnly", "Ctrl+Alt", false, 0, 0, "", ""},
    {"Nonsense", "Ctrl+Alt+Bogus", false, 0, 0, "", ""},
    // Keys X11 has no name for here, and the keypad flag.
    {"UnnamedKey", "Ctrl+Alt+Launch0", false, 0, 0, "", ""},
    {"KeypadModifier", "Ctrl+Num+5", false, 0, 0, "", ""},
};

class ShortcutKeyFrom : public ::testing::TestWithParam<KeyCase> {};

TEST_P(ShortcutKeyFrom, NamesTheKey) {
    const KeyCase& c = GetParam();
    const auto key = shortcutKeyFrom(QString::fromUtf8(c.text));
    ASSERT_EQ(key.has_value(), c.usable);
    if (!key) return;
    EXPECT_EQ(key->keysym, c.keysym);
    EXPECT_EQ(key->modifiers, c.modifiers);
    EXPECT_EQ(key->trigger.toStdString(), c.trigger);
    EXPECT_EQ(key->text.toStdString(), c.shownAs);
    // What the portal hands back for the trigger asked for is that key.
    EXPECT_TRUE(describesKey(key->trigger, *key));
    EXPECT_TRUE(describesKey(key->text, *key));
}

INSTANTIATE_TEST_SUITE_P(Keys, ShortcutKeyFrom, ::testing::ValuesIn(KeyCases), caseName);

struct DescriptionCase {
    const char* name;
    const char* description;
    bool same;
};

// Against Ctrl+Alt+R.
const DescriptionCase DescriptionCases[] = {
    {"QtText", "Ctrl+Alt+R", true},
    {"PortalTrigger", "CTRL+ALT+r", true},
    {"OtherOrderAndSpaces", "Alt + Ctrl + R", true},
    {"ControlSpelledOut", "Control+Alt+r", true},
    {"OtherLetter", "Ctrl+Alt+T", false},
    {"ExtraModifier", "Ctrl+Alt+Shift+R", false},
    {"MetaInsteadOfAlt", "Ctrl+Meta+R", false},
    {"LogoInsteadOfAlt", "CTRL+LOGO+r", false},
    {"NoModifiers", "R", false},
    {"Nothing", "", false},
    {"PlusKey", "Ctrl+Alt++", false},
    {"UnknownModifier", "Hyper+Ctrl+Alt+R", false},
};

class DescribesKey : public ::testing::TestWithParam<DescriptionCase> {};

TEST_P(DescribesKey, ReadsTheDesktopsWords) {
    const auto key = shortcutKeyFrom(QStringLiteral("Ctrl+Alt+R"));
    ASSERT_TRUE(key);
    EXPECT_EQ(describesKey(QString::fromUtf8(GetParam().description), *key), GetParam().same);
}

INSTANTIATE_TEST_SUITE_P(Descriptions, DescribesKey, ::testing::ValuesIn(DescriptionCases),
                         caseName);

// A named key read back by its keysym name or by Qt's.
TEST(DescribesKey, NamedKeysEitherWay) {
    const auto key = shortcutKeyFrom(QStringLiteral("Ctrl+PgDown"));
    ASSERT_TRUE(key);
    EXPECT_TRUE(describesKey(QStringLiteral("CTRL+Next"), *key));
    EXPECT_TRUE(describesKey(QStringLiteral("Ctrl+PgDown"), *key));
    EXPECT_FALSE(describesKey(QStringLiteral("Ctrl+PgUp"), *key));
}

// The grab covers Caps Lock and Num Lock in every combination; a key event
// matches with them on, and with a mouse button held, but not with another
// modifier.
TEST(LockModifiers, GrabbedAndIgnored) {
    const std::uint16_t ctrlAlt = xmod::Control | xmod::Alt;
    const std::vector<std::uint16_t> expected = {ctrlAlt, ctrlAlt | xmod::CapsLock,
                                                 ctrlAlt | xmod::NumLock,
                                                 ctrlAlt | xmod::CapsLock | xmod::NumLock};
    EXPECT_EQ(withLockVariants(ctrlAlt), expected);
    for (std::uint16_t variant : expected) EXPECT_TRUE(sameModifiers(variant, ctrlAlt));
    EXPECT_TRUE(sameModifiers(ctrlAlt | 0x100, ctrlAlt));  // button 1 held
    EXPECT_FALSE(sameModifiers(ctrlAlt | xmod::Shift, ctrlAlt));
    EXPECT_FALSE(sameModifiers(xmod::Control, ctrlAlt));
}

}  // namespace
