// "Optimize...": the wizard's results come back into the window's controls,
// the tray stays out of the way while the wizard holds the device, and the
// window's devices work again afterwards.

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QSlider>
#include <QtTest>

#include "MainFormFixture.h"
#include "ui/TFormMain.h"
#include "ui/TFormWizard.h"
#include "ui/TrayIcon.h"

using namespace vantrel;
using vantrel::ui::TFormMain;

class TFormMainOptimize : public QObject {
    Q_OBJECT
private slots:
    void init() { test::ResetWorld(); }

    void resultsComeBackIntoControls() {
        audio::SimulatedSoundCard card(test::ManualToneCard());
        TFormMain form(card);
        form.TrayIcon->ShowMainForm(&form);
        QCOMPARE(form.ComboChannels->currentIndex(), 3);
        QVERIFY(!form.HideWizardWelcome);

        bool wizardSeen = false;
        bool trayEnabledDuring = true;
        QTimer::singleShot(0, [&] {
            auto* wizard = form.findChild<ui::TFormWizard*>();
            if (!wizard) return;
            wizardSeen = true;
            trayEnabledDuring = form.TrayIcon->Enabled();
            wizard->CheckW1->setChecked(true);
            wizard->BtnFinish->click();  // closed on the welcome page: level 100
        });
        QTest::mouseClick(form.BtnVolOpt, Qt::LeftButton);

        QVERIFY(wizardSeen);
        QVERIFY(!trayEnabledDuring);
        QVERIFY(form.TrayIcon->Enabled());
        QVERIFY(test::PromptTexts().isEmpty());
        QCOMPARE(form.ComboChannels->currentIndex(), 3);
        QCOMPARE(form.SliderVolume->value(), 100);
        QVERIFY(form.HideWizardWelcome);
        // The window is visible: the level handed back refreshes the tooltip.
        QCOMPARE(form.SliderVolume->toolTip(), QStringLiteral("100%"));
        // Handed back values reach the file only with Apply.
        QVERIFY(!test::fs::exists(test::SettingsPath()));

        // The window's devices are open again: a click records.
        form.TrayIconClick();
        QCOMPARE(card.activity(), audio::Activity::Recording);
        QCOMPARE(card.inputLevel(3), 100);
        form.Recording().Stop();
    }
};

QTEST_MAIN(TFormMainOptimize)
#include "TFormMain_Optimize_test.moc"
