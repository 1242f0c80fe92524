/*
 * Finds out which kind of tray the desktop has, by asking the session bus for a registered
 * StatusNotifier host and the X server for an owner of a tray selection. currentTrayHost takes a
 * single look, bus first. waitForSystemTray repeats that look inside a local event loop, prompted
 * by a bus signal and by a timer, until a host turns up or the deadline ends the loop. Each look
 * blocks the calling thread while it waits for replies.
 */
#include "ui/TrayAvailability.h"

#include <xcb/xcb.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QEventLoop>
#include <QGuiApplication>
#include <QTimer>
#include <cstdlib>
#include <memory>
#include <string>

#include "ui/Prompt.h"

namespace vantrel::ui {

namespace {

constexpr int PollIntervalMs = 200;
// Bounds the blocking property read, so a watcher that is registered but does not answer holds up
// a look for a second at most at that step.
constexpr int BusTimeoutMs = 1000;
const QString WatcherService = QStringLiteral("org.kde.StatusNotifierWatcher");

// Interning with only_if_exists at 0 creates an atom for a name not yet in use, which then has no
// owner. XCB replies are allocated with malloc and belong to the caller, hence the free deleters;
// a failed request yields null and counts as not owned.
bool selectionOwned(xcb_connection_t* connection, const std::string& name) {
    const xcb_intern_atom_cookie_t atomCookie =
        xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(name.size()), name.c_str());
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> atom(
        xcb_intern_atom_reply(connection, atomCookie, nullptr), &std::free);
    if (!atom) return false;
    std::unique_ptr<xcb_get_selection_owner_reply_t, decltype(&std::free)> owner(
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, atom->atom),
                                      nullptr),
        &std::free);
    return owner && owner->owner != XCB_WINDOW_NONE;
}

}  // namespace

bool statusNotifierHostPresent() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    // The connection is tested first because interface() returns null on a bus that is not
    // connected.
    if (!bus.isConnected() || !bus.interface()->isServiceRegistered(WatcherService)) return false;
    QDBusMessage get = QDBusMessage::createMethodCall(
        WatcherService, QStringLiteral("/StatusNotifierWatcher"),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << WatcherService << QStringLiteral("IsStatusNotifierHostRegistered");
    const QDBusMessage reply = bus.call(get, QDBus::Block, BusTimeoutMs);
    // Properties.Get returns its value wrapped in a D-Bus variant, so it is unwrapped before the
    // conversion to bool. An error reply, a timeout included, counts as no host.
    return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty() &&
           reply.arguments().constFirst().value<QDBusVariant>().variant().toBool();
}

bool xEmbedTrayPresent() {
    // Null before the application object exists and on platforms other than X11. The connection is
    // Qt's own, so it is only borrowed here and must not be closed.
    const auto* x11 =
        qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection()) return false;
    xcb_connection_t* connection = x11->connection();
    const int screens = xcb_setup_roots_length(xcb_get_setup(connection));
    // The tray selection is named per screen: with two screens, _NET_SYSTEM_TRAY_S0 and
    // _NET_SYSTEM_TRAY_S1 are asked for in turn, and one owner is enough.
    for (int screen = 0; screen < screens; ++screen)
        if (selectionOwned(connection, "_NET_SYSTEM_TRAY_S" + std::to_string(screen))) return true;
    return false;
}

TrayHost currentTrayHost() {
    if (statusNotifierHostPresent()) return TrayHost::StatusNotifier;
    if (xEmbedTrayPresent()) return TrayHost::XEmbed;
    return TrayHost::None;
}

TrayHost waitForSystemTray(int seconds) {
    TrayHost host = currentTrayHost();
    // A wait of zero or less means one look and no event loop.
    if (host != TrayHost::None || seconds <= 0) return host;

    QEventLoop loop;
    const auto look = [&] {
        host = currentTrayHost();
        if (host != TrayHost::None) loop.quit();
    };
    // The watcher announces itself on the bus; its host may register a moment
    // later, and the X11 selection has no signal we could share with Qt, so
    // both are looked at again on a timer.
    QDBusServiceWatcher watcher(WatcherService, QDBusConnection::sessionBus(),
                                QDBusServiceWatcher::WatchForRegistration);
    QObject::connect(&watcher, &QDBusServiceWatcher::serviceRegistered, &loop, look);
    QTimer poll;
    poll.setInterval(PollIntervalMs);
    QObject::connect(&poll, &QTimer::timeout, &loop, look);
    QTimer deadline;
    deadline.setSingleShot(true);
    // The deadline leaves host as the last look set it, which is None, since any other value has
    // already quit the loop.
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    poll.start();
    deadline.start(seconds * 1000);
    // Other events are handled during this call, so the caller's objects can change before it
    // returns. A wait of 5 seconds allows about 5000 / 200 = 25 timed looks, fewer when the looks
    // themselves are slow.
    loop.exec();
    return host;
}

QString noTrayNote() {
    return QStringLiteral(
        "No system tray was found, so Vantrel shows this window instead. To get a tray: on "
        "GNOME, install and enable the \"AppIndicator and KStatusNotifierItem Support\" "
        "extension; on other desktops, add the system tray (notification area) to the panel.");
}

}  // namespace vantrel::ui
