// Commands from a second process: the real executable, started while this
// one holds the instance lock, hands its option over the session bus, and
// the program does what the tray would in each state, without taking the
// keyboard from the window the user is typing in.

#include "ui/RemoteControl.h"

#include <QApplication>
#include <QDBusConnection>
#include <QLineEdit>
#include <QProcess>
#include <QSignalSpy>
#include <QtTest>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "AppFixture.h"
#include "PrivateSessionBus.h"
#include "files/InstanceGuard.h"
#include "recording/LevelProbe.h"

using namespace vantrel;
using recording::RecorderState;

Q_DECLARE_METATYPE(vantrel::recording::RecorderState)

namespace {

// `vantrel ARGS` as a desktop's shortcut starts it; its exit status, and
// what it wrote to stderr where asked for.
int startSecond(const QStringList& args, QString* errors = nullptr) {
    QProcess second;
    second.setProcessChannelMode(errors ? QProcess::ForwardedOutputChannel
                                        : QProcess::ForwardedChannels);
    second.start(QStringLiteral(VANTREL_EXECUTABLE), args);
    if (!second.waitForStarted()) return -1;
    // This process answers the call: its event loop must run meanwhile.
    QElapsedTimer waited;
    waited.start();
    while (second.state() != QProcess::NotRunning && waited.elapsed() < 30000)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    if (second.state() != QProcess::NotRunning) {
        second.kill();
        second.waitForFinished();
        return -1;
    }
    if (errors) *errors = QString::fromUtf8(second.readAllStandardError());
    return second.exitStatus() == QProcess::NormalExit ? second.exitCode() : -1;
}

}  // namespace

class RemoteControlTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        QVERIFY(QDBusConnection::sessionBus().isConnected());
        // The second start must find an instance running: this one.
        QCOMPARE(files::acquireInstanceGuard(), files::GuardResult::Acquired);
    }
    void cleanupTestCase() { test::privateSessionBus("stop"); }
    void init() { test::resetWorld(); }

    void commandInEachState_data() {
        QTest::addColumn<RecorderState>("before");
        QTest::addColumn<QString>("option");
        QTest::addColumn<RecorderState>("after");
        QTest::addColumn<bool>("windowWanted");
        using S = RecorderState;
        const struct {
            const char* name;
            S before;
            const char* option;
            S after;
            bool window;
        } rows[] = {
            {"idle toggle records", S::Idle, "--toggle", S::Recording, false},
            {"idle stop", S::Idle, "--stop", S::Idle, false},
            {"idle pause", S::Idle, "--pause", S::Idle, false},
            {"idle window", S::Idle, "--window", S::Idle, true},
            {"idle plain start", S::Idle, "", S::Idle, false},
            {"recording toggle stops", S::Recording, "--toggle", S::Saving, false},
            {"recording stop", S::Recording, "--stop", S::Saving, false},
            {"recording pause", S::Recording, "--pause", S::Paused, false},
            {"recording window", S::Recording, "--window", S::Recording, true},
            {"recording plain start", S::Recording, "", S::Recording, false},
            {"paused toggle stops", S::Paused, "--toggle", S::Saving, false},
            {"paused stop", S::Paused, "--stop", S::Saving, false},
            {"paused pause resumes", S::Paused, "--pause", S::Recording, false},
            // "Save as" decides first, as it does for the tray.
            {"saving toggle", S::Saving, "--toggle", S::Saving, false},
            {"saving stop", S::Saving, "--stop", S::Saving, false},
            {"saving pause", S::Saving, "--pause", S::Saving, false},
            {"saving window", S::Saving, "--window", S::Saving, true},
            // The optimizer holds the device: nothing at all.
            {"lent toggle", S::Lent, "--toggle", S::Lent, false},
            {"lent stop", S::Lent, "--stop", S::Lent, false},
            {"lent pause", S::Lent, "--pause", S::Lent, false},
            {"lent window", S::Lent, "--window", S::Lent, false},
        };
        for (const auto& row : rows)
            QTest::newRow(row.name)
                << row.before << QString::fromLatin1(row.option) << row.after << row.window;
    }

    void commandInEachState() {
        QFETCH(RecorderState, before);
        QFETCH(QString, option);
        QFETCH(RecorderState, after);
        QFETCH(bool, windowWanted);

        test::TestSoundCard card(test::manualToneCard());
        test::App form(card);
        QVERIFY(form.started());
        ui::RemoteControl remote;
        QVERIFY(remote.listen());
        remote.attach([&form](app::RemoteCommand c) { form.tray().runFromAfar(c); });
        QSignalSpy wanted(&form.tray(), &ui::TrayController::controlWindowWanted);

        std::unique_ptr<recording::LevelProbe> lent;
        if (before == RecorderState::Recording || before == RecorderState::Paused ||
            before == RecorderState::Saving) {
            form.click();
            card.pump(4);
        }
        if (before == RecorderState::Paused) form.tray().togglePause();
        if (before == RecorderState::Saving) {
            // Stopped by the program itself: the save window waits aside.
            form.recorder().stop();
            QTRY_VERIFY(form.tray().saveWindow());
        }
        if (before == RecorderState::Lent) lent = form.recorder().lendDevice();
        QCOMPARE(form.recorder().state(), before);

        // The user is typing in another program's window meanwhile.
        QLineEdit typing;
        typing.show();
        typing.activateWindow();
        typing.setFocus();
        QTRY_COMPARE(QApplication::activeWindow(), &typing);
        const ui::SaveWindow* saveBefore = form.tray().saveWindow();

        QCOMPARE(startSecond(option.isEmpty() ? QStringList() : QStringList{option}), 0);
        QApplication::processEvents();
        form.settle();
        QTRY_COMPARE(form.recorder().state(), after);
        QCOMPARE(wanted.count(), windowWanted ? 1 : 0);
        if (after == RecorderState::Saving) {
            QVERIFY(form.tray().saveWindow());
            QCOMPARE(form.tray().saveWindow() == saveBefore, before == RecorderState::Saving);
            QVERIFY(!form.tray().saveWindow()->takesKeyboard());
            QVERIFY(form.tray().saveWindow()->testAttribute(Qt::WA_ShowWithoutActivating));
            // The offscreen platform activates every window it maps: the
            // attribute is what a window manager reads; the desktop run
            // shows the keyboard stays.
            if (before != RecorderState::Saving) return;
        }
        QCOMPARE(QApplication::activeWindow(), &typing);
        QCOMPARE(QApplication::focusWidget(), &typing);
    }

    // The timer's options reach the running instance's timer; a bad value
    // is refused before anything is sent.
    void timerFromASecondStart_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("errors");
        QTest::addColumn<QString>("set");
        const struct {
            const char* name;
            std::vector<const char*> args;
            int status;
            const char* errors;
            const char* set;
        } rows[] = {
            {"at and for",
             {"--record-at", "4:05", "--record-for", "90m"},
             0,
             "",
             "Starts recording at 04:05\nStops recording at 05:35"},
            {"cancel", {"--cancel-timer"}, 0, "", ""},
            {"bad duration",
             {"--record-for", "90"},
             2,
             "vantrel: --record-for needs a duration from 1s to 24h in s, m or h, such as 45s, "
             "90m or 2h, not \"90\"\n",
             "Starts recording at 13:00"},
            {"bad time with a command",
             {"--record-at", "25:00", "--toggle"},
             2,
             "vantrel: --record-at needs a 24-hour time HH:MM, such as 14:00, not \"25:00\"\n",
             "Starts recording at 13:00"},
        };
        for (const auto& row : rows) {
            QStringList args;
            for (const char* arg : row.args) args << QString::fromLatin1(arg);
            QTest::newRow(row.name) << args << row.status << QString::fromLatin1(row.errors)
                                    << QString::fromLatin1(row.set);
        }
    }
    void timerFromASecondStart() {
        QFETCH(QStringList, args);
        QFETCH(int, status);
        QFETCH(QString, errors);
        QFETCH(QString, set);
        test::TestSoundCard card(test::manualToneCard());
        test::App form(card);
        recording::RecordingTimer& timer = form.program().timer();
        // Early in the day, so that both times are today's.
        timer.setClock([] { return QDateTime(QDate(2026, 12, 18), QTime(0, 30)); });
        timer.set(13 * 60, std::nullopt);
        ui::RemoteControl remote;
        QVERIFY(remote.listen());
        remote.attach([&form](app::RemoteCommand c) { form.tray().runFromAfar(c); });
        remote.attachTimer(
            [&timer](const app::TimerOptions& options) { ui::applyTimerOptions(timer, options); });

        QString written;
        QCOMPARE(startSecond(args, &written), status);
        QCOMPARE(written, errors);
        QTRY_COMPARE(timer.description(), set);
        QCOMPARE(form.recorder().state(), RecorderState::Idle);
    }

    // `vantrel --record-for 2s` on the real clock: it records at once, stops
    // by itself, and "Save as" leaves the keyboard where the user types.
    void recordForFromASecondStart() {
        test::TestSoundCard card(test::manualToneCard());
        test::App form(card);
        ui::RemoteControl remote;
        QVERIFY(remote.listen());
        remote.attachTimer([&form](const app::TimerOptions& options) {
            ui::applyTimerOptions(form.program().timer(), options);
        });
        QLineEdit typing;
        typing.show();
        typing.activateWindow();
        typing.setFocus();
        QTRY_COMPARE(QApplication::activeWindow(), &typing);

        QCOMPARE(startSecond({QStringLiteral("--record-for"), QStringLiteral("2s")}), 0);
        QTRY_COMPARE(form.recorder().state(), RecorderState::Recording);
        card.pump(8);
        QVERIFY(form.program().timer().stopsAt().has_value());
        QCOMPARE(QApplication::activeWindow(), &typing);
        QCOMPARE(QApplication::focusWidget(), &typing);
        QTRY_COMPARE_WITH_TIMEOUT(form.recorder().state(), RecorderState::Saving, 20000);
        form.settle();
        QVERIFY(form.tray().saveWindow());
        QVERIFY(!form.tray().saveWindow()->takesKeyboard());
        QVERIFY(form.tray().saveWindow()->testAttribute(Qt::WA_ShowWithoutActivating));
    }

    // A name no option has is refused, and nothing happens.
    void unknownCommandRefused() {
        test::TestSoundCard card(test::manualToneCard());
        test::App form(card);
        ui::RemoteControl remote;
        QVERIFY(remote.listen());
        int runs = 0;
        remote.attach([&runs](app::RemoteCommand) { ++runs; });
        QVERIFY(!remote.Command(QStringLiteral("exit")));
        QVERIFY(!remote.Command(QString()));
        QVERIFY(remote.Command(QStringLiteral("toggle")));
        QTRY_COMPARE(runs, 1);
    }

    // Bad timer values over the bus are refused; good ones kept until ready.
    void setTimerChecksItsValues() {
        ui::RemoteControl remote;
        QVERIFY(!remote.SetTimer(-1, 0));
        QVERIFY(!remote.SetTimer(24 * 60, 0));
        QVERIFY(!remote.SetTimer(-2, 60));
        QVERIFY(!remote.SetTimer(-1, -5));
        QVERIFY(!remote.SetTimer(-1, 24 * 3600 + 1));
        QVERIFY(remote.SetTimer(0, 0));
        QVERIFY(remote.SetTimer(-1, 24 * 3600));
        remote.CancelTimer();
        std::vector<app::TimerOptions> runs;
        remote.attachTimer([&runs](const app::TimerOptions& o) { runs.push_back(o); });
        QTRY_COMPARE(runs.size(), std::size_t{3});
        QVERIFY(runs[0] == app::TimerOptions(app::TimerRequest{0, std::nullopt}));
        QVERIFY(runs[1] ==
                app::TimerOptions(app::TimerRequest{std::nullopt, std::chrono::hours(24)}));
        QVERIFY(std::holds_alternative<app::TimerCancel>(runs[2]));
    }

    // Sent before the program is ready: kept, then run once, in order.
    void keptUntilReady() {
        ui::RemoteControl remote;
        remote.deliver(app::RemoteCommand::Toggle);
        remote.deliver(app::RemoteCommand::Pause);
        std::vector<app::RemoteCommand> runs;
        remote.attach([&runs](app::RemoteCommand c) { runs.push_back(c); });
        QTRY_COMPARE(runs.size(), std::size_t{2});
        QApplication::processEvents();
        QCOMPARE(runs.size(), std::size_t{2});
        QVERIFY(runs[0] == app::RemoteCommand::Toggle);
        QVERIFY(runs[1] == app::RemoteCommand::Pause);
    }
};

// The private bus is the session bus before Qt first looks for one.
int main(int argc, char** argv) {
    if (!vantrel::test::usePrivateSessionBus()) return 1;
    QApplication app(argc, argv);
    RemoteControlTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "RemoteControl_test.moc"
