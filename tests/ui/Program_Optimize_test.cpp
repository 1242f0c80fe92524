// "Optimize...": the wizard's results come back into the window's controls,
// the tray stays out of the way while the wizard holds the device, and the
// window's devices work again afterwards.

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QSlider>
#include <QtTest>

#include "AppFixture.h"
#include "ui/LevelWizard.h"
#include "ui/Program.h"
#include "ui/TrayIcon.h"

using namespace vantrel;

class ProgramOptimize : public QObject {
    Q_OBJECT
private slots:
    void init() { test::resetWorld(); }

    void resultsComeBackIntoControls() {
        audio::SimulatedSoundCard card(test::manualToneCard());
        test::App form(card);
        form.window->present();
        QCOMPARE(form.inputs->currentIndex(), 3);
        QVERIFY(!form.window->hidesWizardWelcome());

        bool wizardSeen = false;
        bool trayEnabledDuring = true;
        QTimer::singleShot(0, [&] {
            auto* wizard = form.window->findChild<ui::LevelWizard*>();
            if (!wizard) return;
            wizardSeen = true;
            trayEnabledDuring = form.trayIcon().enabled();
            wizard->skipWelcomeCheck->setChecked(true);
            wizard->finishButton->click();  // closed on the welcome page: level 100
        });
        QTest::mouseClick(form.optimize, Qt::LeftButton);

        QVERIFY(wizardSeen);
        QVERIFY(!trayEnabledDuring);
        QVERIFY(form.trayIcon().enabled());
        QVERIFY(test::promptTexts().isEmpty());
        QCOMPARE(form.inputs->currentIndex(), 3);
        QCOMPARE(form.level->value(), 100);
        QVERIFY(form.window->hidesWizardWelcome());
        // The window is visible: the level handed back refreshes the tooltip.
        QCOMPARE(form.level->toolTip(), QStringLiteral("100%"));
        // Handed back values reach the file only with Apply.
        QVERIFY(!test::fs::exists(test::settingsPath()));

        // The window's devices are open again: a click records.
        form.click();
        QCOMPARE(card.activity(), audio::Activity::Recording);
        QCOMPARE(card.inputLevel(3), 100);
        form.discard();
    }

    // The device cannot be opened again after the run: said, and the program ends.
    void deviceCannotBeReopened() {
        audio::SimulatedSoundCard card(test::manualToneCard());
        test::App form(card);
        form.window->present();
        QSignalSpy closed(&form.tray(), &ui::TrayController::closed);
        QTimer::singleShot(0, [&] {
            card.options().failOpen = true;
            form.window->findChild<ui::LevelWizard*>()->finishButton->click();
        });
        QTest::mouseClick(form.optimize, Qt::LeftButton);
        QCOMPARE(test::promptTexts(),
                 QStringList{QStringLiteral("Can not re-initiate defualt recording device.")});
        QCOMPARE(closed.count(), 1);
        QVERIFY(!card.isOpen());
        QVERIFY(!form.trayIcon().enabled());
    }
};

QTEST_MAIN(ProgramOptimize)
#include "Program_Optimize_test.moc"
