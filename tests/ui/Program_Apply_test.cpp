// Apply and Cancel: what reaches the settings file, the summary notice, and
// that the controls rule the next recording whether applied or not.

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QSlider>
#include <QtTest>

#include "AppFixture.h"
#include "ui/Program.h"
#include "ui/TrayIcon.h"

using namespace vantrel;

// Each test drives the window's controls on a simulated card, then reads the settings file back
// from disk, so a value held only in memory does not pass for a stored one.
class ProgramApply : public QObject {
    Q_OBJECT
private slots:
    void init() { test::resetWorld(); }

    void applyWritesSixKeysAndShowsSummary() {
        // LastDir and the [Other] section are not set through the window; they are here to show
        // that Apply keeps them when it writes its own keys.
        test::writeTextFile(test::settingsPath(),
                            "; kept\n[Recorder]\nLastDir=/old/\n[Other]\nKey=Value\n");
        test::TestSoundCard card(test::namedInputs());
        test::App form(card);
        form.window->present();
        QVERIFY(form.window->isVisible());

        form.inputs->setCurrentIndex(1);
        form.quality->setValue(12);
        form.vbr->setChecked(true);
        form.stereo->setChecked(true);
        form.level->setValue(10);
        // Set directly in the program's settings instead of through a control; Apply has to write
        // it along with the five values chosen above.
        form.program().settings().setHideWizardWelcome(true);
        QTest::mouseClick(form.applyButton, Qt::LeftButton);

        // A successful write shows no prompt and hides the window, the reverse of
        // failedWriteKeepsWindowOpen.
        QVERIFY(test::promptTexts().isEmpty());
        QVERIFY(!form.window->isVisible());
        const settings::RecorderSettings stored = settings::readSettings(test::settingsPath());
        QCOMPARE(stored.inputPlace, 1);
        QCOMPARE(stored.quality, 12);
        QCOMPARE(stored.level, 10);
        QCOMPARE(stored.stereo, true);
        QCOMPARE(stored.vbr, true);
        QCOMPARE(stored.hideWizardWelcome, true);
        QCOMPARE(stored.lastDir, std::string("/old/"));
        const std::string text = test::readTextFile(test::settingsPath());
        QVERIFY(text.find("Key=Value") != std::string::npos);
        // Checks the spelling in the file itself, which reading it back through readSettings would
        // not reveal.
        QVERIFY(text.find("VBR=1") != std::string::npos);

        QCOMPARE(test::noticeTexts(*form.notices),
                 QStringList{test::shown(
                     QStringLiteral("Channel: Line In\rSample Rate: 44100hz\r"
                                    "Bit Rate: 128kbps [VBR]\rVolume: 10%    [Stereo]"))});
        test::closeNotices(*form.notices);
    }

    void applyWithNoInput() {
        audio::SimulatedOptions options;
        options.inputs.clear();
        test::TestSoundCard card(options);
        test::App form(card);
        form.window->present();
        form.stereo->setChecked(false);
        form.window->apply();
        // With an empty input list nothing is selected, and that is stored as place -1.
        QCOMPARE(settings::readSettings(test::settingsPath()).inputPlace, -1);
        // The channel stays blank, and the spaces before the absent [VBR] and [Stereo] marks
        // remain. They count in the comparison, so keep them when editing these strings.
        QCOMPARE(test::noticeTexts(*form.notices),
                 QStringList{test::shown(QStringLiteral("Channel: \rSample Rate: 44100hz\r"
                                                        "Bit Rate: 128kbps \rVolume: 10%    "))});
        test::closeNotices(*form.notices);
    }

    void cancelKeepsFileButNextRecordingUsesChange() {
        test::writeTextFile(test::settingsPath(), "[Recorder]\nQuality=12\n");
        test::TestSoundCard card(test::namedInputs());
        {
            // The inner scope ends this App before another is built on the same card, so the
            // second one has only the file to start from.
            test::App form(card);
            form.window->present();
            form.quality->setValue(5);  // 16000 Hz
            QTest::mouseClick(form.cancelButton, Qt::LeftButton);
            QVERIFY(!form.window->isVisible());
            QCOMPARE(settings::readSettings(test::settingsPath()).quality, 12);
            // Cancel does not put the control back: it shows 5 while the file still holds 12.
            QCOMPARE(form.quality->value(), 5);

            form.click();
            QCOMPARE(card.activity(), audio::Activity::Recording);
            // The rate belongs to preset 5 from the control, not to the stored 12, so a recording
            // follows the window even after Cancel.
            QCOMPARE(card.sampleRate(), 16000u);
            card.stop();
            form.discard();
        }
        // After a restart the stored preset is back.
        test::App again(card);
        QCOMPARE(again.quality->value(), 12);
    }

    void failedWriteKeepsWindowOpen() {
        test::TestSoundCard card(test::namedInputs());
        test::App form(card);
        form.window->present();
        // A folder path through a regular file fails with ENOTDIR, even for root.
        const std::string plain = test::testAppDir() + "plain";
        // The App above was built while the folder was still usable, so only the write made by
        // apply() meets the failure.
        test::writeTextFile(plain, "x");
        ::setenv("VANTREL_APP_DIR", (plain + "/app/").c_str(), 1);
        // Read after the variable has changed, so this is the path the failing write uses and the
        // prompt must name.
        const std::string path = settings::settingsFilePath();

        form.window->apply();

        QCOMPARE(test::promptTexts(),
                 QStringList{QStringLiteral("Unable to write to ") + QString::fromStdString(path)});
        QCOMPARE(ui::Prompt::history().front().icon, ui::Prompt::Icon::Error);
        // The window stays open after a failure, and no summary may claim that the settings were
        // applied.
        QVERIFY(form.window->isVisible());
        QVERIFY(test::noticeTexts(*form.notices).isEmpty());
    }
};

QTEST_MAIN(ProgramApply)
#include "Program_Apply_test.moc"
