// Inputs kept by identity: the settings file names the input, the list stays
// as it was while the program runs, and inputs that came or went show up the
// next time the settings window or the wizard opens.

#include <QComboBox>
#include <QPushButton>
#include <QtTest>

#include "AppFixture.h"
#include "ui/Program.h"
#include "ui/TFormWizard.h"
#include "ui/TrayIcon.h"

using namespace vantrel;

namespace {

audio::SimulatedInput UsbMicrophone() {
    return {"USB Microphone",
            audio::InputTypeMicrophone,
            {audio::SignalSpec::Kind::Sine, 500, 500, 0.5, 0.5, {}}};
}

int IndexOf(audio::SimulatedSoundCard& card, const std::string& name) {
    for (int i = 0; card.RecordGetInputName(i); ++i)
        if (*card.RecordGetInputName(i) == name) return i;
    return -1;
}

}  // namespace

class ProgramInputs : public QObject {
    Q_OBJECT
private slots:
    void init() { test::ResetWorld(); }

    void chosenAtStart_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("selected");
        QTest::newRow("by name, wherever it is now")
            << QStringLiteral("Channel=0\nChannelName=Line In\n") << QStringLiteral("Line In");
        QTest::newRow("by place in a file that names none")
            << QStringLiteral("Channel=2\n") << QStringLiteral("Stereo Mix");
        // Gone: not whatever took its place, but the default choice.
        QTest::newRow("named input gone")
            << QStringLiteral("Channel=1\nChannelName=USB Microphone\n")
            << QStringLiteral("What You Hear");
    }
    void chosenAtStart() {
        QFETCH(QString, file);
        QFETCH(QString, selected);
        test::WriteTextFile(test::SettingsPath(), "[Recorder]\n" + file.toStdString());
        audio::SimulatedSoundCard card;
        test::App form(card);
        QCOMPARE(form.inputs->currentText(), selected);
    }

    void applyWritesPlaceAndName() {
        audio::SimulatedSoundCard card;
        test::App form(card);
        form.window->present();
        form.inputs->setCurrentIndex(2);
        form.applyButton->click();
        const std::string text = test::ReadTextFile(test::SettingsPath());
        QVERIFY2(text.find("Channel=2\nChannelName=Stereo Mix\n") != std::string::npos,
                 text.c_str());
    }

    // A new input that leads the list (a new default) while the program runs.
    void listStaysAndTheRecordingKeepsItsInput() {
        test::WriteTextFile(test::SettingsPath(), "[Recorder]\nChannel=1\nChannelName=Line In\n");
        audio::SimulatedSoundCard card(test::ManualToneCard());
        test::App form(card);
        QCOMPARE(form.inputs->currentText(), QStringLiteral("Line In"));

        card.options().inputs.insert(card.options().inputs.begin(), UsbMicrophone());
        form.click();
        QCOMPARE(card.ChannelIsActive(audio::RecordChannel), audio::ActivePlaying);
        QCOMPARE(card.SelectedInput(), IndexOf(card, "Line In"));
        QCOMPARE(form.inputs->count(), 4);  // unchanged while it runs
        form.discard();

        // The settings window opens: the new input is listed, the choice kept.
        form.window->present();
        QCOMPARE(form.inputs->count(), 5);
        QCOMPARE(form.inputs->itemText(0), QStringLiteral("USB Microphone"));
        QCOMPARE(form.inputs->currentText(), QStringLiteral("Line In"));
        form.trayIcon().HideMainForm(form.window);

        // The chosen input goes away: nothing is chosen in its place.
        card.options().inputs.erase(card.options().inputs.begin() + IndexOf(card, "Line In"));
        form.window->present();
        QCOMPARE(form.inputs->count(), 4);
        QCOMPARE(form.inputs->currentIndex(), -1);
    }

    // The wizard lists the inputs as they are when it opens, and the one picked
    // there comes back to the settings window by its identity.
    void wizardListsNewInputsAndHandsBackByIdentity() {
        audio::SimulatedSoundCard card(test::ManualToneCard());
        test::App form(card);
        form.window->present();
        card.options().inputs.insert(card.options().inputs.begin() + 1, UsbMicrophone());

        int listed = 0;
        QTimer::singleShot(0, [&] {
            auto* wizard = form.window->findChild<ui::TFormWizard*>();
            if (!wizard) return;
            listed = wizard->ComboRecChannel->count();
            wizard->ComboRecChannel->setCurrentIndex(
                wizard->ComboRecChannel->findText(QStringLiteral("USB Microphone")));
            wizard->BtnFinish->click();
        });
        QTest::mouseClick(form.optimize, Qt::LeftButton);
        QCOMPARE(listed, 5);
        QCOMPARE(form.inputs->count(), 5);
        QCOMPARE(form.inputs->currentText(), QStringLiteral("USB Microphone"));
        form.trayIcon().HideMainForm(form.window);
        form.click();
        QCOMPARE(card.SelectedInput(), IndexOf(card, "USB Microphone"));
        form.discard();
    }

    // The input picked in the wizard goes away before it listens: the wizard
    // says so rather than listen to whatever took its place.
    void wizardRefusesAnInputThatWentAway() {
        audio::SimulatedSoundCard card(test::ManualToneCard());
        test::App form(card);
        form.window->present();
        QStringList texts;
        std::uint32_t active = 99;
        QTimer::singleShot(0, [&] {
            auto* wizard = form.window->findChild<ui::TFormWizard*>();
            if (!wizard) return;
            wizard->ComboRecChannel->setCurrentIndex(
                wizard->ComboRecChannel->findText(QStringLiteral("Line In")));
            card.options().inputs.erase(card.options().inputs.begin() + IndexOf(card, "Line In"));
            wizard->ComboRecChannelChange();
            texts = test::PromptTexts();
            active = card.ChannelIsActive(audio::RecordChannel);
            wizard->BtnFinish->click();
        });
        QTest::mouseClick(form.optimize, Qt::LeftButton);
        QCOMPARE(texts, QStringList{QStringLiteral("Unable to start the selected channel.")});
        QCOMPARE(active, audio::ActiveStopped);
    }
};

QTEST_MAIN(ProgramInputs)
#include "Program_Inputs_test.moc"
