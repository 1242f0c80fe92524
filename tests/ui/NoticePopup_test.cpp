/*
 * Checks how notices stack, time out, close and open links, on real windows of the primary screen,
 * and then the placement arithmetic alone through noticeRect, without windows. The timing and the
 * link handler are static, so init sets them again before each test, and clicked links land in
 * opened_ for comparison. Tests that hover or click first wait for the windows to slide out fully,
 * since positions and mouse targets count only at rest. Closing runs through the event loop, so
 * counts after a click or a time-out are polled with the QTRY macros.
 */
#include "ui/NoticePopup.h"

#include <QGuiApplication>
#include <QScreen>
#include <QtTest>

#include "ui/LinkOpener.h"
#include "ui/NoticeWindow.h"

using namespace vantrel::ui;

class NoticePopupTest : public QObject {
    Q_OBJECT

    QStringList opened_;

    static NoticeWindow* noticeWindow(NoticePopup& popup, int i) {
        // Index 0 is the notice shown first. An index past the end gives null rather than an
        // assertion, because value() falls back to a null pointer and the cast passes it on.
        return qobject_cast<NoticeWindow*>(popup.openWindows().value(i));
    }
    static void waitOut(NoticePopup& popup) {
        // QTRY_VERIFY runs the event loop while it polls, which lets the slide go on.
        for (QWidget* w : popup.openWindows())
            QTRY_VERIFY(qobject_cast<NoticeWindow*>(w)->fullyOut());
    }
    static QRect availableArea() { return QGuiApplication::primaryScreen()->availableGeometry(); }

private slots:
    void init() {
        NoticePopup::setTiming(600000, 1);  // stay until clicked, slide fast
        opened_.clear();
        LinkOpener::setHandler([this](const QString& link) { opened_ << link; });
    }

