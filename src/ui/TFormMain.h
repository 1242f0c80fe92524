#pragma once

#include <QString>
#include <QWidget>
#include <cstdint>
#include <memory>

#include "audio/AudioCapture.h"
#include "recording/RecorderState.h"
#include "recording/RecordingControl.h"
#include "recording/TrayMenuState.h"

class QAbstractButton;
class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QMenu;
class QPushButton;
class QSlider;

namespace vantrel::ui {

class NoticePopup;
class TrayIcon;

// The settings window and owner of the tray icon, its menu and the recording
// control. Created hidden; the tray shows it on request.
class TFormMain : public QWidget, private recording::RecordingEvents {
    Q_OBJECT
public:
    // Runs FormCreate. When it fails (message shown, EndProgram called),
    // CreateFailed() is true and the window must not be shown.
    explicit TFormMain(audio::AudioCapture& capture, QWidget* parent = nullptr);
    ~TFormMain() override;

    bool CreateFailed() const { return createFailed_; }

    // Settings window.
    void FormShow();
    void SelectDefaultInput();
    void BtnOKClick();
    void BtnCancelClick();
    void SliderQualityChange();
    void SliderVolumeChange();
    void BtnVolOptClick();

    // Tray and recording.
    void TrayIconClick();
    void TrayIconDblClick();
    void PopupMenuPopup();
    // Enables and captions the menu's items for the recorder's state; runs at
    // every change of state, since some hosts draw the menu without asking.
    void UpdateTrayMenu();
    void StartRecording();
    void StopRecording();
    // The save dialog for a finished recording, with the tray inert meanwhile.
    void OfferForSaving(const QString& recordFileName);
    void PumpMessagesClick();
    void MenuPauseClick();
    void MenuConfigClick();
    void MenuHelpClick();
    void MenuExitClick();
    void LabelSupportClick();
    void LabelWebsiteClick();
    void LabelSupportMouseEnter(QLabel* label);
    void LabelSupportMouseLeave(QLabel* label);
    void ShutdownAudio();

    recording::RecordingControl& Recording() { return *recording_; }

    // Program-wide values stored as HideWiz1 and LastDir.
    bool HideWizardWelcome = false;
    QString LastSaveDir;

    // Controls.
    QComboBox* ComboChannels = nullptr;
    QSlider* SliderQuality = nullptr;
    QCheckBox* CheckStereo = nullptr;
    QCheckBox* CheckVBR = nullptr;
    QSlider* SliderVolume = nullptr;
    QPushButton* BtnVolOpt = nullptr;
    QLabel* LabelVersion = nullptr;
    QAbstractButton* BtnOK = nullptr;
    QAbstractButton* BtnCancel = nullptr;
    QLabel* LabelSupport = nullptr;
    QLabel* LabelWebsite = nullptr;
    QLabel* ImageHelp = nullptr;
    QMenu* PopupMenu = nullptr;
    // Only on StatusNotifierItem hosts, whose click may open the menu.
    QAction* MenuRecord = nullptr;
    QAction* MenuPause = nullptr;
    QAction* MenuStop = nullptr;
    QAction* MenuConfig = nullptr;
    QAction* MenuHelp = nullptr;
    QAction* MenuExit = nullptr;
    NoticePopup* MSNPopUp = nullptr;
    vantrel::ui::TrayIcon* TrayIcon = nullptr;

    // What the tray and the control window show.
    recording::RecorderState State();

signals:
    // After every change of state, with the new one.
    void StateChanged(recording::RecorderState state);
    // FormClose ran: the program ends.
    void Closed();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Capture thread: hand each effect over to the user-interface thread.
    void LevelIconChanged(std::uint64_t recordingId, int iconIndex) override;
    void EncodingFailed(std::uint64_t recordingId) override;
    void CaptureEnded(std::uint64_t recordingId) override;
    void DiskFellBehind(std::uint64_t recordingId) override;
    void LevelAlerted(std::uint64_t recordingId, recording::LevelAlert alert,
                      double seconds) override;
    // A notice, then the stop sequence if that recording is still the current one.
    void EndedWithNotice(std::uint64_t recordingId, const QString& notice);
    void SoundDropped(std::uint64_t recordingId, std::uint32_t milliseconds) override;
    // On the user-interface thread: whether an effect of that recording still applies.
    bool Current(std::uint64_t recordingId) const;

    void BuildControls();
    void BuildTray();
    bool FormCreate();
    void LoadSettings();
    void OfferLeftovers();
    bool RecordingInProgress();
    void RestoreTrayHandlers();
    void ApplyMenuState(const recording::TrayMenuState& state);
    // Now, or once the recording in progress is saved.
    void OpenSettingsWhenIdle();
    template <class Handler>
    void Guarded(Handler&& handler);

    audio::AudioCapture& capture_;
    std::unique_ptr<recording::RecordingControl> recording_;
    bool createFailed_ = false;
    bool shutDown_ = false;
    // Where the level watch draws its lines, and the input it names.
    recording::LevelWatchLimits watchLimits_;
    QString recordingInput_;
    // A notice asked for the settings window while recording.
    bool settingsAfterSaving_ = false;
    // The save dialog is open.
    bool saving_ = false;
    // The recording whose stop sequence has begun; its effects are dropped.
    std::uint64_t stopBegun_ = 0;
};

}  // namespace vantrel::ui
