/*
 * Builds the group box for timing a recording and turns its inputs into a request signal, while
 * the state text it shows comes in through setDescription. The check boxes switch their input
 * fields and the Set button on and off, and a click on Set sends only the checked parts.
 * connectTimerPanel closes the loop: requests go to the timer, and the timer's changed signal
 * brings its description back, so the label follows the timer and not the click.
 */
#include "ui/TimerPanel.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTime>
#include <QTimeEdit>

namespace vantrel::ui {

namespace {
constexpr int DefaultMinutes = 60;
// Also the marker for "nothing to cancel": updateButtons compares the label with this text, so a
// real description must differ from it.
const QString NothingSet = QStringLiteral("No timer set");
}  // namespace

TimerPanel::TimerPanel(QWidget* parent) : QGroupBox(QStringLiteral("Timer"), parent) {
    state_ = new QLabel(NothingSet, this);
    state_->setObjectName(QStringLiteral("timerState"));
    startOn_ = new QCheckBox(QStringLiteral("Start &at"), this);
    startOn_->setObjectName(QStringLiteral("timerStartOn"));
    start_ = new QTimeEdit(this);
    start_->setObjectName(QStringLiteral("timerStart"));
    start_->setDisplayFormat(QStringLiteral("HH:mm"));
    // The next whole hour: a start a few minutes off is rarely what is meant.
    const QTime now = QTime::currentTime();
    // The modulo wraps at midnight: at 23:10 it gives (23 + 1) % 24 = 0, so 00:00 is shown, where
    // hour 24 would make an invalid QTime.
    start_->setTime(QTime((now.hour() + 1) % 24, 0));
    start_->setAccessibleName(QStringLiteral("Start time"));
    lengthOn_ = new QCheckBox(QStringLiteral("Stop a&fter"), this);
    lengthOn_->setObjectName(QStringLiteral("timerLengthOn"));
    length_ = new QSpinBox(this);
    length_->setObjectName(QStringLiteral("timerLength"));
    // The minimum of 1 keeps a zero duration out of the request; the maximum is the application's
    // own limit, converted to whole minutes.
    length_->setRange(1, int(std::chrono::minutes(app::LongestTimedRecording).count()));
    length_->setValue(DefaultMinutes);
    length_->setSuffix(QStringLiteral(" min"));
    length_->setAccessibleName(QStringLiteral("Duration in minutes"));
    set_ = new QPushButton(QStringLiteral("Set &timer"), this);
    set_->setObjectName(QStringLiteral("timerSet"));
    cancel_ = new QPushButton(QStringLiteral("Ca&ncel timer"), this);
    cancel_->setObjectName(QStringLiteral("timerCancel"));

    auto* grid = new QGridLayout(this);
    grid->addWidget(state_, 0, 0, 1, 3);
    grid->addWidget(startOn_, 1, 0);
    grid->addWidget(start_, 1, 1);
    grid->addWidget(lengthOn_, 2, 0);
    grid->addWidget(length_, 2, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(set_);
    buttons->addWidget(cancel_);
    buttons->addStretch();
    grid->addLayout(buttons, 3, 0, 1, 3);
    grid->setColumnStretch(2, 1);

    // A click here leaves Space and Enter to the window's Record button.
    for (QWidget* w : std::initializer_list<QWidget*>{startOn_, lengthOn_, set_, cancel_})
        w->setFocusPolicy(Qt::TabFocus);

    connect(startOn_, &QCheckBox::toggled, this, &TimerPanel::updateButtons);
    connect(lengthOn_, &QCheckBox::toggled, this, &TimerPanel::updateButtons);
    connect(set_, &QPushButton::clicked, this, [this] {
        // Parts left unchecked stay as TimerRequest initialises them. The start is counted in
        // minutes since midnight: 07:30 becomes 7 * 60 + 30 = 450.
        app::TimerRequest request;
        if (startOn_->isChecked())
            request.startMinute = start_->time().hour() * 60 + start_->time().minute();
        if (lengthOn_->isChecked()) request.duration = std::chrono::minutes(length_->value());
        emit timerSet(request);
    });
    connect(cancel_, &QPushButton::clicked, this, &TimerPanel::timerCancelled);
    // No toggled signal has fired yet, so the first enabled states are set by hand: with both
    // boxes unchecked and no timer shown, both fields and both buttons start disabled.
    updateButtons();
}

void TimerPanel::setDescription(const QString& description) {
    state_->setText(description.isEmpty() ? NothingSet : description);
    cancel_->setEnabled(!description.isEmpty());
}

void TimerPanel::updateButtons() {
    start_->setEnabled(startOn_->isChecked());
    length_->setEnabled(lengthOn_->isChecked());
    // With at least one box required, a click cannot send a request that has neither a start nor a
    // duration.
    set_->setEnabled(startOn_->isChecked() || lengthOn_->isChecked());
    cancel_->setEnabled(state_->text() != NothingSet);
}

void connectTimerPanel(TimerPanel& panel, recording::RecordingTimer& timer) {
    using recording::RecordingTimer;
    QObject::connect(&panel, &TimerPanel::timerSet, &timer,
                     [&timer](const app::TimerRequest& request) {
                         timer.set(request.startMinute, request.duration);
                     });
    QObject::connect(&panel, &TimerPanel::timerCancelled, &timer, &RecordingTimer::cancel);
    // The panel is the context object and the timer the sender, so the connection ends with
    // whichever goes first and the captured references are not used after that.
    QObject::connect(&timer, &RecordingTimer::changed, &panel,
                     [&panel, &timer] { panel.setDescription(timer.description()); });
    // The signal tells only of later changes; a timer set before this call shows up through this
    // first update.
    panel.setDescription(timer.description());
}

}  // namespace vantrel::ui
