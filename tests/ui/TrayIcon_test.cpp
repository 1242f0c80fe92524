#include "ui/TrayIcon.h"

#include <QMenu>
#include <QWidget>
#include <QtTest>

#include "present/TrayIconSet.h"
#include "recording/LevelIcon.h"

using vantrel::ui::TrayIcon;

class TrayIconTest : public QObject {
    Q_OBJECT

private:
    // T trigger, D double-click, C context (right button), w let a pending
    // click run, x disable the icon.
    static void play(TrayIcon& tray, const QString& steps) {
        for (QChar step : steps) {
            if (step == QLatin1Char('T')) tray.activate(QSystemTrayIcon::Trigger);
            if (step == QLatin1Char('D')) tray.activate(QSystemTrayIcon::DoubleClick);
            if (step == QLatin1Char('C')) tray.activate(QSystemTrayIcon::Context);
            if (step == QLatin1Char('w')) QTRY_VERIFY(!tray.clickPending());
            if (step == QLatin1Char('x')) tray.setEnabled(false);
        }
        QTRY_VERIFY(!tray.clickPending());
    }

private slots:
    // The same mouse on both kinds of host: a StatusNotifierItem host reports
    // a click as one activation (GNOME's extension: one per double-click) and
    // draws the exported menu itself.
    void mouse_data() {
        QTest::addColumn<bool>("statusNotifier");
        QTest::addColumn<QString>("steps");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("autoPopup");
        QTest::addColumn<int>("clicks");
        QTest::addColumn<int>("dblClicks");
        QTest::addColumn<int>("popups");
        // Activations with no 'w' between them come within the interval.
        for (const bool sni : {false, true}) {
            const char* host = sni ? "status notifier: " : "xembed: ";
            const auto row = [host](const char* name) -> QTestData& {
                return QTest::newRow(qPrintable(QLatin1String(host) + QLatin1String(name)));
            };
            row("single click") << sni << "T" << true << true << 1 << 0 << 0;
            row("double-click") << sni << "TD" << true << true << 0 << 1 << 0;
            row("double-click alone") << sni << "D" << true << true << 0 << 1 << 0;
            row("two activations") << sni << "TT" << true << true << 0 << 1 << 0;
            row("click after the interval") << sni << "TwT" << true << true << 2 << 0 << 0;
            row("three activations") << sni << "TTT" << true << true << 1 << 1 << 0;
            row("disabled") << sni << "TwTDTTC" << false << true << 0 << 0 << 0;
            row("disabled while a click waits") << sni << "Tx" << true << true << 0 << 0 << 0;
            row("right button, no auto popup") << sni << "C" << true << false << 0 << 0 << 0;
        }
        QTest::newRow("xembed: right button") << false << "C" << true << true << 0 << 0 << 1;
        // Off X11 a menu of ours cannot place itself at the pointer; the host
        // has the exported copy.
        QTest::newRow("status notifier: the host asks for the menu")
            << true << "C" << true << true << 0 << 0 << 0;
    }

    void mouse() {
        QFETCH(bool, statusNotifier);
        QFETCH(QString, steps);
        QFETCH(bool, enabled);
        QFETCH(bool, autoPopup);
        QFETCH(int, clicks);
        QFETCH(int, dblClicks);
        QFETCH(int, popups);

        TrayIcon::simulateStatusNotifierHost(statusNotifier);
        TrayIcon tray;
        QMenu menu;
        tray.setPopupMenu(&menu);
        tray.setVisible(true);
        TrayIcon::simulateStatusNotifierHost(false);
        QCOMPARE(tray.onStatusNotifierHost(), statusNotifier);
        // Only a StatusNotifierItem host gets the menu: on XEmbed Qt would
        // open it a second time by itself.
        QCOMPARE(tray.systemTrayIcon()->contextMenu(), statusNotifier ? &menu : nullptr);
        tray.setDoubleClickInterval(20);
        tray.setEnabled(enabled);
        tray.setAutoPopup(autoPopup);
        int gotClicks = 0, gotDbl = 0, gotPopups = 0;
        connect(&tray, &TrayIcon::clicked, [&] { ++gotClicks; });
        connect(&tray, &TrayIcon::doubleClicked, [&] { ++gotDbl; });
        connect(&tray, &TrayIcon::menuAboutToOpen, [&] { ++gotPopups; });

        play(tray, steps);
        QCOMPARE(gotClicks, clicks);
        QCOMPARE(gotDbl, dblClicks);
        QCOMPARE(gotPopups, popups);
        QCOMPARE(tray.menuRequested(), popups > 0);
    }

    // On a StatusNotifierItem host the balloon is a desktop notification of
    // our own; Qt's would swap the icon for an attention icon.
    void balloonOnEachHost() {
        for (const bool sni : {false, true}) {
            TrayIcon::simulateStatusNotifierHost(sni);
            TrayIcon tray;
            tray.setVisible(true);
            TrayIcon::simulateStatusNotifierHost(false);
            QStringList sent;
            tray.sendNotification = [&](const QString& title, const QString& text, int seconds) {
                sent << title << text << QString::number(seconds);
            };
            tray.showBalloonHint(QStringLiteral("Vantrel 2004"),
                                 QStringLiteral("one\rtwo\r\nthree"), 10);
            if (sni)
                QCOMPARE(sent,
                         (QStringList{QStringLiteral("Vantrel 2004"),
                                      QStringLiteral("one\ntwo\nthree"), QStringLiteral("10")}));
            else
                QVERIFY(sent.isEmpty());
        }
    }

    void singleClickWaitsForTheInterval() {
        TrayIcon tray;
        int clicks = 0;
        connect(&tray, &TrayIcon::clicked, [&] { ++clicks; });
        tray.activate(QSystemTrayIcon::Trigger);
        QVERIFY(tray.clickPending());
        QCOMPARE(clicks, 0);
        tray.setDoubleClickInterval(20);  // rather than the desktop's, to keep the test short
        tray.activate(QSystemTrayIcon::DoubleClick);
        tray.activate(QSystemTrayIcon::Trigger);
        QTRY_COMPARE(clicks, 1);
    }

    void iconIndexAndMainForm() {
        TrayIcon tray;
        const std::vector<QIcon> icons = vantrel::present::makeTrayIcons();
        tray.setIconList(icons);
        tray.setIconIndex(vantrel::recording::IconSaving);
        QCOMPARE(tray.iconIndex(), vantrel::recording::IconSaving);
        QCOMPARE(tray.systemTrayIcon()->icon().cacheKey(),
                 icons[vantrel::recording::IconSaving].cacheKey());
        tray.setHint(QStringLiteral("Vantrel 2004"));
        QCOMPARE(tray.systemTrayIcon()->toolTip(), QStringLiteral("Vantrel 2004"));
    }
};

QTEST_MAIN(TrayIconTest)
#include "TrayIcon_test.moc"
