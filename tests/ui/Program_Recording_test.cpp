// A recording from the tray click to the saved MP3 through the simulated card,
// a refused start's error box, and the two errors that used to let a tray
// click meddle with a recording being saved. What the recorder offers and
// tells in each case is its own test (tests/core/Recorder_test.cpp).

#include <QComboBox>
#include <QSlider>
#include <QtTest>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "AppFixture.h"
#include "recording/LevelIcon.h"
#include "support/Mp3Decode.h"
#include "ui/Program.h"
#include "ui/TrayIcon.h"

using namespace vantrel;

namespace {

// Block sizes that are no multiple of an encoder chunk.
audio::SimulatedOptions toneCard(double frequency) {
    audio::SimulatedOptions options = test::manualToneCard(frequency);
    options.blockBytes = {1000, 3333, 7001};
    return options;
}

std::string savedDir() {
    const std::string dir = test::testAppDir() + "saved/";
    test::fs::create_directories(dir);
    return dir;
}

// Checks a saved recording: preset 12 stereo, the tone, about the length captured.
void checkRecording(const std::string& path, double frequency, std::uint64_t capturedFrames) {
    QVERIFY2(test::fs::exists(path), path.c_str());
    const test::DecodedMp3 mp3 = test::decodeMp3File(path);
    QVERIFY(mp3.ok);
    QCOMPARE(mp3.sampleRate, 44100L);
    QCOMPARE(mp3.channels, 2);
    QVERIFY2(std::abs(test::estimateFrequency(mp3, 0) - frequency) < frequency * 0.01,
             qPrintable(QString::number(test::estimateFrequency(mp3, 0))));
    QVERIFY(std::abs(test::peakAmplitude(mp3, 1) - 0.5) < 0.06);
    // Cut at the last whole chunk, plus the encoder's delay and padding.
    const double difference = double(mp3.frames()) - double(capturedFrames);
    QVERIFY2(std::abs(difference) < 3 * 1152, qPrintable(QString::number(difference)));
}

}  // namespace

class ProgramRecording : public QObject {
    Q_OBJECT
private slots:
    void init() { test::resetWorld(); }

    void recordAndSave() {
        test::TestSoundCard card(toneCard(1000));
        test::App form(card);
        form.level->setValue(100);

        form.click();
        QCOMPARE(card.activity(), audio::Activity::Recording);
        QCOMPARE(form.trayIcon().iconIndex(), 0);
        const QString temp = QString::fromStdString(form.recorder().pipeline().recordFileName());
        QVERIFY(temp.startsWith(QString::fromStdString(files::tempFolder())));
        card.pump(150);
        // Half of full scale peaks at 64: band 3 (63 to 84) on both rows.
        QTRY_COMPARE(form.trayIcon().iconIndex(), 6 * 3 + 3);
        const std::uint64_t firstFrames = card.bytesDelivered() / 4;

        const std::string first = savedDir() + "first.mp3";
        test::SaveDialogWatch watch(
            [&](ui::SaveWindow& dialog) { test::saveAs(dialog, QString::fromStdString(first)); });
        form.click();
        QCOMPARE(watch.seen(), 1);
        QVERIFY(test::promptTexts().isEmpty());
        checkRecording(first, 1000, firstFrames);
        QVERIFY(!QFile::exists(temp));
        // The save folder reaches the settings file once the dialog has closed.
        QCOMPARE(settings::readSettings(test::settingsPath()).lastDir, savedDir());
        QCOMPARE(form.trayIcon().iconIndex(), recording::IconIdle);
        QVERIFY(form.recorder().pipeline().recordFileName().empty());
        QVERIFY(test::fs::is_empty(files::tempFolder()));
    }

