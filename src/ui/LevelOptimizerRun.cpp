#include "ui/LevelOptimizerRun.h"

#include <QApplication>
#include <exception>
#include <memory>
#include <optional>

#include "Product.h"
#include "ui/LevelWizard.h"
#include "ui/Prompt.h"

namespace vantrel::ui {

namespace {
constexpr int HandedInLevel = LevelMax;
}  // namespace

OptimizerResult runLevelOptimizer(recording::LevelProbe& probe, QWidget* parent,
                                  const std::string& inputId, bool hideWizardWelcome) {
    OptimizerResult result{inputId, HandedInLevel, hideWizardWelcome, false};
    auto wizard = std::make_unique<LevelWizard>(
        probe, parent, WizardChoice{inputId, HandedInLevel, hideWizardWelcome});
    if (wizard->setupFailed()) {
        result.ended = true;
        return result;
    }

    // Whatever escapes the run, the settings window still gets its values back.
    std::optional<QString> escaped;
    try {
        // Listening starts before the window shows when the welcome page is skipped.
        wizard->showFirstPage();
        wizard->exec();
    } catch (const std::exception& e) {
        escaped = QString::fromUtf8(e.what());
    } catch (...) {
        escaped = QStringLiteral("Unexpected error.");
    }

    const WizardChoice chosen = wizard->choice();
    result.level = chosen.level;
    result.inputId = chosen.inputId;
    result.hideWizardWelcome = chosen.hideWelcome;
    probe.close();
    wizard.reset();
    if (escaped) Prompt::error(parent, *escaped);
    return result;
}

int runWizardOnly(recording::LevelProbe& probe) {
    LevelWizard wizard(probe);
    if (wizard.setupFailed()) return 1;
    QObject::connect(&wizard, &QDialog::finished, qApp, [] { QCoreApplication::exit(0); });
    wizard.show();
    const int code = QApplication::exec();
    // The end of the program releases the devices.
    probe.close();
    return code;
}

}  // namespace vantrel::ui
