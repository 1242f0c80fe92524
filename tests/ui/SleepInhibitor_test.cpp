// The program holds a login manager's sleep inhibitor exactly while a
// recording runs, on a private system bus with a stand-in login manager that
// hands out the write end of a pipe as logind does and sees when it is closed.

#include "ui/SleepInhibitor.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusUnixFileDescriptor>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <algorithm>

#include "AppFixture.h"

using namespace vantrel;

namespace {

// What the program asked for.
struct InhibitCall {
    QString what, who, why, mode;
};

// org.freedesktop.login1.Manager's Inhibit, and nothing else.
class LoginManagerStandIn : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")
public:
    ~LoginManagerStandIn() override {
        for (int fd : readEnds_) ::close(fd);
    }
    const std::vector<InhibitCall>& calls() const { return calls_; }
    // Inhibitors handed out whose descriptor the program still holds open.
    int held() const {
        int open = 0;
        for (int fd : readEnds_) {
            pollfd p{fd, POLLIN, 0};
            // The write end's last holder closing it hangs the read end up.
            if (::poll(&p, 1, 0) == 0) ++open;
        }
        return open;
    }

public slots:
    QDBusUnixFileDescriptor Inhibit(const QString& what, const QString& who, const QString& why,
                                    const QString& mode) {
        calls_.push_back({what, who, why, mode});
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0) return {};
        readEnds_.push_back(ends[0]);
        QDBusUnixFileDescriptor handed(ends[1]);  // a copy of ends[1]
        ::close(ends[1]);
        return handed;
    }

private:
    std::vector<InhibitCall> calls_;
    std::vector<int> readEnds_;
};

// One inhibition the portal stand-in handed out, closed by its Close.
class PortalRequest : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Request")
public:
    bool closed = false;
public slots:
    void Close() { closed = true; }
};

// org.freedesktop.portal.Inhibit's Inhibit, each answer a request object.
class PortalStandIn : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Inhibit")
public:
    explicit PortalStandIn(QDBusConnection bus) : bus_(std::move(bus)) {}
    std::vector<uint> flags;
    std::vector<QString> reasons;
    int held() const {
        return int(std::count_if(requests_.begin(), requests_.end(),
                                 [](const auto& r) { return !r->closed; }));
    }
public slots:
    QDBusObjectPath Inhibit(const QString&, uint flagsAsked, const QVariantMap& options) {
        flags.push_back(flagsAsked);
        reasons.push_back(options.value(QStringLiteral("reason")).toString());
        const QString path =
            QStringLiteral("/org/freedesktop/portal/desktop/request/%1").arg(requests_.size());
        requests_.push_back(std::make_unique<PortalRequest>());
        bus_.registerObject(path, requests_.back().get(), QDBusConnection::ExportAllSlots);
        return QDBusObjectPath(path);
    }

private:
    QDBusConnection bus_;
    std::vector<std::unique_ptr<PortalRequest>> requests_;
};

}  // namespace

