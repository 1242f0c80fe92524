// A recording from the tray click to the saved MP3 through the simulated card,
// and every way a start or a recording can fail.

#include <QComboBox>
#include <QSlider>
#include <QtTest>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "AppFixture.h"
#include "recording/LevelIcon.h"
#include "support/FileFixtures.h"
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

void setTone(audio::SimulatedSoundCard& card, double frequency) {
    for (audio::SimulatedInput& input : card.options().inputs)
        input.signal.frequencyLeft = input.signal.frequencyRight = frequency;
}

std::string savedDir() {
    const std::string dir = test::testAppDir() + "saved/";
    test::fs::create_directories(dir);
    return dir;
}

// Checks a saved recording: preset 12 stereo, the tone, about the length captured.
void checkRecording(const std::string& path, double frequency, std::uint64_t capturedFrames) {
    QVERIFY2(test::fs::exists(path), path.c_str());
    const test::DecodedMp3 mp3 = test::DecodeMp3File(path);
    QVERIFY(mp3.ok);
    QCOMPARE(mp3.sampleRate, 44100L);
    QCOMPARE(mp3.channels, 2);
    QVERIFY2(std::abs(test::EstimateFrequency(mp3, 0) - frequency) < frequency * 0.01,
             qPrintable(QString::number(test::EstimateFrequency(mp3, 0))));
    QVERIFY(std::abs(test::PeakAmplitude(mp3, 1) - 0.5) < 0.06);
    // Cut at the last whole chunk, plus the encoder's delay and padding.
    const double difference = double(mp3.frames()) - double(capturedFrames);
    QVERIFY2(std::abs(difference) < 3 * 1152, qPrintable(QString::number(difference)));
}

using test::FileSizeLimit;

}  // namespace

class ProgramRecording : public QObject {
    Q_OBJECT
private slots:
    void init() { test::resetWorld(); }

    void recordSaveAndRecordAgain() {
        audio::SimulatedSoundCard card(toneCard(1000));
        test::App form(card);
        form.level->setValue(100);

        form.click();
        QCOMPARE(card.activity(), audio::Activity::Recording);
        QCOMPARE(form.trayIcon().iconIndex(), 0);
        const QString temp = QString::fromStdString(form.recorder().pipeline().recordFileName());
        QVERIFY(temp.startsWith(QString::fromStdString(app::tempFolder())));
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
        QCOMPARE(app::readSettings(test::settingsPath()).lastDir, savedDir());
        QCOMPARE(form.trayIcon().iconIndex(), recording::IconIdle);
        QVERIFY(form.recorder().pipeline().recordFileName().empty());

        // A second recording carries nothing over from the first.
        setTone(card, 2000);
        form.click();
        card.pump(77);
        const std::uint64_t secondFrames = card.bytesDelivered() / 4;  // counted per capture
        const std::string second = savedDir() + "second.mp3";
        test::SaveDialogWatch save2(
            [&](ui::SaveWindow& dialog) { test::saveAs(dialog, QString::fromStdString(second)); });
        form.click();
        checkRecording(second, 2000, secondFrames);
        QVERIFY(test::fs::is_empty(app::tempFolder()));
    }

    void clickWhilePausedStopsAndSaves() {
        audio::SimulatedSoundCard card(toneCard(1000));
        test::App form(card);
        form.level->setValue(100);
        form.click();
        card.pump(60);
        form.tray().togglePause();
        QCOMPARE(card.activity(), audio::Activity::Paused);
        const std::uint64_t frames = card.bytesDelivered() / 4;

        const std::string path = savedDir() + "paused.mp3";
        test::SaveDialogWatch watch(
            [&](ui::SaveWindow& dialog) { test::saveAs(dialog, QString::fromStdString(path)); });
        form.click();
        QCOMPARE(watch.seen(), 1);
        QCOMPARE(card.activity(), audio::Activity::Stopped);
        checkRecording(path, 1000, frames);
    }

