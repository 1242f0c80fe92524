// The tray as the user meets it: the menu by state, the saving state, the
// double-click, exit, and help and links through the link opener.

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QSignalSpy>
#include <QSlider>
#include <QtTest>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "AppFixture.h"
#include "recording/LevelIcon.h"
#include "recording/LevelProbe.h"
#include "support/FileFixtures.h"
#include "support/ScopedEnv.h"
#include "ui/LinkOpener.h"
#include "ui/Program.h"
#include "ui/SavePanel.h"
#include "ui/TrayIcon.h"

using namespace vantrel;

namespace {

struct MenuLook {
    bool pauseEnabled;
    QString pauseCaption;
    bool stopEnabled;
    bool configEnabled;
};

// Right button: the menu is asked for and updated first.
MenuLook openMenu(test::App& form) {
    form.trayIcon().clearMenuRequested();
    form.trayIcon().activate(QSystemTrayIcon::Context);
    if (!form.trayIcon().menuRequested()) qFatal("the menu did not open");
    return {form.menuPause->isEnabled(), form.menuPause->text(), form.menuStop->isEnabled(),
            form.menuConfig->isEnabled()};
}

void compare(const MenuLook& got, const MenuLook& want, const char* state) {
    QVERIFY2(got.pauseEnabled == want.pauseEnabled, state);
    QVERIFY2(got.pauseCaption == want.pauseCaption, state);
    QVERIFY2(got.stopEnabled == want.stopEnabled, state);
    QVERIFY2(got.configEnabled == want.configEnabled, state);
}

// Discards the recording: the cancel question answered Yes.
void discard(ui::SaveWindow& dialog) {
    ui::Prompt::setNextAnswers({ui::Prompt::Answer::Yes});
    test::saveWindowParts(dialog).savePanel->clickCancel();
}

}  // namespace

class ProgramTray : public QObject {
    Q_OBJECT
private slots:
    void init() { test::resetWorld(); }
    void cleanup() { ui::LinkOpener::setHandler({}); }

    void menuItemsAndCaptions() {
        for (const bool sni : {false, true}) {
            ui::TrayIcon::simulateStatusNotifierHost(sni);
            test::TestSoundCard card(test::manualToneCard());
            test::App form(card);
            ui::TrayIcon::simulateStatusNotifierHost(false);
            const QList<QAction*> items = form.menu->actions();
            QCOMPARE(items.size(), 9);
            // The Record item only where a click may open the menu.
            QCOMPARE(items[0], form.menuRecord);
            QCOMPARE(form.menuRecord->text(), QStringLiteral("Rec&ord"));
            QCOMPARE(form.menuRecord->isVisible(), sni);
            const QStringList captions = {QStringLiteral("&Pause"),
                                          QStringLiteral("&Stop  [Tray Click]"),
                                          QString(),
                                          QStringLiteral("&Config...  [Tray Doulble-Click]"),
                                          QString(),
                                          QStringLiteral("&Help..."),
                                          QString(),
                                          QStringLiteral("E&xit")};
            for (int i = 0; i < captions.size(); ++i) {
                QCOMPARE(items[i + 1]->isSeparator(), captions[i].isEmpty());
                if (!captions[i].isEmpty()) QCOMPARE(items[i + 1]->text(), captions[i]);
                QVERIFY(items[i + 1]->isVisible());
            }
            QCOMPARE(form.menu->defaultAction(), nullptr);
        }
    }

    // What a host that draws its own copy of the menu sees, without the menu
    // ever popping up: the items follow every change of state.
    void menuFollowsEveryChange() {
        // The enabled items by access key, then the pause item's caption.
        const auto look = [](test::App& form) {
            QString keys;
            const std::pair<QAction*, char> items[] = {
                {form.menuRecord, 'o'}, {form.menuPause, 'p'}, {form.menuStop, 's'},
                {form.menuConfig, 'c'}, {form.menuHelp, 'h'},  {form.menuExit, 'x'}};
            for (const auto& [action, key] : items)
                if (action->isEnabled()) keys += QLatin1Char(key);
            return keys + QLatin1Char(' ') + form.menuPause->text();
        };
        for (const bool sni : {false, true}) {
            ui::TrayIcon::simulateStatusNotifierHost(sni);
            test::TestSoundCard card(test::manualToneCard());
            test::App form(card);
            ui::TrayIcon::simulateStatusNotifierHost(false);
            QStringList seen;
            seen << look(form);  // idle at start
            form.click();
            seen << look(form);  // recording
            form.menuPause->trigger();
            seen << look(form);  // paused
            form.menuPause->trigger();
            seen << look(form);  // recording again
            form.menuPause->trigger();
            test::SaveDialogWatch watch([&](ui::SaveWindow& dialog) {
                seen << look(form);  // saving
                discard(dialog);
            });
            form.click();
            QCOMPARE(watch.seen(), 1);
            seen << look(form);  // idle again
            // A failed start stays idle, and so does the menu.
            card.options().failStart = true;
            form.click();
            QCOMPARE(card.activity(), audio::Activity::Stopped);
            seen << look(form);

            // The Record item, hidden on XEmbed trays, is never enabled there.
            const QString idle = sni ? QStringLiteral("ochx") : QStringLiteral("chx");
            QCOMPARE(seen,
                     (QStringList{idle + QStringLiteral(" &Pause"), QStringLiteral("pshx &Pause"),
                                  QStringLiteral("pshx &Resume"), QStringLiteral("pshx &Pause"),
                                  QStringLiteral(" &Resume"), idle + QStringLiteral(" &Resume"),
                                  idle + QStringLiteral(" &Resume")}));
        }
    }

