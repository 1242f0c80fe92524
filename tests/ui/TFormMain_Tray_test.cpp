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

#include "MainFormFixture.h"
#include "recording/LevelIcon.h"
#include "support/FileFixtures.h"
#include "support/ScopedEnv.h"
#include "ui/LinkOpener.h"
#include "ui/SavePanel.h"
#include "ui/TFormMain.h"
#include "ui/TrayIcon.h"

using namespace vantrel;
using vantrel::ui::TFormMain;

namespace {

// Read by OpenMenu and checked by Compare. Expected values are written as bare braces, so the
// field order matters: {false, "&Pause", false, true} means Pause disabled, Stop disabled and
// Config enabled.
struct MenuLook {
    bool pauseEnabled;
    QString pauseCaption;
    bool stopEnabled;
    bool configEnabled;
};

// Right button: the menu is asked for and updated first.
MenuLook OpenMenu(TFormMain& form) {
    // Clears the mark of an earlier opening, which would otherwise let the check below pass
    // although this click asked for nothing.
    form.TrayIcon->ClearMenuRequested();
    form.TrayIcon->Activate(QSystemTrayIcon::Context);
    // QVERIFY expands to a plain return and does not compile in a function that returns a value,
    // so a menu that stays shut aborts the whole test program here.
    if (!form.TrayIcon->MenuRequested()) qFatal("the menu did not open");
    return {form.MenuPause->isEnabled(), form.MenuPause->text(), form.MenuStop->isEnabled(),
            form.MenuConfig->isEnabled()};
}

// QVERIFY2 leaves only this function: the failure is recorded with the state's name, but the
// calling test runs on to its next step.
void Compare(const MenuLook& got, const MenuLook& want, const char* state) {
    QVERIFY2(got.pauseEnabled == want.pauseEnabled, state);
    QVERIFY2(got.pauseCaption == want.pauseCaption, state);
    QVERIFY2(got.stopEnabled == want.stopEnabled, state);
    QVERIFY2(got.configEnabled == want.configEnabled, state);
}

// Discards the recording: the cancel question answered Yes.
void Discard(ui::TFormSave& dialog) {
    // The answer has to be queued before the click, because the question comes up as a result of
    // it.
    ui::Prompt::SetNextAnswers({ui::Prompt::Answer::Yes});
    dialog.PanelSaveDlg->ClickCancel();
}

}  // namespace

class TFormMainTray : public QObject {
    Q_OBJECT
private slots:
    void init() { test::ResetWorld(); }
    // The handler set in helpAndLinksThroughOpener holds a reference to a list local to that test.
    // QtTest runs cleanup after a failed test too, so no later test can reach that list once it is
    // gone.
    void cleanup() { ui::LinkOpener::SetHandler({}); }

    void menuItemsAndCaptions() {
        for (const bool sni : {false, true}) {
            // The simulated host is on only while the form is built and is switched off right
            // after. The checks below still expect the Record item to follow sni, so the form must
            // settle this during construction.
            ui::TrayIcon::SimulateStatusNotifierHost(sni);
            audio::SimulatedSoundCard card(test::ManualToneCard());
            TFormMain form(card);
            ui::TrayIcon::SimulateStatusNotifierHost(false);
            const QList<QAction*> items = form.PopupMenu->actions();
            // Record plus the eight entries of captions. A wrong count returns here, which keeps
            // items[i + 1] below within range.
            QCOMPARE(items.size(), 9);
            // The Record item only where a click may open the menu.
            QCOMPARE(items[0], form.MenuRecord);
            QCOMPARE(form.MenuRecord->text(), QStringLiteral("&Record"));
            QCOMPARE(form.MenuRecord->isVisible(), sni);
            const QStringList captions = {QStringLiteral("&Pause"),
                                          QStringLiteral("&Stop  [Tray Click]"),
                                          QString(),
                                          QStringLiteral("&Config...  [Tray Doulble-Click]"),
                                          QString(),
                                          QStringLiteral("&Help..."),
                                          QString(),
                                          QStringLiteral("E&xit")};
            // Index 0 is Record, so captions[i] belongs to items[i + 1]. An empty caption stands
            // for a separator: captions[2] is empty, so items[3] must be one.
            for (int i = 0; i < captions.size(); ++i) {
                QCOMPARE(items[i + 1]->isSeparator(), captions[i].isEmpty());
                if (!captions[i].isEmpty()) QCOMPARE(items[i + 1]->text(), captions[i]);
                QVERIFY(items[i + 1]->isVisible());
            }
            QCOMPARE(form.PopupMenu->defaultAction(), nullptr);
        }
    }

