// The level watch's notices as the user meets them: the wrong-input notice's
// link opens the settings window, once the recording is saved. What is told
// when, and the silence limit that stops a recording, are the recorder's own
// test (tests/core/Recorder_test.cpp).

#include <QtTest>
#include <cmath>
#include <memory>

#include "AppFixture.h"
#include "recording/LevelProbe.h"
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

}  // namespace

class ProgramLevelWatch : public QObject {
    Q_OBJECT
private slots:
    void init() {
        test::resetWorld();
        ui::NoticePopup::setTiming(600000, 1);  // notices stay for counting
    }

    // The wrong-input notice's link opens the settings once the recording is
    // saved, not in the middle of it.
    void wrongInputLinkOpensSettingsAfterTheRecording() {
        test::TestSoundCard card(cardOptions(audio::SignalSpec::Kind::Silence, 0));
        test::App form(card);
        form.recorder().pipeline().waitForRoom = true;  // the test pumps faster than real time
        form.click();
        card.pump(6 * BlocksPerSecond);
        QTRY_COMPARE(test::noticeTexts(*form.notices).size(), 1);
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
        // While the level optimizer holds the input, once it hands it back.
        form.window->hide();
        std::unique_ptr<recording::LevelProbe> probe = form.recorder().lendDevice();
        QVERIFY(probe);
        ui::LinkOpener::open(notice->link());
        QVERIFY(!form.window->isVisible());
        QVERIFY(form.recorder().takeDeviceBack(std::move(probe)));
        QVERIFY(form.window->isVisible());
        // Never once the program ends.
        form.window->hide();
        form.recorder().close();
        ui::LinkOpener::open(notice->link());
        QVERIFY(!form.window->isVisible());
    }

    // A tone at -50 dBFS, which a person hears, at the default level with
    // both silence limits of the settings file at a minute: in 20 minutes
    // only the quiet notice, and the recording goes on. (8000 Hz mono, which
    // the watch judges alike, so that the minutes pass quickly.)
    void faintToneIsNeverSilence() {
        test::writeTextFile(test::settingsPath(),
                            "[Recorder]\nQuality=0\nStereo=0\n"
                            "SilenceNotice=1\nSilenceStop=1\n");
        test::TestSoundCard card(
            cardOptions(audio::SignalSpec::Kind::Sine, std::pow(10.0, -50.0 / 20)));
        test::App form(card);
        QCOMPARE(form.level->value(), 10);
        form.recorder().pipeline().waitForRoom = true;  // the test pumps faster than real time
        form.click();
        for (int second = 0; second < 20 * 60; ++second) {
            card.pump(BlocksPerSecond);
            QCoreApplication::processEvents();
        }
        QCoreApplication::processEvents();
        QCOMPARE(test::noticeTexts(*form.notices),
                 QStringList{test::shown(QStringLiteral(
                     "The input is very quiet.\rRaise the level or run Optimize..."))});
        QCOMPARE(form.recorder().state(), recording::RecorderState::Recording);
        QVERIFY(!test::SaveDialogWatch::openSaveWindow());
        form.discard();
    }
};

QTEST_MAIN(ProgramLevelWatch)
#include "Program_LevelWatch_test.moc"
