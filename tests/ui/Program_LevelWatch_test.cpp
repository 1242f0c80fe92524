// The level watch's notices as the user meets them: the wrong-input notice's
// link opens the settings window, once the recording is saved. What is told
// when, and the silence limit that stops a recording, are the recorder's own
// test (tests/core/Recorder_test.cpp).

#include <QtTest>

#include "AppFixture.h"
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
        audio::SimulatedSoundCard card(cardOptions(audio::SignalSpec::Kind::Silence, 0));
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
    }
};

QTEST_MAIN(ProgramLevelWatch)
#include "Program_LevelWatch_test.moc"