    // The TrayMeter key of the settings file reaches the recording: a steady
    // tone moves the tray's icon when live or calm, never when off; a
    // window's large meter follows the sound whatever the tray shows.
    void trayMeterFromTheSettingsFile_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("trayIcon");
        QTest::newRow("live") << "live" << 6 * 3 + 3;
        QTest::newRow("calm") << "calm" << 6 * 3 + 3;
        QTest::newRow("off") << "off" << 0;
    }
    void trayMeterFromTheSettingsFile() {
        QFETCH(QString, key);
        QFETCH(int, trayIcon);
        test::writeTextFile(test::settingsPath(),
                            "[Recorder]\nVolume=100\nTrayMeter=" + key.toStdString() + "\n");
        test::TestSoundCard card(toneCard(1000));
        test::App form(card);
        form.recorder().wantLiveMeter();
        form.click();
        QCOMPARE(card.activity(), audio::Activity::Recording);
        card.pump(150);
        QTRY_COMPARE(form.recorder().meterIndex(), 6 * 3 + 3);
        QTRY_COMPARE(form.trayIcon().iconIndex(), trayIcon);
        QCoreApplication::processEvents();
        QCOMPARE(form.trayIcon().iconIndex(), trayIcon);
        form.discard();
    }

    // A start the recorder refuses shows its reason in an error box (why each
    // start is refused is the recorder's own test); the input is the one the
    // settings window has chosen, none here.
    void refusedStartShowsAnError() {
        test::TestSoundCard card(toneCard(1000));
        test::App form(card);
        form.window->present();
        form.inputs->setCurrentIndex(-1);

        form.click();

        QCOMPARE(test::promptTexts(),
                 QStringList{QStringLiteral("Recording Channel not specified.")});
        QCOMPARE(ui::Prompt::history().front().icon, ui::Prompt::Icon::Error);
        QVERIFY(!form.window->isVisible());
        QCOMPARE(card.activity(), audio::Activity::Stopped);
        QCOMPARE(form.trayIcon().iconIndex(), recording::IconIdle);
        // An input chosen again in the window: the next click records.
        form.inputs->setCurrentIndex(0);
        form.click();
        QCOMPARE(card.activity(), audio::Activity::Recording);
        form.discard();
    }

    // The final write fails and its error shows while the recording is
    // already being saved: a click on the tray meanwhile starts nothing, and
    // the save window offers the stopped recording, whose Cancel deletes only it.
    void clickDuringFinalWriteErrorStartsNothing() {
        test::TestSoundCard card(toneCard(1000));
        test::App form(card);
        form.level->setValue(100);
        // The stop's own writes (once the writer wrote all the sound it had) fail.
        const recording::DiskCalls system = recording::DiskCalls::system();
        std::atomic<int> written{0};
        std::atomic<bool> full{false};
        form.recorder().pipeline().disk.write = [&](int fd, const void* data, std::size_t size,
                                                    long at) -> long {
            if (!full) {
                ++written;
                return system.write(fd, data, size, at);
            }
            errno = ENOSPC;
            return -1;
        };
        form.click();
        card.pump(100);  // four batches of half a second, each one write
        QTRY_VERIFY(written >= 4);
        full = true;
        const QString first = QString::fromStdString(form.recorder().pipeline().recordFileName());

        int errorsShown = 0;
        recording::RecorderState stateDuringError = recording::RecorderState::Idle;
        ui::Prompt::setNextAnswerHook([&](const ui::Prompt::Shown& shown) {
            if (shown.icon != ui::Prompt::Icon::Error) return;
            if (++errorsShown > 1) return;
            stateDuringError = form.recorder().state();
            form.tray().click();
            form.tray().doubleClick();
            form.menuRecord->trigger();
        });
        QString offered;
        test::SaveDialogWatch watch([&](ui::SaveWindow& dialog) {
            offered = form.recorder().offeredFile();
            test::saveWindowParts(dialog).savePanel->clickCancel();
        });
        form.click();

        QCOMPARE(errorsShown, 1);
        QCOMPARE(stateDuringError, recording::RecorderState::Saving);
        QCOMPARE(watch.seen(), 1);
        QCOMPARE(offered, first);
        QCOMPARE(card.activity(), audio::Activity::Stopped);
        QVERIFY(!form.recorder().pipeline().hasRecording());
        QVERIFY(!form.window->isVisible());
        QCOMPARE(form.recorder().state(), recording::RecorderState::Idle);
        QVERIFY(test::fs::is_empty(files::tempFolder()));
        test::closeNotices(*form.notices);
    }

    // The settings file cannot take the save folder once the save window
    // closes; a recording started while that error shows keeps its file, and
    // its stop offers it.
    void recordingStartedDuringSettingsErrorKeepsItsFile() {
        test::TestSoundCard card(toneCard(1000));
        test::App form(card);
        form.level->setValue(100);
        // A folder where the settings file belongs: every write of it fails.
        test::fs::create_directories(test::settingsPath() + "/in-the-way");
        form.click();
        card.pump(50);

        QString second;
        ui::Prompt::setNextAnswerHook([&](const ui::Prompt::Shown& shown) {
            if (!shown.text.startsWith(QStringLiteral("Unable to write to ")) || !second.isEmpty())
                return;
            form.tray().click();
            second = QString::fromStdString(form.recorder().pipeline().recordFileName());
        });
        const std::string firstSaved = savedDir() + "first.mp3";
        {
            test::SaveDialogWatch watch([&](ui::SaveWindow& dialog) {
                test::saveAs(dialog, QString::fromStdString(firstSaved));
            });
            form.click();
            QCOMPARE(watch.seen(), 1);
        }
        QVERIFY(test::fs::exists(firstSaved));
        QVERIFY(!second.isEmpty());
        QCOMPARE(form.recorder().state(), recording::RecorderState::Recording);
        card.pump(50);
        const std::uint64_t frames = card.bytesDelivered() / 4;

        ui::Prompt::setNextAnswerHook({});
        ui::Prompt::clearHistory();
        QString offered;
        const std::string secondSaved = savedDir() + "second.mp3";
        test::SaveDialogWatch watch([&](ui::SaveWindow& dialog) {
            offered = form.recorder().offeredFile();
            test::saveAs(dialog, QString::fromStdString(secondSaved));
        });
        form.click();
        QCOMPARE(watch.seen(), 1);
        QCOMPARE(offered, second);
        checkRecording(secondSaved, 1000, frames);
        // Only the settings file's error again, nothing about a missing recording.
        QCOMPARE(test::promptTexts(), QStringList{QStringLiteral("Unable to write to ") +
                                                  QString::fromStdString(test::settingsPath())});
        test::closeNotices(*form.notices);
    }

    // The disk stalls when the user stops: the click returns at once with
    // the saving icon, the tray takes no click meanwhile, and the save
    // window opens once the disk has taken the recording.
    void stopWhileTheDiskStallsLeavesTheTrayFree() {
        test::TestSoundCard card(toneCard(1000));
        test::App form(card);
        form.level->setValue(100);
        std::mutex mutex;
        std::condition_variable changed;
        bool held = true, gaveUp = false;
        const recording::DiskCalls system = recording::DiskCalls::system();
        form.recorder().pipeline().disk.write = [&](int fd, const void* data, std::size_t size,
                                                    long at) {
            {
                // Giving up only guards against hanging.
                std::unique_lock lock(mutex);
                gaveUp = !changed.wait_for(lock, std::chrono::seconds(20), [&] { return !held; });
            }
            return system.write(fd, data, size, at);
        };
        form.click();
        card.pump(100);
        const QString temp = QString::fromStdString(form.recorder().pipeline().recordFileName());
        QString offered;
        test::SaveDialogWatch watch([&](ui::SaveWindow& dialog) {
            offered = form.recorder().offeredFile();
            test::saveWindowParts(dialog).savePanel->clickCancel();
        });

        form.tray().click();
        QCOMPARE(form.recorder().state(), recording::RecorderState::Saving);
        QCOMPARE(form.trayIcon().iconIndex(), recording::IconSaving);
        QCOMPARE(card.activity(), audio::Activity::Stopped);
        QTest::qWait(100);  // events are handled meanwhile
        form.tray().click();
        QVERIFY(!form.recorder().pipeline().hasRecording());
        QCOMPARE(watch.seen(), 0);
        {
            std::lock_guard lock(mutex);
            QVERIFY(!gaveUp);
            held = false;
        }
        changed.notify_all();
        QTRY_COMPARE(watch.seen(), 1);
        QCOMPARE(offered, temp);
        QTRY_COMPARE(form.recorder().state(), recording::RecorderState::Idle);
        QVERIFY(!form.recorder().pipeline().hasRecording());
        test::closeNotices(*form.notices);
    }
};

QTEST_MAIN(ProgramRecording)
#include "Program_Recording_test.moc"
