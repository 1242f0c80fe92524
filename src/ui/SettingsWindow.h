#pragma once

#include <QString>
#include <QWidget>
#include <string>
#include <vector>

#include "recording/LevelWatch.h"
#include "recording/Recorder.h"
#include "settings/Settings.h"

class QAbstractButton;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QSlider;

namespace vantrel::ui {

class NoticePopup;

// The settings window: input, quality, stereo, VBR and level. What it shows
// is the recorder's setup in force from the moment it changes; Apply also
// writes it to the settings file. Created hidden; the tray shows it.
class SettingsWindow : public QWidget {
    Q_OBJECT
public:
    SettingsWindow(recording::Recorder& recorder, NoticePopup& notices, QWidget* parent = nullptr);

    // The settings read at start-up: selects the input (by identity, else by
    // place, else the default one) and sets the controls.
    void load(const settings::RecorderSettings& settings);

    // Shows it in front, with the inputs listed afresh.
    void present();

    // Apply: writes the settings file, hides the window and sums up.
    void apply();
    void cancel();
    // Runs the level optimizer on the chosen input.
    void optimizeLevel();

    // The program is ending: let the window close (Qt closes every visible
    // window when it quits, and one that refuses stops the quit).
    void allowClose() { closeAllowed_ = true; }

    // Whether the level optimizer skips its welcome page (stored as HideWiz1).
    bool hidesWizardWelcome() const { return hideWizardWelcome_; }
    void setHideWizardWelcome(bool hide) { hideWizardWelcome_ = hide; }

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

private:
    void buildControls();
    void fillInputs(const std::string& selectId);
    // The remembered input is missing at start-up: says so, and what the
    // input at standIn (-1: none) records in its place.
    void tellMissing(const std::vector<audio::Input>& listed, int standIn);
    std::string selectedInputId() const;
    // The controls as the recorder's setup.
    void publishSetup();
    void qualityChanged();
    void levelChanged();

    recording::Recorder& recorder_;
    NoticePopup& notices_;
    bool hideWizardWelcome_ = false;
    bool closeAllowed_ = false;
    recording::LevelWatchLimits watchLimits_;
    recording::TrayMeter trayMeter_ = recording::TrayMeter::Live;  // from the file alone
    // The input the settings file holds: kept while it is missing.
    struct {
        std::string id;
        QString name;
        int place = -1;
    } remembered_;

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
