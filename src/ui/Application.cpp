#include "ui/Application.h"

#include <QApplication>
#include <QTimer>
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "app/DisplayPlatform.h"
#include "app/RunMode.h"
#include "files/InstanceGuard.h"
#include "present/AppIcon.h"
#include "recording/LevelProbe.h"
#include "recording/Recorder.h"
#include "ui/ControlWindow.h"
#include "ui/LevelOptimizerRun.h"
#include "ui/Program.h"
#include "ui/RemoteControl.h"
#include "ui/TimerPanel.h"
#include "ui/TrayAvailability.h"
#include "ui/TrayController.h"
#include "ui/TrayIcon.h"

namespace vantrel::ui {

namespace {
constexpr int TrayLookMs = 500;
// How long a second start waits for the first to take its name on the bus.
constexpr int RemoteWaitMs = 10000;

}  // namespace

int runVantrel(int argc, char** argv, const CaptureFactory& createCapture) {
    // A file-size limit is then a write that fails, reported as a full disk,
    // not a process killed mid-recording.
    std::signal(SIGXFSZ, SIG_IGN);
    // A bad timer starts nothing, here or in the running instance.
    const app::TimerOptions timerOptions =
        app::timerOptionsFrom(std::vector<std::string>(argv + 1, argv + argc));
    if (const auto* bad = std::get_if<app::TimerOptionError>(&timerOptions)) {
        std::fputs(bad->message.c_str(), stderr);
        return 2;
    }
    const bool timerAsked = !std::holds_alternative<std::monostate>(timerOptions);
    // Held until the process ends; a second start leaves without a word, or
    // hands its command to the first.
    if (files::acquireInstanceGuard() == files::GuardResult::AlreadyRunning) {
        const auto command =
            app::remoteCommandFrom(std::vector<std::string>(argv + 1, argv + argc));
        if (!command && !timerAsked) return 0;
        QCoreApplication sender(argc, argv);
        if ((!timerAsked || sendTimerToRunningInstance(timerOptions, RemoteWaitMs)) &&
            (!command || sendToRunningInstance(*command, RemoteWaitMs)))
            return 0;
        std::fprintf(stderr, "vantrel: the running instance did not take the command\n");
        return 1;
    }

    // The toolkit keeps argc and argv for its lifetime: all of it lives until return.
    std::string platform = app::chosenPlatform(app::currentDisplayEnvironment(),
                                               std::vector<std::string>(argv + 1, argv + argc));
    std::string platformOption = "-platform";
    std::vector<char*> toolkitArgv(argv, argv + argc);
    if (!platform.empty())
        toolkitArgv.insert(toolkitArgv.begin() + 1, {platformOption.data(), platform.data()});
    toolkitArgv.push_back(nullptr);
    int toolkitArgc = static_cast<int>(toolkitArgv.size()) - 1;
    // Our windows are small, and Qt's shared-memory images cost a round trip
    // to the X server on every paint (each change of the tray's level icon):
    // more than sending their few pixels does. Read as the display opens; the
    // programs we start (a player, a browser) do not inherit it.
    const bool shmChosen = qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM");
    if (!shmChosen) qputenv("QT_XCB_NO_MITSHM", "1");
    QApplication application(toolkitArgc, toolkitArgv.data());
    if (!shmChosen) qunsetenv("QT_XCB_NO_MITSHM");
    // The StatusNotifierItem's Id and Title and the notifications' sender.
    // No display name: Qt would append it to every window title.
    QApplication::setApplicationName(QStringLiteral("Vantrel"));
    // The installed desktop entry; Wayland compositors match windows by it.
    QGuiApplication::setDesktopFileName(QStringLiteral("vantrel"));
    QApplication::setWindowIcon(present::appIcon());
    // Early, so that a second start finds the name while this one is busy
    // starting; what it sends is kept until the program is up.
    RemoteControl remote;
    remote.listen();
    // The toolkit has taken its own options out by now.
    const QStringList arguments = QCoreApplication::arguments();
    std::vector<std::string> args;
    for (qsizetype i = 1; i < arguments.size(); ++i) args.push_back(arguments[i].toStdString());
    const app::RunMode mode = app::modeFromArguments(args);

    const std::unique_ptr<audio::AudioCapture> capture = createCapture();
    if (!capture) return 1;
    if (mode == app::RunMode::WizardOnly) {
        recording::LevelProbe probe(*capture);
        return runWizardOnly(probe);
    }

    // Without a tray the control window is the program's face: never run on
    // invisible.
    const bool noTray = waitForSystemTray(TrayWaitSeconds) == TrayHost::None;

    const std::unique_ptr<Program> program = Program::start(*capture);
    if (!program) return 1;
    recording::Recorder& recorder = program->recorder();
    TrayController& controller = program->controller();
    program->offerLeftoversLater();

    std::unique_ptr<ControlWindow> controls;
    const auto showControls = [&](bool takeKeyboard) {
        if (controls) {
            if (controls->isMinimized()) controls->showNormal();
            controls->raise();
            return;
        }
        controls = std::make_unique<ControlWindow>(noTray ? noTrayNote() : QString());
        ControlWindow* w = controls.get();
        TrayController* c = &controller;
        QObject::connect(w, &ControlWindow::recordOrStopClicked, c, &TrayController::click);
        QObject::connect(w, &ControlWindow::pauseClicked, c, &TrayController::togglePause);
        QObject::connect(w, &ControlWindow::configClicked, c, &TrayController::configure);
        QObject::connect(w, &ControlWindow::helpClicked, c, &TrayController::help);
        QObject::connect(w, &ControlWindow::exitClicked, c, &TrayController::exit);
        QObject::connect(&recorder, &recording::Recorder::stateChanged, w,
                         &ControlWindow::setState);
        recorder.wantLiveMeter();
        QObject::connect(&recorder, &recording::Recorder::meterChanged, w,
                         &ControlWindow::setIconIndex);
        QObject::connect(c, &TrayController::closed, w, &ControlWindow::allowClose);
        connectTimerPanel(w->timerPanel(), program->timer());
        if (noTray) {
            // A tray that comes later takes the icon in, and the note would be
            // wrong from then on. Qt says nothing when that happens: looked at.
            auto* look = new QTimer(w);
            look->setInterval(TrayLookMs);
            QObject::connect(look, &QTimer::timeout, w, [w, look, &controller] {
                if (!controller.trayIcon().shownInTray()) return;
                w->dropNoTrayNote();
                look->stop();
            });
            look->start();
        }
        w->setState(recorder.state());
        w->setIconIndex(recorder.meterIndex());
        // Asked for from another process: the user is typing elsewhere.
        w->setAttribute(Qt::WA_ShowWithoutActivating, !takeKeyboard);
        w->show();
        w->setAttribute(Qt::WA_ShowWithoutActivating, false);
    };
    if (noTray || app::controlWindowRequested(args)) showControls(true);
    QObject::connect(&controller, &TrayController::controlWindowWanted, &controller,
                     [&showControls] { showControls(false); });
    remote.attach([&controller](app::RemoteCommand command) { controller.runFromAfar(command); });
    remote.attachTimer([&program](const app::TimerOptions& options) {
        applyTimerOptions(program->timer(), options);
    });
    if (timerAsked) remote.deliverTimer(timerOptions);
    // A first start with a command acts on it, once the event loop runs.
    if (const auto command = app::remoteCommandFrom(args);
        command && command != app::RemoteCommand::Window)
        remote.deliver(*command);
    // The windows are hidden most of the time; only the controller ends the program.
    QApplication::setQuitOnLastWindowClosed(false);
    QObject::connect(&controller, &TrayController::closed, &application, &QCoreApplication::quit,
                     Qt::QueuedConnection);
    return application.exec();
}

}  // namespace vantrel::ui