    void startRefused_data() {
        QTest::addColumn<int>("cause");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("icon");
        QTest::newRow("no input selected")
            << 0 << QStringLiteral("Recording Channel not specified.") << recording::IconIdle;
        QTest::newRow("capture cannot start")
            << 1 << QStringLiteral("Unable to start recording.") << recording::IconIdle;
        QTest::newRow("temporary folder unusable")
            << 2 << QStringLiteral("Unable to create MP3 file.") << recording::IconIdle;
        // The sound server is gone and cannot be reached again.
        QTest::newRow("device cannot be opened again")
            << 3 << QStringLiteral("Unable to start recording.") << recording::IconIdle;
        // Unplugged: another input in its place is not recorded instead.
        QTest::newRow("the chosen input went away")
            << 4 << QStringLiteral("Unable to start recording.") << recording::IconIdle;
    }
    void startRefused() {
        QFETCH(int, cause);
        QFETCH(QString, message);
        QFETCH(int, icon);
        audio::SimulatedSoundCard card(toneCard(1000));
        test::App form(card);
        form.window->present();
        if (cause == 0) form.inputs->setCurrentIndex(-1);
        if (cause == 1) card.options().failStart = true;
        if (cause == 3) card.options().failOpen = true;
        const std::vector<audio::SimulatedInput> inputs = card.options().inputs;
        if (cause == 4)
            card.options().inputs.erase(card.options().inputs.begin() +
                                        form.inputs->currentIndex());
        if (cause == 2) {
            test::fs::remove_all(app::tempFolder());
            test::writeTextFile(app::tempFolder(), "a file where the folder belongs");
        }

        form.click();

        QCOMPARE(test::promptTexts(), QStringList{message});
        QCOMPARE(ui::Prompt::history().front().icon, ui::Prompt::Icon::Error);
        QVERIFY(!form.window->isVisible());
        QCOMPARE(card.activity(), audio::Activity::Stopped);
        QVERIFY(!form.recorder().pipeline().hasRecording());
        QCOMPARE(form.trayIcon().iconIndex(), icon);
        if (cause != 2) QVERIFY(test::fs::is_empty(app::tempFolder()));
        // Nothing was left half started: the next click works once the cause is gone.
        card.options().failStart = false;
        card.options().failOpen = false;
        card.options().inputs = inputs;
        if (cause == 0) form.inputs->setCurrentIndex(0);
        if (cause == 2) {
            test::fs::remove(app::tempFolder());
            test::fs::create_directories(app::tempFolder());
        }
        form.click();
        QCOMPARE(card.activity(), audio::Activity::Recording);
        form.discard();
    }

    void captureEndsByItself_data() {
        QTest::addColumn<bool>("clickFirst");
        QTest::newRow("notice then save dialog") << false;
        // A click that comes before the news: it stops and saves, starts nothing.
        QTest::newRow("click before the news") << true;
    }
    void captureEndsByItself() {
        QFETCH(bool, clickFirst);
        audio::SimulatedSoundCard card(toneCard(1000));
        test::App form(card);
        form.level->setValue(100);
        form.click();
        card.pump(60);
        const std::uint64_t frames = card.bytesDelivered() / 4;
        card.endCapture();
        QCOMPARE(card.activity(), audio::Activity::Stopped);

        const std::string path = savedDir() + "ended.mp3";
        QStringList noticesDuringDialog;
        test::SaveDialogWatch watch([&](ui::SaveWindow& dialog) {
            noticesDuringDialog = test::noticeTexts(*form.notices);
            test::saveAs(dialog, QString::fromStdString(path));
        });
        if (clickFirst) form.click();
        QTRY_COMPARE(watch.seen(), 1);
        QTest::qWait(50);  // a late notice of the stopped recording must start nothing
        QCOMPARE(watch.seen(), 1);
        QCOMPARE(card.activity(), audio::Activity::Stopped);
        QCOMPARE(noticesDuringDialog.contains(
                     QStringLiteral("Recording stopped: the sound input went away.")),
                 !clickFirst);
        checkRecording(path, 1000, frames);
        QCOMPARE(form.trayIcon().iconIndex(), recording::IconIdle);
        test::closeNotices(*form.notices);
    }

