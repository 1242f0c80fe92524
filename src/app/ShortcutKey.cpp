/*
 * Turns a shortcut's text into a ShortcutKey with its keysym, X modifier mask, portal trigger and
 * Qt spelling, and checks descriptions and modifier states against such keys. shortcutKeyFrom and
 * describesKey draw on the same key table, so a key unknown to keysymOf can be neither bound nor
 * recognised. withLockVariants and sameModifiers serve one rule from two sides: Caps Lock and Num
 * Lock do not change which shortcut is meant.
 */
#include "app/ShortcutKey.h"

#include <QKeySequence>
#include <QStringList>
#include <algorithm>
#include <iterator>

namespace vantrel::app {

namespace {

// Rows are searched both ways: keysymOf finds them by Qt key, keysymNamed by name.
struct NamedKey {
    Qt::Key key;
    std::uint32_t keysym;
    const char* name;  // the keysym's name, as the portal's triggers spell it
};

// Keys beyond letters, digits and F1-F35. Punctuation keysyms are their
// Latin-1 codes.
constexpr NamedKey NamedKeys[] = {
    {Qt::Key_Space, 0x20, "space"},
    {Qt::Key_Apostrophe, 0x27, "apostrophe"},
    {Qt::Key_Comma, 0x2c, "comma"},
    {Qt::Key_Minus, 0x2d, "minus"},
    {Qt::Key_Period, 0x2e, "period"},
    {Qt::Key_Slash, 0x2f, "slash"},
    {Qt::Key_Semicolon, 0x3b, "semicolon"},
    {Qt::Key_Equal, 0x3d, "equal"},
    {Qt::Key_BracketLeft, 0x5b, "bracketleft"},
    {Qt::Key_Backslash, 0x5c, "backslash"},
    {Qt::Key_BracketRight, 0x5d, "bracketright"},
    {Qt::Key_QuoteLeft, 0x60, "grave"},
    {Qt::Key_Backspace, 0xff08, "BackSpace"},
    {Qt::Key_Tab, 0xff09, "Tab"},
    {Qt::Key_Return, 0xff0d, "Return"},
    {Qt::Key_Pause, 0xff13, "Pause"},
    {Qt::Key_Escape, 0xff1b, "Escape"},
    {Qt::Key_Home, 0xff50, "Home"},
    {Qt::Key_Left, 0xff51, "Left"},
    {Qt::Key_Up, 0xff52, "Up"},
    {Qt::Key_Right, 0xff53, "Right"},
    {Qt::Key_Down, 0xff54, "Down"},
    {Qt::Key_PageUp, 0xff55, "Prior"},
    {Qt::Key_PageDown, 0xff56, "Next"},
    {Qt::Key_End, 0xff57, "End"},
    {Qt::Key_Print, 0xff61, "Print"},
    {Qt::Key_Insert, 0xff63, "Insert"},
    {Qt::Key_Menu, 0xff67, "Menu"},
    {Qt::Key_Enter, 0xff8d, "KP_Enter"},
    {Qt::Key_Delete, 0xffff, "Delete"},
    {Qt::Key_MediaPlay, 0x1008ff14, "XF86AudioPlay"},
    {Qt::Key_MediaStop, 0x1008ff15, "XF86AudioStop"},
    {Qt::Key_MediaRecord, 0x1008ff1c, "XF86AudioRecord"},
    {Qt::Key_MediaPause, 0x1008ff31, "XF86AudioPause"},
};

// A modifier without a row makes shortcutKeyFrom refuse the combination, because its bit is never
// crossed off.
struct NamedModifier {
    Qt::KeyboardModifier qt;
    std::uint16_t x;
    const char* name;  // as the portal's triggers spell it
};

// In the order the portal's triggers list them.
constexpr NamedModifier Modifiers[] = {
    {Qt::ControlModifier, xmod::Control, "CTRL"},
    {Qt::AltModifier, xmod::Alt, "ALT"},
    {Qt::ShiftModifier, xmod::Shift, "SHIFT"},
    // Qt calls the Super (logo) key Meta on X11.
    {Qt::MetaModifier, xmod::Super, "LOGO"},
};

struct Keysym {
    std::uint32_t keysym = 0;
    QString name;
    // Set for keys that type text by themselves; shortcutKeyFrom then insists on a modifier other
    // than Shift.
    bool typesCharacter = false;
};

std::optional<Keysym> keysymOf(int key) {
    if (key >= Qt::Key_A && key <= Qt::Key_Z) {
        // The keysym wanted is that of the lower-case letter, whatever the case of Qt's key code:
        // Key_C gives 'a' + 2 = 'c'.
        const char letter = char('a' + (key - Qt::Key_A));
        return Keysym{std::uint32_t(letter), QString(QLatin1Char(letter)), true};
    }
    // Qt's digit codes are the ASCII ones, and so are the keysyms, so the value passes unchanged.
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return Keysym{std::uint32_t(key), QString(QLatin1Char(char(key))), true};
    // The function keys' keysyms are consecutive: F5 is 0xffbe + 4 = 0xffc2.
    if (key >= Qt::Key_F1 && key <= Qt::Key_F35)
        return Keysym{std::uint32_t(0xffbe + (key - Qt::Key_F1)),
                      QStringLiteral("F%1").arg(key - Qt::Key_F1 + 1), false};
    const auto named = std::find_if(std::begin(NamedKeys), std::end(NamedKeys),
                                    [key](const NamedKey& k) { return k.key == key; });
    if (named == std::end(NamedKeys)) return std::nullopt;
    // Keysyms below 0x100 are Latin-1 characters, so space and punctuation count as typing, while
    // Tab at 0xff09 does not.
    return Keysym{named->keysym, QString::fromLatin1(named->name), named->keysym < 0x100};
}

// A key named as a keysym ("Prior", "r") or as Qt names it ("PgUp", "R").
std::optional<std::uint32_t> keysymNamed(const QString& name) {
    // The table comes first because names such as "Prior" are keysym names, not Qt's. Letters,
    // digits and function keys have no row and go on to Qt: "r" becomes Key_R and then 0x72.
    for (const NamedKey& k : NamedKeys)
        if (name.compare(QLatin1String(k.name), Qt::CaseInsensitive) == 0) return k.keysym;
    const QKeySequence sequence = QKeySequence::fromString(name, QKeySequence::PortableText);
    // Modifiers are refused here because describesKey has already split them off and counted them.
    if (sequence.count() != 1 || sequence[0].keyboardModifiers() != Qt::NoModifier)
        return std::nullopt;
    const auto keysym = keysymOf(sequence[0].key());
    if (!keysym) return std::nullopt;
    return keysym->keysym;
}

}  // namespace

std::optional<ShortcutKey> shortcutKeyFrom(const QString& text) {
    const QKeySequence sequence =
        QKeySequence::fromString(text.trimmed(), QKeySequence::PortableText);
    // Empty text gives no combination and "Ctrl+K, Ctrl+C" gives two; both are refused.
    if (sequence.count() != 1) return std::nullopt;
    const QKeyCombination combination = sequence[0];
    const auto keysym = keysymOf(combination.key());
    if (!keysym) return std::nullopt;
    ShortcutKey key;
    key.keysym = keysym->keysym;
    Qt::KeyboardModifiers left = combination.keyboardModifiers();
    // Going by the table rather than the text fixes the trigger's order: "Shift+Ctrl+R" becomes
    // "CTRL+SHIFT+r". Each modifier handled is cleared from left, so what remains afterwards has
    // no row.
    for (const NamedModifier& m : Modifiers) {
        if (!left.testFlag(m.qt)) continue;
        key.modifiers |= m.x;
        key.trigger += QLatin1String(m.name) + QLatin1Char('+');
        left &= ~m.qt;
    }
    // The keypad and group-switch modifiers name no key of their own here.
    if (left != Qt::NoModifier) return std::nullopt;
    // Without this a shortcut could take a key away from ordinary typing: "A" and "Shift+A" are
    // refused, "Ctrl+A" and a bare "F5" pass.
    if (keysym->typesCharacter && (key.modifiers & ~xmod::Shift) == 0) return std::nullopt;
    key.trigger += keysym->name;
    // Written back by Qt, so "ctrl+r" and "Ctrl+R" end up with the same text.
    key.text = QKeySequence(combination).toString(QKeySequence::PortableText);
    return key;
}

std::vector<std::uint16_t> withLockVariants(std::uint16_t modifiers) {
    // X matches a key grab against the exact modifier state, so a shortcut grabbed only as given
    // would stop working while a lock is on.
    return {modifiers, std::uint16_t(modifiers | xmod::CapsLock),
            std::uint16_t(modifiers | xmod::NumLock),
            std::uint16_t(modifiers | xmod::CapsLock | xmod::NumLock)};
}

// The modifiers passed in must hold no lock bits: these are cleared from state, so the two could
// never be equal.
bool sameModifiers(std::uint16_t state, std::uint16_t modifiers) {
    // The upper byte holds the mouse buttons held down.
    return (state & 0xff & ~(xmod::CapsLock | xmod::NumLock)) == modifiers;
}

bool describesKey(const QString& description, const ShortcutKey& key) {
    const QStringList parts = description.trimmed().split(QLatin1Char('+'));
    // "Ctrl++" ends in the plus key: no key we bind.
    if (parts.size() < 1 || parts.back().isEmpty()) return false;
    std::uint16_t modifiers = 0;
    // Stops before the last part, which is the key. Order and case of the modifiers do not matter,
    // but an unknown one rejects the whole description.
    for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
        const QString part = parts[i].trimmed().toUpper();
        if (part == QLatin1String("CTRL") || part == QLatin1String("CONTROL"))
            modifiers |= xmod::Control;
        else if (part == QLatin1String("ALT"))
            modifiers |= xmod::Alt;
        else if (part == QLatin1String("SHIFT"))
            modifiers |= xmod::Shift;
        else if (part == QLatin1String("META") || part == QLatin1String("LOGO") ||
                 part == QLatin1String("SUPER"))
            modifiers |= xmod::Super;
        else
            return false;
    }
    const auto keysym = keysymNamed(parts.back().trimmed());
    // The modifiers must be the same set, so "Ctrl+R" does not describe a key made from
    // "Ctrl+Shift+R", while "shift+control+r" does.
    return keysym && *keysym == key.keysym && modifiers == key.modifiers;
}

}  // namespace vantrel::app