    // What a host that draws its own copy of the menu sees, without the menu
    // ever popping up: the items follow every change of state.
    void menuFollowsEveryChange() {
        // The enabled items by access key, then the pause item's caption.
        const auto look = [](TFormMain& form) {
            QString keys;
            const std::pair<QAction*, char> items[] = {
                {form.MenuRecord, 'r'}, {form.MenuPause, 'p'}, {form.MenuStop, 's'},
                {form.MenuConfig, 'c'}, {form.MenuHelp, 'h'},  {form.MenuExit, 'x'}};
            for (const auto& [action, key] : items)
                if (action->isEnabled()) keys += QLatin1Char(key);
            // While recording, with Pause, Stop, Help and Exit enabled, this gives "pshx &Pause".
            // With no item enabled the string begins with the space, as in " &Resume".
            return keys + QLatin1Char(' ') + form.MenuPause->text();
        };
        for (const bool sni : {false, true}) {
            ui::TrayIcon::SimulateStatusNotifierHost(sni);
            audio::SimulatedSoundCard card(test::ManualToneCard());
            TFormMain form(card);
            ui::TrayIcon::SimulateStatusNotifierHost(false);
            QStringList seen;
            seen << look(form);  // idle at start
            // The same handler serves both ends of a recording: called in idle it starts one,
            // called again further down it stops it and brings up the save dialog.
            form.TrayIconClick();
            seen << look(form);  // recording
            form.MenuPause->trigger();
            seen << look(form);  // paused
            form.MenuPause->trigger();
            seen << look(form);  // recording again
            form.MenuPause->trigger();
            // Must be in place before the click that opens the dialog, since the callback runs
            // while the dialog is up and has to close it. Discard does that last, after the saving
            // state has been noted.
            test::SaveDialogWatch watch([&](ui::TFormSave& dialog) {
                seen << look(form);  // saving
                Discard(dialog);
            });
            form.TrayIconClick();
            QCOMPARE(watch.Seen(), 1);
            // The recording was paused when it ended, and nothing resets the caption: from here on
            // the idle menu reads "&Resume" although its pause item is disabled.
            seen << look(form);  // idle again
            // A failed start stays idle, and so does the menu.
            card.options().failStart = true;
            form.TrayIconClick();
            QCOMPARE(card.activity(), audio::Activity::Stopped);
            // The look after the failed start has to equal the one before it, which is why the
            // expected list ends with the same entry twice.
            seen << look(form);

            // The Record item, hidden on XEmbed trays, is never enabled there.
            const QString idle = sni ? QStringLiteral("rchx") : QStringLiteral("chx");
            // All seven looks are compared in one go, in the order they were taken, so a mismatch
            // is reported with its index in the sequence. During saving not even Help or Exit is
            // enabled.
            QCOMPARE(seen,
                     (QStringList{idle + QStringLiteral(" &Pause"), QStringLiteral("pshx &Pause"),
                                  QStringLiteral("pshx &Resume"), QStringLiteral("pshx &Pause"),
                                  QStringLiteral(" &Resume"), idle + QStringLiteral(" &Resume"),
                                  idle + QStringLiteral(" &Resume")}));
        }
    }

    // Clicks from a host's copy of the menu while the tray is disabled (the
    // level optimizer holds the device, or the program is closing) do nothing.
    void menuIgnoredWhileTrayDisabled() {
        audio::SimulatedSoundCard card(test::ManualToneCard());
        TFormMain form(card);
        form.TrayIcon->SetEnabled(false);
        // Triggering the actions directly goes past the tray's own menu request, as a host with
        // its own copy of the menu would.
        form.MenuRecord->trigger();
        form.MenuConfig->trigger();
        QCOMPARE(card.activity(), audio::Activity::Stopped);
        QVERIFY(!form.isVisible());
        // The counter-check: the same trigger now starts a recording, so it was the disabled tray
        // that held it back and not a dead menu item.
        form.TrayIcon->SetEnabled(true);
        form.MenuRecord->trigger();
        QCOMPARE(card.activity(), audio::Activity::Recording);
        // Stopped on the recording object itself. Stopping by a tray click would open the save
        // dialog, and no watch is set here to close it.
        form.Recording().Stop();
    }

