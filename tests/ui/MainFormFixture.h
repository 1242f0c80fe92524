#pragma once

// Helpers shared by the main window's widget tests: a clean application
// folder, the settings file, the scripted prompt and the notices shown.

#include <QApplication>
#include <QLineEdit>
#include <QStringList>
#include <QTimer>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>

#include "app/AppFolder.h"
#include "app/Settings.h"
#include "audio/SimulatedSoundCard.h"
#include "ui/EndProgram.h"
#include "ui/NoticePopup.h"
#include "ui/NoticeWindow.h"
#include "ui/Prompt.h"
#include "ui/SavePanel.h"
#include "ui/TFormSave.h"

namespace vantrel::test {

namespace fs = std::filesystem;

// The application folder the test wrapper made for this process.
inline std::string TestAppDir() {
    static const std::string dir = std::getenv("VANTREL_APP_DIR");
    return dir;
}

// Back to an empty application folder, unscripted history, no program end.
inline void ResetWorld() {
    ::setenv("VANTREL_APP_DIR", TestAppDir().c_str(), 1);
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(TestAppDir(), ec))
        fs::remove_all(entry.path(), ec);
    ui::Prompt::SetScripted(true);
    ui::Prompt::SetNextAnswers({});
    ui::Prompt::SetNextAnswerHook({});
    ui::Prompt::ClearHistory();
    ui::ResetProgramEnded();
}

inline std::string SettingsPath() { return app::SettingsFilePath(); }

inline void WriteTextFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

inline std::string ReadTextFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Texts of the prompts shown since the last reset.
inline QStringList PromptTexts() {
    QStringList texts;
    for (const ui::Prompt::Shown& shown : ui::Prompt::History()) texts << shown.text;
    return texts;
}

// A text as a notice shows it: a carriage return breaks the line.
inline QString Shown(QString text) { return text.replace(QLatin1Char('\r'), QLatin1Char('\n')); }

// Texts of the notices showing now.
inline QStringList NoticeTexts(ui::NoticePopup& notices) {
    QStringList texts;
    for (QWidget* window : notices.OpenWindows())
        if (auto* notice = qobject_cast<ui::NoticeWindow*>(window)) texts << notice->Text();
    return texts;
}

// Closes the notices showing now, so that later ones find room on the screen.
inline void CloseNotices(ui::NoticePopup& notices) {
    for (QWidget* window : notices.OpenWindows()) window->close();
    QApplication::processEvents();
}

// The simulated card with its default inputs all playing one tone; blocks
// arrive only when the test pumps them.
inline audio::SimulatedOptions ManualToneCard(double frequency = 1000.0) {
    audio::SimulatedOptions options;
    for (audio::SimulatedInput& input : options.inputs) {
        input.signal.kind = audio::SignalSpec::Kind::Sine;
        input.signal.frequencyLeft = input.signal.frequencyRight = frequency;
        input.signal.amplitudeLeft = input.signal.amplitudeRight = 0.5;
    }
    options.pace = audio::SimulatedOptions::Pace::Manual;
    return options;
}

// Types a file name into the save dialog's panel and presses its Save.
inline void SaveAs(ui::TFormSave& dialog, const QString& path) {
    dialog.PanelSaveDlg->FileNameEdit()->setText(path);
    dialog.PanelSaveDlg->ClickSave();
}

// Acts on the save dialog once it runs modally; the action must close it.
// Stops watching when it goes out of scope.
class SaveDialogWatch {
public:
    explicit SaveDialogWatch(std::function<void(ui::TFormSave&)> act) : act_(std::move(act)) {
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            auto* dialog = qobject_cast<ui::TFormSave*>(QApplication::activeModalWidget());
            if (!dialog || !dialog->isVisible()) return;
            timer_.stop();
            ++seen_;
            act_(*dialog);
        });
        timer_.start();
    }
    int Seen() const { return seen_; }

private:
    std::function<void(ui::TFormSave&)> act_;
    QTimer timer_;
    int seen_ = 0;
};

}  // namespace vantrel::test
