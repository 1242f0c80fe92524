// What the level watch tells the user while a recording runs, through the
// simulated card: each notice once and in time, none for ordinary sound,
// the recording itself untouched, and the silence limit that stops it.

#include <QComboBox>
#include <QSlider>
#include <QtTest>
#include <cmath>
#include <vector>

#include "AppFixture.h"
#include "recording/LevelIcon.h"
#include "support/Mp3Decode.h"
#include "support/WavFile.h"
#include "ui/LinkOpener.h"
#include "ui/Program.h"
#include "ui/TrayIcon.h"

using namespace vantrel;

namespace {

constexpr int BlocksPerSecond = 50;  // the card's 20 ms blocks

audio::SimulatedOptions cardOptions(audio::SignalSpec::Kind kind, double amplitude) {
    audio::SimulatedOptions options = test::manualToneCard(1000);
    for (audio::SimulatedInput& input : options.inputs) {
        input.signal.kind = kind;
        input.signal.amplitudeLeft = input.signal.amplitudeRight = amplitude;
    }
    return options;
}

// How many notices with that text opened since the recording started.
int timesTold(const QStringList& told, const QString& text) {
    return static_cast<int>(told.count(test::shown(text)));
}

// Pumps seconds of sound, collecting the notices that open meanwhile.
void record(audio::SimulatedSoundCard& card, test::App& form, double seconds, QStringList& told) {
    for (int i = 0; i < seconds * BlocksPerSecond; ++i) {
        card.pump(1);
        if (i % BlocksPerSecond == 0) QCoreApplication::processEvents();
        for (const QString& text : test::noticeTexts(*form.notices)) {
            if (!told.contains(text)) told << text;
        }
    }
    QTest::qWait(50);
    for (const QString& text : test::noticeTexts(*form.notices))
        if (!told.contains(text)) told << text;
}

}  // namespace

class ProgramLevelWatch : public QObject {
    Q_OBJECT
private slots:
    void init() {
        test::resetWorld();
        ui::NoticePopup::setTiming(600000, 1);  // notices stay for counting
    }

