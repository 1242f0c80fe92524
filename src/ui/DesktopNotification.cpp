/*
 * Talks to the desktop's notification service over the session bus. The free function sends a
 * notice and forgets it; DesktopNotices can also tie a link to one, files it under the id that the
 * service replies with, and opens it when the ActionInvoked signal brings that id back. Both build
 * their call in notifyMessage. The DesktopNotices object has to outlive its banners for their
 * links to work, since it holds the links and receives the signals.
 */
#include "ui/DesktopNotification.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QImage>
#include <QPointer>
#include <QVariantMap>

#include "present/AppIcon.h"
#include "ui/LinkOpener.h"

namespace vantrel::ui {

namespace {

constexpr int ImageSize = 48;
// Limits each blocking call below. desktopNotificationServicePresent may make two of them, so it
// can hold its caller for about 2000 ms.
constexpr int BusTimeoutMs = 1000;
// Serves as the bus name and as the interface name, which are spelled alike for this service.
const QString Service = QStringLiteral("org.freedesktop.Notifications");
const QString Path = QStringLiteral("/org/freedesktop/Notifications");
const QString DefaultAction = QStringLiteral("default");

// The "image-data" hint: width, height, row stride, alpha, bits per sample,
// channels, RGBA bytes.
struct NotificationImage {
    QImage image;
};

// The order and types of the fields are the wire format. The constants true, 8 and 4 fit only
// RGBA8888, so the image must have been converted before. A 48 by 48 image has rows of 48 * 4 =
// 192 bytes and 192 * 48 = 9216 bytes in all.
QDBusArgument& operator<<(QDBusArgument& out, const NotificationImage& in) {
    const QImage& image = in.image;
    out.beginStructure();
    out << image.width() << image.height() << static_cast<int>(image.bytesPerLine()) << true << 8
        << 4
        << QByteArray(reinterpret_cast<const char*>(image.constBits()),
                      static_cast<qsizetype>(image.sizeInBytes()));
    out.endStructure();
    return out;
}

// qDBusRegisterMetaType needs both directions; the image is only ever sent, so nothing is read.
const QDBusArgument& operator>>(const QDBusArgument& in, NotificationImage&) { return in; }

}  // namespace

}  // namespace vantrel::ui

// The macro has to stand at global scope, hence the namespace closed before it and opened again
// after it.
Q_DECLARE_METATYPE(vantrel::ui::NotificationImage)

namespace vantrel::ui {

namespace {

QDBusMessage notifyMessage(const QString& title, const QString& text, const QStringList& actions,
                           int timeoutSeconds) {
    // Registers the type once, on the first call. QtDBus cannot marshal the image hint without it.
    static const QMetaType imageType = qDBusRegisterMetaType<NotificationImage>();
    Q_UNUSED(imageType);

    QVariantMap hints;
    // The hint is typed as a byte; a plain int would go out as a 32-bit integer.
    hints.insert(QStringLiteral("urgency"), QVariant::fromValue(static_cast<uchar>(1)));
    hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("vantrel"));
    hints.insert(QStringLiteral("image-data"),
                 QVariant::fromValue(NotificationImage{
                     present::drawAppIcon(ImageSize).convertToFormat(QImage::Format_RGBA8888)}));

    QDBusMessage notify =
        QDBusMessage::createMethodCall(Service, Path, Service, QStringLiteral("Notify"));
    // Notify fixes the order and types of its arguments, so 0u has to stay unsigned; it asks for a
    // new notification rather than replacing one. The time goes out in milliseconds: 5 seconds
    // become 5000.
    notify << QStringLiteral("Vantrel") << 0u << QStringLiteral("vantrel") << title << text
           << actions << hints << timeoutSeconds * 1000;
    return notify;
}

// Most services read the body as markup; the few that do not say so.
bool bodyIsMarkup(QDBusConnection& bus) {
    const QDBusMessage reply = bus.call(
        QDBusMessage::createMethodCall(Service, Path, Service, QStringLiteral("GetCapabilities")),
        QDBus::Block, BusTimeoutMs);
    // An error, a timeout or an empty answer counts as markup, so the text is then escaped.
    return reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty() ||
           reply.arguments().constFirst().toStringList().contains(QStringLiteral("body-markup"));
}

}  // namespace

// True says that the message was handed to the bus, not that a service showed it.
bool sendDesktopNotification(const QString& title, const QString& text, int timeoutSeconds) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return false;
    return bus.send(notifyMessage(title, text, {}, timeoutSeconds));
}

bool desktopNotificationServicePresent() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return false;
    const QDBusMessage owned = bus.call(
        QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameHasOwner"))
            << Service,
        QDBus::Block, BusTimeoutMs);
    // A failed call is not taken for a no: it falls through to the second question, as does a name
    // without an owner.
    if (owned.type() == QDBusMessage::ReplyMessage && !owned.arguments().isEmpty() &&
        owned.arguments().constFirst().toBool())
        return true;
    const QDBusMessage activatable = bus.call(
        QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("ListActivatableNames")),
        QDBus::Block, BusTimeoutMs);
    return activatable.type() == QDBusMessage::ReplyMessage && !activatable.arguments().isEmpty() &&
           activatable.arguments().constFirst().toStringList().contains(Service);
}

// SLOT names the slots as text, so a changed signature would still compile but no longer connect.
DesktopNotices::DesktopNotices(QObject* parent) : QObject(parent) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return;
    bus.connect(Service, Path, Service, QStringLiteral("ActionInvoked"), this,
                SLOT(actionInvoked(uint, QString)));
    bus.connect(Service, Path, Service, QStringLiteral("NotificationClosed"), this,
                SLOT(closed(uint, uint)));
}

// Waits up to BusTimeoutMs to learn how the body is read, then sends without waiting. True means
// that the session bus was there, not that the notice was shown.
bool DesktopNotices::send(const QString& title, const QString& text, const QString& link,
                          int timeoutSeconds) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return false;
    QString body = text;
    body.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    // File names may hold '&' or '<'.
    if (bodyIsMarkup(bus)) body = body.toHtmlEscaped();
    // The list is read in pairs, a key and then its label.
    const QStringList actions =
        link.isEmpty() ? QStringList() : QStringList{DefaultAction, QString()};
    const QDBusPendingCall call =
        bus.asyncCall(notifyMessage(title, body, actions, timeoutSeconds));
    if (link.isEmpty()) return true;
    // The id is known only from the reply, so the link is filed when that arrives. The watcher is
    // a child of this object and goes with it.
    auto* watcher = new QDBusPendingCallWatcher(call, this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, link](QDBusPendingCallWatcher* w) {
                const QDBusPendingReply<uint> reply = *w;
                if (reply.isValid()) links_.insert(reply.value(), link);
                w->deleteLater();
            });
    return true;
}

void DesktopNotices::actionInvoked(uint id, const QString& action) {
    if (action != DefaultAction) return;
    // take removes the link as it reads it, so an id opens its link once.
    const QString link = links_.take(id);
    LinkOpener::open(link);
}

// Closing for whatever reason drops the link; otherwise those of banners nobody clicked would pile
// up.
void DesktopNotices::closed(uint id, uint) { links_.remove(id); }

}  // namespace vantrel::ui
