#pragma once

// Helpers shared by the program's widget tests: the program as it starts, a
// clean application folder, the settings file, the scripted prompt and the
// notices shown.

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <QStringList>
#include <QTimer>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>

#include "files/AppFolder.h"
#include "settings/Settings.h"
#include "support/SaveWindowParts.h"
#include "support/TestSoundCard.h"
#include "ui/NoticePopup.h"
#include "ui/NoticeWindow.h"
#include "ui/Program.h"
#include "ui/Prompt.h"
#include "ui/SavePanel.h"
#include "ui/SaveWindow.h"
#include "ui/SettingsWindow.h"
#include "ui/TrayController.h"
#include "ui/TrayIcon.h"

namespace vantrel::test {

namespace fs = std::filesystem;

// The application folder the test wrapper made for this process.
inline std::string testAppDir() {
    static const std::string dir = std::getenv("VANTREL_APP_DIR");
    return dir;
}

// Back to an empty application folder and an empty prompt history.
inline void resetWorld() {
    ::setenv("VANTREL_APP_DIR", testAppDir().c_str(), 1);
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(testAppDir(), ec))
        fs::remove_all(entry.path(), ec);
    ui::Prompt::setScripted(true);
    ui::Prompt::setNextAnswers({});
    ui::Prompt::setNextAnswerHook({});
    ui::Prompt::clearHistory();
}

inline std::string settingsPath() { return settings::settingsFilePath(); }

inline void writeTextFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

inline std::string readTextFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Texts of the prompts shown since the last reset.
inline QStringList promptTexts() {
    QStringList texts;
    for (const ui::Prompt::Shown& shown : ui::Prompt::history()) texts << shown.text;
    return texts;
}

// A text as a notice shows it: a carriage return breaks the line.
inline QString shown(QString text) { return text.replace(QLatin1Char('\r'), QLatin1Char('\n')); }

// Texts of the notices showing now.
inline QStringList noticeTexts(ui::NoticePopup& notices) {
    QStringList texts;
    for (QWidget* window : notices.openWindows())
        if (auto* notice = qobject_cast<ui::NoticeWindow*>(window)) texts << notice->text();
    return texts;
}

// Closes the notices showing now, so that later ones find room on the screen.
inline void closeNotices(ui::NoticePopup& notices) {
    for (QWidget* window : notices.openWindows()) window->close();
    QApplication::processEvents();
}

// The simulated card with its default inputs all playing one tone; blocks
// arrive only when the test pumps them.
inline audio::SimulatedOptions manualToneCard(double frequency = 1000.0) {
    audio::SimulatedOptions options;
    for (audio::SimulatedInput& input : options.inputs) {
        input.signal.kind = audio::SignalSpec::Kind::Sine;
        input.signal.frequencyLeft = input.signal.frequencyRight = frequency;
        input.signal.amplitudeLeft = input.signal.amplitudeRight = 0.5;
    }
    options.pace = audio::SimulatedOptions::Pace::Manual;
    return options;
}

// The tone card with its first inputs named as a sound card names them.
inline audio::SimulatedOptions namedInputs() {
    audio::SimulatedOptions options = manualToneCard();
    const char* names[] = {"Microphone", "Line In", "Stereo Mix", "What U Hear"};
    for (std::size_t i = 0; i < options.inputs.size() && i < 4; ++i)
        options.inputs[i].name = names[i];
    return options;
}

// Types a file name into the save dialog's panel and presses its Save.
inline void saveAs(ui::SaveWindow& dialog, const QString& path) {
    test::saveWindowParts(dialog).savePanel->fileNameEdit()->setText(path);
    test::saveWindowParts(dialog).savePanel->clickSave();
}

// Acts on each save window that opens, in turn, with the actions given; each
// action must close its window. Stops watching when it goes out of scope.
class SaveDialogWatch {
public:
    using Act = std::function<void(ui::SaveWindow&)>;
    explicit SaveDialogWatch(Act act) : SaveDialogWatch(std::vector<Act>{std::move(act)}) {}
    explicit SaveDialogWatch(std::vector<Act> acts) : acts_(std::move(acts)) {
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            ui::SaveWindow* dialog = openSaveWindow();
            if (!dialog || dialog == last_.data() || !waiting()) return;
            last_ = dialog;
            acts_[seen_++](*dialog);
        });
        timer_.start();
        active() = this;
    }
    ~SaveDialogWatch() {
        if (active() == this) active() = nullptr;
    }
    int seen() const { return seen_; }
    bool waiting() const { return seen_ < int(acts_.size()); }

    // The save window showing now, if any.
    static ui::SaveWindow* openSaveWindow() {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<ui::SaveWindow*>(w); dialog && dialog->isVisible())
                return dialog;
        return nullptr;
    }
    static SaveDialogWatch*& active() {
        static SaveDialogWatch* watch = nullptr;
        return watch;
    }