class SleepInhibitorTest : public QObject {
    Q_OBJECT
private slots:
    // One private system bus for the process: Qt keeps its system bus
    // connection once made.
    void initTestCase() {
        QVERIFY(dir_.isValid());
        const QString conf = dir_.filePath(QStringLiteral("system.conf"));
        QFile file(conf);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(
            "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
            " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
            "<busconfig><type>system</type><listen>unix:path=" +
            dir_.filePath(QStringLiteral("system.socket")).toUtf8() +
            "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
            "<allow send_destination=\"*\"/><allow receive_sender=\"*\"/><allow own=\"*\"/>"
            "<allow user=\"*\"/>"
            "</policy></busconfig>\n");
        file.close();
        bus_.start(QStringLiteral("dbus-daemon"),
                   {QStringLiteral("--config-file=") + conf, QStringLiteral("--nofork"),
                    QStringLiteral("--nopidfile"), QStringLiteral("--print-address")});
        QVERIFY(bus_.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(bus_.canReadLine(), 10000);
        address_ = QString::fromUtf8(bus_.readLine()).trimmed();
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", address_.toUtf8());
        QVERIFY(QDBusConnection::systemBus().isConnected());
    }
    void cleanupTestCase() {
        bus_.terminate();
        bus_.waitForFinished();
    }
    void init() {
        test::resetWorld();
        standIn_ = std::make_unique<LoginManagerStandIn>();
        standInBus_ = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(address_, QStringLiteral("login-stand-in")));
        QVERIFY(standInBus_->isConnected());
    }
    void cleanup() {
        standInBus_->unregisterService(QStringLiteral("org.freedesktop.login1"));
        standInBus_->unregisterObject(QStringLiteral("/org/freedesktop/login1"));
        standInBus_.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("login-stand-in"));
        standIn_.reset();
    }

    // Start, pause, resume, stop: held while recording only, and not while
    // the save window is open.
    void heldExactlyWhileRecording() {
        serveStandIn();
        test::TestSoundCard card(test::manualToneCard(1000));
        test::App form(card);
        QCOMPARE(standIn_->calls().size(), size_t(0));

        form.click();
        QTRY_COMPARE(standIn_->held(), 1);
        const InhibitCall call = standIn_->calls().front();
        QCOMPARE(call.what, QStringLiteral("sleep:idle"));
        QCOMPARE(call.who, QStringLiteral("Vantrel 2004"));
        QCOMPARE(call.mode, QStringLiteral("block"));
        QVERIFY(!call.why.isEmpty());

        form.menuPause->trigger();
        QCOMPARE(form.recorder().state(), recording::RecorderState::Paused);
        QTRY_COMPARE(standIn_->held(), 0);
        form.menuPause->trigger();
        QCOMPARE(form.recorder().state(), recording::RecorderState::Recording);
        QTRY_COMPARE(standIn_->held(), 1);
        QCOMPARE(standIn_->calls().size(), size_t(2));

        int heldWhileSaving = -1;
        test::SaveDialogWatch watch([&](ui::SaveWindow& window) {
            QTRY_COMPARE(standIn_->held(), 0);
            heldWhileSaving = standIn_->held();
            test::saveWindowParts(window).savePanel->clickCancel();
        });
        form.click();
        QCOMPARE(watch.seen(), 1);
        QCOMPARE(heldWhileSaving, 0);
        QCOMPARE(standIn_->held(), 0);
        QCOMPARE(standIn_->calls().size(), size_t(2));
    }

    // The program ends while recording: the inhibitor goes with it.
    void releasedAtProgramEnd() {
        serveStandIn();
        test::TestSoundCard card(test::manualToneCard(1000));
        auto form = std::make_unique<test::App>(card);
        form->click();
        QTRY_COMPARE(standIn_->held(), 1);
        form.reset();
        QTRY_COMPARE(standIn_->held(), 0);
    }

    // A pause before the login manager answered: the late inhibitor is let
    // go, not kept for a recording that no longer runs.
    void lateAnswerToWithdrawnAskIsLetGo() {
        serveStandIn();
        test::TestSoundCard card(test::manualToneCard(1000));
        test::App form(card);
        // The stand-in answers on this thread: without events between the
        // start and the pause, the answer comes after the pause.
        form.tray().click();
        QCOMPARE(form.recorder().state(), recording::RecorderState::Recording);
        form.menuPause->trigger();
        QCOMPARE(form.recorder().state(), recording::RecorderState::Paused);
        QTRY_COMPARE(standIn_->calls().size(), size_t(1));
        QTRY_COMPARE(standIn_->held(), 0);
        // And the next resume takes one again.
        form.menuPause->trigger();
        QTRY_COMPARE(standIn_->held(), 1);
        form.discard();
        QTRY_COMPARE(standIn_->held(), 0);
    }

    // No login manager, but the desktop portal: its inhibitor (suspend, not
    // idle: the screen may lock) is held while recording and closed on a
    // pause, a stop and when the program goes.
    void portalWhereNoLoginManager() {
        PortalStandIn portal(*standInBus_);
        QVERIFY(standInBus_->registerObject(QStringLiteral("/org/freedesktop/portal/desktop"),
                                            &portal, QDBusConnection::ExportAllSlots));
        QVERIFY(standInBus_->registerService(QStringLiteral("org.freedesktop.portal.Desktop")));
        test::TestSoundCard card(test::manualToneCard(1000));
        test::App form(card);
        // The private bus stands for the session's too.
        auto inhibitor = std::make_unique<ui::SleepInhibitor>(
            form.recorder(), QDBusConnection::systemBus(), QDBusConnection::systemBus());

        form.click();
        QTRY_COMPARE(portal.held(), 1);
        QCOMPARE(portal.flags, std::vector<uint>{4});
        QVERIFY(!portal.reasons.front().isEmpty());
        form.menuPause->trigger();
        QTRY_COMPARE(portal.held(), 0);
        form.menuPause->trigger();
        QTRY_COMPARE(portal.held(), 1);
        form.discard();
        QTRY_COMPARE(portal.held(), 0);

        form.click();
        QTRY_COMPARE(portal.held(), 1);
        inhibitor.reset();
        QTRY_COMPARE(portal.held(), 0);
        QCOMPARE(portal.flags.size(), size_t(3));
        QCOMPARE(standIn_->calls().size(), size_t(0));
        form.discard();
        standInBus_->unregisterService(QStringLiteral("org.freedesktop.portal.Desktop"));
    }

    // No login manager on the bus, or no bus at all: the recording runs and
    // nothing is told.
    void nothingToAsk_data() {
        QTest::addColumn<bool>("bus");
        QTest::newRow("no login manager") << true;
        QTest::newRow("no bus") << false;
    }
    void nothingToAsk() {
        QFETCH(bool, bus);
        test::TestSoundCard card(test::manualToneCard(1000));
        test::App form(card);
        const QDBusConnection none = QDBusConnection::connectToBus(
            dir_.filePath(QStringLiteral("missing.socket")).prepend(QStringLiteral("unix:path=")),
            QStringLiteral("no-bus"));
        QVERIFY(!none.isConnected());
        ui::SleepInhibitor inhibitor(form.recorder(), bus ? QDBusConnection::systemBus() : none,
                                     none);
        QSignalSpy notices(&form.recorder(), &recording::Recorder::notice);
        QSignalSpy failures(&form.recorder(), &recording::Recorder::failed);
        QSignalSpy shown(form.notices, &ui::NoticePopup::shown);

        form.click();
        QCOMPARE(form.recorder().state(), recording::RecorderState::Recording);
        QCOMPARE(card.activity(), audio::Activity::Recording);
        // The bus answers in order: once it answered a ping, the refusal of
        // the ask before it is in, and is dealt with by the next events.
        const QDBusMessage ping = QDBusConnection::systemBus().call(QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
            QStringLiteral("org.freedesktop.DBus.Peer"), QStringLiteral("Ping")));
        QCOMPARE(ping.type(), QDBusMessage::ReplyMessage);
        card.pump(50);
        QApplication::processEvents();
        QVERIFY(!inhibitor.held());
        QCOMPARE(form.recorder().state(), recording::RecorderState::Recording);
        form.discard();
        QCOMPARE(form.recorder().state(), recording::RecorderState::Idle);
        QCOMPARE(notices.size(), 0);
        QCOMPARE(shown.size(), 0);
        QCOMPARE(failures.size(), 0);
        QDBusConnection::disconnectFromBus(QStringLiteral("no-bus"));
    }

private:
    void serveStandIn() {
        QVERIFY(standInBus_->registerObject(QStringLiteral("/org/freedesktop/login1"),
                                            standIn_.get(), QDBusConnection::ExportAllSlots));
        QVERIFY(standInBus_->registerService(QStringLiteral("org.freedesktop.login1")));
    }

    QTemporaryDir dir_;
    QProcess bus_;
    QString address_;
    std::unique_ptr<LoginManagerStandIn> standIn_;
    std::unique_ptr<QDBusConnection> standInBus_;
};

QTEST_MAIN(SleepInhibitorTest)
#include "SleepInhibitor_test.moc"