    void menuByState() {
        audio::SimulatedSoundCard card(test::ManualToneCard());
        TFormMain form(card);
        // Before the first recording the pause item reads "&Pause". The last check of this test
        // finds "&Resume" in the same idle state, so the caption depends on what went before.
        Compare(OpenMenu(form), {false, QStringLiteral("&Pause"), false, true}, "idle");

        form.TrayIconClick();
        Compare(OpenMenu(form), {true, QStringLiteral("&Pause"), true, false}, "recording");

        form.MenuPause->trigger();
        // The card is asked as well as the menu, so that a caption that changes without the
        // capture really pausing is noticed.
        QCOMPARE(card.activity(), audio::Activity::Paused);
        Compare(OpenMenu(form), {true, QStringLiteral("&Resume"), true, false}, "paused");

        form.MenuPause->trigger();
        QCOMPARE(card.activity(), audio::Activity::Recording);
        Compare(OpenMenu(form), {true, QStringLiteral("&Pause"), true, false}, "resumed");

        // Pause, stop from the menu: in idle the pause item is disabled and
        // still reads "&Resume".
        form.MenuPause->trigger();
        Compare(OpenMenu(form), {true, QStringLiteral("&Resume"), true, false}, "paused again");
        // Discard fits the watch's callback as it stands: the Stop item leads into the save
        // dialog, and the cancel question answered Yes brings the form back to idle.
        test::SaveDialogWatch watch(Discard);
        form.MenuStop->trigger();
        QCOMPARE(watch.Seen(), 1);
        Compare(OpenMenu(form), {false, QStringLiteral("&Resume"), false, true},
                "idle after pause");
        QVERIFY(form.MenuHelp->isEnabled());
        QVERIFY(form.MenuExit->isEnabled());
    }

    void savingIgnoresTheMouse() {
        audio::SimulatedSoundCard card(test::ManualToneCard());
        TFormMain form(card);
        // A very short interval, so that a click held back to see whether a second one follows
        // would be acted on well within the wait inside the dialog.
        form.TrayIcon->SetDoubleClickInterval(1);
        form.TrayIconClick();
        card.pump(5);

        // Looked at while the dialog runs; asserted once it is closed.
        struct Seen {
            // The flags start as true and the icon as -1, while the checks want false and
            // IconSaving. A value that the callback failed to fill in therefore cannot pass.
            int icon = -1;
            bool autoPopup = true, menu = true, windowShown = true, notice = true, capturing = true;
        } seen;
        // A failing QVERIFY in here would return from the callback before Discard and leave the
        // dialog open, so this only collects values.
        test::SaveDialogWatch watch([&](ui::TFormSave& dialog) {
            seen.icon = form.TrayIcon->IconIndex();
            seen.autoPopup = form.TrayIcon->AutoPopup();
            form.TrayIcon->Activate(QSystemTrayIcon::Context);
            seen.menu = form.TrayIcon->MenuRequested();
            // Both ways in are tried: the handlers called directly, then the activation events
            // that normally lead to them.
            form.TrayIcon->OnClick();
            form.TrayIcon->OnDblClick();
            form.TrayIcon->Activate(QSystemTrayIcon::DoubleClick);
            form.TrayIcon->Activate(QSystemTrayIcon::Trigger);
            // 20 ms against a double-click interval of 1 ms: a click that was only delayed, not
            // ignored, takes effect before the values below are read.
            QTest::qWait(20);
            seen.windowShown = form.isVisible();
            seen.notice = !test::NoticeTexts(*form.MSNPopUp).isEmpty();
            seen.capturing = card.activity() != audio::Activity::Stopped;
            Discard(dialog);
        });
        form.TrayIconClick();
        QCOMPARE(watch.Seen(), 1);
        QCOMPARE(seen.icon, recording::IconSaving);
        QVERIFY(!seen.autoPopup);
        QVERIFY(!seen.menu);
        QVERIFY(!seen.windowShown);
        QVERIFY(!seen.notice);
        QVERIFY(!seen.capturing);
        QVERIFY(test::PromptTexts().size() == 1);  // only the cancel question

        // The handlers and the menu are back.
        QCOMPARE(form.TrayIcon->IconIndex(), recording::IconIdle);
        QVERIFY(form.TrayIcon->AutoPopup());
        // The returned look is not needed. OpenMenu ends the program if the menu does not open,
        // and that is the check.
        OpenMenu(form);
        form.TrayIcon->Activate(QSystemTrayIcon::DoubleClick);
        QVERIFY(form.isVisible());
        // The window opened by the double-click is closed again before the single click is tried.
        form.BtnCancelClick();
        form.TrayIcon->OnClick();
        QCOMPARE(card.activity(), audio::Activity::Recording);
        form.Recording().Stop();
    }