private:
    std::vector<Act> acts_;
    QPointer<ui::SaveWindow> last_;
    QTimer timer_;
    int seen_ = 0;
};

// The program as main starts it, on the capture handed in, with handles on
// the settings window's controls and the tray menu's items.
class App {
public:
    explicit App(audio::AudioCapture& capture) : program_(ui::Program::start(capture)) {
        if (!program_) return;
        window = &program_->controller().settingsWindow();
        inputs = window->findChild<QComboBox*>(QStringLiteral("inputs"));
        quality = window->findChild<QSlider*>(QStringLiteral("quality"));
        level = window->findChild<QSlider*>(QStringLiteral("level"));
        stereo = window->findChild<QCheckBox*>(QStringLiteral("stereo"));
        vbr = window->findChild<QCheckBox*>(QStringLiteral("vbr"));
        optimize = window->findChild<QPushButton*>(QStringLiteral("optimize"));
        applyButton = window->findChild<QAbstractButton*>(QStringLiteral("apply"));
        cancelButton = window->findChild<QAbstractButton*>(QStringLiteral("cancel"));
        version = window->findChild<QLabel*>(QStringLiteral("version"));
        support = window->findChild<QLabel*>(QStringLiteral("support"));
        website = window->findChild<QLabel*>(QStringLiteral("website"));
        helpPicture = window->findChild<QLabel*>(QStringLiteral("help"));
        notices = &tray().notices();
        menu = &tray().menu();
        const QList<QAction*> items = menu->actions();
        menuRecord = items.value(0);
        menuPause = items.value(1);
        menuStop = items.value(2);
        menuConfig = items.value(4);
        menuHelp = items.value(6);
        menuExit = items.value(8);
        // As main does once its event loop runs.
        program_->offerLeftoversLater();
        QApplication::processEvents();
        settle();
    }

    bool started() const { return program_ != nullptr; }
    ui::Program& program() { return *program_; }
    recording::Recorder& recorder() { return program_->recorder(); }
    ui::TrayController& tray() { return program_->controller(); }
    ui::TrayIcon& trayIcon() { return tray().trayIcon(); }

    // A click on the tray icon; a save window it opens is left to the
    // watch in force to act on before this returns.
    void click() {
        tray().click();
        settle();
    }
    void exit() {
        tray().exit();
        settle();
    }
    // Lets the watch in force act on an open save window.
    void settle() {
        QElapsedTimer waited;
        waited.start();
        // A stop's last writes finish off this thread; the save window follows.
        while (recorder().stopping() && waited.elapsed() < 10000)
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        while (SaveDialogWatch::active() && SaveDialogWatch::active()->waiting() &&
               tray().saveWindow() && waited.elapsed() < 10000)
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        QApplication::processEvents();
    }
    // Stops the recording in progress and lets it go in the save window.
    void discard() {
        SaveDialogWatch watch(
            [](ui::SaveWindow& window) { test::saveWindowParts(window).savePanel->clickCancel(); });
        click();
    }

    ui::SettingsWindow* window = nullptr;
    QComboBox* inputs = nullptr;
    QSlider* quality = nullptr;
    QSlider* level = nullptr;
    QCheckBox* stereo = nullptr;
    QCheckBox* vbr = nullptr;
    QPushButton* optimize = nullptr;
    QAbstractButton* applyButton = nullptr;
    QAbstractButton* cancelButton = nullptr;
    QLabel* version = nullptr;
    QLabel* support = nullptr;
    QLabel* website = nullptr;
    QLabel* helpPicture = nullptr;
    ui::NoticePopup* notices = nullptr;
    QMenu* menu = nullptr;
    QAction* menuRecord = nullptr;
    QAction* menuPause = nullptr;
    QAction* menuStop = nullptr;
    QAction* menuConfig = nullptr;
    QAction* menuHelp = nullptr;
    QAction* menuExit = nullptr;

private:
    std::unique_ptr<ui::Program> program_;
};

}  // namespace vantrel::test
