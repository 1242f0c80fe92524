// The settings window's face: controls where they belong, ranges, tab order,
// focus on show, and the slider tooltips that follow a change.

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QToolTip>
#include <QtTest>

#include "MainFormFixture.h"
#include "ui/TFormMain.h"
#include "ui/TrayIcon.h"

using namespace vantrel;
using vantrel::ui::TFormMain;

class TFormMainWindow : public QObject {
    Q_OBJECT
private slots:
    void init() { test::ResetWorld(); }

    void controlsInPlace() {
        audio::SimulatedSoundCard card;
        TFormMain form(card);
        struct Place {
            QWidget* widget;
            QRect rect;
        };
        // Each rectangle is x, y, width, height, relative to the widget's parent. Apply and Cancel
        // share y 462 and the size 74 by 30.
        const Place places[] = {
            {form.ComboChannels, {23, 131, 162, 21}}, {form.SliderQuality, {16, 208, 177, 41}},
            {form.CheckStereo, {204, 215, 73, 17}},   {form.CheckVBR, {272, 215, 49, 17}},
            {form.SliderVolume, {16, 292, 177, 33}},  {form.BtnVolOpt, {204, 294, 106, 25}},
            {form.BtnOK, {132, 462, 74, 30}},         {form.BtnCancel, {241, 462, 74, 30}},
        };
        // The first widget out of place ends the test, so later entries are not checked in that
        // run.
        for (const Place& p : places) QCOMPARE(p.widget->geometry(), p.rect);
        QCOMPARE(form.LabelVersion->pos(), QPoint(42, 374));
        QCOMPARE(form.ImageHelp->size(), QSize(36, 36));

        QCOMPARE(form.LabelVersion->text(), QStringLiteral("Vantrel 2004 v2.1"));
        QCOMPARE(form.CheckStereo->text(), QStringLiteral("Stereo"));
        QCOMPARE(form.CheckVBR->text(), QStringLiteral("VBR"));
        QCOMPARE(form.BtnVolOpt->text(), QStringLiteral("Optimize..."));
        QCOMPARE(form.BtnOK->text(), QStringLiteral("Apply"));
        QCOMPARE(form.BtnCancel->text(), QStringLiteral("Cancel"));
        QCOMPARE(form.LabelSupport->text(), QStringLiteral("Getting Support"));
        QCOMPARE(form.LabelWebsite->text(), QStringLiteral("Visit Our Web Site"));
        // The controls are of different classes, and a braced list in a range-for needs one common
        // type, hence the casts.
        for (QWidget* hand :
             {static_cast<QWidget*>(form.BtnOK), static_cast<QWidget*>(form.BtnCancel),
              static_cast<QWidget*>(form.BtnVolOpt), static_cast<QWidget*>(form.ImageHelp),
              static_cast<QWidget*>(form.LabelSupport), static_cast<QWidget*>(form.LabelWebsite)})
            QCOMPARE(hand->cursor().shape(), Qt::PointingHandCursor);

        QCOMPARE(form.SliderQuality->minimum(), 0);
        QCOMPARE(form.SliderQuality->maximum(), 19);
        QCOMPARE(form.SliderVolume->minimum(), 1);
        QCOMPARE(form.SliderVolume->maximum(), 100);
        // QSlider clamps to its range: 250 ends up as 100.
        form.SliderVolume->setValue(250);
        QCOMPARE(form.SliderVolume->value(), 100);
    }

    void tabOrderAndFocusOnShow() {
        audio::SimulatedSoundCard card;
        TFormMain form(card);
        const QList<QWidget*> order = {form.ComboChannels, form.SliderQuality, form.CheckStereo,
                                       form.CheckVBR, form.SliderVolume};
        // Five controls give four neighbouring pairs. The condition i + 1 < size keeps order[i +
        // 1] valid.
        for (int i = 0; i + 1 < order.size(); ++i) {
            // Qt's focus chain also holds widgets that take no focus, so those are stepped over
            // before comparing.
            QWidget* next = order[i]->nextInFocusChain();
            while (next->focusPolicy() == Qt::NoFocus) next = next->nextInFocusChain();
            QCOMPARE(next, order[i + 1]);
        }
        form.TrayIcon->ShowMainForm(&form);
        // focusWidget() is null while no window of the application is active, so the check has to
        // wait for activation.
        QVERIFY(QTest::qWaitForWindowActive(&form));
        // The focus starts on the quality slider although the channel box comes before it in the
        // tab order.
        QCOMPARE(QApplication::focusWidget(), form.SliderQuality);
    }

    void tooltipsFollowChangesOnlyWhileVisible() {
        audio::SimulatedSoundCard card;
        TFormMain form(card);
        // Read from the form and not spelled out, as only its staying the same matters here.
        const QString startQuality = form.SliderQuality->toolTip();

        // Hidden: the start-up tooltips stand.
        form.SliderQuality->setValue(0);
        form.SliderVolume->setValue(42);
        QCOMPARE(form.SliderQuality->toolTip(), startQuality);
        // The slider already stands at 42. The tooltip still says 10% because changes made in a
        // hidden window do not reach it.
        QCOMPARE(form.SliderVolume->toolTip(), QStringLiteral("10%"));

        form.TrayIcon->ShowMainForm(&form);
        // The slider is at 0 from the hidden step, and setting an equal value emits no
        // valueChanged. Going by way of 1 makes the return to 0 a real change that updates the
        // tooltip.
        form.SliderQuality->setValue(1);
        form.SliderQuality->setValue(0);
        QCOMPARE(form.SliderQuality->toolTip(),
                 QStringLiteral("Sample Rate:  8000 hz\nBit Rate:   8 kbps"));
        QVERIFY(QToolTip::isVisible());
        QCOMPARE(QToolTip::text(), form.SliderQuality->toolTip());

        form.SliderVolume->setValue(55);
        QCOMPARE(form.SliderVolume->toolTip(), QStringLiteral("55%"));
        // The tooltip on screen must change along with the stored one.
        QCOMPARE(QToolTip::text(), QStringLiteral("55%"));
        // The tooltip belongs to the application, not to this form, and would otherwise outlast
        // the test.
        QToolTip::hideText();
    }
};

QTEST_MAIN(TFormMainWindow)
#include "TFormMain_Window_test.moc"
