/*
 * Lets another process steer the running one over the D-Bus session bus, and holds both ends of
 * that talk. The receiving end checks each request in its slots and passes it to deliver or
 * deliverTimer, which keep it until attach or attachTimer brings a function to run. The sending
 * end waits for the service name, makes a blocking call and judges the reply. A true reply means
 * that the request was accepted, not that it has been carried out.
 */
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
    // The object is registered before the name, because callers wait for the name and call the
    // object as soon as they see it.
    if (!bus.registerObject(ObjectPath, this, QDBusConnection::ExportScriptableSlots)) return false;
    if (!bus.registerService(ServiceName)) {
        // Undone, so that a failed listen leaves nothing registered.
        bus.unregisterObject(ObjectPath);
        return false;
    }
    listening_ = true;
    return true;
}

void RemoteControl::attach(std::function<void(app::RemoteCommand)> run) {
    run_ = std::move(run);
    // The list is emptied before the loop: if run is empty, deliver puts the commands back into
    // kept_, which must not be the list being walked.
    for (const app::RemoteCommand command : std::exchange(kept_, {})) deliver(command);
}

void RemoteControl::deliver(app::RemoteCommand command) {
    if (!run_) {
        kept_.push_back(command);
        return;
    }
    // Run from the event loop, so the D-Bus slot can return its reply before the command starts.
    // run_ is tested again there because attach may have changed it meanwhile.
    QTimer::singleShot(0, this, [this, command] {
        if (run_) run_(command);
    });
}

void RemoteControl::attachTimer(std::function<void(app::TimerOptions)> run) {
    runTimer_ = std::move(run);
    for (app::TimerOptions& options : std::exchange(keptTimers_, {}))
        deliverTimer(std::move(options));
}

void RemoteControl::deliverTimer(app::TimerOptions options) {
    if (!runTimer_) {
        keptTimers_.push_back(std::move(options));
        return;
    }
    QTimer::singleShot(0, this, [this, options = std::move(options)] {
        if (runTimer_) runTimer_(options);
    });
}

// A start of -1 and a duration of 0 mean not given. Starts from 0 to 1439 are accepted and 1440 is
// refused; -1 with 0 asks for nothing and is refused too.
bool RemoteControl::SetTimer(int startMinute, int durationSeconds) {
    constexpr int MinutesADay = 24 * 60;
    app::TimerRequest request;
    if (startMinute != -1) {
        if (startMinute < 0 || startMinute >= MinutesADay) return false;
        request.startMinute = startMinute;
    }
    if (durationSeconds != 0) {
        const std::chrono::seconds duration(durationSeconds);
        if (duration < std::chrono::seconds::zero() || duration > app::LongestTimedRecording)
            return false;
        request.duration = duration;
    }
    if (!request.startMinute && !request.duration) return false;
    deliverTimer(request);
    return true;
}

void RemoteControl::CancelTimer() { deliverTimer(app::TimerCancel{}); }

bool RemoteControl::Command(const QString& name) {
    const auto command = app::remoteCommandNamed(name.toStdString());
    if (!command) return false;
    deliver(*command);
    return true;
}

namespace {

// Calls method with arguments on the instance that holds the name, waiting
// up to waitMs for it to appear (it may be starting); its reply.
QDBusMessage callRunningInstance(const QString& method, const QVariantList& arguments, int waitMs) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    // An empty message is not of the reply type, so the callers count it as a failure.
    if (!bus.isConnected()) return {};
    // The instance holds its lock from its first moment, its name only once
    // its toolkit is up.
    const QDeadlineTimer deadline(waitMs);
    // The deadline is checked only after a failed look, so even a wait of 0 looks once.
    while (!bus.interface()->isServiceRegistered(RemoteControl::ServiceName)) {
        if (deadline.hasExpired()) return {};
        QThread::msleep(NameLookMs);
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        RemoteControl::ServiceName, RemoteControl::ObjectPath, RemoteControl::ServiceName, method);
    call.setArguments(arguments);
    // This wait comes on top of the one for the name: with waitMs at 2000 the caller may be held
    // for about 7 seconds.
    return bus.call(call, QDBus::Block, CallTimeoutMs);
}

// An error or a timeout arrives as another message type and counts as false, as does a reply
// without a value.
bool answeredTrue(const QDBusMessage& reply) {
    return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty() &&
           reply.arguments().front().toBool();
}

}  // namespace

bool sendToRunningInstance(app::RemoteCommand command, int waitMs) {
    return answeredTrue(
        callRunningInstance(QStringLiteral("Command"),
                            {QString::fromStdString(app::remoteCommandName(command))}, waitMs));
}

// Options that hold neither a request nor a cancel leave the timer as it is.
void applyTimerOptions(recording::RecordingTimer& timer, const app::TimerOptions& options) {
    if (const auto* request = std::get_if<app::TimerRequest>(&options))
        timer.set(request->startMinute, request->duration);
    else if (std::holds_alternative<app::TimerCancel>(options))
        timer.cancel();
}

bool sendTimerToRunningInstance(const app::TimerOptions& options, int waitMs) {
    // CancelTimer returns no value, so the arrival of a reply is the success.
    if (std::holds_alternative<app::TimerCancel>(options))
        return callRunningInstance(QStringLiteral("CancelTimer"), {}, waitMs).type() ==
               QDBusMessage::ReplyMessage;
    const auto* request = std::get_if<app::TimerRequest>(&options);
    if (!request) return false;
    // Missing parts become the values SetTimer reads as not given: a request for two minutes
    // without a start goes out as -1 and 120.
    return answeredTrue(callRunningInstance(
        QStringLiteral("SetTimer"),
        {QVariant(request->startMinute.value_or(-1)),
         QVariant(int(request->duration.value_or(std::chrono::seconds::zero()).count()))},
        waitMs));
}

}  // namespace vantrel::ui