    void doubleClickInIdleOpensWindowOnly() {
        audio::SimulatedSoundCard card(test::ManualToneCard());
        TFormMain form(card);
        // Both triggers below arrive back to back, well inside the 20 ms, and so count as one
        // double-click.
        form.TrayIcon->SetDoubleClickInterval(20);
        form.TrayIcon->Activate(QSystemTrayIcon::Trigger);
        form.TrayIcon->Activate(QSystemTrayIcon::Trigger);  // a host's double-click
        QVERIFY(form.isVisible());
        // Three times the interval. If the first click of the pair were still pending as a single
        // click, it would have started a recording by now.
        QTest::qWait(60);
        QCOMPARE(card.activity(), audio::Activity::Stopped);
        QVERIFY(!form.Recording().HasRecording());
        QVERIFY(test::PromptTexts().isEmpty());

        // The window is closed first, so that its being visible again can only come from the
        // Config item.
        form.BtnCancelClick();
        QVERIFY(!form.isVisible());
        form.MenuConfig->trigger();
        QVERIFY(form.isVisible());
    }

    void doubleClickWhileRecording_data() {
        QTest::addColumn<bool>("paused");
        QTest::newRow("recording") << false;
        QTest::newRow("paused") << true;
    }
    void doubleClickWhileRecording() {
        QFETCH(bool, paused);
        audio::SimulatedSoundCard card(test::ManualToneCard());
        TFormMain form(card);
        form.TrayIconClick();
        if (paused) form.MenuPauseClick();
        form.TrayIcon->Activate(QSystemTrayIcon::DoubleClick);
        // Compared as a whole list: exactly one notice, with this text.
        QCOMPARE(test::NoticeTexts(*form.MSNPopUp),
                 QStringList{
                     QStringLiteral("Configuration is disabled while recording is in progress.")});
        QVERIFY(!form.isVisible());
        // The refused double-click must leave the capture as it was, neither resuming a paused
        // recording nor stopping a running one.
        QCOMPARE(card.activity(), paused ? audio::Activity::Paused : audio::Activity::Recording);
        test::CloseNotices(*form.MSNPopUp);
        form.Recording().Stop();
    }

    void exitGoesThroughSaveDialog_data() {
        QTest::addColumn<int>("state");
        // The number steers the test body: above 0 a recording is started and a save dialog is
        // expected, and 2 also pauses it first.
        QTest::newRow("idle") << 0;
        QTest::newRow("recording") << 1;
        QTest::newRow("paused") << 2;
    }
    void exitGoesThroughSaveDialog() {
        QFETCH(int, state);
        audio::SimulatedSoundCard card(test::ManualToneCard());
        TFormMain form(card);
        QSignalSpy closed(&form, &TFormMain::Closed);
        if (state > 0) {
            form.TrayIconClick();
            card.pump(3);
        }
        if (state == 2) form.MenuPauseClick();

        int closedWhileDialog = -1;
        test::SaveDialogWatch watch([&](ui::TFormSave& dialog) {
            // Counted while the dialog is still up. Together with the count of 1 afterwards it
            // shows that Closed is emitted only once the dialog is done.
            closedWhileDialog = closed.count();
            Discard(dialog);
        });
        form.MenuExit->trigger();

        QCOMPARE(watch.Seen(), state > 0 ? 1 : 0);
        // In idle no dialog appears and closedWhileDialog keeps its -1, so it is compared only
        // when there was a recording.
        if (state > 0) QCOMPARE(closedWhileDialog, 0);
        QCOMPARE(closed.count(), 1);
        QVERIFY(!form.TrayIcon->Enabled());
        QVERIFY(!card.isOpen());
        // The tray ignores the mouse from now on.
        form.TrayIcon->Activate(QSystemTrayIcon::Context);
        QVERIFY(!form.TrayIcon->MenuRequested());
    }