    // Sound the server dropped: a notice while recording, and silence of that
    // length where it was, so the file keeps its timing.
    void droppedSoundIsToldAndKeptAsSilence() {
        audio::SimulatedSoundCard card(toneCard(1000));
        test::App form(card);
        form.level->setValue(100);
        form.click();
        card.pump(60);
        card.loseSound(1500);
        card.pump(61);
        const std::uint64_t frames = card.bytesDelivered() / 4;
        QTRY_VERIFY(test::noticeTexts(*form.notices)
                        .contains(test::shown(QStringLiteral(
                            "The sound server dropped 1.5 s\rof the recording: silence is in\r"
                            "its place."))));

        const std::string path = savedDir() + "dropped.mp3";
        test::SaveDialogWatch watch(
            [&](ui::SaveWindow& dialog) { test::saveAs(dialog, QString::fromStdString(path)); });
        form.click();
        QTRY_COMPARE(watch.seen(), 1);
        const test::DecodedMp3 mp3 = test::DecodeMp3File(path);
        QVERIFY(mp3.ok);
        QVERIFY(std::abs(double(mp3.frames()) - double(frames)) < 3 * 1152);
        std::size_t run = 0, longest = 0;
        for (std::size_t f = 0; f < mp3.frames(); ++f) {
            run = std::abs(int(mp3.samples[2 * f])) < 300 ? run + 1 : 0;
            longest = std::max(longest, run);
        }
        QVERIFY2(std::abs(double(longest) / 44100 - 1.5) < 0.03,
                 qPrintable(QString::number(longest)));
        test::closeNotices(*form.notices);
    }

    void diskFullKeepsWhatWasWritten() {
        audio::SimulatedSoundCard card(toneCard(1000));
        test::App form(card);
        form.level->setValue(100);
        const std::string path = savedDir() + "full.mp3";
        QStringList noticesDuringDialog;
        test::SaveDialogWatch watch([&](ui::SaveWindow& dialog) {
            noticesDuringDialog = test::noticeTexts(*form.notices);
            test::saveAs(dialog, QString::fromStdString(path));
        });
        {
            // About two seconds of 128 kbps fit.
            FileSizeLimit limit(32 * 1024);
            form.click();
            card.pump(250);  // five seconds: the disk fills on the way
            QTRY_COMPARE(watch.seen(), 1);
        }
        QVERIFY(noticesDuringDialog.contains(
            QStringLiteral("Failed to encode to disk MP3 file. Please check your disk space.")));
        QCOMPARE(card.activity(), audio::Activity::Stopped);
        const test::DecodedMp3 mp3 = test::DecodeMp3File(path);
        QVERIFY(mp3.ok);
        QVERIFY(mp3.seconds() > 1.0 && mp3.seconds() < 2.5);
        QCOMPARE(form.trayIcon().iconIndex(), recording::IconIdle);
        test::closeNotices(*form.notices);
    }

