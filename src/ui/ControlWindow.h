#pragma once

#include <QWidget>

#include "recording/RecorderState.h"

class QLabel;
class QPushButton;

namespace vantrel::ui {

class TimerPanel;

// The recorder's face where there is no tray (or when asked for): the level
// meter drawn large and the tray menu's commands as buttons. It only shows
// the state it is given (a button is enabled where its command does
// something) and says what was pressed.
class ControlWindow : public QWidget {
    Q_OBJECT
public:
    // noTrayNote: the line that explains how to get a tray, or empty.
    explicit ControlWindow(const QString& noTrayNote, QWidget* parent = nullptr);

    void setState(recording::RecorderState state);
    recording::RecorderState state() const { return state_; }
    // One of the tray's icons (level meter, idle, saving).
    void setIconIndex(int index);
    int iconIndex() const { return iconIndex_; }

    TimerPanel& timerPanel() { return *timer_; }

    // A tray has taken the icon: the note that there is none goes.
    void dropNoTrayNote();
    bool showsNoTrayNote() const { return note_ != nullptr; }

    // The program is ending: let the window close (Qt closes every window
    // when it quits, and one that refuses stops the quit).
    void allowClose() { closeAllowed_ = true; }

signals:
    void recordOrStopClicked();
    void pauseClicked();
    void configClicked();
    void helpClicked();
    void exitClicked();

protected:
    // Closing the only face of the program is leaving it.
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QLabel* meter_;
    QLabel* status_;  // the state in words
    QLabel* note_ = nullptr;
    QPushButton* record_;
    QPushButton* pause_;
    QPushButton* config_;
    QPushButton* help_;
    QPushButton* exit_;
    TimerPanel* timer_;
    recording::RecorderState state_ = recording::RecorderState::Idle;
    int iconIndex_ = -1;
    bool closeAllowed_ = false;
};

}  // namespace vantrel::ui
