#pragma once

#include <QGroupBox>

#include "app/RunMode.h"
#include "recording/RecordingTimer.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QSpinBox;
class QTimeEdit;

namespace vantrel::ui {

// The control window's timer: a start time and/or a duration to set, what is
// set now, and a way to cancel it. It shows what it is given and says what
// was asked; the timer itself lives below the windows.
class TimerPanel : public QGroupBox {
    Q_OBJECT
public:
    explicit TimerPanel(QWidget* parent = nullptr);

    // What the timer says it will do; empty when nothing is set.
    void setDescription(const QString& description);

signals:
    void timerSet(const vantrel::app::TimerRequest& request);
    void timerCancelled();

private:
    void updateButtons();

    QLabel* state_;
    QCheckBox* startOn_;
    QTimeEdit* start_;
    QCheckBox* lengthOn_;
    QSpinBox* length_;
    QPushButton* set_;
    QPushButton* cancel_;
};

// The panel sets and cancels timer and shows what it says, from now on.
void connectTimerPanel(TimerPanel& panel, recording::RecordingTimer& timer);

}  // namespace vantrel::ui
