// A recording from the tray click to the saved MP3 through the simulated card,
// and every way a start or a recording can fail.

#include <QComboBox>
#include <QSlider>
#include <QtTest>
#include <condition_variable>
#include <mutex>

#include "MainFormFixture.h"
#include "recording/LevelIcon.h"
#include "support/FileFixtures.h"
#include "support/Mp3Decode.h"
#include "ui/TFormMain.h"
#include "ui/TrayIcon.h"

using namespace vantrel;
using vantrel::ui::TFormMain;

namespace {

// Block sizes that are no multiple of an encoder chunk.
audio::SimulatedOptions ToneCard(double frequency) {
    audio::SimulatedOptions options = test::ManualToneCard(frequency);
    options.blockBytes = {1000, 3333, 7001};
    return options;
}

void SetTone(audio::SimulatedSoundCard& card, double frequency) {
    for (audio::SimulatedInput& input : card.options().inputs)
        input.signal.frequencyLeft = input.signal.frequencyRight = frequency;
}

std::string SavedDir() {
    const std::string dir = test::TestAppDir() + "saved/";
    test::fs::create_directories(dir);
    return dir;
}

// Checks a saved recording: preset 12 stereo, the tone, about the length captured.
void CheckRecording(const std::string& path, double frequency, std::uint64_t capturedFrames) {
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

class TFormMainRecording : public QObject {
    Q_OBJECT
private slots:
    void init() { test::ResetWorld(); }

    void recordSaveAndRecordAgain() {
        audio::SimulatedSoundCard card(ToneCard(1000));
        TFormMain form(card);
        form.SliderVolume->setValue(100);

        form.TrayIconClick();
        QCOMPARE(card.ChannelIsActive(audio::RecordChannel), audio::ActivePlaying);
        QCOMPARE(form.TrayIcon->IconIndex(), 0);
        const QString temp = QString::fromStdString(form.Recording().RecordFileName());
        QVERIFY(temp.startsWith(QString::fromStdString(app::TempFolder())));
        card.Pump(150);
        // Half of full scale peaks at 64: band 3 (63 to 84) on both rows.
        QTRY_COMPARE(form.TrayIcon->IconIndex(), 6 * 3 + 3);
        const std::uint64_t firstFrames = card.BytesDelivered() / 4;

        const std::string first = SavedDir() + "first.mp3";
        test::SaveDialogWatch watch(
            [&](ui::TFormSave& dialog) { test::SaveAs(dialog, QString::fromStdString(first)); });
        form.TrayIconClick();
        QCOMPARE(watch.Seen(), 1);
        QVERIFY(test::PromptTexts().isEmpty());
        CheckRecording(first, 1000, firstFrames);
        QVERIFY(!QFile::exists(temp));
        // The save folder reaches the settings file once the dialog has closed.
        QCOMPARE(app::ReadSettings(test::SettingsPath()).lastDir, SavedDir());
        QCOMPARE(form.TrayIcon->IconIndex(), recording::IconIdle);
        QVERIFY(form.Recording().RecordFileName().empty());

        // A second recording carries nothing over from the first.
        SetTone(card, 2000);
        form.TrayIconClick();
        card.Pump(77);
        const std::uint64_t secondFrames = card.BytesDelivered() / 4;  // counted per capture
        const std::string second = SavedDir() + "second.mp3";
        test::SaveDialogWatch save2(
            [&](ui::TFormSave& dialog) { test::SaveAs(dialog, QString::fromStdString(second)); });
        form.TrayIconClick();
        CheckRecording(second, 2000, secondFrames);
        QVERIFY(test::fs::is_empty(app::TempFolder()));
    }

    void clickWhilePausedStopsAndSaves() {
        audio::SimulatedSoundCard card(ToneCard(1000));
        TFormMain form(card);
        form.SliderVolume->setValue(100);
        form.TrayIconClick();
        card.Pump(60);
        form.MenuPauseClick();
        QCOMPARE(card.ChannelIsActive(audio::RecordChannel), audio::ActivePaused);
        const std::uint64_t frames = card.BytesDelivered() / 4;

        const std::string path = SavedDir() + "paused.mp3";
        test::SaveDialogWatch watch(
            [&](ui::TFormSave& dialog) { test::SaveAs(dialog, QString::fromStdString(path)); });
        form.TrayIconClick();
        QCOMPARE(watch.Seen(), 1);
        QCOMPARE(card.ChannelIsActive(audio::RecordChannel), audio::ActiveStopped);
        CheckRecording(path, 1000, frames);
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
        audio::SimulatedSoundCard card(ToneCard(1000));
        TFormMain form(card);
        form.TrayIcon->ShowMainForm(&form);
        if (cause == 0) form.ComboChannels->setCurrentIndex(-1);
        if (cause == 1) card.options().failRecordStart = true;
        if (cause == 3) card.options().failRecordInit = true;
        const std::vector<audio::SimulatedInput> inputs = card.options().inputs;
        if (cause == 4)
            card.options().inputs.erase(card.options().inputs.begin() +
                                        form.ComboChannels->currentIndex());
        if (cause == 2) {
            test::fs::remove_all(app::TempFolder());
            test::WriteTextFile(app::TempFolder(), "a file where the folder belongs");
        }

        form.TrayIconClick();

        QCOMPARE(test::PromptTexts(), QStringList{message});
        QCOMPARE(ui::Prompt::History().front().icon, ui::Prompt::Icon::Error);
        QVERIFY(!form.isVisible());
        QCOMPARE(card.ChannelIsActive(audio::RecordChannel), audio::ActiveStopped);
        QVERIFY(!form.Recording().HasRecording());
        QCOMPARE(form.TrayIcon->IconIndex(), icon);
        if (cause != 2) QVERIFY(test::fs::is_empty(app::TempFolder()));
        // Nothing was left half started: the next click works once the cause is gone.
        card.options().failRecordStart = false;
        card.options().failRecordInit = false;
        card.options().inputs = inputs;
        if (cause == 0) form.ComboChannels->setCurrentIndex(0);
        if (cause == 2) {
            test::fs::remove(app::TempFolder());
            test::fs::create_directories(app::TempFolder());
        }
        form.TrayIconClick();
        QCOMPARE(card.ChannelIsActive(audio::RecordChannel), audio::ActivePlaying);
        form.Recording().Stop();
    }

    void captureEndsByItself_data() {
        QTest::addColumn<bool>("clickFirst");
        QTest::newRow("notice then save dialog") << false;
        // A click that comes before the news: it stops and saves, starts nothing.
        QTest::newRow("click before the news") << true;
    }
    void captureEndsByItself() {
        QFETCH(bool, clickFirst);
        audio::SimulatedSoundCard card(ToneCard(1000));
        TFormMain form(card);
        form.SliderVolume->setValue(100);
        form.TrayIconClick();
        card.Pump(60);
        const std::uint64_t frames = card.BytesDelivered() / 4;
        card.EndCapture();
        QCOMPARE(card.ChannelIsActive(audio::RecordChannel), audio::ActiveStopped);

        const std::string path = SavedDir() + "ended.mp3";
        QStringList noticesDuringDialog;
        test::SaveDialogWatch watch([&](ui::TFormSave& dialog) {
            noticesDuringDialog = test::NoticeTexts(*form.MSNPopUp);
            test::SaveAs(dialog, QString::fromStdString(path));
        });
        if (clickFirst) form.TrayIconClick();
        QTRY_COMPARE(watch.Seen(), 1);
        QTest::qWait(50);  // a late notice of the stopped recording must start nothing
        QCOMPARE(watch.Seen(), 1);
        QCOMPARE(card.ChannelIsActive(audio::RecordChannel), audio::ActiveStopped);
        QCOMPARE(noticesDuringDialog.contains(
                     QStringLiteral("Recording stopped: the sound input went away.")),
                 !clickFirst);
        CheckRecording(path, 1000, frames);
        QCOMPARE(form.TrayIcon->IconIndex(), recording::IconIdle);
        test::CloseNotices(*form.MSNPopUp);
    }

    // Sound the server dropped: a notice while recording, and silence of that
    // length where it was, so the file keeps its timing.
    void droppedSoundIsToldAndKeptAsSilence() {
        audio::SimulatedSoundCard card(ToneCard(1000));
        TFormMain form(card);
        form.SliderVolume->setValue(100);
        form.TrayIconClick();
        card.Pump(60);
        card.LoseSound(1500);
        card.Pump(61);
        const std::uint64_t frames = card.BytesDelivered() / 4;
        QTRY_VERIFY(test::NoticeTexts(*form.MSNPopUp)
                        .contains(test::Shown(QStringLiteral(
                            "The sound server dropped 1.5 s\rof the recording: silence is in\r"
                            "its place."))));

        const std::string path = SavedDir() + "dropped.mp3";
        test::SaveDialogWatch watch(
            [&](ui::TFormSave& dialog) { test::SaveAs(dialog, QString::fromStdString(path)); });
        form.TrayIconClick();
        QTRY_COMPARE(watch.Seen(), 1);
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
        test::CloseNotices(*form.MSNPopUp);
    }

    void diskFullKeepsWhatWasWritten() {
        audio::SimulatedSoundCard card(ToneCard(1000));
        TFormMain form(card);
        form.SliderVolume->setValue(100);
        const std::string path = SavedDir() + "full.mp3";
        QStringList noticesDuringDialog;
        test::SaveDialogWatch watch([&](ui::TFormSave& dialog) {
            noticesDuringDialog = test::NoticeTexts(*form.MSNPopUp);
            test::SaveAs(dialog, QString::fromStdString(path));
        });
        {
            // About two seconds of 128 kbps fit.
            FileSizeLimit limit(32 * 1024);
            form.TrayIconClick();
            card.Pump(250);  // five seconds: the disk fills on the way
            QTRY_COMPARE(watch.Seen(), 1);
        }
        QVERIFY(noticesDuringDialog.contains(
            QStringLiteral("Failed to encode to disk MP3 file. Please check your disk space.")));
        QCOMPARE(card.ChannelIsActive(audio::RecordChannel), audio::ActiveStopped);
        const test::DecodedMp3 mp3 = test::DecodeMp3File(path);
        QVERIFY(mp3.ok);
        QVERIFY(mp3.seconds() > 1.0 && mp3.seconds() < 2.5);
        QCOMPARE(form.TrayIcon->IconIndex(), recording::IconIdle);
        test::CloseNotices(*form.MSNPopUp);
    }

    // The disk stalls until the buffer is full: capture ends, and once the
    // disk took everything captured the notice shows and all of it is offered.
    void diskFallingBehindEndsWithANoticeAndKeepsAll() {
        audio::SimulatedSoundCard card(ToneCard(1000));
        TFormMain form(card);
        form.SliderVolume->setValue(100);
        std::mutex mutex;
        std::condition_variable changed;
        bool stalled = true;
        const recording::DiskCalls system = recording::DiskCalls::System();
        form.Recording().Disk.write = [&](int fd, const void* data, std::size_t size, long at) {
            std::unique_lock lock(mutex);
            changed.wait(lock, [&] { return !stalled; });
            return system.write(fd, data, size, at);
        };
        const std::string path = SavedDir() + "behind.mp3";
        QStringList noticesDuringDialog;
        test::SaveDialogWatch watch([&](ui::TFormSave& dialog) {
            noticesDuringDialog = test::NoticeTexts(*form.MSNPopUp);
            test::SaveAs(dialog, QString::fromStdString(path));
        });
        form.TrayIconClick();
        while (card.ChannelIsActive(audio::RecordChannel) == audio::ActivePlaying) card.Pump(50);
        const std::uint64_t frames = card.BytesDelivered() / 4;
        QVERIFY(frames > 10 * 44100);
        QTest::qWait(100);
        QCOMPARE(watch.Seen(), 0);  // the disk has not taken it yet
        {
            std::lock_guard lock(mutex);
            stalled = false;
        }
        changed.notify_all();
        QTRY_COMPARE(watch.Seen(), 1);
        QVERIFY(noticesDuringDialog.contains(
            QStringLiteral("Recording stopped: the disk could not keep up. What was recorded "
                           "until then is kept.")));
        // All but the block that found the buffer full (at most 7001 bytes).
        CheckRecording(path, 1000, frames);
        QCOMPARE(form.TrayIcon->IconIndex(), recording::IconIdle);
        test::CloseNotices(*form.MSNPopUp);
    }

    // The disk fills at the very end: the error is shown and the recording is
    // still offered for saving, short of what the flush held back and of a
    // frame the encoder had begun.
    void finalWriteFailsStillOffersTheRecording() {
        audio::SimulatedSoundCard card(ToneCard(1000));
        TFormMain form(card);
        form.SliderVolume->setValue(100);
        const std::string path = SavedDir() + "flush.mp3";
        test::SaveDialogWatch watch(
            [&](ui::TFormSave& dialog) { test::SaveAs(dialog, QString::fromStdString(path)); });
        form.TrayIconClick();
        card.Pump(100);
        // The writer writes the last part batch a second after the sound
        // stops coming: then only the flush is left for the stop.
        QTest::qWait(1500);
        const std::string temp = app::TempFolder() + "/tmpfile1.mp3";
        const auto written = test::fs::file_size(temp);
        {
            FileSizeLimit limit(written);
            form.TrayIconClick();
            QTRY_COMPARE(watch.Seen(), 1);
        }
        QCOMPARE(ui::Prompt::History().size(), std::size_t(1));
        QCOMPARE(ui::Prompt::History().front().icon, ui::Prompt::Icon::Error);
        // Cut back to its last whole frame.
        QVERIFY(test::fs::file_size(path) <= written);
        QVERIFY(test::fs::file_size(path) + 1441 > written);
        const test::DecodedMp3 mp3 = test::DecodeMp3File(path);
        QVERIFY(mp3.ok);
        QVERIFY(mp3.seconds() > 1.0);
        QCOMPARE(form.TrayIcon->IconIndex(), recording::IconIdle);
        test::CloseNotices(*form.MSNPopUp);
    }
};

QTEST_MAIN(TFormMainRecording)
#include "TFormMain_Recording_test.moc"
