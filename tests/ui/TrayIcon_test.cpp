#include "ui/TrayIcon.h"

#include <QMenu>
#include <QWidget>
#include <QtTest>

#include "recording/LevelIcon.h"
#include "recording/TrayIconSet.h"

using vantrel::ui::TrayIcon;

class TrayIconTest : public QObject {
    Q_OBJECT

private:
    // T trigger, D double-click, C context (right button), w let a pending
    // click run, x disable the icon.
    static void Play(TrayIcon& tray, const QString& steps) {
        for (QChar step : steps) {
            if (step == QLatin1Char('T')) tray.Activate(QSystemTrayIcon::Trigger);
            if (step == QLatin1Char('D')) tray.Activate(QSystemTrayIcon::DoubleClick);
            if (step == QLatin1Char('C')) tray.Activate(QSystemTrayIcon::Context);
            if (step == QLatin1Char('w')) QTRY_VERIFY(!tray.ClickPending());
            if (step == QLatin1Char('x')) tray.SetEnabled(false);
        }
        QTRY_VERIFY(!tray.ClickPending());
    }

private slots:
    void mouse_data() {
        QTest::addColumn<QString>("steps");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("autoPopup");
        QTest::addColumn<int>("clicks");
        QTest::addColumn<int>("dblClicks");
        QTest::addColumn<int>("popups");
        // Activations with no 'w' between them come within the interval.
        QTest::newRow("single click") << "T" << true << true << 1 << 0 << 0;
        QTest::newRow("double-click") << "TD" << true << true << 0 << 1 << 0;
        QTest::newRow("double-click alone") << "D" << true << true << 0 << 1 << 0;
        QTest::newRow("two activations") << "TT" << true << true << 0 << 1 << 0;
        QTest::newRow("click after the interval") << "TwT" << true << true << 2 << 0 << 0;
        QTest::newRow("three activations") << "TTT" << true << true << 1 << 1 << 0;
        QTest::newRow("disabled") << "TwTDTTC" << false << true << 0 << 0 << 0;
        QTest::newRow("disabled while a click waits") << "Tx" << true << true << 0 << 0 << 0;
        QTest::newRow("right button") << "C" << true << true << 0 << 0 << 1;
        QTest::newRow("right button, no auto popup") << "C" << true << false << 0 << 0 << 0;
    }

    void mouse() {
        QFETCH(QString, steps);
        QFETCH(bool, enabled);
        QFETCH(bool, autoPopup);
        QFETCH(int, clicks);
        QFETCH(int, dblClicks);
        QFETCH(int, popups);

        TrayIcon tray;
        QMenu menu;
        tray.SetPopupMenu(&menu);
        tray.SetDoubleClickInterval(20);
        tray.SetEnabled(enabled);
        tray.SetAutoPopup(autoPopup);
        int gotClicks = 0, gotDbl = 0, gotPopups = 0;
        tray.OnClick = [&] { ++gotClicks; };
        tray.OnDblClick = [&] { ++gotDbl; };
        tray.OnPopup = [&] { ++gotPopups; };

        Play(tray, steps);
        QCOMPARE(gotClicks, clicks);
        QCOMPARE(gotDbl, dblClicks);
        QCOMPARE(gotPopups, popups);
        QCOMPARE(tray.MenuRequested(), popups > 0);
    }

    void singleClickWaitsForTheInterval() {
        TrayIcon tray;
        int clicks = 0;
        tray.OnClick = [&] { ++clicks; };
        tray.OnDblClick = [] {};
        tray.Activate(QSystemTrayIcon::Trigger);
        QVERIFY(tray.ClickPending());
        QCOMPARE(clicks, 0);
        tray.SetDoubleClickInterval(20);  // rather than the desktop's, to keep the test short
        tray.Activate(QSystemTrayIcon::DoubleClick);
        tray.Activate(QSystemTrayIcon::Trigger);
        QTRY_COMPARE(clicks, 1);
    }

    // The stop sequence swaps the handlers from inside the click it runs in.
    void handlersSwapped() {
        TrayIcon tray;
        tray.SetDoubleClickInterval(20);
        QStringList calls;
        const QString first = QStringLiteral("recording stopped");
        tray.OnClick = [&tray, &calls, first] {
            tray.OnClick = [&calls] { calls << QStringLiteral("pump"); };
            tray.OnDblClick = tray.OnClick;
            calls << first;  // the running handler is still alive
        };
        Play(tray, QStringLiteral("T"));
        QCOMPARE(calls, QStringList{first});

        // A click that was pending when the handlers changed reaches the new one.
        tray.Activate(QSystemTrayIcon::Trigger);
        tray.OnClick = [&calls] { calls << QStringLiteral("idle"); };
        Play(tray, QStringLiteral("TD"));
        QCOMPARE(calls, (QStringList{first, QStringLiteral("pump"), QStringLiteral("pump")}));
        Play(tray, QStringLiteral("w"));
    }

    void iconIndexAndMainForm() {
        TrayIcon tray;
        const std::vector<QIcon> icons = vantrel::recording::MakeTrayIcons();
        tray.SetIconList(icons);
        tray.SetIconIndex(vantrel::recording::IconSaving);
        QCOMPARE(tray.IconIndex(), vantrel::recording::IconSaving);
        QCOMPARE(tray.SystemTrayIcon()->icon().cacheKey(),
                 icons[vantrel::recording::IconSaving].cacheKey());
        tray.SetHint(QStringLiteral("Vantrel 2004"));
        QCOMPARE(tray.SystemTrayIcon()->toolTip(), QStringLiteral("Vantrel 2004"));

        QWidget form;
        form.showMinimized();
        tray.ShowMainForm(&form);
        QVERIFY(form.isVisible());
        QVERIFY(!form.isMinimized());
        tray.HideMainForm(&form);
        QVERIFY(!form.isVisible());
    }
};

QTEST_MAIN(TrayIconTest)
#include "TrayIcon_test.moc"
