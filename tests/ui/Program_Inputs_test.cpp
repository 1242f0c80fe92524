// Inputs kept by identity: the settings file names the input, the list stays
// as it was while the program runs, and inputs that came or went show up the
// next time the settings window or the wizard opens.

#include <QComboBox>
#include <QPushButton>
#include <QtTest>
#include <algorithm>
#include <optional>

#include "AppFixture.h"
#include "support/WizardParts.h"
#include "ui/LevelWizard.h"
#include "ui/Program.h"
#include "ui/TrayIcon.h"

using namespace vantrel;

namespace {

audio::SimulatedInput usbMicrophone() {
    return {"USB Microphone",
            audio::InputType::Microphone,
            {audio::SignalSpec::Kind::Sine, 500, 500, 0.5, 0.5, {}}};
}

// The place of the input in the card's list as last read.
int indexOf(const test::TestSoundCard& card, const std::string& name) {
    for (const audio::Input& input : card.inputs())
        if (input.name == name) return input.index;
    return -1;
}

}  // namespace

class ProgramInputs : public QObject {
    Q_OBJECT
private slots:
    void init() { test::resetWorld(); }

    void chosenAtStart_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("selected");
        QTest::newRow("by name, wherever it is now")
            << QStringLiteral("Channel=0\nChannelName=Line In\n") << QStringLiteral("Line In");
        QTest::newRow("by place in a file that names none")
            << QStringLiteral("Channel=2\n") << QStringLiteral("Stereo Mix");
        // Gone: still the choice, listed as missing (the default records meanwhile).
        QTest::newRow("named input gone")
            << QStringLiteral("Channel=1\nChannelName=USB Microphone\n")
            << QStringLiteral("USB Microphone (missing)");
        QTest::newRow("named input gone, with its name as listed")
            << QStringLiteral("Channel=1\nChannelName=usb-1\nChannelTitle=USB Microphone\n")
            << QStringLiteral("USB Microphone (missing)");
    }
    void chosenAtStart() {
        QFETCH(QString, file);
        QFETCH(QString, selected);
        test::writeTextFile(test::settingsPath(), "[Recorder]\n" + file.toStdString());
        test::TestSoundCard card;
        test::App form(card);
        QCOMPARE(form.inputs->currentText(), selected);
    }

    void applyWritesPlaceAndName() {
        test::TestSoundCard card;
        test::App form(card);
        form.window->present();
        form.inputs->setCurrentIndex(2);
        form.applyButton->click();
        const std::string text = test::readTextFile(test::settingsPath());
        QVERIFY2(text.find("Channel=2\nChannelName=Stereo Mix\n") != std::string::npos,
                 text.c_str());
    }

    // While the program runs an input comes and the one before the chosen
    // one goes, so the chosen one moves up the list.
    void listStaysAndTheRecordingKeepsItsInput() {
        test::writeTextFile(test::settingsPath(), "[Recorder]\nChannel=1\nChannelName=Line In\n");
        test::TestSoundCard card(test::manualToneCard());
        test::App form(card);
        QCOMPARE(form.inputs->currentText(), QStringLiteral("Line In"));
        QCOMPARE(form.inputs->currentIndex(), 1);

        auto& inputs = card.options().inputs;
        inputs.insert(inputs.begin(), usbMicrophone());
        inputs.erase(std::find_if(inputs.begin(), inputs.end(),
                                  [](const auto& input) { return input.name == "Microphone"; }));
        form.click();
        QCOMPARE(card.activity(), audio::Activity::Recording);
        QCOMPARE(card.selectedInput(), 0);
        QCOMPARE(card.inputs()[0].name, std::string("Line In"));
        QCOMPARE(form.inputs->count(), 5);  // unchanged while it runs
        QCOMPARE(form.inputs->currentIndex(), 1);
        form.discard();

        // The settings window opens: the new input is listed last, the choice kept.
        form.window->present();
        QCOMPARE(form.inputs->count(), 5);
        QCOMPARE(form.inputs->itemText(4), QStringLiteral("USB Microphone"));
        QCOMPARE(form.inputs->currentText(), QStringLiteral("Line In"));
        QCOMPARE(form.inputs->currentIndex(), 0);
        form.window->hide();

        // The chosen input goes away: nothing takes its place; it stays the
        // choice, listed as missing, and a recording is refused.
        inputs.erase(std::find_if(inputs.begin(), inputs.end(),
                                  [](const auto& input) { return input.name == "Line In"; }));
        form.window->present();
        QCOMPARE(form.inputs->count(), 5);
        QCOMPARE(form.inputs->currentIndex(), 4);
        QCOMPARE(form.inputs->currentText(), QStringLiteral("Line In (missing)"));
        form.window->hide();
        form.click();
        QCOMPARE(card.activity(), audio::Activity::Stopped);
        QCOMPARE(test::promptTexts().last(), QStringLiteral("Unable to start recording."));
    }

    // The remembered input is missing at start: the user is told what is
    // recorded instead, and that is what a recording gets; the settings file
    // keeps the input; once it is back it is recorded again, and then, gone
    // once more, it is refused like any input that went away.
    void missingInputIsToldAndKept() {
        const std::string file =
            "[Recorder]\nChannel=1\nChannelName=USB Microphone\nChannelTitle=USB Microphone\n";
        test::writeTextFile(test::settingsPath(), file);
        ui::NoticePopup::setTiming(600000, 1);  // notices stay for reading
        test::TestSoundCard card(test::manualToneCard());
        test::App form(card);
        QCOMPARE(test::noticeTexts(*form.notices),
                 QStringList{
                     test::shown(QStringLiteral("The input USB Microphone is missing.\rUntil it is "
                                                "back, What You Hear is recorded instead."))});
        QCOMPARE(form.inputs->currentText(), QStringLiteral("USB Microphone (missing)"));

        form.click();
        QCOMPARE(card.activity(), audio::Activity::Recording);
        QCOMPARE(card.selectedInput(), indexOf(card, "What You Hear"));
        form.discard();

        // Apply with the input untouched keeps it in the file.
        form.window->present();
        form.applyButton->click();
        QCOMPARE(settings::readSettings(test::settingsPath()).inputId,
                 std::string("USB Microphone"));
        QCOMPARE(settings::readSettings(test::settingsPath()).inputPlace, 1);
        QVERIFY(test::readTextFile(test::settingsPath()).find("ChannelName=USB Microphone\n") !=
                std::string::npos);

        // Back, while the window is hidden: the next recording has it.
        card.options().inputs.push_back(usbMicrophone());
        form.click();
        QCOMPARE(card.activity(), audio::Activity::Recording);
        QCOMPARE(card.selectedInput(), indexOf(card, "USB Microphone"));
        form.discard();
        form.window->present();
        QCOMPARE(form.inputs->currentText(), QStringLiteral("USB Microphone"));
        form.window->hide();

        // Gone again: refused, not stood in for without a word.
        card.options().inputs.pop_back();
        form.click();
        QCOMPARE(card.activity(), audio::Activity::Stopped);
        QCOMPARE(test::promptTexts().last(), QStringLiteral("Unable to start recording."));
        QCOMPARE(test::noticeTexts(*form.notices).filter(QStringLiteral("is missing")).size(), 1);
    }

    // Nothing to record in its place: said so, and the click is refused.
    void missingInputWithNothingInItsPlace() {
        test::writeTextFile(test::settingsPath(), "[Recorder]\nChannelName=USB Microphone\n");
        ui::NoticePopup::setTiming(600000, 1);
        audio::SimulatedOptions options = test::manualToneCard();
        options.inputs.clear();
        test::TestSoundCard card(options);
        test::App form(card);
        QCOMPARE(test::noticeTexts(*form.notices),
                 QStringList{
                     test::shown(QStringLiteral("The input USB Microphone is missing.\rNothing can "
                                                "be recorded until it is back."))});
        form.click();
        QCOMPARE(card.activity(), audio::Activity::Stopped);
        QCOMPARE(test::promptTexts().last(), QStringLiteral("Unable to start recording."));
    }

    // Another input applied replaces the remembered one, also while it is missing.
    void applyingAnotherInputReplacesIt() {
        test::writeTextFile(test::settingsPath(),
                            "[Recorder]\nChannel=1\nChannelName=USB Microphone\n");
        test::TestSoundCard card(test::manualToneCard());
        test::App form(card);
        form.window->present();
        form.inputs->setCurrentIndex(form.inputs->findText(QStringLiteral("Line In")));
        form.applyButton->click();
        const settings::RecorderSettings settings = settings::readSettings(test::settingsPath());
        QCOMPARE(settings.inputId, std::string("Line In"));
        QCOMPARE(settings.inputName, std::string("Line In"));
        form.window->present();
        QCOMPARE(form.inputs->findText(QStringLiteral("USB Microphone (missing)")), -1);
        form.window->hide();
        form.click();
        QCOMPARE(card.selectedInput(), indexOf(card, "Line In"));
        form.discard();
    }

    // The wizard lists the inputs as they are when it opens, and the one picked
    // there comes back to the settings window by its identity.
    void wizardListsNewInputsAndHandsBackByIdentity() {
        test::TestSoundCard card(test::manualToneCard());
        test::App form(card);
        form.window->present();
        card.options().inputs.insert(card.options().inputs.begin() + 1, usbMicrophone());

        int listed = 0;
        QTimer::singleShot(0, [&] {
            auto* wizard = form.window->findChild<ui::LevelWizard*>();
            if (!wizard) return;
            const test::WizardParts parts = test::wizardParts(*wizard);
            listed = parts.inputCombo->count();
            parts.inputCombo->setCurrentIndex(
                parts.inputCombo->findText(QStringLiteral("USB Microphone")));
            parts.finishButton->click();
        });
        QTest::mouseClick(form.optimize, Qt::LeftButton);
        QCOMPARE(listed, 6);
        QCOMPARE(form.inputs->count(), 6);
        QCOMPARE(form.inputs->currentText(), QStringLiteral("USB Microphone"));
        form.window->hide();
        form.click();
        QCOMPARE(card.selectedInput(), indexOf(card, "USB Microphone"));
        form.discard();
    }

    // The input picked in the wizard goes away before it listens: the wizard
    // says so rather than listen to whatever took its place.
    void wizardRefusesAnInputThatWentAway() {
        test::TestSoundCard card(test::manualToneCard());
        test::App form(card);
        form.window->present();
        QStringList texts;
        std::optional<audio::Activity> active;
        QTimer::singleShot(0, [&] {
            auto* wizard = form.window->findChild<ui::LevelWizard*>();
            if (!wizard) return;
            const test::WizardParts parts = test::wizardParts(*wizard);
            const int lineIn = parts.inputCombo->findText(QStringLiteral("Line In"));
            card.options().inputs.erase(card.options().inputs.begin() + indexOf(card, "Line In"));
            test::pickInput(parts, lineIn);
            texts = test::promptTexts();
            active = card.activity();
            parts.finishButton->click();
        });
        QTest::mouseClick(form.optimize, Qt::LeftButton);
        QCOMPARE(texts, QStringList{QStringLiteral("Unable to start the selected channel.")});
        QCOMPARE(active, std::optional(audio::Activity::Stopped));
    }
};

QTEST_MAIN(ProgramInputs)
#include "Program_Inputs_test.moc"
