// Inputs kept by identity: the settings file names the input, the list stays
// as it was while the program runs, and inputs that came or went show up the
// next time the settings window or the wizard opens.

#include <QComboBox>
#include <QPushButton>
#include <QtTest>
#include <algorithm>
#include <optional>

#include "AppFixture.h"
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
int indexOf(const audio::SimulatedSoundCard& card, const std::string& name) {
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
        // Gone: not whatever took its place, but the default choice.
        QTest::newRow("named input gone")
            << QStringLiteral("Channel=1\nChannelName=USB Microphone\n")
            << QStringLiteral("What You Hear");
    }
    void chosenAtStart() {
        QFETCH(QString, file);
        QFETCH(QString, selected);
        test::writeTextFile(test::settingsPath(), "[Recorder]\n" + file.toStdString());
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
        const std::string text = test::readTextFile(test::settingsPath());
        QVERIFY2(text.find("Channel=2\nChannelName=Stereo Mix\n") != std::string::npos,
                 text.c_str());
    }

    // While the program runs an input comes and the one before the chosen
    // one goes, so the chosen one moves up the list.
    void listStaysAndTheRecordingKeepsItsInput() {
        test::writeTextFile(test::settingsPath(), "[Recorder]\nChannel=1\nChannelName=Line In\n");
        audio::SimulatedSoundCard card(test::manualToneCard());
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
        QCOMPARE(form.inputs->count(), 4);  // unchanged while it runs
        QCOMPARE(form.inputs->currentIndex(), 1);
        form.discard();

        // The settings window opens: the new input is listed last, the choice kept.
        form.window->present();
        QCOMPARE(form.inputs->count(), 4);
        QCOMPARE(form.inputs->itemText(3), QStringLiteral("USB Microphone"));
        QCOMPARE(form.inputs->currentText(), QStringLiteral("Line In"));
        QCOMPARE(form.inputs->currentIndex(), 0);
        form.window->hide();

        // The chosen input goes away: nothing is chosen in its place.
        inputs.erase(std::find_if(inputs.begin(), inputs.end(),
                                  [](const auto& input) { return input.name == "Line In"; }));
        form.window->present();
        QCOMPARE(form.inputs->count(), 3);
        QCOMPARE(form.inputs->currentIndex(), -1);
    }

    // The wizard lists the inputs as they are when it opens, and the one picked
    // there comes back to the settings window by its identity.
    void wizardListsNewInputsAndHandsBackByIdentity() {
        audio::SimulatedSoundCard card(test::manualToneCard());
        test::App form(card);
        form.window->present();
        card.options().inputs.insert(card.options().inputs.begin() + 1, usbMicrophone());

        int listed = 0;
        QTimer::singleShot(0, [&] {
            auto* wizard = form.window->findChild<ui::LevelWizard*>();
            if (!wizard) return;
            listed = wizard->inputCombo->count();
            wizard->inputCombo->setCurrentIndex(
                wizard->inputCombo->findText(QStringLiteral("USB Microphone")));
            wizard->finishButton->click();
        });
        QTest::mouseClick(form.optimize, Qt::LeftButton);
        QCOMPARE(listed, 5);
        QCOMPARE(form.inputs->count(), 5);
        QCOMPARE(form.inputs->currentText(), QStringLiteral("USB Microphone"));
        form.window->hide();
        form.click();
        QCOMPARE(card.selectedInput(), indexOf(card, "USB Microphone"));
        form.discard();
    }

    // The input picked in the wizard goes away before it listens: the wizard
    // says so rather than listen to whatever took its place.
    void wizardRefusesAnInputThatWentAway() {
        audio::SimulatedSoundCard card(test::manualToneCard());
        test::App form(card);
        form.window->present();
        QStringList texts;
        std::optional<audio::Activity> active;
        QTimer::singleShot(0, [&] {
            auto* wizard = form.window->findChild<ui::LevelWizard*>();
            if (!wizard) return;
            wizard->inputCombo->setCurrentIndex(
                wizard->inputCombo->findText(QStringLiteral("Line In")));
            card.options().inputs.erase(card.options().inputs.begin() + indexOf(card, "Line In"));
            wizard->inputChanged();
            texts = test::promptTexts();
            active = card.activity();
            wizard->finishButton->click();
        });
        QTest::mouseClick(form.optimize, Qt::LeftButton);
        QCOMPARE(texts, QStringList{QStringLiteral("Unable to start the selected channel.")});
        QCOMPARE(active, std::optional(audio::Activity::Stopped));
    }
};

QTEST_MAIN(ProgramInputs)
#include "Program_Inputs_test.moc"
