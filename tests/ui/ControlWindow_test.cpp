/*
 * Checks the small control window on its own, with no program or recorder behind it. The tests
 * push a recorder state, a note or an icon index in through the window's setters, then read back
 * button labels, enabled flags, focus, signal counts and visibility. Each test builds its own
 * window, so no state passes from one to the next. The window reports clicks and close requests as
 * signals, and signal spies stand where the program would listen.
 */
#include "ui/ControlWindow.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

#include "recording/LevelIcon.h"

using vantrel::recording::RecorderState;
using vantrel::ui::ControlWindow;

// The data table checks and fetches its cells by Qt metatype, so the state enum has to be one
// before addColumn and QFETCH can carry it.
Q_DECLARE_METATYPE(RecorderState)

class ControlWindowTest : public QObject {
    Q_OBJECT

private:
    // Returns the first button whose text starts with the prefix, or null. The prefix includes the
    // & of the shortcut, so a lookup also checks the label: while recording, "&Record" finds
    // nothing because that button then reads "&Stop".
    static QPushButton* button(ControlWindow& w, const QString& prefix) {
        for (QPushButton* b : w.findChildren<QPushButton*>())
            if (b->text().startsWith(prefix)) return b;
        return nullptr;
    }

private slots:
    // Values in a row are matched to the columns by position, so a new column needs a value at the
    // same place in every row.
    void buttonsFollowTheState_data() {
        QTest::addColumn<RecorderState>("state");
        QTest::addColumn<QString>("record");
        QTest::addColumn<bool>("recordEnabled");
        QTest::addColumn<QString>("pause");
        QTest::addColumn<bool>("pauseEnabled");
        QTest::addColumn<bool>("configEnabled");
        QTest::addColumn<bool>("exitEnabled");
        QTest::newRow("idle") << RecorderState::Idle << "&Record" << true << "&Pause" << false
                              << true << true;
        QTest::newRow("recording")
            << RecorderState::Recording << "&Stop" << true << "&Pause" << true << false << true;
        QTest::newRow("paused") << RecorderState::Paused << "&Stop" << true << "&Resume" << true
                                << false << true;
        // The one row where record and exit are both refused.
        QTest::newRow("saving") << RecorderState::Saving << "&Record" << false << "&Pause" << false
                                << false << false;
        // The optimizer's window is in front, and the program refuses the
        // clicks: the buttons keep their idle look, as the tray's menu does.
        QTest::newRow("lent") << RecorderState::Lent << "&Record" << true << "&Pause" << false
                              << true << true;
        QTest::newRow("closed") << RecorderState::Closed << "&Record" << true << "&Pause" << false
                                << true << true;
    }

    void buttonsFollowTheState() {
        QFETCH(RecorderState, state);
        QFETCH(QString, record);
        QFETCH(bool, recordEnabled);
        QFETCH(QString, pause);
        QFETCH(bool, pauseEnabled);
        QFETCH(bool, configEnabled);
        QFETCH(bool, exitEnabled);
        ControlWindow w(QString{});
        // Through another state first, so nothing is left from the start.
        w.setState(RecorderState::Paused);
        w.setState(state);
        QPushButton* recordButton = button(w, record);
        // Stops this row with the missing label as its message, before the null pointer would be
        // used below.
        QVERIFY2(recordButton, qPrintable(record));
        QCOMPARE(recordButton->isEnabled(), recordEnabled);
        QPushButton* pauseButton = button(w, pause);
        QVERIFY2(pauseButton, qPrintable(pause));
        QCOMPARE(pauseButton->isEnabled(), pauseEnabled);
        QCOMPARE(button(w, QStringLiteral("&Config"))->isEnabled(), configEnabled);
        QCOMPARE(button(w, QStringLiteral("E&xit"))->isEnabled(), exitEnabled);
        // Reading the help disturbs nothing, saving included.
        QVERIFY(button(w, QStringLiteral("&Help"))->isEnabled());
    }

    // Space and Enter record and stop, even after another button was used
    // with the mouse: the record button keeps the keyboard.
    void keyboardRecordsAndStops() {
        ControlWindow w(QString{});
        QSignalSpy record(&w, &ControlWindow::recordOrStopClicked);
        QSignalSpy config(&w, &ControlWindow::configClicked);
        w.show();
        w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        QPushButton* recordButton = button(w, QStringLiteral("&Record"));
        QCOMPARE(w.focusWidget(), recordButton);
        QTest::keyClick(w.focusWidget(), Qt::Key_Space);
        QCOMPARE(record.count(), 1);
        QTest::keyClick(w.focusWidget(), Qt::Key_Return);
        QCOMPARE(record.count(), 2);
        QTest::mouseClick(button(w, QStringLiteral("&Config")), Qt::LeftButton);
        QCOMPARE(config.count(), 1);
        // The click reached Config, yet the focus did not move there.
        QCOMPARE(w.focusWidget(), recordButton);
        // Qt has separate codes for Return and the keypad's Enter, so both are tried.
        QTest::keyClick(w.focusWidget(), Qt::Key_Enter);
        QCOMPARE(record.count(), 3);
        QCOMPARE(config.count(), 1);
    }

    void closingIsExitExceptWhileSaving() {
        ControlWindow w(QStringLiteral("No system tray was found."));
        QSignalSpy exit(&w, &ControlWindow::exitClicked);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // Lent refuses the close too, although the table above keeps the Exit button enabled in
        // that state.
        for (RecorderState refusing : {RecorderState::Saving, RecorderState::Lent}) {
            w.setState(refusing);
            w.close();
            QCOMPARE(exit.count(), 0);
        }
        w.setState(RecorderState::Idle);
        w.close();
        QCOMPARE(exit.count(), 1);
        QVERIFY(w.isVisible());  // the program decides when it ends
        w.allowClose();
        w.close();
        // Still 1: once closing is allowed, the window hides without asking for the exit a second
        // time.
        QCOMPARE(exit.count(), 1);
        QVERIFY(!w.isVisible());
    }

    // Once a tray has the icon, the note that there is none goes, and the
    // window shrinks to what is left.
    void noTrayNoteGoesWhenATrayComes() {
        const QString note = QStringLiteral(
            "No system tray was found, so Vantrel shows this "
            "window instead.");
        ControlWindow w(note);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // Needs both the exact text and a visible label, so a note that is hidden and one that is
        // deleted both count as gone. A label is visible only inside a shown window, hence the
        // show first.
        const auto noteShown = [&w, &note] {
            for (QLabel* label : w.findChildren<QLabel*>())
                if (label->text() == note && label->isVisible()) return true;
            return false;
        };
        QVERIFY(noteShown());
        QVERIFY(w.showsNoTrayNote());
        const int before = w.height();
        w.dropNoTrayNote();
        QVERIFY(!noteShown());
        QVERIFY(!w.showsNoTrayNote());
        // The new size may arrive only after events are handled, so this retries instead of
        // comparing once.
        QTRY_VERIFY(w.height() < before);
        w.dropNoTrayNote();  // twice is harmless
        QVERIFY(w.isVisible());
    }

    // Compares the index only, not the picture drawn, so the window need not be shown.
    void meterShowsTheTrayIcon() {
        ControlWindow w(QString{});
        QCOMPARE(w.iconIndex(), vantrel::recording::IconIdle);
        w.setIconIndex(17);
        QCOMPARE(w.iconIndex(), 17);
    }
};

QTEST_MAIN(ControlWindowTest)
#include "ControlWindow_test.moc"
