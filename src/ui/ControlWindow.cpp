/*
 * Builds a window of buttons around a level picture and keeps it in step with the recorder state
 * handed to it. State comes in through setState and setIconIndex, which settle labels, enabled
 * buttons and the picture; presses go out as signals, and nothing here acts on the recording
 * itself. What a button offers is asked of recording::effectOf, so the window holds no rules of
 * its own about which command fits which state.
 */
#include "ui/ControlWindow.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

#include "present/StateText.h"
#include "present/TrayIconSet.h"
#include "recording/Commands.h"
#include "recording/LevelIcon.h"
#include "ui/Accessible.h"
#include "ui/StartupHint.h"
#include "ui/TimerPanel.h"

namespace vantrel::ui {

namespace {
// Used for the label's fixed size and for the image drawn into it, so that the two stay equal.
constexpr int MeterSize = 96;
}

ControlWindow::ControlWindow(const QString& noTrayNote, QWidget* parent)
    : QWidget(parent, Qt::Window) {
    setWindowTitle(QStringLiteral("Vantrel"));

    meter_ = new QLabel(this);
    meter_->setFixedSize(MeterSize, MeterSize);
    meter_->setAlignment(Qt::AlignCenter);
    meter_->setAccessibleName(QStringLiteral("Level meter"));
    status_ = new QLabel(this);

    record_ = new QPushButton(this);
    pause_ = new QPushButton(this);
    config_ = new QPushButton(QStringLiteral("&Config..."), this);
    help_ = new QPushButton(QStringLiteral("&Help..."), this);
    exit_ = new QPushButton(QStringLiteral("E&xit"), this);
    // Space or Enter records and stops; Enter on another button with the
    // focus presses that one (keyPressEvent).
    record_->setDefault(true);
    // Reached with Tab only: a mouse click on one of these leaves the keyboard focus where it was,
    // so Space keeps working Record or Stop.
    for (QPushButton* b : {pause_, config_, help_, exit_}) b->setFocusPolicy(Qt::TabFocus);

    auto* commands = new QVBoxLayout;
    commands->addWidget(record_);
    commands->addWidget(pause_);
    commands->addWidget(status_);
    commands->addStretch();
    auto* top = new QHBoxLayout;
    top->addWidget(meter_);
    top->addLayout(commands);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(config_);
    bottom->addWidget(help_);
    bottom->addStretch();
    bottom->addWidget(exit_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(bottom);
    timer_ = new TimerPanel(this);
    layout->addWidget(timer_);
    if (!noTrayNote.isEmpty()) {
        note_ = new QLabel(noTrayNote, this);
        note_->setWordWrap(true);
        layout->addWidget(note_);
    }

    connect(record_, &QPushButton::clicked, this, &ControlWindow::recordOrStopClicked);
    connect(pause_, &QPushButton::clicked, this, &ControlWindow::pauseClicked);
    connect(config_, &QPushButton::clicked, this, &ControlWindow::configClicked);
    connect(help_, &QPushButton::clicked, this, &ControlWindow::helpClicked);
    connect(exit_, &QPushButton::clicked, this, &ControlWindow::exitClicked);

    // The label gets its first picture here: iconIndex_ starts at -1, and setIconIndex skips only
    // an index equal to the one held.
    setIconIndex(recording::IconIdle);
    // Gives record_ and pause_ their first text. state_ is Idle already, so this call sees no
    // change and leaves the focus alone; that is why it is set by hand afterwards.
    setState(recording::RecorderState::Idle);
    record_->setFocus();
}

void ControlWindow::setState(recording::RecorderState state) {
    using recording::Command;
    using recording::Effect;
    // Has to be worked out before state_ is overwritten. States that shownAs maps to the same
    // value are no change and do not move the focus.
    const bool changed = shownAs(state) != shownAs(state_);
    state_ = state;
    // The buttons follow the shown state, the status line further down the real one, so two states
    // can share their buttons and still differ in words.
    const recording::RecorderState shown = recording::shownAs(state);
    const Effect main = recording::effectOf(Command::RecordOrStop, shown);
    record_->setText(main == Effect::Stop ? QStringLiteral("&Stop") : QStringLiteral("&Record"));
    record_->setEnabled(main != Effect::None);
    // The focus goes to Record or Stop ahead of a button that the new state
    // disables, which would pass it on to Help; Pause keeps it, so Space
    // resumes. Only within this window: the keyboard stays where it is.
    if (changed && main != Effect::None && focusWidget() != pause_) record_->setFocus();
    const Effect pause = recording::effectOf(Command::Pause, shown);
    pause_->setText(pause == Effect::Resume ? QStringLiteral("&Resume") : QStringLiteral("&Pause"));
    pause_->setEnabled(pause != Effect::None);
    config_->setEnabled(recording::effectOf(Command::Config, shown) != Effect::None);
    help_->setEnabled(recording::effectOf(Command::Help, shown) != Effect::None);
    exit_->setEnabled(recording::effectOf(Command::Exit, shown) != Effect::None);
    const QString status = present::stateText(state);
    // A state with the same text ends here, so only a changed text is announced. Whatever must run
    // on each call belongs above this line.
    if (status_->text() == status) return;
    status_->setText(status);
    if (isVisible()) announce(status_);
}

// Default buttons are handled by QDialog, so a plain QWidget has to route Enter itself. With the
// focus on an enabled Pause it clicks Pause, otherwise record_; if that is disabled too, the key
// goes on to QWidget.
void ControlWindow::keyPressEvent(QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter) {
        auto* focused = qobject_cast<QPushButton*>(focusWidget());
        QPushButton* button = focused && focused->isEnabled() ? focused : record_;
        if (button->isEnabled()) return button->click();
    }
    QWidget::keyPressEvent(event);
}

// note_ is null when the constructor got no text or the note has gone already, so a second call
// does nothing. Deleting the label also takes it out of the layout.
void ControlWindow::dropNoTrayNote() {
    if (!note_) return;
    delete note_;
    note_ = nullptr;
    // Shrinks to what is left.
    layout()->activate();
    adjustSize();
}

void ControlWindow::setIconIndex(int index) {
    if (index == iconIndex_) return;
    iconIndex_ = index;
    meter_->setPixmap(QPixmap::fromImage(present::drawTrayIcon(index, MeterSize)));
    const QString level = present::meterText(index);
    if (meter_->accessibleDescription() != level) meter_->setAccessibleDescription(level);
}

// Until allowClose has been called, a close request is refused and passed on as if Exit had been
// pressed. Where Exit has no effect in the current state, the request is dropped without a signal.
void ControlWindow::closeEvent(QCloseEvent* event) {
    if (closeAllowed_) {
        event->accept();
        return;
    }
    event->ignore();
    if (recording::effectOf(recording::Command::Exit, state_) != recording::Effect::None)
        emit exitClicked();
}

}  // namespace vantrel::ui
