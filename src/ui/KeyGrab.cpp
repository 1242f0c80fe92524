/*
 * Holds a key on the X display through XCB and reports its presses as a Qt signal. grab() turns
 * the keysym into keycodes, asks for each of them on each screen's root window with the lock
 * variants, and installs the native event filter only when all were granted. The filter matches
 * events against held_, the same list release() uses to ungrab.
 */
#include "ui/KeyGrab.h"

#include <xcb/xcb.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <utility>

namespace vantrel::ui {

namespace {

xcb_connection_t* x11Connection() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

template <typename T>
using XcbReply = std::unique_ptr<T, decltype(&std::free)>;

// Every key that gives keysym at some level of the keyboard's map.
std::vector<std::uint8_t> keycodesOf(xcb_connection_t* connection, std::uint32_t keysym) {
    const xcb_setup_t* setup = xcb_get_setup(connection);
    // Both ends count: keycodes 8 to 255 make 248.
    const int count = setup->max_keycode - setup->min_keycode + 1;
    const XcbReply<xcb_get_keyboard_mapping_reply_t> map(
        xcb_get_keyboard_mapping_reply(
            connection,
            xcb_get_keyboard_mapping(connection, setup->min_keycode, std::uint8_t(count)), nullptr),
        &std::free);
    std::vector<std::uint8_t> keycodes;
    if (!map || map->keysyms_per_keycode == 0) return keycodes;
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map.get());
    const int perKey = map->keysyms_per_keycode;
    // The map is one flat array: 1736 keysyms at 7 per key are 248 keys, and key i starts at i *
    // 7.
    const int listed = xcb_get_keyboard_mapping_keysyms_length(map.get()) / perKey;
    for (int i = 0; i < listed; ++i)
        if (std::find(syms + i * perKey, syms + (i + 1) * perKey, keysym) !=
            syms + (i + 1) * perKey)
            keycodes.push_back(std::uint8_t(setup->min_keycode + i));
    return keycodes;
}

}  // namespace

KeyGrab::KeyGrab(QObject* parent) : QObject(parent) {}

KeyGrab::~KeyGrab() { release(); }

KeyGrab::Outcome KeyGrab::grab(const app::ShortcutKey& key) {
    release();
    xcb_connection_t* connection = x11Connection();
    if (!connection) return Outcome::NotX11;
    const std::vector<std::uint8_t> keycodes = keycodesOf(connection, key.keysym);
    if (keycodes.empty()) return Outcome::NoSuchKey;
    // All asked at once; the answers then cost one round trip.
    std::vector<xcb_void_cookie_t> asked;
    for (auto roots = xcb_setup_roots_iterator(xcb_get_setup(connection)); roots.rem;
         xcb_screen_next(&roots)) {
        for (std::uint8_t keycode : keycodes)
            for (std::uint16_t modifiers : app::withLockVariants(key.modifiers)) {
                // X compares modifiers exactly, so a grab without the lock bits would miss the key
                // while a lock is on.
                asked.push_back(xcb_grab_key_checked(connection, 1, roots.data->root, modifiers,
                                                     keycode, XCB_GRAB_MODE_ASYNC,
                                                     XCB_GRAB_MODE_ASYNC));
                // Noted before the answer is known, so that release() can undo a partly granted
                // grab.
                held_.push_back({roots.data->root, keycode, modifiers});
            }
    }
    // The loop below goes on after an error, so that the answer to each checked request is
    // collected.
    bool taken = false;
    for (xcb_void_cookie_t cookie : asked)
        if (const XcbReply<xcb_generic_error_t> error(xcb_request_check(connection, cookie),
                                                      &std::free);
            error)
            taken = true;
    // Half a grab would work with some locks on and not with others.
    if (taken) {
        release();
        return Outcome::Taken;
    }
    modifiers_ = key.modifiers;
    QCoreApplication::instance()->installNativeEventFilter(this);
    return Outcome::Grabbed;
}

void KeyGrab::release() {
    if (held_.empty()) return;
    // After a refused grab the filter is not installed yet; removing it then does nothing.
    if (QCoreApplication* application = QCoreApplication::instance())
        application->removeNativeEventFilter(this);
    // Only our own grabs go; another program's on the same key stays.
    if (xcb_connection_t* connection = x11Connection()) {
        for (const Held& h : held_) xcb_ungrab_key(connection, h.keycode, h.root, h.modifiers);
        // XCB buffers requests; the flush sends them now.
        xcb_flush(connection);
    }
    held_.clear();
    down_ = false;
}

bool KeyGrab::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (eventType != "xcb_generic_event_t") return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // The top bit only tells that the event came from SendEvent.
    const std::uint8_t type = event->response_type & 0x7f;
    if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE) return false;
    // Press and release events share one layout.
    const auto* key = reinterpret_cast<const xcb_key_press_event_t*>(event);
    const bool ours = std::any_of(held_.begin(), held_.end(), [key](const Held& h) {
        return h.keycode == key->detail && h.root == key->root;
    });
    if (!ours) return false;
    // The modifiers may have gone up first.
    if (type == XCB_KEY_RELEASE) {
        // Kept for the next press: after a release at 5000, a press at 5000 is a repeat and one at
        // 5030 is new.
        releasedAt_ = key->time;
        // A release is swallowed only when its press was.
        return std::exchange(down_, false);
    }
    if (!app::sameModifiers(key->state, modifiers_)) return false;
    // A key held down repeats: as presses alone, or as a release and a
    // press at the same moment.
    const bool repeat = down_ || (releasedAt_ != 0 && key->time == releasedAt_);
    down_ = true;
    if (!repeat) emit pressed();
    return true;
}

}  // namespace vantrel::ui
