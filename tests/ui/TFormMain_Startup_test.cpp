// The main window's start-up: settings from the file or the defaults, the
// default input, the start-up failures, the hidden window and the temporary
// folder.

#include <QCheckBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QScreen>
#include <QSlider>
#include <QtTest>

#include "MainFormFixture.h"
#include "app/SettingsText.h"
#include "recording/LevelIcon.h"
#include "ui/TFormMain.h"
#include "ui/TrayIcon.h"

using namespace vantrel;
using vantrel::ui::TFormMain;

// Each test builds a TFormMain on a simulated card and looks at the state its constructor leaves
// behind. Files and card options therefore have to be set up before the form is declared.
class TFormMainStartup : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this before every test function and again before every data row, so no
    // settings file or prompt carries over.
    void init() { test::ResetWorld(); }

    void defaultsWithoutFile() {
        audio::SimulatedSoundCard card;
        TFormMain form(card);
        QVERIFY(!form.CreateFailed());
        QVERIFY(test::PromptTexts().isEmpty());

        QCOMPARE(form.ComboChannels->count(), 4);
        // The last of the four simulated inputs, not the first, is what a start without settings
        // selects.
        QCOMPARE(form.ComboChannels->currentIndex(), 3);  // the mix of what is playing
        QCOMPARE(form.SliderQuality->value(), 12);
        QCOMPARE(form.SliderVolume->value(), 10);
        QVERIFY(form.CheckStereo->isChecked());
        QVERIFY(!form.CheckVBR->isChecked());
        QVERIFY(!form.HideWizardWelcome);
        QVERIFY(form.LastSaveDir.isEmpty());
        QCOMPARE(form.SliderQuality->toolTip(),
                 QStringLiteral("SampleRate: 44100 hz\nBitRate: 128 kbps"));
        QCOMPARE(form.SliderVolume->toolTip(), QStringLiteral("10%"));
        // Reading the defaults writes nothing.
        QVERIFY(!test::fs::exists(test::SettingsPath()));
    }

    // Each value differs from its default (channel 1 against 3, quality 5 against 12, volume 55
    // against 10, both check boxes flipped), so a key that was ignored would show.
    void valuesFromFile() {
        test::WriteTextFile(test::SettingsPath(),
                            "[Recorder]\nChannel=1\nQuality=5\nVolume=55\nStereo=0\nVBR=1\n"
                            "HideWiz1=1\nLastDir=/somewhere/music/\n");
        audio::SimulatedSoundCard card;
        TFormMain form(card);
        QCOMPARE(form.ComboChannels->currentIndex(), 1);
        QCOMPARE(form.SliderQuality->value(), 5);
        QCOMPARE(form.SliderVolume->value(), 55);
        QVERIFY(!form.CheckStereo->isChecked());
        QVERIFY(form.CheckVBR->isChecked());
        QVERIFY(form.HideWizardWelcome);
        QCOMPARE(form.LastSaveDir, QStringLiteral("/somewhere/music/"));
        // Start-up tooltips carry the loaded values, in the start-up wording.
        QCOMPARE(form.SliderQuality->toolTip(),
                 QStringLiteral("SampleRate: 16000 hz\nBitRate: 64 kbps"));
        QCOMPARE(form.SliderVolume->toolTip(), QStringLiteral("55%"));
    }

    // With four inputs the valid places are 0 to 3. A place outside them, text that is no number
    // and a missing key all end at the default input, 3.
    void channelFromFile_data() {
        QTest::addColumn<QByteArray>("ini");
        QTest::addColumn<int>("selected");
        QTest::newRow("existing input") << QByteArray("[Recorder]\nChannel=2\n") << 2;
        QTest::newRow("past the last input") << QByteArray("[Recorder]\nChannel=7\n") << 3;
        QTest::newRow("none") << QByteArray("[Recorder]\nChannel=-1\n") << 3;
        QTest::newRow("not a number") << QByteArray("[Recorder]\nChannel=abc\n") << 3;
        QTest::newRow("only LastDir") << QByteArray("[Recorder]\nLastDir=/x/\n") << 3;
        // Quality 25 lies above the slider's top of 19 and volume 0 below its bottom of 1. Channel
        // 0 is a valid place and must not be taken for a missing value.
        QTest::newRow("clamped sliders")
            << QByteArray("[Recorder]\nChannel=0\nQuality=25\nVolume=0\n") << 0;
    }
    void channelFromFile() {
        QFETCH(QByteArray, ini);
        QFETCH(int, selected);
        test::WriteTextFile(test::SettingsPath(), ini.toStdString());
        audio::SimulatedSoundCard card;
        TFormMain form(card);
        QCOMPARE(form.ComboChannels->currentIndex(), selected);
        // Checked for every row: whatever the file says, the sliders stay within 0 to 19 and 1 to
        // 100.
        QVERIFY(form.SliderQuality->value() >= 0 && form.SliderQuality->value() <= 19);
        QVERIFY(form.SliderVolume->value() >= 1 && form.SliderVolume->value() <= 100);
    }

    // An empty input list is not a start-up failure: the window is created with nothing selected,
    // and index -1 is the state in which a recording start is refused.
    void noInputs() {
        audio::SimulatedOptions options;
        options.inputs.clear();
        audio::SimulatedSoundCard card(options);
        TFormMain form(card);
        QVERIFY(!form.CreateFailed());
        QCOMPARE(form.ComboChannels->count(), 0);
        QCOMPARE(form.ComboChannels->currentIndex(), -1);
    }

    // The constructor does not throw when the device fails to open. It returns a form that reports
    // CreateFailed, after one error prompt and a request to end the program with code 1.
    void startupFailure() {
        const QString message = QStringLiteral("Can not initiate defualt recording device.");
        audio::SimulatedOptions options;
        options.failOpen = true;
        audio::SimulatedSoundCard card(options);
        TFormMain form(card);

        QVERIFY(form.CreateFailed());
        QVERIFY(ui::ProgramEnded());
        QCOMPARE(ui::ProgramEndCode(), 1);
        QCOMPARE(test::PromptTexts(), QStringList{message});
        // Taking the front entry is valid because the comparison above returns from the test
        // unless exactly one prompt was shown.
        const ui::Prompt::Shown& shown = ui::Prompt::History().front();
        QCOMPARE(shown.caption, QStringLiteral("Vantrel"));
        QCOMPARE(shown.icon, ui::Prompt::Icon::Error);
        QVERIFY(!form.isVisible());
        // Both devices released; nothing of the start-up went further.
        QVERIFY(!card.isOpen());
        // The input list was never filled and the temporary folder never created, so the
        // constructor stops at the device, before either step.
        QCOMPARE(form.ComboChannels->count(), 0);
        QVERIFY(!test::fs::exists(app::TempFolder()));
    }

    void hiddenPlacedAndIdle() {
        audio::SimulatedSoundCard card;
        TFormMain form(card);
        QVERIFY(!form.isVisible());
        QCOMPARE(form.windowTitle(), QStringLiteral("Vantrel 2004"));
        QVERIFY(form.windowFlags() & Qt::FramelessWindowHint);
        QCOMPARE(form.size(), QSize(348, 508));
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        // The window sits 5 pixels from the right edge and 30 from the bottom of the whole screen,
        // panels included. On a 1920 by 1080 screen that is x = 1920 - 348 - 5 = 1567 and y = 1080
        // - 508 - 30 = 542.
        QCOMPARE(form.pos(), QPoint(screen.width() - 348 - 5, screen.height() - 508 - 30));
        QCOMPARE(form.TrayIcon->IconIndex(), recording::IconIdle);
        QVERIFY(form.TrayIcon->Enabled());
        QVERIFY(form.TrayIcon->AutoPopup());
    }

    void tempFolderPrepared() {
        const std::string tmp = app::TempFolder();
        test::fs::create_directories(tmp + "/sub");
        test::WriteTextFile(tmp + "/tmpfile1.mp3", "");  // empty: nothing to recover
        // Has content but not a tmpfile name, and is deleted without being offered. Nothing here
        // would answer a save dialog, so one opening would block the test.
        test::WriteTextFile(tmp + "/other.mp3", "left over");
        // A dot file inside a subfolder: emptying has to descend into folders and include hidden
        // names.
        test::WriteTextFile(tmp + "/sub/.hidden", "x");
        // A read-only file has to go as well; on POSIX systems deleting depends on the folder's
        // permissions, not the file's.
        test::fs::permissions(tmp + "/tmpfile1.mp3", test::fs::perms::owner_read);
        audio::SimulatedSoundCard card;
        TFormMain form(card);
        // The folder itself must remain, since recordings are written into it.
        QVERIFY(test::fs::is_directory(tmp));
        QVERIFY(test::fs::is_empty(tmp));
    }
};

QTEST_MAIN(TFormMainStartup)
#include "TFormMain_Startup_test.moc"
