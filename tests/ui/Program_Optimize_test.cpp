// "Optimize...": the wizard's results come back into the window's controls,
// the tray stays out of the way while the wizard holds the device, and the
// window's devices work again afterwards.

#include <QCheckBox>
#include <QComboBox>
#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QSlider>
#include <QtTest>

#include "AppFixture.h"
#include "support/WizardParts.h"
#include "ui/LevelWizard.h"
#include "ui/Program.h"
#include "ui/TrayIcon.h"

using namespace vantrel;

namespace {

// "Optimize..." in the shown settings window, finished at once, with the
// device failing to open again afterwards.
void optimizeAndFailReopening(test::App& form, test::TestSoundCard& card) {
    form.window->present();
    QTimer::singleShot(0, [&] {
        card.options().failOpen = true;
        test::wizardParts(*form.window->findChild<ui::LevelWizard*>()).finishButton->click();
    });
    QTest::mouseClick(form.optimize, Qt::LeftButton);
}

}  // namespace

class ProgramOptimize : public QObject {
    Q_OBJECT
private slots:
    void init() { test::resetWorld(); }

    void resultsComeBackIntoControls() {
        test::TestSoundCard card(test::manualToneCard());
        test::App form(card);
        form.window->present();
        QCOMPARE(form.inputs->currentIndex(), 3);
        QVERIFY(!form.program().settings().hidesWizardWelcome());

        bool wizardSeen = false;
        bool trayEnabledDuring = true;
        QTimer::singleShot(0, [&] {
            auto* wizard = form.window->findChild<ui::LevelWizard*>();
            if (!wizard) return;
            wizardSeen = true;
            trayEnabledDuring = form.trayIcon().enabled();
            test::wizardParts(*wizard).skipWelcomeCheck->setChecked(true);
            test::wizardParts(*wizard)
                .finishButton->click();  // closed on the welcome page: level 100
        });
        QTest::mouseClick(form.optimize, Qt::LeftButton);

        QVERIFY(wizardSeen);
        QVERIFY(!trayEnabledDuring);
        QVERIFY(form.trayIcon().enabled());
        QVERIFY(test::promptTexts().isEmpty());
        QCOMPARE(form.inputs->currentIndex(), 3);
        QCOMPARE(form.level->value(), 100);
        QVERIFY(form.program().settings().hidesWizardWelcome());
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
        test::TestSoundCard card(test::manualToneCard());
        test::App form(card);
        QSignalSpy closed(&form.tray(), &ui::TrayController::closed);
        optimizeAndFailReopening(form, card);
        QCOMPARE(test::promptTexts(),
                 QStringList{QStringLiteral("Can not re-initiate defualt recording device.")});
        QCOMPARE(closed.count(), 1);
        QVERIFY(!card.isOpen());
        QVERIFY(!form.trayIcon().enabled());
    }

    // The same with a real box: the program ends only once the user has
    // closed it, and nothing can be started from the tray meanwhile.
    void deviceCannotBeReopenedWaitsForTheUser() {
        test::TestSoundCard card(test::manualToneCard());
        test::App form(card);
        QSignalSpy closed(&form.tray(), &ui::TrayController::closed);
        ui::Prompt::setScripted(false);
        const auto scripted = qScopeGuard([] { ui::Prompt::setScripted(true); });
        QMessageBox* box = nullptr;
        // The box may wait in an event loop of its own: looked at from a timer.
        bool looked = false;
        const auto look = [&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* found = qobject_cast<QMessageBox*>(w); found && found->isVisible())
                    box = found;
            if (!box) return;
            looked = true;
            QCOMPARE(box->text(), QStringLiteral("Can not re-initiate defualt recording device."));
            QCOMPARE(closed.count(), 0);
            QVERIFY(!form.trayIcon().enabled());
            form.tray().click();
            form.tray().doubleClick();
            QCOMPARE(card.activity(), audio::Activity::Stopped);
            box->button(QMessageBox::Ok)->click();
        };
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (!looked) look();
        });
        poll.start(10);
        optimizeAndFailReopening(form, card);
        QTRY_VERIFY(looked);
        QTRY_COMPARE(closed.count(), 1);
        QVERIFY(!card.isOpen());
        QVERIFY(!form.trayIcon().enabled());
    }
};

QTEST_MAIN(ProgramOptimize)
#include "Program_Optimize_test.moc"
