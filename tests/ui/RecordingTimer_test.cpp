// The timer on the program as it runs: it starts at the set time and stops
// after the set duration as read from the wall clock (a test's clock that
// jumps the way a suspend makes it jump), opens "Save as" without the
// keyboard and leaves the recording in the temporary folder; it never starts
// over or stops a recording of the user's, and says so when it could not
// start. The control window sets and cancels it.

#include "recording/RecordingTimer.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTimeEdit>
#include <QtTest>

#include "AppFixture.h"
#include "recording/LevelProbe.h"
#include "ui/ControlWindow.h"
#include "ui/TimerPanel.h"

using namespace vantrel;
using namespace std::chrono_literals;
using recording::RecorderState;

// QTest::addColumn and QFETCH carry values in a QVariant, which needs the enum declared as a
// metatype.
Q_DECLARE_METATYPE(vantrel::recording::RecorderState)

namespace {

// A fixed day keeps the expected texts independent of the real date; the rows that say "tomorrow"
// mean 19 December.
const QDate Today(2026, 12, 18);

// Gives local time on the fixed day or a number of days after it: at(14, 0, 0, 1) is 14:00 on 19
// December.
QDateTime at(int hour, int minute, int second = 0, int daysLater = 0) {
    return QDateTime(Today.addDays(daysLater), QTime(hour, minute, second));
}

// The program with the timer on a clock the test moves.
struct TimedApp {
    explicit TimedApp(test::TestSoundCard& card, QDateTime start)
        : app(std::make_unique<test::App>(card)), form(*app), now(start) {
        // The clock reads the now member through this, so assigning to now is all a test does to
        // move time. The object must therefore stay at its address while the timer can call the
        // clock.
        timer().setClock([this] { return now; });
        // Wakes often, so that a moved clock is seen at once.
        timer().setRecheckInterval(10ms);
    }
    recording::RecordingTimer& timer() { return form.program().timer(); }
    QString tooltip() { return form.trayIcon().systemTrayIcon()->toolTip(); }
    // Lets the timer look at the clock a few times: it must not act.
    void idleAWhile() {
        // Ten wake-ups: none of them may act.
        QTest::qWait(100);
        form.settle();
    }
    // Members are initialised in the order they are declared: form is bound to *app, so app has to
    // come first.
    std::unique_ptr<test::App> app;
    test::App& form;
    QDateTime now;
};

// Gives the path only if exactly one .mp3 lies under the test's folder. None, or two or more,
// yields an empty string, so a caller's check for empty covers both a lost recording and a stray
// one.
std::string onlyTempRecording() {
    std::vector<std::string> found;
    for (const auto& entry : test::fs::recursive_directory_iterator(test::testAppDir()))
        if (entry.path().extension() == ".mp3") found.push_back(entry.path().string());
    return found.size() == 1 ? found.front() : std::string();
}

}  // namespace

class RecordingTimerTest : public QObject {
    Q_OBJECT
private slots:
    // Runs before each row of the data-driven tests too, not just once per function.
    void init() { test::resetWorld(); }

