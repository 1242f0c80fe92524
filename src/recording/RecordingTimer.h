#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QTimer>
#include <chrono>
#include <functional>
#include <optional>

#include "recording/Recorder.h"

namespace vantrel::recording {

// Starts a recording at a time of day and stops the one it started after a
// duration. It asks for both (startWanted, stopWanted) and whoever runs the
// program's commands acts on them; it never stops a recording the user
// started. Times are read from the wall clock at each wake-up, and it wakes
// at least once in a recheck interval while set: a suspend makes it late by
// no more than that, not by the length of the suspend.
class RecordingTimer : public QObject {
    Q_OBJECT
public:
    using Clock = std::function<QDateTime()>;
    static constexpr std::chrono::milliseconds DefaultRecheck = std::chrono::minutes(1);

    explicit RecordingTimer(Recorder& recorder, QObject* parent = nullptr);

    // Local wall time; a test's clock may run ahead.
    void setClock(Clock clock);
    void setRecheckInterval(std::chrono::milliseconds interval);

    // Starts at startMinute (minutes after midnight, the next time it comes)
    // or now, and stops after duration, if given. Replaces what was set,
    // except that without a start time the duration is for the recording
    // this timer started, when one runs.
    void set(std::optional<int> startMinute, std::optional<std::chrono::seconds> duration);
    void cancel();

    bool isSet() const { return startAt_.has_value() || stopAt_.has_value(); }
    // When the timer starts or stops next; none when it does not.
    std::optional<QDateTime> startsAt() const { return startAt_; }
    std::optional<QDateTime> stopsAt() const;
    // One line for each of them, "Starts recording at 14:00" and "Stops
    // recording at 15:30" ("tomorrow" when not today); empty when not set.
    QString description() const;

signals:
    // The recorder is idle and the start is due: the tray's click.
    void startWanted();
    // The recording this timer started is due to stop.
    void stopWanted();
    // The start was due while the recorder was busy.
    void notice(const QString& text, const QString& link);
    // What description() says has changed.
    void changed();

private:
    void check();
    void start();
    void schedule();
    void recorderStateChanged(RecorderState state);
    void tell();

    Recorder& recorder_;
    Clock clock_;
    QTimer wake_;
    std::chrono::milliseconds recheck_ = DefaultRecheck;
    std::optional<QDateTime> startAt_;
    // How long the recording it starts runs.
    std::optional<std::chrono::seconds> duration_;
    // While the recording it started runs, when it stops (if it does).
    std::optional<QDateTime> stopAt_;
    bool ownRecording_ = false;
    QString told_;
};

}  // namespace vantrel::recording
