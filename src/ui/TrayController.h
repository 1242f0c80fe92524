#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <memory>

#include "app/RunMode.h"
#include "present/TrayMenuState.h"
#include "recording/Commands.h"
#include "recording/Recorder.h"
#include "settings/SettingsStore.h"
#include "ui/SaveWindow.h"

class QAction;
class QMenu;

namespace vantrel::ui {

class NoticePopup;
class SettingsWindow;
class TrayIcon;

// The tray icon and its menu, turned into calls on the recorder; the settings
// window and the save window, opened when the recorder asks for them. Every
// face of the program (tray, menu, control window) goes through its slots,
// and what a command does in the recorder's state is read from one table
// (recording/Commands.h).
class TrayController : public QObject {
    Q_OBJECT
public:
    TrayController(recording::Recorder& recorder, settings::SettingsStore& store,
                   QObject* parent = nullptr);
    ~TrayController() override;

    // Shows the tray icon with the settings read at start-up in force.
    void start();

    TrayIcon& trayIcon() { return *tray_; }
    SettingsWindow& settingsWindow() { return *settings_; }
    NoticePopup& notices() { return *notices_; }
    QMenu& menu() { return *menu_; }
    // The save window while one is open.
    SaveWindow* saveWindow() const { return saveWindow_; }

public slots:
    // The tray's click: starts a recording or stops and offers it.
    void click();
    // The tray's double-click: the settings window, unless recording.
    void doubleClick();
    void togglePause();
    void configure();
    void help();
    // Ends the program; a running recording goes through the save window first.
    void exit();
    // A command sent from another process (a desktop's keyboard shortcut):
    // as from the tray, but the user is typing elsewhere, so nothing it opens
    // takes the keyboard. Window asks for controlWindowWanted.
    void runFromAfar(app::RemoteCommand command);

signals:
    // The program ends now.
    void closed();
    // The control window is asked for; it shows without taking the keyboard.
    void controlWindowWanted();

private:
    void buildMenu();
    void applyMenuState(const present::TrayMenuState& state);
    void stateChanged(recording::RecorderState state);
    void openSaveWindow(const QString& path);
    void saveWindowClosed(SaveWindow* window);
    // Notes that the user asks for the stop, when a recording runs.
    void noteUserStop();
    // Now, or once the recording in progress is saved.
    void configureWhenIdle();
    void finish();
    // The device is gone: why is told, then the program ends.
    void deviceLost(const QString& why);
    // Does what the command does in the recorder's state now, showing what
    // escapes it.
    void run(recording::Command command);
    void perform(recording::Effect effect);

    recording::Recorder& recorder_;
    settings::SettingsStore& store_;
    std::unique_ptr<NoticePopup> notices_;
    std::unique_ptr<SettingsWindow> settings_;
    std::unique_ptr<QMenu> menu_;
    TrayIcon* tray_ = nullptr;
    QPointer<SaveWindow> saveWindow_;

    // Only on StatusNotifierItem hosts, whose click may open the menu.
    QAction* record_ = nullptr;
    QAction* pause_ = nullptr;
    QAction* stop_ = nullptr;
    QAction* config_ = nullptr;
    QAction* help_ = nullptr;
    QAction* exit_ = nullptr;

    // The stop under way was asked for by the user (a click, Stop, Exit, the
    // control window): its "Save as" takes the keyboard. Any other offer
    // (the recorder stopped by itself, a recovered recording) leaves the
    // keyboard where the user is typing.
    bool userStopAsked_ = false;
    // A command of the user's is running: what it fails at is shown at once.
    bool inUserCommand_ = false;
    bool fromAfar_ = false;
    bool settingsWhenIdle_ = false;
    bool exitWhenIdle_ = false;
};

}  // namespace vantrel::ui
