#include "ui/RemoteControl.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDeadlineTimer>
#include <QThread>
#include <QTimer>

namespace vantrel::ui {

const QString RemoteControl::ServiceName = QStringLiteral("org.vantrel.Vantrel");
const QString RemoteControl::ObjectPath = QStringLiteral("/org/vantrel/Vantrel");

namespace {
constexpr int CallTimeoutMs = 5000;
constexpr unsigned long NameLookMs = 50;
}  // namespace

RemoteControl::RemoteControl(QObject* parent) : QObject(parent) {}

RemoteControl::~RemoteControl() {
    if (!listening_) return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    bus.unregisterObject(ObjectPath);
    bus.unregisterService(ServiceName);
}

bool RemoteControl::listen() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return false;
    if (!bus.registerObject(ObjectPath, this, QDBusConnection::ExportScriptableSlots)) return false;
    if (!bus.registerService(ServiceName)) {
        bus.unregisterObject(ObjectPath);
        return false;
    }
    listening_ = true;
    return true;
}

void RemoteControl::attach(std::function<void(app::RemoteCommand)> run) {
    run_ = std::move(run);
    for (const app::RemoteCommand command : std::exchange(kept_, {})) deliver(command);
}

void RemoteControl::deliver(app::RemoteCommand command) {
    if (!run_) {
        kept_.push_back(command);
        return;
    }
    QTimer::singleShot(0, this, [this, command] {
        if (run_) run_(command);
    });
}

bool RemoteControl::Command(const QString& name) {
    const auto command = app::remoteCommandNamed(name.toStdString());
    if (!command) return false;
    deliver(*command);
    return true;
}

bool sendToRunningInstance(app::RemoteCommand command, int waitMs) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return false;
    // The instance holds its lock from its first moment, its name only once
    // its toolkit is up.
    const QDeadlineTimer deadline(waitMs);
    while (!bus.interface()->isServiceRegistered(RemoteControl::ServiceName)) {
        if (deadline.hasExpired()) return false;
        QThread::msleep(NameLookMs);
    }
    QDBusMessage call =
        QDBusMessage::createMethodCall(RemoteControl::ServiceName, RemoteControl::ObjectPath,
                                       RemoteControl::ServiceName, QStringLiteral("Command"));
    call << QString::fromStdString(app::remoteCommandName(command));
    const QDBusMessage reply = bus.call(call, QDBus::Block, CallTimeoutMs);
    return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty() &&
           reply.arguments().front().toBool();
}

}  // namespace vantrel::ui
