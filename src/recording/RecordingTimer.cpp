/*
 * Holds up to two due times, a start and a stop, and emits a signal when the clock reaches one.
 * Both set() and the timer's wake-ups lead to check(), which acts on what is due, rearms the
 * single-shot timer and reports a changed description. State changes of the recorder drop the stop
 * time once the timer's own recording has ended. A start needs startWanted handled before the emit
 * returns, because the recorder's state is read right after it.
 */
#include "recording/RecordingTimer.h"

#include <algorithm>
#include <utility>

namespace vantrel::recording {

namespace {

bool recordingRuns(RecorderState state) {
    return state == RecorderState::Recording || state == RecorderState::Paused;
}

// Minute 870 is 14:30. At 14:30 sharp the answer is already tomorrow's, so a start set for this
// very minute does not fire at once.
QDateTime nextTimeOfDay(const QDateTime& now, int minuteOfDay) {
    const QTime time(minuteOfDay / 60, minuteOfDay % 60);
    QDateTime at(now.date(), time);
    if (at <= now) at = QDateTime(now.date().addDays(1), time);
    return at;
}

QString when(const QDateTime& at, const QDateTime& now) {
    const QString time = at.time().toString(QStringLiteral("HH:mm"));
    // Counts calendar dates, not hours: at 23:50, a time of 00:10 is "tomorrow".
    const qint64 days = now.date().daysTo(at.date());
    if (days == 0) return QStringLiteral("at ") + time;
    if (days == 1) return QStringLiteral("tomorrow at ") + time;
    return QStringLiteral("on ") + at.date().toString(Qt::ISODate) + QStringLiteral(" at ") + time;
}

}  // namespace

RecordingTimer::RecordingTimer(Recorder& recorder, QObject* parent)
    : QObject(parent), recorder_(recorder), clock_([] { return QDateTime::currentDateTime(); }) {
    // A wake-up is a look at the clock: early or late by a little is mended
    // by the next one, but a coarse timer would stop a short take late.
    wake_.setTimerType(Qt::PreciseTimer);
    wake_.setSingleShot(true);
    connect(&wake_, &QTimer::timeout, this, &RecordingTimer::check);
    connect(&recorder_, &Recorder::stateChanged, this, &RecordingTimer::recorderStateChanged);
}

void RecordingTimer::setClock(Clock clock) {
    clock_ = std::move(clock);
    schedule();
}

void RecordingTimer::setRecheckInterval(std::chrono::milliseconds interval) {
    recheck_ = interval;
    schedule();
}

void RecordingTimer::set(std::optional<int> startMinute,
                         std::optional<std::chrono::seconds> duration) {
    const QDateTime now = clock_();
    if (startMinute) {
        // stopAt_ stays, so a recording the timer already started still stops on time while the
        // next start waits.
        startAt_ = nextTimeOfDay(now, *startMinute);
        duration_ = duration;
    } else if (ownRecording_ && recordingRuns(recorder_.state())) {
        // Its own recording runs: the new duration counts from now.
        startAt_.reset();
        duration_.reset();
        stopAt_.reset();
        if (duration) stopAt_ = now.addSecs(duration->count());
    } else {
        // A start time of now is already due, so the check() below acts on it at once.
        startAt_ = now;
        duration_ = duration;
    }
    check();
}

void RecordingTimer::cancel() {
    startAt_.reset();
    duration_.reset();
    stopAt_.reset();
    // The recording it started runs on, the user's to stop.
    ownRecording_ = false;
    schedule();
    tell();
}

std::optional<QDateTime> RecordingTimer::stopsAt() const {
    if (stopAt_) return stopAt_;
    // A forecast until the start happens: 14:00 and 5400 seconds give 15:30. start() then counts
    // from the actual start.
    if (startAt_ && duration_) return startAt_->addSecs(duration_->count());
    return std::nullopt;
}

QString RecordingTimer::description() const {
    const QDateTime now = clock_();
    QStringList lines;
    if (startAt_) lines << QStringLiteral("Starts recording ") + when(*startAt_, now);
    if (const auto stop = stopsAt()) lines << QStringLiteral("Stops recording ") + when(*stop, now);
    // Its own recording may stop before the next one starts.
    if (stopAt_ && startAt_ && *stopAt_ < *startAt_) std::swap(lines[0], lines[1]);
    return lines.join(QLatin1Char('\n'));
}

void RecordingTimer::check() {
    const QDateTime now = clock_();
    if (stopAt_ && now >= *stopAt_) {
        // Cleared before the emit, so a state change during it finds no own recording and returns
        // early. The stop goes ahead of the start, which then sees the state the stop left.
        stopAt_.reset();
        ownRecording_ = false;
        emit stopWanted();
    }
    if (startAt_ && now >= *startAt_) start();
    schedule();
    tell();
}

void RecordingTimer::start() {
    // Both settings are used up before the checks below, so a start that is refused is not tried
    // again at the next wake-up.
    startAt_.reset();
    const auto duration = std::exchange(duration_, std::nullopt);
    const RecorderState state = recorder_.state();
    if (state == RecorderState::Closed) return;
    if (state != RecorderState::Idle) {
        emit notice(QStringLiteral("The timer could not start a recording\rbecause Vantrel was "
                                   "busy."),
                    QString());
        return;
    }
    emit startWanted();
    // A start that failed was told by whoever ran it.
    if (!recordingRuns(recorder_.state())) return;
    ownRecording_ = true;
    if (duration) stopAt_ = clock_().addSecs(duration->count());
}

void RecordingTimer::schedule() {
    const QDateTime now = clock_();
    std::optional<qint64> next;
    for (const auto& due : {startAt_, stopAt_})
        if (due) next = std::min(next.value_or(due->toMSecsSinceEpoch()), due->toMSecsSinceEpoch());
    if (!next) {
        wake_.stop();
        return;
    }
    // With a recheck of one minute, a start five hours off waits 60000 ms and looks again, one 20
    // seconds off waits 20000 ms, and an overdue one waits 0.
    const qint64 wait = std::clamp<qint64>(*next - now.toMSecsSinceEpoch(), 0, recheck_.count());
    wake_.start(static_cast<int>(wait));
}

void RecordingTimer::recorderStateChanged(RecorderState state) {
    // Pausing keeps the stop time, which is not moved by the length of the pause.
    if (!ownRecording_ || recordingRuns(state)) return;
    // Stopped by the user or by itself: nothing left to stop.
    ownRecording_ = false;
    stopAt_.reset();
    schedule();
    tell();
}

void RecordingTimer::tell() {
    const QString text = description();
    if (text == told_) return;
    told_ = text;
    emit changed();
}

}  // namespace vantrel::recording
