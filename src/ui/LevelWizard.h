#pragma once

#include <QDialog>
#include <atomic>
#include <cstdint>

#include "audio/AudioCapture.h"

class QComboBox;
class QSlider;
class QCheckBox;
class QPushButton;
class QProgressBar;
class QGroupBox;
class QLabel;

namespace vantrel::ui {

class WizardPages;

// The level optimizer: listens to one input and lowers its level one step per
// block while the left peak is above 120.
class LevelWizard : public QDialog {
    Q_OBJECT
public:
    // Opens the device; when that fails (message shown) setupFailed() is
    // true, the wizard must not be shown and the program ends.
    explicit LevelWizard(audio::AudioCapture& capture, QWidget* parent = nullptr);
    ~LevelWizard() override;

    bool setupFailed() const { return setupFailed_; }

    // Handlers.
    void inputChanged();
    void welcomePageShown();
    void optimizePageShown();
    void optimizePageLeft();
    void decidePageShown();
    void levelSliderChanged();
    void startClicked();
    void nextClicked();
    void backClicked();
    void finishClicked();

    // The optimizer level (optimizerGauge's value).
    int optimizerLevel() const;

    // Controls; the main window hands values in and takes them back.
    WizardPages* pages = nullptr;
    QComboBox* inputCombo = nullptr;
    QProgressBar* leftGauge = nullptr;
    QProgressBar* rightGauge = nullptr;
    QProgressBar* optimizerGauge = nullptr;
    QSlider* levelSlider = nullptr;
    QCheckBox* skipWelcomeCheck = nullptr;
    QGroupBox* decideGroup = nullptr;
    QPushButton* backButton = nullptr;
    QPushButton* nextButton = nullptr;
    QPushButton* finishButton = nullptr;
    QPushButton* startButton = nullptr;
    QWidget* welcomePage = nullptr;
    QWidget* optimizePage = nullptr;
    QWidget* decidePage = nullptr;
    QLabel* background = nullptr;
    QLabel* background1 = nullptr;

private:
    bool openDevice();
    // Capture thread: the peaks of each block cross over.
    bool onBlock();
    void optimizerStep(std::uint64_t listening, int left, int right);

    audio::AudioCapture& capture_;
    bool setupFailed_ = false;
    int listenInput_ = -1;
    std::atomic<std::uint64_t> listening_{0};  // 0: not listening
    std::uint64_t listeningCount_ = 0;         // numbers each listening start
};

}  // namespace vantrel::ui
