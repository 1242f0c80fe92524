// Apply and Cancel: what reaches the settings file, the summary notice, and
// that the controls rule the next recording whether applied or not.

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QSlider>
#include <QtTest>

#include "MainFormFixture.h"
#include "ui/TFormMain.h"
#include "ui/TrayIcon.h"

using namespace vantrel;
using vantrel::ui::TFormMain;

namespace {

// Starts from the shared manual tone card and renames up to four inputs, so a test can tell from
// the text which one was picked: combo index 1 must come out as "Line In".
audio::SimulatedOptions NamedInputs() {
    audio::SimulatedOptions options = test::ManualToneCard();
    const char* names[] = {"Microphone", "Line In", "Stereo Mix", "What U Hear"};
    // Bounded by both lists: a card with fewer inputs is not overrun, and inputs past the fourth
    // keep the name they had.
    for (std::size_t i = 0; i < options.inputs.size() && i < 4; ++i)
        options.inputs[i].name = names[i];
    return options;
}

}  // namespace

class TFormMainApply : public QObject {
    Q_OBJECT
private slots:
    // QtTest runs this before each test function, so no test relies on settings left by the one
    // before.
    void init() { test::ResetWorld(); }

    void applyWritesSixKeysAndShowsSummary() {
        // The seed holds an old LastDir and a section the program does not own, so the checks
        // below can tell keys that Apply writes from text it must leave alone.
        test::WriteTextFile(test::SettingsPath(),
                            "; kept\n[Recorder]\nLastDir=/old/\n[Other]\nKey=Value\n");
        audio::SimulatedSoundCard card(NamedInputs());
        TFormMain form(card);
        form.TrayIcon->ShowMainForm(&form);
        QVERIFY(form.isVisible());

        form.ComboChannels->setCurrentIndex(1);
        form.SliderQuality->setValue(12);
        form.CheckVBR->setChecked(true);
        form.CheckStereo->setChecked(true);
        form.SliderVolume->setValue(10);
        // Set on the form itself rather than through a control; Apply still has to store it, read
        // back below as hideWiz1.
        form.HideWizardWelcome = true;
        form.LastSaveDir = QStringLiteral("/new/");  // only a recording's end stores it
        QTest::mouseClick(form.BtnOK, Qt::LeftButton);

        QVERIFY(test::PromptTexts().isEmpty());
        QVERIFY(!form.isVisible());
        const app::RecorderSettings stored = app::ReadSettings(test::SettingsPath());
        QCOMPARE(stored.channel, 1);
        QCOMPARE(stored.quality, 12);
        QCOMPARE(stored.volume, 10);
        QCOMPARE(stored.stereo, true);
        QCOMPARE(stored.vbr, true);
        QCOMPARE(stored.hideWiz1, true);
        // The form holds "/new/" by now, so finding "/old/" shows that Apply left this key out.
        QCOMPARE(stored.lastDir, std::string("/old/"));
        // The raw text is searched too, because the parsed settings would not show whether the
        // foreign section survived.
        const std::string text = test::ReadTextFile(test::SettingsPath());
        QVERIFY(text.find("Key=Value") != std::string::npos);
        QVERIFY(text.find("VBR=1") != std::string::npos);

        QCOMPARE(test::NoticeTexts(*form.MSNPopUp),
                 QStringList{test::Shown(
                     QStringLiteral("Channel: Line In\rSample Rate: 44100hz\r"
                                    "Bit Rate: 128kbps [VBR]\rVolume: 10%    [Stereo]"))});
        test::CloseNotices(*form.MSNPopUp);
    }

    // With no inputs the combo has nothing selected: the channel is stored as -1 and the summary
    // leaves the name after "Channel: " empty.
    void applyWithNoInput() {
        audio::SimulatedOptions options;
        options.inputs.clear();
        audio::SimulatedSoundCard card(options);
        TFormMain form(card);
        form.TrayIcon->ShowMainForm(&form);
        form.CheckStereo->setChecked(false);
        form.BtnOKClick();
        QCOMPARE(app::ReadSettings(test::SettingsPath()).channel, -1);
        QCOMPARE(test::NoticeTexts(*form.MSNPopUp),
                 QStringList{test::Shown(QStringLiteral("Channel: \rSample Rate: 44100hz\r"
                                                        "Bit Rate: 128kbps \rVolume: 10%    "))});
        test::CloseNotices(*form.MSNPopUp);
    }

    void cancelKeepsFileButNextRecordingUsesChange() {
        test::WriteTextFile(test::SettingsPath(), "[Recorder]\nQuality=12\n");
        audio::SimulatedSoundCard card(NamedInputs());
        {
            // The inner scope destroys this form before the next one is built, so the second has
            // only the file to start from, as after a restart.
            TFormMain form(card);
            form.TrayIcon->ShowMainForm(&form);
            form.SliderQuality->setValue(5);  // 16000 Hz
            QTest::mouseClick(form.BtnCancel, Qt::LeftButton);
            QVERIFY(!form.isVisible());
            QCOMPARE(app::ReadSettings(test::SettingsPath()).quality, 12);
            // Cancel leaves the control at 5 while the file still says 12; the recording below
            // must follow the control, hence 16000 Hz.
            QCOMPARE(form.SliderQuality->value(), 5);

            form.TrayIconClick();
            QCOMPARE(card.activity(), audio::Activity::Recording);
            QCOMPARE(card.sampleRate(), 16000u);
            card.stop();
            form.Recording().Stop();
            // As if saved: a recording left behind would be offered at the restart.
            test::fs::remove(form.Recording().RecordFileName());
        }
        // After a restart the stored preset is back.
        TFormMain again(card);
        QCOMPARE(again.SliderQuality->value(), 12);
    }

    void failedWriteKeepsWindowOpen() {
        audio::SimulatedSoundCard card(NamedInputs());
        TFormMain form(card);
        form.TrayIcon->ShowMainForm(&form);
        // A folder path through a regular file fails with ENOTDIR, even for root.
        const std::string plain = test::TestAppDir() + "plain";
        test::WriteTextFile(plain, "x");
        ::setenv("VANTREL_APP_DIR", (plain + "/app/").c_str(), 1);
        // Asked for only after the variable is changed, so the expected message names the path
        // that cannot be written.
        const std::string path = app::SettingsFilePath();

        form.BtnOKClick();

        QCOMPARE(test::PromptTexts(),
                 QStringList{QStringLiteral("Unable to write to ") + QString::fromStdString(path)});
        QCOMPARE(ui::Prompt::History().front().icon, ui::Prompt::Icon::Error);
        // The failed write must leave the window up and show no summary, which would claim the
        // settings were applied.
        QVERIFY(form.isVisible());
        QVERIFY(test::NoticeTexts(*form.MSNPopUp).isEmpty());
    }
};

QTEST_MAIN(TFormMainApply)
#include "TFormMain_Apply_test.moc"
