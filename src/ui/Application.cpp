#include "ui/Application.h"

#include <QApplication>
#include <csignal>
#include <string>
#include <vector>

#include "app/InstanceGuard.h"
#include "app/RunMode.h"
#include "audio/AudioBackend.h"
#include "ui/LevelOptimizerRun.h"
#include "ui/TFormMain.h"
#include "ui/TrayAvailability.h"

namespace vantrel::ui {

int RunVantrel(int argc, char** argv) {
    // A file-size limit is then a write that fails, reported as a full disk,
    // not a process killed mid-recording.
    std::signal(SIGXFSZ, SIG_IGN);
    // Held until the process ends; a second start leaves without a word.
    if (app::AcquireInstanceGuard() == app::GuardResult::AlreadyRunning) return 0;

    QApplication application(argc, argv);
    // The toolkit has taken its own options out by now.
    const QStringList arguments = QCoreApplication::arguments();
    std::vector<std::string> args;
    for (qsizetype i = 1; i < arguments.size(); ++i) args.push_back(arguments[i].toStdString());
    const app::RunMode mode = app::ModeFromArguments(args);

    const std::unique_ptr<audio::AudioCapture> capture = audio::CreateAudioBackend();
    if (!capture) return 1;
    if (mode == app::RunMode::WizardOnly) return RunWizardOnly(*capture);

    // The tray icon is the program's only face: never run on invisible.
    if (!WaitForSystemTray(TrayWaitSeconds)) {
        ShowNoTrayMessage();
        return 1;
    }

    TFormMain form(*capture);
    if (form.CreateFailed()) return 1;
    // The window is hidden most of the time; only FormClose ends the program.
    QApplication::setQuitOnLastWindowClosed(false);
    QObject::connect(&form, &TFormMain::Closed, &application, &QCoreApplication::quit,
                     Qt::QueuedConnection);
    return application.exec();
}

}  // namespace vantrel::ui
