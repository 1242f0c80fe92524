#include "ui/SleepInhibitor.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>
#include <utility>

#include "Product.h"

namespace vantrel::ui {

namespace {

const QString Why = QStringLiteral("Recording");

// "idle" holds back the login manager's own idle action, which is often a
// suspend; "sleep" a suspend a desktop's power manager asks for when the
// session has been idle. Neither keeps the screen from blanking or locking,
// which the desktop does on its own: a take left running may still lock.
const QString LoginWhat = QStringLiteral("sleep:idle");

// The portal's flags: 4 is suspend. 8 (idle) would keep the screen from
// locking too, which is not ours to stop.
constexpr uint PortalSuspend = 4;

void closePortalRequest(QDBusConnection& bus, const QString& handle) {
    bus.asyncCall(QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.portal.Desktop"), handle,
        QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Close")));
}

}  // namespace

SleepInhibitor::SleepInhibitor(recording::Recorder& recorder, QDBusConnection systemBus,
                               QDBusConnection sessionBus, QObject* parent)
    : QObject(parent), systemBus_(std::move(systemBus)), sessionBus_(std::move(sessionBus)) {
    connect(&recorder, &recording::Recorder::stateChanged, this, &SleepInhibitor::follow);
    follow(recorder.state());
}

SleepInhibitor::~SleepInhibitor() { release(); }

void SleepInhibitor::follow(recording::RecorderState state) {
    if (state == recording::RecorderState::Recording)
        acquire();
    else
        release();
}

void SleepInhibitor::acquire() {
    if (wanted_) return;
    wanted_ = true;
    const quint64 request = ++request_;
    if (!systemBus_.isConnected()) {
        askPortal(request);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
        QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("Inhibit"));
    call << LoginWhat << QString::fromUtf8(ProductTitle) << Why << QStringLiteral("block");
    // Asked without waiting: a slow bus must not hold up the tray's click.
    auto* watcher = new QDBusPendingCallWatcher(systemBus_.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, request](QDBusPendingCallWatcher* w) {
                w->deleteLater();
                const QDBusPendingReply<QDBusUnixFileDescriptor> reply = *w;
                if (request != request_) return;  // withdrawn: the descriptor closes with the reply
                if (reply.isError() || !reply.value().isValid()) {
                    askPortal(request);
                    return;
                }
                lock_ = reply.value();
            });
}

void SleepInhibitor::askPortal(quint64 request) {
    if (!sessionBus_.isConnected()) return;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.portal.Desktop"),
        QStringLiteral("/org/freedesktop/portal/desktop"),
        QStringLiteral("org.freedesktop.portal.Inhibit"), QStringLiteral("Inhibit"));
    call << QString() << PortalSuspend << QVariantMap{{QStringLiteral("reason"), Why}};
    auto* watcher = new QDBusPendingCallWatcher(sessionBus_.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, request](QDBusPendingCallWatcher* w) {
                w->deleteLater();
                const QDBusPendingReply<QDBusObjectPath> reply = *w;
                if (reply.isError()) return;
                const QString handle = reply.value().path();
                if (request != request_)
                    closePortalRequest(sessionBus_, handle);
                else
                    portalHandle_ = handle;
            });
}

void SleepInhibitor::release() {
    if (!wanted_) return;
    wanted_ = false;
    ++request_;  // an ask still under way is let go when its reply comes
    lock_ = QDBusUnixFileDescriptor();
    if (!portalHandle_.isEmpty()) closePortalRequest(sessionBus_, std::exchange(portalHandle_, {}));
}

}  // namespace vantrel::ui