    void helpAndLinksThroughOpener() {
        QStringList opened;
        // Links are collected in the order they are asked for and are not passed to the desktop.
        ui::LinkOpener::SetHandler([&](const QString& link) { opened << link; });
        // A desktop of the test's own: at first nothing opens a CHM.
        const std::string desktop = std::string(std::getenv("VANTREL_TEST_DIR")) + "/desktop";
        // Programs that open a file type are looked up through the XDG folders. All three
        // variables are redirected, so that a CHM viewer installed on the machine running the test
        // does not change the result.
        test::ScopedEnv dataDirs("XDG_DATA_DIRS", desktop + "/share");
        test::ScopedEnv dataHome("XDG_DATA_HOME", desktop + "/home");
        test::ScopedEnv configDirs("XDG_CONFIG_DIRS", desktop + "/etc");
        audio::SimulatedSoundCard card(test::ManualToneCard());
        TFormMain form(card);
        form.TrayIcon->ShowMainForm(&form);
        const QString folder = QString::fromStdString(app::AppFolder());
        const QString support = QString::fromUtf8(VANTREL_SUPPORT_URL);
        const QString website = QString::fromUtf8(VANTREL_WEBSITE_URL);
        const QString index = folder + QStringLiteral("help/index.html");
        const QString chm = folder + QStringLiteral("vantrel.chm");

        form.MenuHelp->trigger();
        // The CHM file now exists but no viewer is registered for it, so the click below must
        // still lead to the HTML index. The file alone is not enough.
        test::WriteFileText(chm.toStdString(), "ITSF");
        QTest::mouseClick(form.ImageHelp, Qt::LeftButton);
        // Once a viewer takes CHM files, Help opens the CHM.
        std::filesystem::create_directories(desktop + "/share/applications");
        test::WriteFileText(desktop + "/share/applications/viewer.desktop",
                            "[Desktop Entry]\nType=Application\nName=V\nExec=v %f\n");
        // The cache maps the MIME type to the desktop entry written above. Neither is read from an
        // earlier state, so Help must look again at each use to find the viewer.
        test::WriteFileText(desktop + "/share/applications/mimeinfo.cache",
                            "[MIME Cache]\napplication/vnd.ms-htmlhelp=viewer.desktop;\n");
        form.MenuHelp->trigger();
        QTest::mouseClick(form.LabelSupport, Qt::LeftButton);
        QTest::mouseClick(form.LabelWebsite, Qt::LeftButton);
        // Help without a CHM file, with the file but no viewer, and with both gives index, index,
        // chm. The two labels follow, each falling back to a local help page when its address is
        // empty in this build.
        QCOMPARE(opened,
                 (QStringList{
                     index, index, chm,
                     support.isEmpty() ? folder + QStringLiteral("help/support.html") : support,
                     website.isEmpty() ? folder + QStringLiteral("help/about.html") : website}));
        // The paths above are joined without a separator of their own and rely on this slash.
        QVERIFY(folder.endsWith(QLatin1Char('/')));
        QVERIFY(test::PromptTexts().isEmpty());
    }

    void linkUnderlinedUnderPointer() {
        audio::SimulatedSoundCard card(test::ManualToneCard());
        TFormMain form(card);
        form.TrayIcon->ShowMainForm(&form);
        // The events are sent straight to the labels, so the real pointer position plays no part.
        // sendEvent delivers at once and does not take ownership, which lets both events live on
        // the stack and be used twice.
        QEvent enter(QEvent::Enter), leave(QEvent::Leave);
        QApplication::sendEvent(form.LabelSupport, &enter);
        QVERIFY(form.LabelSupport->font().underline());
        QVERIFY(!form.LabelWebsite->font().underline());
        QApplication::sendEvent(form.LabelSupport, &leave);
        QApplication::sendEvent(form.LabelWebsite, &enter);
        // Each label is checked for its own pointer only: leaving one and entering the other must
        // move the underline, not add a second one.
        QVERIFY(!form.LabelSupport->font().underline());
        QVERIFY(form.LabelWebsite->font().underline());
        QApplication::sendEvent(form.LabelWebsite, &leave);
        QVERIFY(!form.LabelWebsite->font().underline());
    }
};

QTEST_MAIN(TFormMainTray)
#include "TFormMain_Tray_test.moc"