    // The disk stalls until the buffer is full: capture ends, and once the
    // disk took everything captured the notice shows and all of it is offered.
    void diskFallingBehindEndsWithANoticeAndKeepsAll() {
        audio::SimulatedSoundCard card(toneCard(1000));
        test::App form(card);
        form.level->setValue(100);
        std::mutex mutex;
        std::condition_variable changed;
        bool stalled = true;
        const recording::DiskCalls system = recording::DiskCalls::system();
        form.recorder().pipeline().disk.write = [&](int fd, const void* data, std::size_t size,
                                                    long at) {
            std::unique_lock lock(mutex);
            changed.wait(lock, [&] { return !stalled; });
            return system.write(fd, data, size, at);
        };
        const std::string path = savedDir() + "behind.mp3";
        QStringList noticesDuringDialog;
        test::SaveDialogWatch watch([&](ui::SaveWindow& dialog) {
            noticesDuringDialog = test::noticeTexts(*form.notices);
            test::saveAs(dialog, QString::fromStdString(path));
        });
        form.click();
        while (card.activity() == audio::Activity::Recording) card.pump(50);
        const std::uint64_t frames = card.bytesDelivered() / 4;
        QVERIFY(frames > 10 * 44100);
        QTest::qWait(100);
        QCOMPARE(watch.seen(), 0);  // the disk has not taken it yet
        {
            std::lock_guard lock(mutex);
            stalled = false;
        }
        changed.notify_all();
        QTRY_COMPARE(watch.seen(), 1);
        QVERIFY(noticesDuringDialog.contains(
            QStringLiteral("Recording stopped: the disk could not keep up. What was recorded "
                           "until then is kept.")));
        // All but the block that found the buffer full (at most 7001 bytes).
        checkRecording(path, 1000, frames);
        QCOMPARE(form.trayIcon().iconIndex(), recording::IconIdle);
        test::closeNotices(*form.notices);
    }

    // The disk fills at the very end: the error is shown and the recording is
    // still offered for saving, short of what the flush held back and of a
    // frame the encoder had begun.
    void finalWriteFailsStillOffersTheRecording() {
        audio::SimulatedSoundCard card(toneCard(1000));
        test::App form(card);
        form.level->setValue(100);
        const std::string path = savedDir() + "flush.mp3";
        test::SaveDialogWatch watch(
            [&](ui::SaveWindow& dialog) { test::saveAs(dialog, QString::fromStdString(path)); });
        form.click();
        card.pump(100);
        // The writer writes the last part batch a second after the sound
        // stops coming: then only the flush is left for the stop.
        QTest::qWait(1500);
        const std::string temp = app::tempFolder() + "/tmpfile1.mp3";
        const auto written = test::fs::file_size(temp);
        {
            FileSizeLimit limit(written);
            form.click();
            QTRY_COMPARE(watch.seen(), 1);
        }
        QCOMPARE(ui::Prompt::history().size(), std::size_t(1));
        QCOMPARE(ui::Prompt::history().front().icon, ui::Prompt::Icon::Error);
        // Cut back to its last whole frame.
        QVERIFY(test::fs::file_size(path) <= written);
        QVERIFY(test::fs::file_size(path) + 1441 > written);
        const test::DecodedMp3 mp3 = test::DecodeMp3File(path);
        QVERIFY(mp3.ok);
        QVERIFY(mp3.seconds() > 1.0);
        QCOMPARE(form.trayIcon().iconIndex(), recording::IconIdle);
        test::closeNotices(*form.notices);
    }
    // The final write fails and its error shows while the recording is
    // already being saved: a click on the tray meanwhile starts nothing, and
    // the save window offers the stopped recording, whose Cancel deletes only it.
    void clickDuringFinalWriteErrorStartsNothing() {
        audio::SimulatedSoundCard card(toneCard(1000));
        test::App form(card);
        form.level->setValue(100);
        // The stop's own writes (on this thread, after the writer is done) fail.
        const std::thread::id stopper = std::this_thread::get_id();
        const recording::DiskCalls system = recording::DiskCalls::system();
        form.recorder().pipeline().disk.write = [&](int fd, const void* data, std::size_t size,
                                                    long at) -> long {
            if (std::this_thread::get_id() != stopper) return system.write(fd, data, size, at);
            errno = ENOSPC;
            return -1;
        };
        form.click();
        card.pump(100);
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
            dialog.savePanel->clickCancel();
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
        QVERIFY(test::fs::is_empty(app::tempFolder()));
        test::closeNotices(*form.notices);
    }

    // The settings file cannot take the save folder once the save window
    // closes; a recording started while that error shows keeps its file, and
    // its stop offers it.
    void recordingStartedDuringSettingsErrorKeepsItsFile() {
        audio::SimulatedSoundCard card(toneCard(1000));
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
};

QTEST_MAIN(ProgramRecording)
#include "Program_Recording_test.moc"
