#include "ui/DesktopNotification.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QImage>
#include <QVariantMap>

#include "app/AppIcon.h"

namespace vantrel::ui {

namespace {

constexpr int ImageSize = 48;

// The "image-data" hint: width, height, row stride, alpha, bits per sample,
// channels, RGBA bytes.
struct NotificationImage {
    QImage image;
};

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

const QDBusArgument& operator>>(const QDBusArgument& in, NotificationImage&) { return in; }

}  // namespace

}  // namespace vantrel::ui

Q_DECLARE_METATYPE(vantrel::ui::NotificationImage)

namespace vantrel::ui {

bool sendDesktopNotification(const QString& title, const QString& text, int timeoutSeconds) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return false;
    static const QMetaType imageType = qDBusRegisterMetaType<NotificationImage>();
    Q_UNUSED(imageType);

    QVariantMap hints;
    hints.insert(QStringLiteral("urgency"), QVariant::fromValue(static_cast<uchar>(1)));
    hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("vantrel"));
    hints.insert(QStringLiteral("image-data"),
                 QVariant::fromValue(NotificationImage{
                     app::drawAppIcon(ImageSize).convertToFormat(QImage::Format_RGBA8888)}));

    QDBusMessage notify = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"),
        QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    notify << QStringLiteral("Vantrel") << 0u << QStringLiteral("vantrel") << title << text
           << QStringList() << hints << timeoutSeconds * 1000;
    return bus.send(notify);
}

}  // namespace vantrel::ui
