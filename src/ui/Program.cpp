/*
 * Builds the running program around one recorder and connects its parts. start opens the device
 * first, then makes the settings, the tray controller, the timer, the sleep inhibitor and the
 * shortcut; the controller must come before the timer and the shortcut, whose signals are
 * connected to it. Those signals reach it as remote commands, notices or a new tray hint.
 * offerLeftoversLater is called separately, and leaves its messages to the event loop.
 */
#include "ui/Program.h"

#include <QTimer>

#include "files/AppFolder.h"
#include "settings/Settings.h"
#include "ui/DeviceOpening.h"
#include "ui/NoticePopup.h"
#include "ui/Prompt.h"
#include "ui/StartupHint.h"
#include "ui/TrayIcon.h"

namespace vantrel::ui {

std::unique_ptr<Program> Program::start(audio::AudioCapture& capture) {
    // The constructor is private, so std::make_unique could not call it.
    std::unique_ptr<Program> program(new Program(capture));
    // No event loop runs yet: the box is all that can happen.
    if (!openDeviceOrExplain(
            [&] { return program->recorder_.open(); },
            {.caption = MessageCaption,
             .text = QStringLiteral("Can not initiate defualt recording device.")}))
        return nullptr;
    program->settings_ = std::make_unique<settings::SettingsStore>(&settings::settingsFilePath);
    program->controller_ =
        std::make_unique<TrayController>(program->recorder_, *program->settings_);
    program->controller_->start();
    program->makeTimer();
    program->sleepInhibitor_ = std::make_unique<SleepInhibitor>(
        program->recorder_, QDBusConnection::systemBus(), QDBusConnection::sessionBus());
    program->startShortcut();
    return program;
}

void Program::startShortcut() {
    shortcut_ =
        std::make_unique<GlobalShortcut>(settings_->shortcut(), QDBusConnection::sessionBus());
    // The controller is also the context object of the connection, so the captured pointer is not
    // used after the controller is gone.
    TrayController* controller = controller_.get();
    // As `vantrel --toggle`: the user is typing in another window.
    QObject::connect(shortcut_.get(), &GlobalShortcut::activated, controller,
                     [controller] { controller->runFromAfar(app::RemoteCommand::Toggle); });
    QObject::connect(
        shortcut_.get(), &GlobalShortcut::refused, &controller->notices(),
        [controller](const QString& text) { controller->notices().showNotice(text, QString()); });
    // Once the event loop runs: the tray is up to show what went wrong.
    QTimer::singleShot(0, shortcut_.get(), &GlobalShortcut::start);
}

void Program::makeTimer() {
    timer_ = std::make_unique<recording::RecordingTimer>(recorder_);
    TrayController* controller = controller_.get();
    // The user may be typing elsewhere when it comes: nothing it opens
    // takes the keyboard.
    QObject::connect(timer_.get(), &recording::RecordingTimer::startWanted, controller,
                     [controller] { controller->runFromAfar(app::RemoteCommand::Toggle); });
    QObject::connect(timer_.get(), &recording::RecordingTimer::stopWanted, controller,
                     [controller] { controller->runFromAfar(app::RemoteCommand::Stop); });
    QObject::connect(timer_.get(), &recording::RecordingTimer::notice, &controller->notices(),
                     &NoticePopup::showNotice);
    // An empty description leaves the title alone as the hint; otherwise the description follows
    // on a second line.
    QObject::connect(timer_.get(), &recording::RecordingTimer::changed, controller, [this] {
        const QString set = timer_->description();
        controller_->trayIcon().setHint(set.isEmpty() ? ApplicationTitle
                                                      : ApplicationTitle + QLatin1Char('\n') + set);
    });
}

namespace {

// Gives the text to show for a claim, or an empty string when there is nothing to tell. A missing
// folder is checked before the refusal, because then nothing can be recorded, whatever the reason
// was.
QString claimNotice(const files::TempFolderClaim& claim) {
    if (claim.folder.empty())
        return QStringLiteral(
            "No temporary folder of your own could be made,\rso nothing can be "
            "recorded.");
    switch (claim.refusal) {
        case files::TempFolderRefusal::None:
            return {};
        case files::TempFolderRefusal::InUse:
            return QStringLiteral(
                "Another Vantrel is using the temporary folder.\rThis one records into a folder "
                "of its own.");
        case files::TempFolderRefusal::NotOurs:
            return QStringLiteral(
                "The temporary folder is a link or another user's.\rA folder of your own is used "
                "instead.");
        case files::TempFolderRefusal::Unusable:
            // Leaves the switch for the general message below.
            break;
    }
    return QStringLiteral(
        "The temporary folder cannot be made or locked.\rA folder of your own is used instead.");
}

}  // namespace

void Program::offerLeftoversLater() {
    // The claim is made at once; only the notice and the offer wait for the event loop, working on
    // a copy of the claim.
    const files::TempFolderClaim claim = files::claimTempFolder();
    // With the recorder as context, the call is dropped if the recorder goes before the loop runs.
    QTimer::singleShot(0, &recorder_, [this, claim] {
        // A click on it opens the folder the recordings go to.
        if (const QString text = claimNotice(claim); !text.isEmpty())
            emit recorder_.notice(text, QString::fromStdString(claim.folder));
        // This instance's own folder comes first: orphans A and B with folder C give C, A, B.
        // Without a folder of its own, only the orphans are offered.
        std::vector<std::string> folders = claim.orphans;
        if (!claim.folder.empty()) folders.insert(folders.begin(), claim.folder);
        recorder_.offerLeftovers(folders);
    });
}

}  // namespace vantrel::ui
