// The settings window's inputs against a real sound server: the input named
// in the settings file is recorded after another one became the default, and
// a source that appears while the program runs is listed when the window
// opens again.

#include <QComboBox>
#include <QtTest>

#include "AppFixture.h"
#include "audio/DefaultInput.h"
#include "audio/pulse/PulseCapture.h"
#include "support/PulseServer.h"
#include "ui/Program.h"
#include "ui/TrayIcon.h"

using namespace vantrel;

namespace {

// The source the one record stream of the server reads from.
QString recordedSource(const test::PulseServer& server) {
    std::string streams, sources;
    server.pactl({"list", "short", "source-outputs"}, &streams);
    server.pactl({"list", "short", "sources"}, &sources);
    for (const QString& stream : QString::fromStdString(streams).split(QLatin1Char('\n'))) {
        const QStringList f = stream.split(QLatin1Char('\t'));
        if (f.size() < 4 || !f[3].contains(QStringLiteral("protocol-native"))) continue;
        for (const QString& source : QString::fromStdString(sources).split(QLatin1Char('\n'))) {
            const QStringList s = source.split(QLatin1Char('\t'));
            if (s.size() > 1 && s[0] == f[1]) return s[1];
        }
    }
    return {};
}

}  // namespace

class ProgramServerInputs : public QObject {
    Q_OBJECT
private slots:
    void init() {
        test::resetWorld();
        QVERIFY(server_.start());
    }
    void cleanup() { server_.stop(); }

    void namedInputRecordedAfterTheDefaultChanged() {
        test::writeTextFile(test::settingsPath(),
                            "[Recorder]\nChannel=1\nChannelName=vantrel_tone\n");
        // Another default source leads the list: place 1 is now the microphone.
        QVERIFY(server_.pactl({"set-default-source", "vantrel_tone"}));
        audio::PulseCapture capture;
        test::App form(capture);
        QCOMPARE(form.inputs->currentText(), QStringLiteral("Test_Tone"));
        form.click();
        QVERIFY(form.recorder().pipeline().hasRecording());
        QTRY_COMPARE(recordedSource(server_), QStringLiteral("vantrel_tone"));
        form.discard();
    }

    void sourcesThatCameOrWentAreListedWhenTheWindowOpens() {
        audio::PulseCapture capture;
        test::App form(capture);
        const int before = form.inputs->count();
        form.inputs->setCurrentIndex(form.inputs->findText(QStringLiteral("Test_Tone")));
        QVERIFY(server_.pactl({"load-module", "module-null-sink", "sink_name=vantrel_usb",
                               "sink_properties=device.description=USB"}));
        QVERIFY(server_.pactl({"set-default-source", "vantrel_usb.monitor"}));
        QCOMPARE(form.inputs->count(), before);  // not while it is hidden

        form.window->present();
        QCOMPARE(form.inputs->count(), before + 1);
        QCOMPARE(form.inputs->itemText(before), QStringLiteral("Monitor of USB"));
        QCOMPARE(form.inputs->currentText(), QStringLiteral("Test_Tone"));
        form.window->hide();

        QVERIFY(server_.pactl({"unload-module", "module-virtual-source"}));
        form.window->present();
        QCOMPARE(form.inputs->count(), before);
        QCOMPARE(form.inputs->findText(QStringLiteral("Microphone")), -1);
        QCOMPARE(form.inputs->currentText(), QStringLiteral("Test_Tone"));
        form.window->hide();
        form.click();
        QTRY_COMPARE(recordedSource(server_), QStringLiteral("vantrel_tone"));
        form.discard();
    }

    // The remembered source is missing at start: what stands in is told
    // and recorded, Apply keeps the remembered one, and once it is back the
    // next recording has it.
    void missingSourceIsToldAndRecordedAgainWhenBack() {
        test::writeTextFile(test::settingsPath(),
                            "[Recorder]\nChannel=0\nChannelName="
                            "vantrel_usb.monitor\nChannelTitle=Monitor of USB\n");
        ui::NoticePopup::setTiming(600000, 1);  // notices stay for reading
        audio::PulseCapture capture;
        test::App form(capture);
        const std::vector<audio::Input> inputs = form.recorder().listedInputs();
        const int standIn = audio::selectDefaultInput(inputs);
        QVERIFY(standIn >= 0);
        const audio::Input& instead = inputs[std::size_t(standIn)];
        QCOMPARE(test::noticeTexts(*form.notices),
                 QStringList{
                     test::shown(QStringLiteral("The input Monitor of USB is missing.\rUntil it is "
                                                "back, %1 is recorded instead.")
                                     .arg(QString::fromStdString(instead.name)))});
        QCOMPARE(form.inputs->currentText(), QStringLiteral("Monitor of USB (missing)"));
        form.click();
        QVERIFY(form.recorder().pipeline().hasRecording());
        QTRY_COMPARE(recordedSource(server_), QString::fromStdString(instead.id));
        form.discard();

        form.window->present();
        form.applyButton->click();
        QCOMPARE(settings::readSettings(test::settingsPath()).inputId,
                 std::string("vantrel_usb.monitor"));

        QVERIFY(server_.pactl({"load-module", "module-null-sink", "sink_name=vantrel_usb",
                               "sink_properties=device.description=USB"}));
        form.click();
        QVERIFY(form.recorder().pipeline().hasRecording());
        QTRY_COMPARE(recordedSource(server_), QStringLiteral("vantrel_usb.monitor"));
        form.discard();
    }

private:
    test::PulseServer server_;
};

QTEST_MAIN(ProgramServerInputs)
#include "Program_ServerInputs_test.moc"
