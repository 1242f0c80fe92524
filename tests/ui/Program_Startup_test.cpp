// The main window's start-up: settings from the file or the defaults, the
// default input, the start-up failures, the hidden window and the temporary
// folder.

#include <QCheckBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QScreen>
#include <QSlider>
#include <QtTest>

#include "AppFixture.h"
#include "present/SettingsText.h"
#include "recording/LevelIcon.h"
#include "ui/Program.h"
#include "ui/TrayIcon.h"

using namespace vantrel;

// Builds the whole program on a simulated sound card and checks the state it is in straight after
// construction, before a click or any sound. The tests share one order: write the settings file or
// fill the temporary folder first, then set up the card, then construct the App, since start-up
// acts on what it finds at that moment. The card is declared before the App so that it outlives
// it. Checks read the widgets, the tray icon, the recorded prompts and the disk.
class ProgramStartup : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs this before each test function and again before each data row, so a settings
    // file written by one row is not left to the next by mistake.
    void init() { test::resetWorld(); }

    void defaultsWithoutFile() {
        test::TestSoundCard card;
        test::App form(card);
        QVERIFY(form.started());
        QVERIFY(test::promptTexts().isEmpty());

        QCOMPARE(form.inputs->count(), 5);
        QCOMPARE(form.inputs->currentIndex(), 3);  // the mix of what is playing
        QCOMPARE(form.quality->value(), 12);
        QCOMPARE(form.level->value(), 10);
        QVERIFY(form.stereo->isChecked());
        QVERIFY(!form.vbr->isChecked());
        QVERIFY(!form.program().settings().hidesWizardWelcome());
        QVERIFY(form.program().settings().lastSaveDir().isEmpty());
        QCOMPARE(form.quality->toolTip(),
                 QStringLiteral("SampleRate: 44100 hz\nBitRate: 128 kbps"));
        QCOMPARE(form.level->toolTip(), QStringLiteral("10%"));
        // Reading the defaults writes nothing.
        QVERIFY(!test::fs::exists(test::settingsPath()));
    }

    // Each value in the file differs from the one defaultsWithoutFile expects, such as quality 5
    // against 12 and level 55 against 10, so a key that was not read shows up as a failure.
    void valuesFromFile() {
        test::writeTextFile(test::settingsPath(),
                            "[Recorder]\nChannel=1\nQuality=5\nVolume=55\nStereo=0\nVBR=1\n"
                            "HideWiz1=1\nLastDir=/somewhere/music/\n");
        test::TestSoundCard card;
        test::App form(card);
        QCOMPARE(form.inputs->currentIndex(), 1);
        QCOMPARE(form.quality->value(), 5);
        QCOMPARE(form.level->value(), 55);
        QVERIFY(!form.stereo->isChecked());
        QVERIFY(form.vbr->isChecked());
        QVERIFY(form.program().settings().hidesWizardWelcome());
        QCOMPARE(form.program().settings().lastSaveDir(), QStringLiteral("/somewhere/music/"));
        // Start-up tooltips carry the loaded values, in the start-up wording.
        QCOMPARE(form.quality->toolTip(), QStringLiteral("SampleRate: 16000 hz\nBitRate: 64 kbps"));
        QCOMPARE(form.level->toolTip(), QStringLiteral("55%"));
    }

    // Qt Test pairs this with channelFromFile by the _data suffix. The column names and types must
    // match the QFETCH lines there. The simulated card lists five inputs, so places 0 to 4 exist:
    // 2 is kept, while 7, -1, text or no Channel at all falls back to 3.
    void channelFromFile_data() {
        QTest::addColumn<QByteArray>("ini");
        QTest::addColumn<int>("selected");
        QTest::newRow("existing input") << QByteArray("[Recorder]\nChannel=2\n") << 2;
        QTest::newRow("past the last input") << QByteArray("[Recorder]\nChannel=7\n") << 3;
        QTest::newRow("none") << QByteArray("[Recorder]\nChannel=-1\n") << 3;
        QTest::newRow("not a number") << QByteArray("[Recorder]\nChannel=abc\n") << 3;
        QTest::newRow("only LastDir") << QByteArray("[Recorder]\nLastDir=/x/\n") << 3;
        QTest::newRow("clamped sliders")
            << QByteArray("[Recorder]\nChannel=0\nQuality=25\nVolume=0\n") << 0;
    }
    void channelFromFile() {
        QFETCH(QByteArray, ini);
        QFETCH(int, selected);
        test::writeTextFile(test::settingsPath(), ini.toStdString());
        test::TestSoundCard card;
        test::App form(card);
        QCOMPARE(form.inputs->currentIndex(), selected);
        // The last row tests these limits: Quality=25 lies above 19 and Volume=0 below 1. Only the
        // range is checked, not which value the slider ends on.
        QVERIFY(form.quality->value() >= 0 && form.quality->value() <= 19);
        QVERIFY(form.level->value() >= 1 && form.level->value() <= 100);
    }

    // An empty input list is not a start-up failure, unlike a device that cannot be opened. An
    // empty combo box has -1 as its current index.
    void noInputs() {
        audio::SimulatedOptions options;
        options.inputs.clear();
        test::TestSoundCard card(options);
        test::App form(card);
        QVERIFY(form.started());
        QCOMPARE(form.inputs->count(), 0);
        QCOMPARE(form.inputs->currentIndex(), -1);
    }

    void startupFailure() {
        const QString message = QStringLiteral("Can not initiate defualt recording device.");
        audio::SimulatedOptions options;
        options.failOpen = true;
        test::TestSoundCard card(options);
        test::App form(card);

        // Nothing is made when the device cannot be opened: main returns 1.
        QVERIFY(!form.started());
        QCOMPARE(test::promptTexts(), QStringList{message});
        // The comparison above returns on a mismatch, so the history is known to hold an entry
        // here.
        const ui::Prompt::Shown& shown = ui::Prompt::history().front();
        QCOMPARE(shown.caption, QStringLiteral("Vantrel"));
        QCOMPARE(shown.icon, ui::Prompt::Icon::Error);
        // The device released; nothing of the start-up went further.
        QVERIFY(!card.isOpen());
        QVERIFY(!test::fs::exists(files::tempFolder()));
    }

    void hiddenPlacedAndIdle() {
        test::TestSoundCard card;
        test::App form(card);
        QVERIFY(!form.window->isVisible());
        QCOMPARE(form.window->windowTitle(), QStringLiteral("Vantrel 2004"));
        QVERIFY(form.window->windowFlags() & Qt::FramelessWindowHint);
        QCOMPARE(form.window->size(), QSize(348, 508));
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        // Five pixels remain to the right and thirty below, measured on the full screen, not the
        // area left by panels: 1920 x 1080 gives 1567, 542.
        QCOMPARE(form.window->pos(), QPoint(screen.width() - 348 - 5, screen.height() - 508 - 30));
        QCOMPARE(form.trayIcon().iconIndex(), recording::IconIdle);
        QVERIFY(form.trayIcon().enabled());
        QVERIFY(form.trayIcon().autoPopup());
    }

    void tempFolderPrepared() {
        const std::string tmp = files::tempFolder();
        test::fs::create_directories(tmp + "/sub");
        test::writeTextFile(tmp + "/tmpfile1.mp3", "");  // empty: nothing to recover
        test::writeTextFile(tmp + "/other.mp3", "left over");
        test::writeTextFile(tmp + "/sub/.hidden", "x");
        // This has to follow the write, as a read-only file could not be opened for writing.
        // Start-up must remove it all the same, along with the unrelated file and the subfolder.
        test::fs::permissions(tmp + "/tmpfile1.mp3", test::fs::perms::owner_read);
        test::TestSoundCard card;
        test::App form(card);
        QVERIFY(test::fs::is_directory(tmp));
        QVERIFY(test::fs::is_empty(tmp));
    }
};

QTEST_MAIN(ProgramStartup)
#include "Program_Startup_test.moc"
