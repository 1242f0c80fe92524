// Waiting for a tray at start, on a private session bus with a
// StatusNotifierWatcher of the test's own: a watcher that comes during the
// wait is found at once, one whose host registers later is found when it
// does, and without either the wait ends empty-handed after its time.
#include "ui/TrayAvailability.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>
#include <QtTest>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "PrivateSessionBus.h"

using vantrel::ui::TrayHost;
using vantrel::ui::waitForSystemTray;

namespace {

const QString WatcherService = QStringLiteral("org.kde.StatusNotifierWatcher");

}  // namespace

class FakeWatcher : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ hostRegistered)
public:
    std::atomic<bool> host = false;
    bool hostRegistered() const { return host; }
};

class TrayAvailabilityTest : public QObject {
    Q_OBJECT

private:
    // The watcher answers on its own thread: the wait blocks this one.
    QThread hostThread_;
    FakeWatcher* watcher_ = nullptr;

    // Another client of the bus, as a tray host would be.
    QDBusConnection hostConnection() {
        return QDBusConnection::connectToBus(QDBusConnection::SessionBus,
                                             QStringLiteral("tray host"));
    }

private slots:
    void initTestCase() {
        QVERIFY(QDBusConnection::sessionBus().isConnected());
        watcher_ = new FakeWatcher;
        watcher_->moveToThread(&hostThread_);
        connect(&hostThread_, &QThread::finished, watcher_, &QObject::deleteLater);
        hostThread_.start();
        QVERIFY(hostConnection().registerObject(QStringLiteral("/StatusNotifierWatcher"), watcher_,
                                                QDBusConnection::ExportAllProperties));
    }
    void cleanupTestCase() {
        hostThread_.quit();
        hostThread_.wait();
        vantrel::test::privateSessionBus("stop");
    }
    void cleanup() { hostConnection().unregisterService(WatcherService); }

    void noHost() {
        QElapsedTimer took;
        took.start();
        QCOMPARE(waitForSystemTray(1), TrayHost::None);
        QVERIFY(took.elapsed() >= 900);
    }

    void hostComesDuringTheWait_data() {
        QTest::addColumn<int>("watcherAfterMs");
        QTest::addColumn<int>("hostAfterMs");
        QTest::newRow("watcher with its host") << 300 << 0;
        QTest::newRow("host registers after the watcher") << 300 << 1200;
        QTest::newRow("there before the wait") << -1 << 0;
    }
    void hostComesDuringTheWait() {
        QFETCH(int, watcherAfterMs);
        QFETCH(int, hostAfterMs);
        FakeWatcher* watcher = watcher_;
        watcher->host = hostAfterMs == 0;
        const auto registerWatcher = [this] { hostConnection().registerService(WatcherService); };
        if (watcherAfterMs < 0)
            registerWatcher();
        else
            QTimer::singleShot(watcherAfterMs, this, registerWatcher);
        if (hostAfterMs > 0)
            QTimer::singleShot(hostAfterMs, this, [watcher] { watcher->host = true; });

        QElapsedTimer took;
        took.start();
        QCOMPARE(waitForSystemTray(5), TrayHost::StatusNotifier);
        QVERIFY2(took.elapsed() >= std::max(watcherAfterMs, hostAfterMs),
                 qPrintable(QString::number(took.elapsed())));
        QVERIFY2(took.elapsed() < std::max(watcherAfterMs, hostAfterMs) + 1500,
                 qPrintable(QString::number(took.elapsed())));
    }
};

// The private bus is the session bus before Qt first looks for one.
int main(int argc, char** argv) {
    if (!vantrel::test::usePrivateSessionBus()) return 1;
    QApplication app(argc, argv);
    TrayAvailabilityTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "TrayAvailability_test.moc"