    void startsAndStopsOnTheWallClock_data() {
        // Minutes from midnight, so 14 * 60 is 14:00, with -1 for no start time. In the next
        // column 0 seconds stands for no stop time.
        QTest::addColumn<int>("startMinute");
        QTest::addColumn<int>("seconds");
        QTest::addColumn<QDateTime>("setAt");
        // Where the clock jumps to (as after a suspend) before it starts.
        QTest::addColumn<QDateTime>("jumpTo");
        QTest::addColumn<QDateTime>("startDue");
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("during");
        // A default QDateTime is invalid, which is how a row says that the clock does not jump.
        const QDateTime none;
        // 90 * 60 is 5400 seconds, an hour and a half, hence 15:30. Once the recording runs, the
        // line about starting is gone from the text.
        QTest::newRow("at and for") << 14 * 60 << 90 * 60 << at(13, 0) << none << at(14, 0)
                                    << "Starts recording at 14:00\nStops recording at 15:30"
                                    << "Stops recording at 15:30";
        // The stop falls at 14:00:03, but the text shows only hours and minutes. The empty
        // "before" is not compared, as this row never waits for a start.
        QTest::newRow("for alone starts now") << -1 << 3 << at(14, 0) << none << at(14, 0) << ""
                                              << "Stops recording at 14:00";
        QTest::newRow("at alone does not stop")
            << 14 * 60 << 0 << at(13, 0) << none << at(14, 0) << "Starts recording at 14:00"
            << "";
        // At 15:00 the time 14:00 has passed, so the start moves to the 19th. By the time it
        // records, the clock is on that day too, and the same stop is no longer called "tomorrow".
        QTest::newRow("a time gone by is tomorrow's")
            << 14 * 60 << 3600 << at(15, 0) << none << at(14, 0, 0, 1)
            << "Starts recording tomorrow at 14:00\nStops recording tomorrow at 15:00"
            << "Stops recording at 15:00";
        // 23:30 plus 3600 seconds is 00:30 on the next day. The recording begins while it is still
        // the 18th, so "tomorrow" stays in the text throughout.
        QTest::newRow("stop past midnight")
            << 23 * 60 + 30 << 3600 << at(23, 0) << none << at(23, 30)
            << "Starts recording at 23:30\nStops recording tomorrow at 00:30"
            << "Stops recording tomorrow at 00:30";
        // Asleep through the start: it starts on waking, not a suspend later.
        QTest::newRow("suspended through the start")
            << 14 * 60 << 60 << at(13, 0) << at(14, 20) << at(14, 20)
            << "Starts recording at 14:00\nStops recording at 14:01"
            << "Stops recording at 14:21";
    }
    // Walks one row through waiting, starting, recording and stopping by moving the clock. Each
    // boundary is tested from both sides: half a second early nothing may happen, and at the due
    // time the state must change.
    void startsAndStopsOnTheWallClock() {
        QFETCH(int, startMinute);
        QFETCH(int, seconds);
        QFETCH(QDateTime, setAt);
        QFETCH(QDateTime, jumpTo);
        QFETCH(QDateTime, startDue);
        QFETCH(QString, before);
        QFETCH(QString, during);
        test::TestSoundCard card(test::manualToneCard());
        TimedApp app(card, setAt);
        QVERIFY(app.form.started());
        // Taken before any timer is set, this is the plain tooltip; timer text is expected on new
        // lines below it and gone again at the end.
        const QString title = app.tooltip();

        // Turns the table's -1 and 0 into empty optionals, the form in which set() takes a missing
        // start or duration.
        app.timer().set(startMinute < 0 ? std::nullopt : std::optional<int>(startMinute),
                        seconds ? std::optional(std::chrono::seconds(seconds)) : std::nullopt);
        // Without a start time set() begins recording at once, so there is no waiting stage to
        // check.
        if (startMinute >= 0) {
            QCOMPARE(app.timer().description(), before);
            QCOMPARE(app.tooltip(), title + QLatin1Char('\n') + before);
            app.idleAWhile();
            QCOMPARE(app.form.recorder().state(), RecorderState::Idle);
            if (jumpTo.isValid()) {
                // Goes straight past the due time, with no look at the clock in between, as after
                // a suspend.
                app.now = jumpTo;
            } else {
                // For a start at 14:00 this is 13:59:59.5.
                app.now = startDue.addMSecs(-500);
                app.idleAWhile();
                QCOMPARE(app.form.recorder().state(), RecorderState::Idle);
                app.now = startDue;
            }
        }
        // The timer notices the moved clock only at its next wake-up, so the state is polled and
        // not compared once.
        QTRY_COMPARE(app.form.recorder().state(), RecorderState::Recording);
        card.pump(8);
        QCOMPARE(app.timer().description(), during);
        QCOMPARE(app.tooltip(), during.isEmpty() ? title : title + QLatin1Char('\n') + during);
        if (seconds == 0) {
            // Two days on, a recording without a duration must still run. The timer counts as not
            // set, because its start is done and no stop remains.
            app.now = startDue.addDays(2);
            app.idleAWhile();
            QCOMPARE(app.form.recorder().state(), RecorderState::Recording);
            QVERIFY(!app.timer().isSet());
            return;
        }

        // Counted from the real start and not from the time asked for: in the suspend row that is
        // 14:20 plus 60 seconds, so 14:21 and not 14:01.
        const QDateTime stopDue = startDue.addSecs(seconds);
        app.now = stopDue.addMSecs(-500);
        app.idleAWhile();
        QCOMPARE(app.form.recorder().state(), RecorderState::Recording);
        app.now = stopDue;
        QTRY_COMPARE(app.form.recorder().state(), RecorderState::Saving);
        app.form.settle();
        QCOMPARE(app.tooltip(), title);
        QVERIFY(!app.timer().isSet());
        // Nobody asked for it: it waits beside whatever the user is doing.
        ui::SaveWindow* save = app.form.tray().saveWindow();
        QVERIFY(save);
        QVERIFY(!save->takesKeyboard());
        QVERIFY(save->testAttribute(Qt::WA_ShowWithoutActivating));
        // The path is fetched while the App still exists. Destroying the App below leaves app.form
        // dangling, so after that only the file itself is looked at.
        const std::string kept = onlyTempRecording();
        QVERIFY(!kept.empty());
        QVERIFY(test::fs::file_size(kept) > 1000);
        // Unanswered when the program ends: the recording stays for the next start.
        app.app.reset();
        QVERIFY(test::fs::exists(kept));
    }