    // The menu's access keys pressed in a real menu, in each state: a key
    // runs the enabled item it marks and closes the menu; a disabled item's
    // key does nothing. Two items on one key would only move the highlight.
    void accessKeysDoWhatTheCaptionsSay() {
        for (const bool sni : {false, true}) {
            ui::TrayIcon::simulateStatusNotifierHost(sni);
            test::TestSoundCard card(test::manualToneCard());
            test::App form(card);
            ui::TrayIcon::simulateStatusNotifierHost(false);
            QStringList opened;
            ui::LinkOpener::setHandler([&](const QString& link) { opened << link; });
            // The key pressed in the open menu; whether the menu closed.
            const auto press = [&](char key) {
                form.menu->popup(QPoint(10, 10));
                if (!QTest::qWaitForWindowExposed(form.menu)) qFatal("the menu did not show");
                QTest::keyClick(form.menu, key);
                const bool closed = !form.menu->isVisible();
                form.menu->hide();
                form.settle();
                return closed;
            };
            const auto activity = [&] { return card.activity(); };
            using audio::Activity;

            // Idle: Pause, Resume and Stop are off.
            QVERIFY(!press('p'));
            QVERIFY(!press('s'));
            QCOMPARE(activity(), Activity::Stopped);
            form.click();
            QVERIFY(press('p'));
            QCOMPARE(activity(), Activity::Paused);
            QVERIFY(!press('o'));  // Record is off while recording
            QVERIFY(press('r'));
            QCOMPARE(activity(), Activity::Recording);
            QVERIFY(press('p'));
            QCOMPARE(activity(), Activity::Paused);
            {
                test::SaveDialogWatch watch(discard);
                QVERIFY(press('s'));
                QCOMPARE(watch.seen(), 1);
            }
            QCOMPARE(activity(), Activity::Stopped);

            // Idle after a paused stop: "&Resume" is off and its key does nothing.
            QCOMPARE(form.menuPause->text(), QStringLiteral("&Resume"));
            QVERIFY(!press('r'));
            QCOMPARE(activity(), Activity::Stopped);
            // Record's key records where it is shown, and does nothing where hidden.
            QCOMPARE(press('o'), sni);
            QCOMPARE(activity(), sni ? Activity::Recording : Activity::Stopped);
            if (sni) form.discard();
            QVERIFY(press('h'));
            QCOMPARE(opened.size(), 1);
            QVERIFY(press('c'));
            QVERIFY(form.window->isVisible());
            form.window->hide();
            QSignalSpy closed(&form.tray(), &ui::TrayController::closed);
            QVERIFY(press('x'));
            QCOMPARE(closed.count(), 1);
        }
    }

    // Clicks from a host's copy of the menu while the tray is disabled (the
    // level optimizer holds the device, or the program is closing) do nothing.
    void menuIgnoredWhileTrayDisabled() {
        test::TestSoundCard card(test::manualToneCard());
        test::App form(card);
        QSignalSpy closed(&form.tray(), &ui::TrayController::closed);
        std::unique_ptr<recording::LevelProbe> probe = form.recorder().lendDevice();
        QVERIFY(probe);
        QVERIFY(!form.trayIcon().enabled());
        for (QAction* item : {form.menuRecord, form.menuConfig, form.menuExit}) item->trigger();
        form.tray().click();
        form.tray().doubleClick();
        QCOMPARE(card.activity(), audio::Activity::Stopped);
        QVERIFY(!form.window->isVisible());
        QCOMPARE(closed.count(), 0);
        QVERIFY(form.recorder().takeDeviceBack(std::move(probe)));
        QVERIFY(form.trayIcon().enabled());
        form.menuRecord->trigger();
        QCOMPARE(card.activity(), audio::Activity::Recording);
        form.discard();
    }

