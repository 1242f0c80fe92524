#pragma once

#include <QDialog>
#include <optional>
#include <string>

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

// What the wizard is handed and hands back.
struct WizardChoice {
    std::string inputId;       // the input listened to, by its identity
    int level = 1;             // the level slider
    bool hideWelcome = false;  // "Don't show this page again"
};

// The level optimizer: shows what its probe hears while it lowers the level
// of one input.
class LevelWizard : public QDialog {
    Q_OBJECT
public:
    // Opens the device; when that fails (message shown) setupFailed() is
    // true, the wizard must not be shown and the program ends. Without
    // handed-in values it starts with no input picked.
    explicit LevelWizard(recording::LevelProbe& probe, QWidget* parent = nullptr,
                         const std::optional<WizardChoice>& handedIn = std::nullopt);
    ~LevelWizard() override;

    bool setupFailed() const { return setupFailed_; }

    // The page the user starts on: the welcome page, or the listening page
    // when they hid the welcome page (listening starts then, and may throw).
    void showFirstPage();

    // What the user picked: the input, the level slider and the flag.
    WizardChoice choice() const;

    // The optimizer level (the optimizer gauge's value).
    int optimizerLevel() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;  // Escape does not close

private:
    bool openDevice();
    void inputChanged();
    void welcomePageShown();
    void optimizePageShown();
    void optimizePageLeft();
    void decidePageShown();
    void levelSliderChanged();

    recording::LevelProbe& probe_;
    bool setupFailed_ = false;

    WizardPages* pages_ = nullptr;
    QComboBox* inputCombo_ = nullptr;
    QProgressBar* leftGauge_ = nullptr;
    QProgressBar* rightGauge_ = nullptr;
    QProgressBar* optimizerGauge_ = nullptr;
    QSlider* levelSlider_ = nullptr;
    QCheckBox* skipWelcomeCheck_ = nullptr;
    QGroupBox* decideGroup_ = nullptr;
    QPushButton* backButton_ = nullptr;
    QPushButton* nextButton_ = nullptr;
    QPushButton* finishButton_ = nullptr;
    QPushButton* startButton_ = nullptr;
};

}  // namespace vantrel::ui