    // Busy when the start is due: nothing changes but a notice, and the
    // user's recording is not the timer's to stop.
    void busyRecorderIsLeftAlone_data() {
        QTest::addColumn<RecorderState>("busy");
        QTest::newRow("recording") << RecorderState::Recording;
        QTest::newRow("paused") << RecorderState::Paused;
        QTest::newRow("saving") << RecorderState::Saving;
        QTest::newRow("optimizer") << RecorderState::Lent;
    }
    // Brings the recorder into the row's state by hand, lets the start time pass, and checks that
    // the state is unchanged and that one notice appeared.
    void busyRecorderIsLeftAlone() {
        QFETCH(RecorderState, busy);
        test::TestSoundCard card(test::manualToneCard());
        TimedApp app(card, at(13, 0));
        app.timer().set(14 * 60, 60s);
        // Holds the borrowed probe, so that the device stays lent until it is handed back on the
        // last line.
        std::unique_ptr<recording::LevelProbe> lent;
        if (busy == RecorderState::Lent) {
            lent = app.form.recorder().lendDevice();
        } else {
            // Recording, paused and saving all begin with a recording of the user's; the two steps
            // below take it further where the row asks for that.
            app.form.click();
            card.pump(4);
        }
        if (busy == RecorderState::Paused) app.form.tray().togglePause();
        if (busy == RecorderState::Saving) {
            app.form.recorder().stop();
            QTRY_VERIFY(app.form.tray().saveWindow());
        }
        // Makes sure the setup itself worked, so that the same comparison at the end speaks for
        // the timer alone.
        QCOMPARE(app.form.recorder().state(), busy);
        // Clears whatever the setup announced. The list compared below must hold the timer's
        // notice and nothing else.
        test::closeNotices(*app.form.notices);

        app.now = at(14, 0);
        QTRY_COMPARE(test::noticeTexts(*app.form.notices),
                     QStringList{QStringLiteral(
                         "The timer could not start a recording\nbecause Vantrel was busy.")});
        QVERIFY(!app.timer().isSet());
        // Past 14:01, when a timer begun at 14:00 would have stopped. The user's recording must be
        // untouched, and the missed start must not be made up for later.
        app.now = at(14, 5);
        app.idleAWhile();
        QCOMPARE(app.form.recorder().state(), busy);
        if (lent) QVERIFY(app.form.recorder().takeDeviceBack(std::move(lent)));
    }

    // What ends or changes a timer once set.
    void cancelledOrOvertaken_data() {
        // Selects the branches in the test body. The other column is the state expected at 14:02,
        // a minute after the original stop time.
        QTest::addColumn<QString>("what");
        QTest::addColumn<RecorderState>("at1402");
        QTest::newRow("cancelled before the start") << "cancel early" << RecorderState::Idle;
        QTest::newRow("cancelled while it records") << "cancel" << RecorderState::Recording;
        // The old stop time is not for the user's next recording.
        QTest::newRow("the user stopped it and records again")
            << "user again" << RecorderState::Recording;
        QTest::newRow("a new duration for its recording") << "longer" << RecorderState::Recording;
    }
    void cancelledOrOvertaken() {
        QFETCH(QString, what);
        QFETCH(RecorderState, at1402);
        test::TestSoundCard card(test::manualToneCard());
        TimedApp app(card, at(13, 0));
        const QString title = app.tooltip();
        // Due to record from 14:00 to 14:01.
        app.timer().set(14 * 60, 60s);
        if (what == QLatin1String("cancel early")) {
            app.timer().cancel();
            QCOMPARE(app.tooltip(), title);
            QCOMPARE(app.timer().description(), QString());
        }
        app.now = at(14, 0);
        // The early cancel has no state change to wait for; its row relies on the idle check at
        // 14:02.
        if (what != QLatin1String("cancel early"))
            QTRY_COMPARE(app.form.recorder().state(), RecorderState::Recording);
        if (app.form.recorder().state() == RecorderState::Recording) card.pump(4);
        // Half-way through the timer's minute, so each change below happens with the stop still to
        // come.
        app.now = at(14, 0, 30);
        // Cancelling drops only the stop: the recording under way goes on, which is why this row
        // expects Recording at 14:02.
        if (what == QLatin1String("cancel")) app.timer().cancel();
        if (what == QLatin1String("user again")) {
            // Ends the timer's recording. The Idle check proves that the click below begins a new
            // one, which the stop at 14:01 must not touch.
            app.form.discard();
            QCOMPARE(app.form.recorder().state(), RecorderState::Idle);
            app.form.click();
            card.pump(4);
        }
        if (what == QLatin1String("longer")) {
            // With no start time the duration applies to the recording already running, counted
            // from now: 14:00:30 plus 150 seconds is 14:03:00. Counted from the start it would be
            // 14:02:30 and read 14:02.
            app.timer().set(std::nullopt, 150s);
            QCOMPARE(app.timer().description(), QStringLiteral("Stops recording at 14:03"));
        }
        app.now = at(14, 2);
        app.idleAWhile();
        QCOMPARE(app.form.recorder().state(), at1402);
        // Only the longer timer is still pending at 14:02; in the other rows nothing may be left
        // of it, in the timer or in the tooltip.
        if (what != QLatin1String("longer")) {
            QVERIFY(!app.timer().isSet());
            QCOMPARE(app.tooltip(), title);
            return;
        }
        app.now = at(14, 3);
        QTRY_COMPARE(app.form.recorder().state(), RecorderState::Saving);
    }