    void notices_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<double>("amplitude");
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QString>("notice");
        QTest::addColumn<double>("notBefore");  // seconds of recording
        const int sine = int(audio::SignalSpec::Kind::Sine);
        QTest::newRow("ordinary sound") << sine << 0.5 << 40.0 << QString() << 0.0;
        QTest::newRow("clipping tone")
            << sine << 1.0 << 20.0
            << QStringLiteral("The input is clipping.\rLower the level or run Optimize...") << 0.0;
        QTest::newRow("quiet tone")
            << sine << 0.02 << 35.0
            << QStringLiteral("The input is very quiet.\rRaise the level or run Optimize...")
            << 29.0;
    }
    void notices() {
        QFETCH(int, kind);
        QFETCH(double, amplitude);
        QFETCH(double, seconds);
        QFETCH(QString, notice);
        QFETCH(double, notBefore);
        audio::SimulatedSoundCard card(cardOptions(audio::SignalSpec::Kind(kind), amplitude));
        test::App form(card);
        form.recorder().pipeline().waitForRoom = true;  // the test pumps faster than real time
        form.level->setValue(100);
        form.click();

        QStringList told;
        if (notBefore > 0) {
            record(card, form, notBefore, told);
            QCOMPARE(told, QStringList{});
        }
        record(card, form, seconds - notBefore, told);
        QCOMPARE(told, notice.isEmpty() ? QStringList{} : QStringList{test::shown(notice)});
        QVERIFY(form.recorder().pipeline().hasRecording());  // told, never stopped
        QCOMPARE(card.activity(), audio::Activity::Recording);
        form.discard();
    }

    // Silence from the start: the wrong-input notice after 5 s, the long
    // silence one after the minutes set, and with a stop limit set the
    // recording stops and is offered with its silent tail.
    void silence() {
        test::writeTextFile(test::settingsPath(),
                            "[Recorder]\nVolume=100\nSilenceNotice=1\nSilenceStop=2\n");
        audio::SimulatedSoundCard card(cardOptions(audio::SignalSpec::Kind::Silence, 0));
        test::App form(card);
        form.recorder().pipeline().waitForRoom = true;  // the test pumps faster than real time
        const QString input = form.inputs->currentText();
        const QString wrongInput = QStringLiteral("Nothing is coming in from %1.").arg(input);
        form.click();

        QStringList told;
        record(card, form, 4.5, told);
        QCOMPARE(told, QStringList{});
        record(card, form, 1, told);
        QCOMPARE(told, QStringList{wrongInput});
        record(card, form, 60, told);
        QCOMPARE(timesTold(told, QStringLiteral(
                                     "Only silence for 1 minute.\rThe recording is 1:00 long.")),
                 1);

        const std::string path = test::testAppDir() + "silent.mp3";
        test::SaveDialogWatch watch(
            [&](ui::SaveWindow& dialog) { test::saveAs(dialog, QString::fromStdString(path)); });
        record(card, form, 54, told);
        QVERIFY(form.recorder().pipeline().hasRecording());
        record(card, form, 5, told);
        QTRY_COMPARE(watch.seen(), 1);
        QCOMPARE(timesTold(told, wrongInput), 1);
        QCOMPARE(
            timesTold(told, QStringLiteral("Only silence for 2 minutes: recording stopped.\rThe "
                                           "silence is kept in the file.")),
            1);
        QTRY_COMPARE(form.recorder().state(), recording::RecorderState::Idle);
        const test::DecodedMp3 mp3 = test::DecodeMp3File(path);
        QVERIFY(mp3.ok);
        // All the silence is kept; the stop comes as soon as the user-interface
        // thread hears of it, a few of the test's blocks later.
        const double seconds = double(mp3.frames()) / 44100;
        QVERIFY2(seconds > 119.9 && seconds < 121.5, qPrintable(QString::number(seconds)));
    }

    // Sound that stops: after 3 s of a tone, only silence. No wrong-input
    // notice; the long-silence one once the minute set has passed.
    void soundThatStops() {
        test::writeTextFile(test::settingsPath(), "[Recorder]\nVolume=100\nSilenceNotice=1\n");
        const std::string wav = test::testAppDir() + "stops.wav";
        std::vector<std::int16_t> samples(44100 * 70, 0);
        for (std::size_t i = 0; i < 44100 * 3; ++i)
            samples[i] = static_cast<std::int16_t>(12000 * std::sin(i * 2 * M_PI * 440 / 44100));
        QVERIFY(test::WriteWav16(wav, samples, 44100, 1));
        audio::SimulatedOptions options = cardOptions(audio::SignalSpec::Kind::WavFile, 0);
        for (audio::SimulatedInput& input : options.inputs) input.signal.wavPath = wav;
        audio::SimulatedSoundCard card(options);
        test::App form(card);
        form.recorder().pipeline().waitForRoom = true;
        form.click();

        QStringList told;
        record(card, form, 62.5, told);
        QCOMPARE(told, QStringList{});
        record(card, form, 1, told);
        QCOMPARE(told, QStringList{test::shown(QStringLiteral(
                           "Only silence for 1 minute.\rThe recording is 1:03 long."))});
        QVERIFY(form.recorder().pipeline().hasRecording());
        form.discard();
    }

    // The wrong-input notice's link opens the settings once the recording is
    // saved, not in the middle of it.
    void wrongInputLinkOpensSettingsAfterTheRecording() {
        audio::SimulatedSoundCard card(cardOptions(audio::SignalSpec::Kind::Silence, 0));
        test::App form(card);
        form.recorder().pipeline().waitForRoom = true;  // the test pumps faster than real time
        form.click();
        QStringList told;
        record(card, form, 6, told);
        QCOMPARE(told.size(), 1);
        auto* notice = qobject_cast<ui::NoticeWindow*>(form.notices->openWindows().front());
        QVERIFY(notice);
        ui::LinkOpener::open(notice->link());
        QVERIFY(!form.window->isVisible());

        test::SaveDialogWatch watch([](ui::SaveWindow& dialog) {
            test::saveAs(dialog, QString::fromStdString(test::testAppDir() + "wrong.mp3"));
        });
        form.click();
        QCOMPARE(watch.seen(), 1);
        QTRY_VERIFY(form.window->isVisible());
        // In Idle the link opens the window at once.
        form.window->hide();
        ui::LinkOpener::open(notice->link());
        QVERIFY(form.window->isVisible());
    }
};

QTEST_MAIN(ProgramLevelWatch)
#include "Program_LevelWatch_test.moc"