    void stacksAwayFromTheTaskbarTwoPixelsApart() {
        NoticePopup popup;
        for (int i = 0; i < 3; ++i) popup.showNotice(QStringLiteral("Notice %1").arg(i), QString());
        QCOMPARE(popup.openCount(), 3);
        waitOut(popup);
        const QList<QRect> rects = popup.openGeometries();
        const QRect available = availableArea();
        // QRect::right() and bottom() name the last pixel inside, so 1 is added to get the edge
        // itself. The first notice stands 16 pixels from the right edge and 2 above the bottom.
        QCOMPARE(rects[0], QRect(available.right() + 1 - 16 - 148, available.bottom() + 1 - 2 - 121,
                                 148, 121));
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(popup.openWindows()[i]->geometry(), rects[i]);
            QVERIFY(popup.openWindows()[i]->isVisible());
            // bottom() is inclusive, hence the extra 1. With an area ending at 800, slot 0 starts
            // at 677 and slot 1 covers 554 to 674: 677 - 674 - 1 = 2.
            if (i > 0) QCOMPARE(rects[i - 1].top() - rects[i].bottom() - 1, 2);
            if (i > 0) QCOMPARE(rects[i].left(), rects[0].left());
        }
    }

    void eachClosesAfterItsTimeOut() {
        // Replaces the long stay from init; the next init puts that back.
        NoticePopup::setTiming(30, 1);
        NoticePopup popup;
        for (int i = 0; i < 3; ++i) popup.showNotice(QStringLiteral("Notice %1").arg(i), QString());
        QCOMPARE(popup.openCount(), 3);
        QTRY_COMPARE(popup.openCount(), 0);
    }

    void noticeWithoutRoomIsDroppedAndFreedSlotIsReused() {
        NoticePopup popup;
        // The last notice needs no gap after it (+2), but the stack keeps 2 pixels from the edge
        // (-2). A height of 800 gives 800 / 123 = 6 notices.
        const int room = (availableArea().height() + 2 - 2) / (121 + 2);
        QVERIFY(room >= 1);
        // Runs room + 1 times, so the last notice finds no place and the count stays at room.
        for (int i = 0; i <= room; ++i) popup.showNotice(QStringLiteral("n"), QString());
        QCOMPARE(popup.openCount(), room);
        for (const QRect& r : popup.openGeometries()) QVERIFY(availableArea().contains(r));

        waitOut(popup);
        const QRect freed = popup.openGeometries()[0];
        QTest::mouseClick(popup.openWindows()[0], Qt::LeftButton, {}, QPoint(3, 3));
        QTRY_COMPARE(popup.openCount(), room - 1);
        popup.showNotice(QStringLiteral("again"), QString());
        QCOMPARE(popup.openCount(), room);
        // Looks for the freed rectangle anywhere in the list, so the test does not depend on where
        // the new notice is listed.
        QVERIFY(popup.openGeometries().contains(freed));
    }

    void linkOnlyForTheNoticeThatHasOne() {
        NoticePopup popup;
        const QString link = QStringLiteral("/music/take one.mp3");
        popup.showNotice(QStringLiteral("File's been saved.\rClick to play now."), link);
        popup.showNotice(
            QStringLiteral("Configuration is disabled while recording is in progress."), QString());
        waitOut(popup);
        NoticeWindow* withLink = noticeWindow(popup, 0);
        NoticeWindow* without = noticeWindow(popup, 1);
        QCOMPARE(withLink->text(), QStringLiteral("File's been saved.\nClick to play now."));
        // The carriage return has become a line break, so the text must be at least two lines
        // high.
        QVERIFY(withLink->textBounds().height() >=
                2 * QFontMetrics(withLink->currentTextFont()).height());

        struct Row {
            NoticeWindow* window;
            bool linked;
        };
        // The notice without a link goes first, while opened_ is still empty. In the other order
        // its row would find the link left by the other one.
        for (const Row& row : {Row{without, false}, Row{withLink, true}}) {
            const QPoint onText = row.window->textBounds().center();
            QTest::mouseMove(row.window, onText);
            QTRY_COMPARE(row.window->currentTextFont().underline(), row.linked);
            QCOMPARE(row.window->cursor().shape(),
                     row.linked ? Qt::PointingHandCursor : Qt::ArrowCursor);
            // A closed notice may be deleted or just hidden. QPointer turns null on deletion, so
            // the check below never touches a dead window.
            QPointer<QWidget> guard(row.window);
            QTest::mouseClick(row.window, Qt::LeftButton, {}, onText);
            QTRY_VERIFY(guard.isNull() || !guard->isVisible());
            QCOMPARE(opened_, row.linked ? QStringList{link} : QStringList{});
        }
        QCOMPARE(popup.openCount(), 0);
    }

    void clickOnTitleClosesWithoutOpening() {
        NoticePopup popup;
        popup.showNotice(QStringLiteral("File's been saved.\rClick to play now."),
                         QStringLiteral("/x.mp3"));
        waitOut(popup);
        NoticeWindow* w = noticeWindow(popup, 0);
        QTest::mouseMove(w, w->titleBounds().center());
        // This notice has a link, yet only its text reacts to the mouse: over the title nothing is
        // underlined, and a click there just closes it.
        QVERIFY(!w->currentTextFont().underline());
        QTest::mouseClick(w, Qt::LeftButton, {}, w->titleBounds().center());
        QTRY_COMPARE(popup.openCount(), 0);
        QVERIFY(opened_.isEmpty());
    }

    void placementFollowsTheTaskbarEdge_data() {
        QTest::addColumn<QRect>("available");
        QTest::addColumn<int>("slot");
        QTest::addColumn<QRect>("expected");
        const QRect screen(0, 0, 1000, 800);
        // Slot 1 lies one step of 121 + 2 = 123 further up: 760 - 2 - 121 - 123 = 514.
        QTest::newRow("bottom") << screen.adjusted(0, 0, 0, -40) << 1
                                << QRect(1000 - 16 - 148, 760 - 2 - 121 - 123, 148, 121);
        QTest::newRow("top") << screen.adjusted(0, 30, 0, 0) << 0
                             << QRect(1000 - 16 - 148, 32, 148, 121);
        // With the taskbar at a side the slots run sideways in steps of 148 + 2 = 150, and the 16
        // pixel margin moves to the bottom.
        QTest::newRow("left") << screen.adjusted(50, 0, 0, 0) << 1
                              << QRect(50 + 2 + 150, 800 - 16 - 121, 148, 121);
        QTest::newRow("right") << screen.adjusted(0, 0, -50, 0) << 0
                               << QRect(950 - 2 - 148, 800 - 16 - 121, 148, 121);
        QTest::newRow("none: bottom right")
            << screen << 0 << QRect(1000 - 16 - 148, 800 - 2 - 121, 148, 121);
        // Slot 0 would start at 200 - 2 - 121 = 77, so slot 1 would start at -46, outside the
        // area. The null rectangle stands for no result.
        QTest::newRow("no room") << QRect(0, 0, 1000, 200) << 1 << QRect();
    }
    void placementFollowsTheTaskbarEdge() {
        QFETCH(QRect, available);
        QFETCH(int, slot);
        QFETCH(QRect, expected);
        // A height of 200 marks the "no room" row, whose screen equals its available area and so
        // has no taskbar. A new row with that height would be treated likewise.
        const QRect screen = available.height() == 200 ? available : QRect(0, 0, 1000, 800);
        const auto rect =
            noticeRect(available, findTaskbarEdge(screen, available), QSize(148, 121), slot);
        QCOMPARE(rect.value_or(QRect()), expected);
    }
};

QTEST_MAIN(NoticePopupTest)
#include "NoticePopup_test.moc"