    void menuByState() {
        test::TestSoundCard card(test::manualToneCard());
        test::App form(card);
        compare(openMenu(form), {false, QStringLiteral("&Pause"), false, true}, "idle");

        form.click();
        compare(openMenu(form), {true, QStringLiteral("&Pause"), true, false}, "recording");

        form.menuPause->trigger();
        QCOMPARE(card.activity(), audio::Activity::Paused);
        compare(openMenu(form), {true, QStringLiteral("&Resume"), true, false}, "paused");

        form.menuPause->trigger();
        QCOMPARE(card.activity(), audio::Activity::Recording);
        compare(openMenu(form), {true, QStringLiteral("&Pause"), true, false}, "resumed");

        // Pause, stop from the menu: in idle the pause item is disabled and
        // still reads "&Resume".
        form.menuPause->trigger();
        compare(openMenu(form), {true, QStringLiteral("&Resume"), true, false}, "paused again");
        test::SaveDialogWatch watch(discard);
        form.menuStop->trigger();
        form.settle();
        QCOMPARE(watch.seen(), 1);
        compare(openMenu(form), {false, QStringLiteral("&Resume"), false, true},
                "idle after pause");
        QVERIFY(form.menuHelp->isEnabled());
        QVERIFY(form.menuExit->isEnabled());
    }

    void savingIgnoresTheMouse() {
        test::TestSoundCard card(test::manualToneCard());
        test::App form(card);
        form.trayIcon().setDoubleClickInterval(1);
        form.click();
        card.pump(5);

        // Looked at while the dialog runs; asserted once it is closed.
        struct Seen {
            int icon = -1;
            bool autoPopup = true, menu = true, windowShown = true, notice = true, capturing = true;
        } seen;
        test::SaveDialogWatch watch([&](ui::SaveWindow& dialog) {
            seen.icon = form.trayIcon().iconIndex();
            seen.autoPopup = form.trayIcon().autoPopup();
            form.trayIcon().activate(QSystemTrayIcon::Context);
            seen.menu = form.trayIcon().menuRequested();
            emit form.trayIcon().clicked();
            emit form.trayIcon().doubleClicked();
            form.trayIcon().activate(QSystemTrayIcon::DoubleClick);
            form.trayIcon().activate(QSystemTrayIcon::Trigger);
            // Past the double-click interval (1 ms): a click held back to
            // tell it from a double-click would have acted by now.
            QTest::qWait(20);
            seen.windowShown = form.window->isVisible();
            seen.notice = !test::noticeTexts(*form.notices).isEmpty();
            seen.capturing = card.activity() != audio::Activity::Stopped;
            discard(dialog);
        });
        form.click();
        QCOMPARE(watch.seen(), 1);
        QCOMPARE(seen.icon, recording::IconSaving);
        QVERIFY(!seen.autoPopup);
        QVERIFY(!seen.menu);
        QVERIFY(!seen.windowShown);
        QVERIFY(!seen.notice);
        QVERIFY(!seen.capturing);
        QVERIFY(test::promptTexts().size() == 1);  // only the cancel question

        // The handlers and the menu are back.
        QCOMPARE(form.trayIcon().iconIndex(), recording::IconIdle);
        QVERIFY(form.trayIcon().autoPopup());
        openMenu(form);
        form.trayIcon().activate(QSystemTrayIcon::DoubleClick);
        QVERIFY(form.window->isVisible());
        form.window->cancel();
        emit form.trayIcon().clicked();
        QCOMPARE(card.activity(), audio::Activity::Recording);
        form.discard();
    }

    void doubleClickInIdleOpensWindowOnly() {
        test::TestSoundCard card(test::manualToneCard());
        test::App form(card);
        form.trayIcon().setDoubleClickInterval(20);
        form.trayIcon().activate(QSystemTrayIcon::Trigger);
        form.trayIcon().activate(QSystemTrayIcon::Trigger);  // a host's double-click
        QVERIFY(form.window->isVisible());
        // Past the double-click interval (20 ms): neither click of the pair
        // may act as a single click once it is over.
        QTest::qWait(60);
        QCOMPARE(card.activity(), audio::Activity::Stopped);
        QVERIFY(!form.recorder().pipeline().hasRecording());
        QVERIFY(test::promptTexts().isEmpty());

        form.window->cancel();
        QVERIFY(!form.window->isVisible());
        form.menuConfig->trigger();
        QVERIFY(form.window->isVisible());
    }

    void doubleClickWhileRecording_data() {
        QTest::addColumn<bool>("paused");
        QTest::newRow("recording") << false;
        QTest::newRow("paused") << true;
    }
    void doubleClickWhileRecording() {
        QFETCH(bool, paused);
        test::TestSoundCard card(test::manualToneCard());
        test::App form(card);
        form.click();
        if (paused) form.tray().togglePause();
        form.trayIcon().activate(QSystemTrayIcon::DoubleClick);
        QCOMPARE(test::noticeTexts(*form.notices),
                 QStringList{
                     QStringLiteral("Configuration is disabled while recording is in progress.")});
        QVERIFY(!form.window->isVisible());
        QCOMPARE(card.activity(), paused ? audio::Activity::Paused : audio::Activity::Recording);
        test::closeNotices(*form.notices);
        form.discard();
    }

