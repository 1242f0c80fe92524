#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>
#include <cstdint>
#include <vector>

#include "app/ShortcutKey.h"

namespace vantrel::ui {

// A key held for the program on the X display, whichever window has the
// keyboard: a passive grab on the root window, with the lock modifiers'
// variants. Let go when this object goes.
class KeyGrab : public QObject, public QAbstractNativeEventFilter {
    Q_OBJECT
public:
    enum class Outcome {
        Grabbed,
        Taken,      // another program holds the key
        NoSuchKey,  // the keyboard has no key for it
        NotX11,
    };

    explicit KeyGrab(QObject* parent = nullptr);
    ~KeyGrab() override;

    // Holds key, letting go of what was held before.
    Outcome grab(const app::ShortcutKey& key);

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

signals:
    // The key went down (not its repeats while held).
    void pressed();

private:
    void release();

    struct Held {
        std::uint32_t root;
        std::uint8_t keycode;
        std::uint16_t modifiers;
    };
    std::vector<Held> held_;
    std::uint16_t modifiers_ = 0;
    bool down_ = false;
    std::uint32_t releasedAt_ = 0;
};

}  // namespace vantrel::ui
