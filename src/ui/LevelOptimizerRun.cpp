#include "ui/LevelOptimizerRun.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QSlider>
#include <exception>
#include <memory>
#include <optional>

#include "app/DefaultInput.h"
#include "app/Product.h"
#include "ui/EndProgram.h"
#include "ui/InputList.h"
#include "ui/Prompt.h"
#include "ui/TFormWizard.h"
#include "ui/WizardPages.h"

namespace vantrel::ui {

namespace {
constexpr std::uint32_t OutputRate = 44100;
constexpr int HandedInLevel = LevelMax;
}  // namespace

OptimizerResult RunLevelOptimizer(audio::AudioCapture& capture, QWidget* mainWindow, int input,
                                  bool hideWizardWelcome) {
    OptimizerResult result{input, HandedInLevel, hideWizardWelcome, false};
    std::string inputId = capture.RecordGetInputId(input);
    capture.RecordFree();
    capture.Free();

    auto wizard = std::make_unique<TFormWizard>(capture, mainWindow);
    if (wizard->SetupFailed()) {
        result.ended = true;
        return result;
    }

    // Whatever escapes the run, the main window still gets its values and its devices back.
    std::optional<QString> escaped;
    try {
        // By identity; by place when the capture names none (not opened).
        wizard->ComboRecChannel->setCurrentIndex(
            inputId.empty() ? input
                            : wizard->ComboRecChannel->findData(QString::fromStdString(inputId)));
        wizard->SliderVOL->setValue(HandedInLevel);
        wizard->CheckW1->setChecked(hideWizardWelcome);
        // Listening starts before the window shows when the welcome page is skipped.
        wizard->Wizard->ActivatePage(wizard->CheckW1->isChecked() ? 1 : 0);
        wizard->exec();
    } catch (const std::exception& e) {
        escaped = QString::fromUtf8(e.what());
    } catch (...) {
        escaped = QStringLiteral("Unexpected error.");
    }

    result.level = wizard->SliderVOL->value();
    inputId = SelectedInputId(*wizard->ComboRecChannel);
    result.hideWizardWelcome = wizard->CheckW1->isChecked();
    capture.RecordFree();
    capture.Free();
    wizard.reset();

    if (escaped) Prompt::Error(mainWindow, *escaped);

    if (!capture.RecordInit(-1) || !capture.Init(-1, OutputRate, 0, mainWindow)) {
        capture.RecordFree();
        capture.Free();
        Prompt::Error(mainWindow, QStringLiteral("Can not re-initiate defualt recording device."));
        EndProgram();
        result.ended = true;
        return result;
    }
    result.input = app::FindInputById(capture, inputId);
    return result;
}

int RunWizardOnly(audio::AudioCapture& capture) {
    TFormWizard wizard(capture);
    if (wizard.SetupFailed()) return 1;
    QObject::connect(&wizard, &QDialog::finished, qApp, [] { QCoreApplication::exit(0); });
    wizard.show();
    const int code = QApplication::exec();
    // The end of the program releases the devices.
    capture.RecordFree();
    capture.Free();
    return code;
}

}  // namespace vantrel::ui
