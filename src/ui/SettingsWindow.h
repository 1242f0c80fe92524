#pragma once

#include <QString>
#include <QWidget>
#include <string>
#include <vector>

#include "recording/Recorder.h"
#include "settings/SettingsStore.h"

class QAbstractButton;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QSlider;

namespace vantrel::ui {

class NoticePopup;

// The settings window: an editor of the recorder's setup (input, quality,
// stereo, VBR and level). What it shows is the setup in force from the
// moment it changes; Apply hands it to the settings store to be written.
// Created hidden; the tray shows it.
class SettingsWindow : public QWidget {
    Q_OBJECT
public:
    SettingsWindow(recording::Recorder& recorder, settings::SettingsStore& settings,
                   NoticePopup& notices, QWidget* parent = nullptr);

    // Sets the controls to the recorder's setup, as start-up made it.
    void showSetup();

    // Shows it in front, with the inputs listed afresh.
    void present();

    // Apply: has the settings file written, hides the window and sums up.
    void apply();
    void cancel();
    // Runs the level optimizer on the chosen input.
    void optimizeLevel();

    // The program is ending: let the window close (Qt closes every visible
    // window when it quits, and one that refuses stops the quit).
    void allowClose() { closeAllowed_ = true; }

signals:
    // The help picture was clicked.
    void helpRequested();
    // The window was closed as a whole (not hidden): the program ends.
    void closeRequested();
    // The level optimizer could not give the device back: the program ends,
    // once why (when not empty: the wizard said it already) has been told.
    void deviceLost(const QString& why);

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Escape cancels, as the Cancel button does.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void buildControls();
    // Lists the inputs afresh and selects selectId; missingName names it when
    // it is not listed and not the one selected now.
    void fillInputs(const std::string& selectId, const QString& missingName = {});
    std::string selectedInputId() const;
    // The controls into the recorder's setup.
    void publishSetup();
    // The links and the help picture, clicked or pressed from the keyboard.
    void openLink(const QLabel* label);
    // What the sliders' values mean, for screen readers.
    void describeSliders();
    void qualityChanged();
    void levelChanged();

    recording::Recorder& recorder_;
    settings::SettingsStore& settings_;
    NoticePopup& notices_;
    bool closeAllowed_ = false;

    QComboBox* inputs_ = nullptr;
    QSlider* quality_ = nullptr;
    QCheckBox* stereo_ = nullptr;
    QCheckBox* vbr_ = nullptr;
    QSlider* level_ = nullptr;
    QPushButton* optimize_ = nullptr;
    QAbstractButton* apply_ = nullptr;
    QAbstractButton* cancel_ = nullptr;
    QLabel* support_ = nullptr;
    QLabel* website_ = nullptr;
    QLabel* help_ = nullptr;
};

}  // namespace vantrel::ui
