#include "ui/TrayController.h"

#include <QAction>
#include <QMenu>
#include <QScopedValueRollback>
#include <exception>
#include <utility>

#include "files/AppFolder.h"
#include "files/Folders.h"
#include "files/HelpFile.h"
#include "present/TrayIconSet.h"
#include "recording/LevelIcon.h"
#include "settings/Settings.h"
#include "ui/LinkOpener.h"
#include "ui/NoticePopup.h"
#include "ui/Prompt.h"
#include "ui/SaveWindow.h"
#include "ui/SettingsWindow.h"
#include "ui/StartupHint.h"
#include "ui/TrayIcon.h"
#include "ui/WindowPlacement.h"

namespace vantrel::ui {

using recording::RecorderState;

TrayController::TrayController(recording::Recorder& recorder, settings::SettingsStore& store,
                               QObject* parent)
    : QObject(parent),
      recorder_(recorder),
      store_(store),
      notices_(std::make_unique<NoticePopup>()),
      settings_(std::make_unique<SettingsWindow>(recorder, store, *notices_)) {
    buildMenu();
    tray_ = new TrayIcon(this);
    tray_->setIconList(present::makeTrayIcons());
    tray_->setHint(ApplicationTitle);
    // Hosts that draw their own copy may show the menu before it first pops up.
    applyMenuState(present::menuStateFor(recorder_.state()));
    tray_->setPopupMenu(menu_.get());
    tray_->setIconIndex(recorder_.iconIndex());

    connect(tray_, &TrayIcon::clicked, this, &TrayController::click);
    connect(tray_, &TrayIcon::doubleClicked, this, &TrayController::doubleClick);
    connect(tray_, &TrayIcon::menuAboutToOpen, this,
            [this] { applyMenuState(present::menuStateFor(recorder_.state())); });

    connect(&recorder_, &recording::Recorder::stateChanged, this, &TrayController::stateChanged);
    connect(&recorder_, &recording::Recorder::iconChanged, tray_, &TrayIcon::setIconIndex);
    connect(&recorder_, &recording::Recorder::offerRecording, this,
            &TrayController::openSaveWindow);
    connect(&recorder_, &recording::Recorder::notice, notices_.get(), &NoticePopup::showNotice);
    // On an XEmbed tray the start-up balloon stands where the notices slide out.
    connect(notices_.get(), &NoticePopup::shown, tray_, &TrayIcon::withdrawBalloon);
    connect(&recorder_, &recording::Recorder::failed, this, [this](const QString& text) {
        // A failure of the recorder's own stop waits beside the user's work.
        if (inUserCommand_ || userStopAsked_)
            Prompt::error(settings_.get(), text);
        else
            Prompt::errorAside(settings_.get(), text);
    });
    connect(settings_.get(), &SettingsWindow::helpRequested, this, &TrayController::help);
    connect(settings_.get(), &SettingsWindow::closeRequested, this, &TrayController::exit);
    connect(settings_.get(), &SettingsWindow::deviceLost, this, &TrayController::deviceLost);
    LinkOpener::setCommand(recording::SettingsLink, [this] { configureWhenIdle(); });
}

TrayController::~TrayController() {
    LinkOpener::setCommand(recording::SettingsLink, {});
    delete saveWindow_;
}

void TrayController::buildMenu() {
    menu_ = std::make_unique<QMenu>();
    const auto add = [this](std::string_view caption) {
        return menu_->addAction(QString::fromUtf8(caption.data(), qsizetype(caption.size())));
    };
    record_ = add(present::RecordCaption);
    record_->setVisible(false);
    pause_ = add(present::PauseCaption);
    stop_ = add(present::StopCaption);
    menu_->addSeparator();
    config_ = add(present::ConfigCaption);
    menu_->addSeparator();
    help_ = add(present::HelpCaption);
    menu_->addSeparator();
    exit_ = add(present::ExitCaption);
    connect(record_, &QAction::triggered, this, [this] { run(recording::Command::Record); });
    connect(pause_, &QAction::triggered, this, &TrayController::togglePause);
    connect(stop_, &QAction::triggered, this, [this] { run(recording::Command::Stop); });
    connect(config_, &QAction::triggered, this, &TrayController::configure);
    connect(help_, &QAction::triggered, this, &TrayController::help);
    connect(exit_, &QAction::triggered, this, &TrayController::exit);
}

void TrayController::start() {
    const QString missing = store_.startRecorder(recorder_);
    settings_->showSetup();
    if (!missing.isEmpty()) notices_->showNotice(missing, recording::SettingsLink);
    tray_->setVisible(true);
    record_->setVisible(tray_->onStatusNotifierHost());
    showStartupHint(*tray_);
}

void TrayController::run(recording::Command command) {
    // Hosts that draw their own copy of the menu pass its clicks on even
    // while the tray is off (level optimizer, shutdown): the table refuses them.
    const recording::Effect effect = recording::effectOf(command, recorder_.state());
    if (effect == recording::Effect::None) return;
    const QScopedValueRollback userCommand(inUserCommand_, true);
    try {
        perform(effect);
    } catch (const std::exception& e) {
        Prompt::error(settings_.get(), QString::fromLocal8Bit(e.what()));
    } catch (...) {
        Prompt::error(settings_.get(), QStringLiteral("An unexpected error occurred."));
    }
}

void TrayController::perform(recording::Effect effect) {
    using recording::Effect;
    switch (effect) {
        case Effect::None:
            return;
        case Effect::Start:
        case Effect::Stop:
            settings_->hide();
            noteUserStop();
            return recorder_.toggle();
        case Effect::Pause:
        case Effect::Resume:
            return recorder_.togglePause();
        case Effect::OpenSettings:
            return settings_->present();
        case Effect::SettingsRefused:
            return notices_->showNotice(
                QStringLiteral("Configuration is disabled while recording is in progress."),
                QString());
        case Effect::OpenHelp:
            return LinkOpener::open(
                QString::fromStdString(files::helpFile(files::currentFolders().data)));
        case Effect::Exit:
            return finish();
        case Effect::StopThenExit:
            // Ends once the recording has been through the save window.
            exitWhenIdle_ = true;
            noteUserStop();
            recorder_.stop();
            if (recorder_.state() == RecorderState::Idle) finish();
            return;
    }
}

void TrayController::noteUserStop() {
    if (fromAfar_) return;
    const RecorderState state = recorder_.state();
    if (state == RecorderState::Recording || state == RecorderState::Paused) userStopAsked_ = true;
}

void TrayController::click() { run(recording::Command::RecordOrStop); }

void TrayController::doubleClick() { run(recording::Command::DoubleClick); }

void TrayController::togglePause() { run(recording::Command::Pause); }

void TrayController::configure() { run(recording::Command::Config); }

void TrayController::help() { run(recording::Command::Help); }

void TrayController::exit() { run(recording::Command::Exit); }

void TrayController::runFromAfar(app::RemoteCommand command) {
    using app::RemoteCommand;
    if (command == RemoteCommand::Window) {
        // Not while the optimizer holds the input, nor once the program ends.
        if (recording::shownAs(recorder_.state()) == recorder_.state()) emit controlWindowWanted();
        return;
    }
    const QScopedValueRollback afar(fromAfar_, true);
    run(command == RemoteCommand::Toggle ? recording::Command::RecordOrStop
        : command == RemoteCommand::Stop ? recording::Command::Stop
                                         : recording::Command::Pause);
}

void TrayController::finish() {
    settings_->allowClose();
    // Closed: the tray is off and every command refused from here on.
    recorder_.close();
    emit closed();
}

void TrayController::deviceLost(const QString& why) {
    // Nothing starts meanwhile.
    recorder_.close();
    if (why.isEmpty()) return finish();
    // The program ends once the user has closed the box.
    Prompt::error(settings_.get(), why, [this] { finish(); });
}

void TrayController::configureWhenIdle() {
    if (recorder_.state() == RecorderState::Idle)
        settings_->present();
    else if (recorder_.state() != RecorderState::Closed)
        settingsWhenIdle_ = true;
}

void TrayController::stateChanged(RecorderState state) {
    applyMenuState(present::menuStateFor(state));
    // Off while the optimizer holds the input and once the program ends.
    tray_->setEnabled(state != RecorderState::Lent && state != RecorderState::Closed);
    tray_->setAutoPopup(state != RecorderState::Saving);
    // A click made while saving must not start a recording once it is done.
    tray_->cancelPendingClick();
    if (state != RecorderState::Idle) return;
    // A stop that offered nothing (no sound) leaves nothing to give the keyboard to.
    userStopAsked_ = false;
    if (exitWhenIdle_) return finish();
    if (settingsWhenIdle_) {
        settingsWhenIdle_ = false;
        settings_->present();
    }
}

void TrayController::applyMenuState(const present::TrayMenuState& state) {
    const std::vector<present::TrayMenuItem> items =
        present::menuItems(state, pause_->text().toStdString(), record_->isVisible());
    QAction* const actions[] = {record_, pause_, stop_, config_, help_, exit_};
    for (std::size_t i = 0; i < items.size(); ++i) {
        actions[i]->setText(QString::fromStdString(items[i].caption));
        actions[i]->setEnabled(items[i].enabled);
    }
}

void TrayController::openSaveWindow(const QString& path) {
    try {
        // The offer may come a while after the stop was asked for: the flag,
        // not the call stack, says whose stop it was.
        auto* window = new SaveWindow(path, store_.lastSaveDir(),
                                      std::exchange(userStopAsked_, false), *notices_);
        saveWindow_ = window;
        // Clear of the notices, such as the one that explains this window.
        placeAtBottomRight(window, notices_->openGeometries());
        connect(window, &QDialog::finished, this, [this, window] { saveWindowClosed(window); });
        // Qt hands the keyboard to a modal window as it maps it: one that
        // waits for the user's click is not modal (the tray and the control
        // window are inert while saving all the same).
        if (window->takesKeyboard())
            window->open();
        else
            window->show();
    } catch (const std::exception& e) {
        // The recording stays in the temporary folder and is offered at the next start.
        Prompt::error(settings_.get(), QString::fromLocal8Bit(e.what()));
        recorder_.saveFinished();
    }
}

void TrayController::saveWindowClosed(SaveWindow* window) {
    window->deleteLater();
    saveWindow_ = nullptr;
    QString error;
    const bool written =
        store_.rememberSaveDir(window->chosenFolder().value_or(store_.lastSaveDir()), &error);
    // Idle (or the next recording offered) before anything is said: the
    // recording is done with.
    recorder_.saveFinished();
    if (!written) Prompt::error(settings_.get(), error);
}

}  // namespace vantrel::ui
