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

#include "AppFixture.h"
#include "ui/Program.h"
#include "ui/TrayIcon.h"

using namespace vantrel;

// Each test builds its sound card first and hands it to the App by reference, so the card is
// destroyed after the program that uses it.
class ProgramWindow : public QObject {
    Q_OBJECT
private slots:
    // Qt Test finds init() by name and runs it before each test function.
    void init() { test::resetWorld(); }

    void controlsInPlace() {
        test::TestSoundCard card;
        test::App form(card);
        struct Place {
            QWidget* widget;
            QRect rect;
        };
        const Place places[] = {
            {form.inputs, {23, 131, 162, 21}},      {form.quality, {16, 208, 177, 41}},
            {form.stereo, {204, 215, 73, 17}},      {form.vbr, {272, 215, 49, 17}},
            {form.level, {16, 292, 177, 33}},       {form.optimize, {204, 294, 106, 25}},
            {form.applyButton, {132, 462, 74, 30}}, {form.cancelButton, {241, 462, 74, 30}},
        };
        // QCOMPARE returns from the test function on a mismatch, so the first misplaced control
        // ends the test. Each rectangle is x, y, width, height within the control's parent.
        for (const Place& p : places) QCOMPARE(p.widget->geometry(), p.rect);
        // Only the label's position and only the picture's size are fixed here; the other half of
        // each geometry may change without failing the test.
        QCOMPARE(form.version->pos(), QPoint(42, 374));
        QCOMPARE(form.helpPicture->size(), QSize(36, 36));

        QCOMPARE(form.version->text(), QStringLiteral("Vantrel 2004 v2.1"));
        QCOMPARE(form.stereo->text(), QStringLiteral("Stereo"));
        QCOMPARE(form.vbr->text(), QStringLiteral("VBR"));
        QCOMPARE(form.optimize->text(), QStringLiteral("Optimize..."));
        QCOMPARE(form.applyButton->text(), QStringLiteral("Apply"));
        QCOMPARE(form.cancelButton->text(), QStringLiteral("Cancel"));
        QCOMPARE(form.support->text(), QStringLiteral("Getting Support"));
        QCOMPARE(form.website->text(), QStringLiteral("Visit Our Web Site"));
        for (QWidget* hand :
             {static_cast<QWidget*>(form.applyButton), static_cast<QWidget*>(form.cancelButton),
              static_cast<QWidget*>(form.optimize), static_cast<QWidget*>(form.helpPicture),
              static_cast<QWidget*>(form.support), static_cast<QWidget*>(form.website)})
            QCOMPARE(hand->cursor().shape(), Qt::PointingHandCursor);

        QCOMPARE(form.quality->minimum(), 0);
        QCOMPARE(form.quality->maximum(), 19);
        QCOMPARE(form.level->minimum(), 1);
        QCOMPARE(form.level->maximum(), 100);
        // A slider pulls a value outside its range to the nearest end, so 250 becomes 100.
        form.level->setValue(250);
        QCOMPARE(form.level->value(), 100);
    }

    void tabOrderAndFocusOnShow() {
        test::TestSoundCard card;
        test::App form(card);
        const QList<QWidget*> order = {form.inputs, form.quality, form.stereo, form.vbr,
                                       form.level};
        for (int i = 0; i + 1 < order.size(); ++i) {
            // The focus chain also holds widgets that never take focus, such as labels, so those
            // are skipped before comparing. The chain is circular: the walk ends at the latest
            // when it comes back round to a widget that accepts focus.
            QWidget* next = order[i]->nextInFocusChain();
            while (next->focusPolicy() == Qt::NoFocus) next = next->nextInFocusChain();
            QCOMPARE(next, order[i + 1]);
        }
        form.window->present();
        // QApplication::focusWidget() reports focus only within the active window, so activation
        // has to be waited for before the check below means anything.
        QVERIFY(QTest::qWaitForWindowActive(form.window));
        QCOMPARE(QApplication::focusWidget(), form.quality);
    }

    void tooltipsFollowChangesOnlyWhileVisible() {
        test::TestSoundCard card;
        test::App form(card);
        const QString startQuality = form.quality->toolTip();

        // Hidden: the start-up tooltips stand.
        form.quality->setValue(0);
        form.level->setValue(42);
        QCOMPARE(form.quality->toolTip(), startQuality);
        // The slider stands at 42 by now, yet the tooltip still says 10%: a change made while the
        // window is hidden leaves the text alone.
        QCOMPARE(form.level->toolTip(), QStringLiteral("10%"));

        form.window->present();
        // The slider is already at 0 from the hidden change, and setting an equal value emits no
        // valueChanged. Going to 1 first makes the step back to 0 a real change.
        form.quality->setValue(1);
        form.quality->setValue(0);
        QCOMPARE(form.quality->toolTip(),
                 QStringLiteral("Sample Rate:  8000 hz\nBit Rate:   8 kbps"));
        QVERIFY(QToolTip::isVisible());
        QCOMPARE(QToolTip::text(), form.quality->toolTip());

        // Qt has one tooltip for the whole application, so the level's text takes the place of the
        // quality text that was showing.
        form.level->setValue(55);
        QCOMPARE(form.level->toolTip(), QStringLiteral("55%"));
        QCOMPARE(QToolTip::text(), QStringLiteral("55%"));
        // The tooltip belongs to the application and not to this form, so it is put away before
        // the form is destroyed.
        QToolTip::hideText();
    }

    // Closing the window as a whole leaves the program, a running recording
    // through the save window first.
    void closingTheWindowLeavesTheProgram() {
        test::TestSoundCard card(test::manualToneCard());
        test::App form(card);
        QSignalSpy closed(&form.tray(), &ui::TrayController::closed);
        // This starts the recording that closing the window has to bring to an end.
        form.click();
        card.pump(20);
        form.window->present();
        // The watch must exist before close(), which brings up the dialog. Finding no closed
        // signal yet inside the callback proves the order: the save window is answered first, and
        // only then does the program leave.
        test::SaveDialogWatch watch([&](ui::SaveWindow& dialog) {
            QCOMPARE(closed.count(), 0);
            test::saveWindowParts(dialog).savePanel->clickCancel();
        });
        form.window->close();
        form.settle();
        // Without this count the test could pass with the callback, and the check inside it, never
        // run.
        QCOMPARE(watch.seen(), 1);
        QCOMPARE(closed.count(), 1);
        QVERIFY(!card.isOpen());
    }
};

QTEST_MAIN(ProgramWindow)
#include "Program_Window_test.moc"