    void exitGoesThroughSaveDialog_data() {
        QTest::addColumn<int>("state");
        QTest::newRow("idle") << 0;
        QTest::newRow("recording") << 1;
        QTest::newRow("paused") << 2;
    }
    void exitGoesThroughSaveDialog() {
        QFETCH(int, state);
        test::TestSoundCard card(test::manualToneCard());
        test::App form(card);
        QSignalSpy closed(&form.tray(), &ui::TrayController::closed);
        if (state > 0) {
            form.click();
            card.pump(3);
        }
        if (state == 2) form.tray().togglePause();

        int closedWhileDialog = -1;
        test::SaveDialogWatch watch([&](ui::SaveWindow& dialog) {
            closedWhileDialog = closed.count();
            discard(dialog);
        });
        form.menuExit->trigger();
        form.settle();

        QCOMPARE(watch.seen(), state > 0 ? 1 : 0);
        if (state > 0) QCOMPARE(closedWhileDialog, 0);
        QCOMPARE(closed.count(), 1);
        QVERIFY(!form.trayIcon().enabled());
        QVERIFY(!card.isOpen());
        // Quitting closes the windows that show; the settings window lets it.
        form.window->present();
        QVERIFY(form.window->close());
        // The tray ignores the mouse from now on.
        form.trayIcon().activate(QSystemTrayIcon::Context);
        QVERIFY(!form.trayIcon().menuRequested());
    }

    void helpAndLinksThroughOpener() {
        QStringList opened;
        ui::LinkOpener::setHandler([&](const QString& link) { opened << link; });
        // A desktop of the test's own: at first nothing opens a CHM.
        const std::string desktop = std::string(std::getenv("VANTREL_TEST_DIR")) + "/desktop";
        test::ScopedEnv dataDirs("XDG_DATA_DIRS", desktop + "/share");
        test::ScopedEnv dataHome("XDG_DATA_HOME", desktop + "/home");
        test::ScopedEnv configDirs("XDG_CONFIG_DIRS", desktop + "/etc");
        test::TestSoundCard card(test::manualToneCard());
        test::App form(card);
        form.window->present();
        const QString folder = QString::fromStdString(files::appFolder());
        const QString support = QString::fromUtf8(VANTREL_SUPPORT_URL);
        const QString website = QString::fromUtf8(VANTREL_WEBSITE_URL);
        const QString index = folder + QStringLiteral("help/index.html");
        const QString chm = folder + QStringLiteral("vantrel.chm");

        form.menuHelp->trigger();
        test::writeFileText(chm.toStdString(), "ITSF");
        QTest::mouseClick(form.helpPicture, Qt::LeftButton);
        // Once a viewer takes CHM files, Help opens the CHM.
        std::filesystem::create_directories(desktop + "/share/applications");
        test::writeFileText(desktop + "/share/applications/viewer.desktop",
                            "[Desktop Entry]\nType=Application\nName=V\nExec=v %f\n");
        test::writeFileText(desktop + "/share/applications/mimeinfo.cache",
                            "[MIME Cache]\napplication/vnd.ms-htmlhelp=viewer.desktop;\n");
        form.menuHelp->trigger();
        QTest::mouseClick(form.support, Qt::LeftButton);
        QTest::mouseClick(form.website, Qt::LeftButton);
        QCOMPARE(opened,
                 (QStringList{
                     index, index, chm,
                     support.isEmpty() ? folder + QStringLiteral("help/support.html") : support,
                     website.isEmpty() ? folder + QStringLiteral("help/about.html") : website}));
        QVERIFY(folder.endsWith(QLatin1Char('/')));
        QVERIFY(test::promptTexts().isEmpty());
    }

    void linkUnderlinedUnderPointer() {
        test::TestSoundCard card(test::manualToneCard());
        test::App form(card);
        form.window->present();
        QEvent enter(QEvent::Enter), leave(QEvent::Leave);
        QApplication::sendEvent(form.support, &enter);
        QVERIFY(form.support->font().underline());
        QVERIFY(!form.website->font().underline());
        QApplication::sendEvent(form.support, &leave);
        QApplication::sendEvent(form.website, &enter);
        QVERIFY(!form.support->font().underline());
        QVERIFY(form.website->font().underline());
        QApplication::sendEvent(form.website, &leave);
        QVERIFY(!form.website->font().underline());
    }
};

QTEST_MAIN(ProgramTray)
#include "Program_Tray_test.moc"