    // The control window sets what its fields say, shows what is set and
    // cancels it.
    void controlWindowSetsAndCancels() {
        test::TestSoundCard card(test::manualToneCard());
        TimedApp app(card, at(13, 0));
        // Braces are needed: with parentheses this line would declare a function named window.
        ui::ControlWindow window{QString()};
        ui::TimerPanel& panel = window.timerPanel();
        // Links both directions: the panel's buttons act on the timer, and its label follows what
        // the timer holds.
        ui::connectTimerPanel(panel, app.timer());
        auto* state = panel.findChild<QLabel*>(QStringLiteral("timerState"));
        auto* startOn = panel.findChild<QCheckBox*>(QStringLiteral("timerStartOn"));
        auto* start = panel.findChild<QTimeEdit*>(QStringLiteral("timerStart"));
        auto* lengthOn = panel.findChild<QCheckBox*>(QStringLiteral("timerLengthOn"));
        auto* length = panel.findChild<QSpinBox*>(QStringLiteral("timerLength"));
        auto* set = panel.findChild<QPushButton*>(QStringLiteral("timerSet"));
        auto* cancel = panel.findChild<QPushButton*>(QStringLiteral("timerCancel"));
        // findChild gives null when the object name or the type does not match, so all seven are
        // checked before any is used.
        QVERIFY(state && startOn && start && lengthOn && length && set && cancel);
        QCOMPARE(state->text(), QStringLiteral("No timer set"));
        QVERIFY(!set->isEnabled());
        QVERIFY(!cancel->isEnabled());

        startOn->setChecked(true);
        start->setTime(QTime(14, 0));
        lengthOn->setChecked(true);
        // The field counts minutes: 14:00 plus 90 is the 15:30 expected below.
        length->setValue(90);
        QVERIFY(set->isEnabled());
        set->click();
        QCOMPARE(app.timer().startsAt(), std::optional(at(14, 0)));
        QCOMPARE(app.timer().stopsAt(), std::optional(at(15, 30)));
        QCOMPARE(state->text(),
                 QStringLiteral("Starts recording at 14:00\nStops recording at 15:30"));
        QVERIFY(cancel->isEnabled());
        cancel->click();
        QVERIFY(!app.timer().isSet());
        QCOMPARE(state->text(), QStringLiteral("No timer set"));
        QVERIFY(!cancel->isEnabled());

        // A duration alone records now.
        startOn->setChecked(false);
        // The length box is still ticked from the first half, so only the number changes. The
        // clock still reads 13:00, which puts the stop at 13:02.
        length->setValue(2);
        set->click();
        QTRY_COMPARE(app.form.recorder().state(), RecorderState::Recording);
        QCOMPARE(state->text(), QStringLiteral("Stops recording at 13:02"));
        app.now = at(13, 2);
        QTRY_COMPARE(app.form.recorder().state(), RecorderState::Saving);
        // The label clears by itself once the stop has been carried out, with no click on Cancel.
        QCOMPARE(state->text(), QStringLiteral("No timer set"));
    }
};

QTEST_MAIN(RecordingTimerTest)

#include "RecordingTimer_test.moc"
