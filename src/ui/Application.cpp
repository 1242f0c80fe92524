#include "ui/Application.h"

#include <QApplication>
#include <csignal>
#include <string>
#include <vector>

#include "app/AppIcon.h"
#include "app/InstanceGuard.h"
#include "app/RunMode.h"
#include "ui/ControlWindow.h"
#include "ui/LevelOptimizerRun.h"
#include "ui/TFormMain.h"
#include "ui/TrayAvailability.h"
#include "ui/TrayIcon.h"

namespace vantrel::ui {

int RunVantrel(int argc, char** argv, const CaptureFactory& createCapture) {
    // A file-size limit is then a write that fails, reported as a full disk,
    // not a process killed mid-recording.
    std::signal(SIGXFSZ, SIG_IGN);
    // Held until the process ends; a second start leaves without a word.
    if (app::AcquireInstanceGuard() == app::GuardResult::AlreadyRunning) return 0;

    QApplication application(argc, argv);
    // The StatusNotifierItem's Id and Title and the notifications' sender.
    // No display name: Qt would append it to every window title.
    QApplication::setApplicationName(QStringLiteral("Vantrel"));
    // The installed desktop entry; Wayland compositors match windows by it.
    QGuiApplication::setDesktopFileName(QStringLiteral("vantrel"));
    QApplication::setWindowIcon(app::AppIcon());
    // The toolkit has taken its own options out by now.
    const QStringList arguments = QCoreApplication::arguments();
    std::vector<std::string> args;
    for (qsizetype i = 1; i < arguments.size(); ++i) args.push_back(arguments[i].toStdString());
    const app::RunMode mode = app::ModeFromArguments(args);

    const std::unique_ptr<audio::AudioCapture> capture = createCapture();
    if (!capture) return 1;
    if (mode == app::RunMode::WizardOnly) return RunWizardOnly(*capture);

    // Without a tray the control window is the program's face: never run on
    // invisible.
    const bool noTray = WaitForSystemTray(TrayWaitSeconds) == TrayHost::None;

    TFormMain form(*capture);
    if (form.CreateFailed()) return 1;
    std::unique_ptr<ControlWindow> controls;
    if (noTray || app::ControlWindowRequested(args)) {
        controls = std::make_unique<ControlWindow>(noTray ? NoTrayNote() : QString());
        ControlWindow* w = controls.get();
        QObject::connect(w, &ControlWindow::recordOrStopClicked, &form, &TFormMain::TrayIconClick);
        QObject::connect(w, &ControlWindow::pauseClicked, &form, &TFormMain::MenuPauseClick);
        QObject::connect(w, &ControlWindow::configClicked, &form, &TFormMain::MenuConfigClick);
        QObject::connect(w, &ControlWindow::helpClicked, &form, &TFormMain::MenuHelpClick);
        QObject::connect(w, &ControlWindow::exitClicked, &form, &TFormMain::MenuExitClick);
        QObject::connect(&form, &TFormMain::StateChanged, w, &ControlWindow::setState);
        QObject::connect(&form, &TFormMain::Closed, w, &ControlWindow::allowClose);
        QObject::connect(form.TrayIcon, &TrayIcon::IconIndexChanged, w,
                         &ControlWindow::setIconIndex);
        w->setState(form.State());
        w->setIconIndex(form.TrayIcon->IconIndex());
        w->show();
    }
    // The window is hidden most of the time; only FormClose ends the program.
    QApplication::setQuitOnLastWindowClosed(false);
    QObject::connect(&form, &TFormMain::Closed, &application, &QCoreApplication::quit,
                     Qt::QueuedConnection);
    return application.exec();
}

}  // namespace vantrel::ui
