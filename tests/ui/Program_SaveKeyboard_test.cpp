// Whose stop opened "Save as" decides whether it takes the keyboard: the
// user's own stop (a click, Stop in the menu, Exit) does; a stop the recorder
// made by itself, or a recovered recording, shows without it, so that keys
// typed into another program never reach the file name or the cancel
// question. The real keyboard is the end-to-end test's (save_focus_test.sh).

#include <QMessageBox>
#include <QtTest>
#include <atomic>
#include <cerrno>

#include "AppFixture.h"
#include "support/Mp3Encode.h"
#include "ui/Program.h"

using namespace vantrel;

class ProgramSaveKeyboard : public QObject {
    Q_OBJECT

    // Starts a recording on a disk that is full once `full` is set, and waits
    // for some of its sound to be on the disk.
    static void recordOnFillableDisk(test::App& form, test::TestSoundCard& card,
                                     std::atomic<bool>& full) {
        form.recorder().pipeline().disk.write = [&full, system = recording::DiskCalls::system()](
                                                    int fd, const void* data, std::size_t size,
                                                    long at) -> long {
            if (!full) return system.write(fd, data, size, at);
            errno = ENOSPC;
            return -1;
        };
        form.click();
        card.pump(40);
        const std::string temp = form.recorder().pipeline().recordFileName();
        QTRY_VERIFY(test::fs::file_size(temp) > 4000);
    }

private slots:
    void init() { test::resetWorld(); }
    void cleanup() { ui::Prompt::setScripted(true); }

    void whoseStop_data() {
        QTest::addColumn<QString>("stop");
        QTest::addColumn<bool>("takesKeyboard");
        QTest::newRow("tray click") << "click" << true;
        QTest::newRow("menu Stop") << "menu" << true;
        QTest::newRow("Exit") << "exit" << true;
        QTest::newRow("paused, then a click") << "paused click" << true;
        QTest::newRow("the input went away") << "input gone" << false;
        QTest::newRow("the disk is full") << "disk full" << false;
        // The next recording's automatic stop does not inherit the user's
        // stop of the one before.
        QTest::newRow("after a user's stop") << "saved click, then input gone" << false;
    }
    void whoseStop() {
        QFETCH(QString, stop);
        QFETCH(bool, takesKeyboard);
        test::TestSoundCard card(test::manualToneCard());
        test::App form(card);
        form.level->setValue(100);

        if (stop.startsWith(QLatin1String("saved click"))) {
            form.click();
            card.pump(40);
            test::SaveDialogWatch first([](ui::SaveWindow& window) {
                test::saveAs(window, QString::fromStdString(test::testAppDir() + "first.mp3"));
            });
            form.click();
            QTRY_COMPARE(first.seen(), 1);
            form.settle();
            QCOMPARE(form.recorder().state(), recording::RecorderState::Idle);
        }
        // The disk fills up once the recording has some sound.
        std::atomic<bool> diskFull = false;
        recordOnFillableDisk(form, card, diskFull);
        if (QTest::currentTestFailed()) return;
        if (stop == QLatin1String("disk full")) diskFull = true;

        QList<bool> taken;
        QList<bool> withoutActivating;
        test::SaveDialogWatch watch([&](ui::SaveWindow& window) {
            taken << window.takesKeyboard();
            withoutActivating << window.testAttribute(Qt::WA_ShowWithoutActivating);
            test::saveAs(window, QString::fromStdString(test::testAppDir() + "kept.mp3"));
        });
        if (stop == QLatin1String("click")) form.click();
        if (stop == QLatin1String("menu")) form.menuStop->trigger();
        if (stop == QLatin1String("exit")) form.exit();
        if (stop == QLatin1String("paused click")) {
            form.menuPause->trigger();
            form.click();
        }
        if (stop.endsWith(QLatin1String("input gone"))) card.endCapture();
        if (stop == QLatin1String("disk full")) card.pump(40);
        QTRY_COMPARE(watch.seen(), 1);
        form.settle();

        QCOMPARE(taken, QList<bool>{takesKeyboard});
        QCOMPARE(withoutActivating, QList<bool>{!takesKeyboard});
        // Saved all the same, whichever way the window came.
        QVERIFY(test::fs::file_size(test::testAppDir() + "kept.mp3") > 0);
        test::closeNotices(*form.notices);
    }

    // The stop's last writes fail. The error of the user's own stop comes as
    // before, modal; that of a stop the recorder made waits beside the
    // user's work, without the keyboard. Either way the recording is offered.
    void stopErrorBox_data() {
        QTest::addColumn<QString>("stop");
        QTest::addColumn<bool>("modal");
        QTest::newRow("tray click") << "click" << true;
        QTest::newRow("the input went away") << "input gone" << false;
    }
    void stopErrorBox() {
        QFETCH(QString, stop);
        QFETCH(bool, modal);
        test::TestSoundCard card(test::manualToneCard());
        test::App form(card);
        form.level->setValue(100);
        std::atomic<bool> diskFull = false;
        recordOnFillableDisk(form, card, diskFull);
        if (QTest::currentTestFailed()) return;

        ui::Prompt::setScripted(false);
        const auto errorBox = [] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) return box;
            return static_cast<QMessageBox*>(nullptr);
        };
        test::SaveDialogWatch watch([&](ui::SaveWindow& window) {
            test::saveAs(window, QString::fromStdString(test::testAppDir() + "kept.mp3"));
        });
        diskFull = true;
        if (stop == QLatin1String("click"))
            form.tray().click();
        else
            card.endCapture();
        QTRY_VERIFY(errorBox());
        QMessageBox* box = errorBox();
        QCOMPARE(box->icon(), QMessageBox::Critical);
        QCOMPARE(box->isModal(), modal);
        QCOMPARE(box->testAttribute(Qt::WA_ShowWithoutActivating), !modal);
        box->button(QMessageBox::Ok)->click();
        QTRY_COMPARE(watch.seen(), 1);
        form.settle();
        ui::Prompt::setScripted(true);
        QVERIFY(test::fs::file_size(test::testAppDir() + "kept.mp3") > 0);
        test::closeNotices(*form.notices);
    }

    // A recording recovered at start is offered by the program alone.
    void recoveredRecordingLeavesTheKeyboard() {
        test::fs::create_directories(files::tempFolder());
        encoder::Mp3Settings settings;
        const auto mp3 = test::encodeMp3(settings, test::makeNoise(0.3, 2, 44100), true).mp3;
        test::writeTextFile(files::tempFolder() + "/tmpfile1.mp3",
                            std::string(mp3.begin(), mp3.end()));
        QList<bool> taken;
        test::SaveDialogWatch watch([&](ui::SaveWindow& window) {
            taken << window.takesKeyboard();
            test::saveWindowParts(window).savePanel->clickCancel();
        });
        test::TestSoundCard card(test::manualToneCard());
        test::App form(card);
        QTRY_COMPARE(watch.seen(), 1);
        form.settle();
        QCOMPARE(taken, QList<bool>{false});
        test::closeNotices(*form.notices);
    }
};

QTEST_MAIN(ProgramSaveKeyboard)
#include "Program_SaveKeyboard_test.moc"
