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
class TFormWizard : public QDialog {
    Q_OBJECT
public:
    // Runs FormCreate; when it fails (message shown, EndProgram called),
    // SetupFailed() is true and the wizard must not be shown.
    explicit TFormWizard(audio::AudioCapture& capture, QWidget* parent = nullptr);
    ~TFormWizard() override;

    bool SetupFailed() const { return setupFailed_; }

    // Handlers.
    void ComboRecChannelChange();
    void PageWelcomePage();
    void PageOPTPage();
    void PageOPTExitPage();
    void PageDecidePage();
    void SliderVOLChange();
    void BtnStartClick();
    void BtnNextClick();
    void BtnBackClick();
    void BtnFinishClick();

    // The optimizer level (GaugeVOL's value).
    int OptimizerLevel() const;

    // Controls; the main window hands values in and takes them back.
    WizardPages* Wizard = nullptr;
    QComboBox* ComboRecChannel = nullptr;
    QProgressBar* GaugeLeft = nullptr;
    QProgressBar* GaugeRight = nullptr;
    QProgressBar* GaugeVOL = nullptr;
    QSlider* SliderVOL = nullptr;
    QCheckBox* CheckW1 = nullptr;
    QGroupBox* GroupW3 = nullptr;
    QPushButton* BtnBack = nullptr;
    QPushButton* BtnNext = nullptr;
    QPushButton* BtnFinish = nullptr;
    QPushButton* BtnStart = nullptr;
    QWidget* PageWelcome = nullptr;
    QWidget* PageOPT = nullptr;
    QWidget* PageDecide = nullptr;
    QLabel* ImageBG = nullptr;
    QLabel* ImageBG1 = nullptr;

private:
    bool FormCreate();
    // Capture thread: the peaks of each block cross over.
    bool onBlock();
    void OptimizerStep(std::uint64_t listening, int left, int right);

    audio::AudioCapture& capture_;
    bool setupFailed_ = false;
    int listenInput_ = -1;
    std::atomic<std::uint64_t> listening_{0};  // 0: not listening
    std::uint64_t listeningCount_ = 0;         // numbers each listening start
};

}  // namespace vantrel::ui
