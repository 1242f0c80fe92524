#pragma once

#include <QDialog>

#include "recording/LevelProbe.h"

class QComboBox;
class QSlider;
class QCheckBox;
class QPushButton;
class QProgressBar;
class QGroupBox;
class QLabel;

namespace vantrel::ui {

class WizardPages;

// The level optimizer: shows what its probe hears while it lowers the level
// of one input.
class LevelWizard : public QDialog {
    Q_OBJECT
public:
    // Opens the device; when that fails (message shown) setupFailed() is
    // true, the wizard must not be shown and the program ends.
    explicit LevelWizard(recording::LevelProbe& probe, QWidget* parent = nullptr);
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

protected:
    void keyPressEvent(QKeyEvent* event) override;  // Escape does not close

private:
    bool openDevice();

    recording::LevelProbe& probe_;
    bool setupFailed_ = false;
};

}  // namespace vantrel::ui
