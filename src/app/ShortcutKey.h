#pragma once

#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

namespace vantrel::app {

// X11's modifier bits as a key event's state and a key grab name them.
namespace xmod {
constexpr std::uint16_t Shift = 0x01;
constexpr std::uint16_t CapsLock = 0x02;
constexpr std::uint16_t Control = 0x04;
constexpr std::uint16_t Alt = 0x08;      // Mod1
constexpr std::uint16_t NumLock = 0x10;  // Mod2
constexpr std::uint16_t Super = 0x40;    // Mod4
}  // namespace xmod

// The key of the Shortcut setting, as an X key grab and the desktop portal
// take it.
struct ShortcutKey {
    std::uint32_t keysym = 0;
    std::uint16_t modifiers = 0;  // xmod bits
    QString trigger;              // for the portal: "CTRL+ALT+r"
    QString text;                 // for the user: "Ctrl+Alt+R"
    bool operator==(const ShortcutKey&) const = default;
};

// The key a Qt key sequence text ("Ctrl+Alt+R", "Meta+F9") names. None for
// empty text, more than one key, a key we cannot name to X11, or a key that
// types a character without Ctrl, Alt or Meta: held by us, it would no
// longer type in any other window.
std::optional<ShortcutKey> shortcutKeyFrom(const QString& text);

// The modifier sets to grab so that the key works with Caps Lock and Num
// Lock on or off.
std::vector<std::uint16_t> withLockVariants(std::uint16_t modifiers);

// Whether a key event's state is key's modifiers, the locks and the mouse
// buttons aside.
bool sameModifiers(std::uint16_t state, std::uint16_t modifiers);

// Whether a desktop's description of a bound trigger ("Ctrl+Alt+R",
// "CTRL+ALT+r") is key.
bool describesKey(const QString& description, const ShortcutKey& key);

}  // namespace vantrel::app
