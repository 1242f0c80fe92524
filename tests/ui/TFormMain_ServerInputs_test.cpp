// The settings window's inputs against a real sound server: the input named
// in the settings file is recorded after another one became the default, and
// a source that appears while the program runs is listed when the window
// opens again.

#include <QComboBox>
#include <QtTest>

#include "MainFormFixture.h"
#include "audio/pulse/PulseCapture.h"
#include "support/PulseServer.h"
#include "ui/TFormMain.h"
#include "ui/TrayIcon.h"

using namespace vantrel;
using vantrel::ui::TFormMain;

namespace {

// The source the one record stream of the server reads from.
QString RecordedSource(const test::PulseServer& server) {
    std::string streams, sources;
    server.Pactl({"list", "short", "source-outputs"}, &streams);
    server.Pactl({"list", "short", "sources"}, &sources);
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

class TFormMainServerInputs : public QObject {
    Q_OBJECT
private slots:
    void init() {
        test::ResetWorld();
        QVERIFY(server_.Start());
    }
    void cleanup() { server_.Stop(); }

    void namedInputRecordedAfterTheDefaultChanged() {
        test::WriteTextFile(test::SettingsPath(),
                            "[Recorder]\nChannel=1\nChannelName=vantrel_tone\n");
        // Another default source leads the list: place 1 is now the microphone.
        QVERIFY(server_.Pactl({"set-default-source", "vantrel_tone"}));
        audio::PulseCapture capture;
        TFormMain form(capture);
        QCOMPARE(form.ComboChannels->currentText(), QStringLiteral("Test_Tone"));
        form.TrayIconClick();
        QVERIFY(form.Recording().HasRecording());
        QTRY_COMPARE(RecordedSource(server_), QStringLiteral("vantrel_tone"));
        form.Recording().Stop();
    }

    void sourcesThatCameOrWentAreListedWhenTheWindowOpens() {
        audio::PulseCapture capture;
        TFormMain form(capture);
        const int before = form.ComboChannels->count();
        form.ComboChannels->setCurrentIndex(
            form.ComboChannels->findText(QStringLiteral("Test_Tone")));
        QVERIFY(server_.Pactl({"load-module", "module-null-sink", "sink_name=vantrel_usb",
                               "sink_properties=device.description=USB"}));
        QVERIFY(server_.Pactl({"set-default-source", "vantrel_usb.monitor"}));
        QCOMPARE(form.ComboChannels->count(), before);  // not while it is hidden

        form.TrayIcon->ShowMainForm(&form);
        QCOMPARE(form.ComboChannels->count(), before + 1);
        QCOMPARE(form.ComboChannels->itemText(before), QStringLiteral("Monitor of USB"));
        QCOMPARE(form.ComboChannels->currentText(), QStringLiteral("Test_Tone"));
        form.TrayIcon->HideMainForm(&form);

        QVERIFY(server_.Pactl({"unload-module", "module-virtual-source"}));
        form.TrayIcon->ShowMainForm(&form);
        QCOMPARE(form.ComboChannels->count(), before);
        QCOMPARE(form.ComboChannels->findText(QStringLiteral("Microphone")), -1);
        QCOMPARE(form.ComboChannels->currentText(), QStringLiteral("Test_Tone"));
        form.TrayIcon->HideMainForm(&form);
        form.TrayIconClick();
        QTRY_COMPARE(RecordedSource(server_), QStringLiteral("vantrel_tone"));
        form.Recording().Stop();
    }

private:
    test::PulseServer server_;
};

QTEST_MAIN(TFormMainServerInputs)
#include "TFormMain_ServerInputs_test.moc"
