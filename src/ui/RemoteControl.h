#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <vector>

#include "app/RunMode.h"
#include "recording/RecordingTimer.h"

namespace vantrel::ui {

// The running instance's ear on the session bus: a later `vantrel --toggle`
// (a keyboard shortcut of the desktop's) hands its command over here.
// Commands that arrive before the program is ready are kept until then.
class RemoteControl : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.vantrel.Vantrel")
public:
    static const QString ServiceName;
    static const QString ObjectPath;

    explicit RemoteControl(QObject* parent = nullptr);
    ~RemoteControl() override;

    // Takes the name on the session bus; false without a bus, or when
    // another process has the name.
    bool listen();
    // From now on commands go to run, those kept first, each once the
    // event loop is back (the sender has its answer by then).
    void attach(std::function<void(app::RemoteCommand)> run);
    // Queues command as if it came over the bus.
    void deliver(app::RemoteCommand command);
    // The same for the timer: a TimerRequest or a TimerCancel.
    void attachTimer(std::function<void(app::TimerOptions)> run);
    void deliverTimer(app::TimerOptions options);

public slots:
    // False for a name that is no command.
    Q_SCRIPTABLE bool Command(const QString& name);
    // startMinute after midnight or -1, durationSeconds or 0; false when
    // neither is given or one is out of range.
    Q_SCRIPTABLE bool SetTimer(int startMinute, int durationSeconds);
    Q_SCRIPTABLE void CancelTimer();

private:
    std::function<void(app::RemoteCommand)> run_;
    std::vector<app::RemoteCommand> kept_;
    std::function<void(app::TimerOptions)> runTimer_;
    std::vector<app::TimerOptions> keptTimers_;
    bool listening_ = false;
};

// Hands command to the instance that holds the name, waiting up to waitMs
// for it to appear (it may be starting). False when none took it.
bool sendToRunningInstance(app::RemoteCommand command, int waitMs);
// Sets or cancels timer as options say.
void applyTimerOptions(recording::RecordingTimer& timer, const app::TimerOptions& options);

// The same for a TimerRequest or a TimerCancel.
bool sendTimerToRunningInstance(const app::TimerOptions& options, int waitMs);

}  // namespace vantrel::ui
