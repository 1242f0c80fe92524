// Recordings left in the temporary folder by a run that was killed are offered
// for saving at the next start, one after another, before the folder is emptied.

#include <QPointer>
#include <QtTest>

#include "MainFormFixture.h"
#include "recording/LevelIcon.h"
#include "ui/TFormMain.h"
#include "ui/TrayIcon.h"

using namespace vantrel;
using vantrel::ui::TFormMain;

namespace {

// Acts on every save dialog that runs modally, in order of appearance.
class EverySaveDialog {
public:
    // Must exist before the form under test, since the save dialogs open and close inside the
    // TFormMain constructor; the timer then fires in each dialog's own event loop.
    explicit EverySaveDialog(std::vector<std::function<void(ui::TFormSave&)>> acts)
        : acts_(std::move(acts)) {
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            auto* dialog = qobject_cast<ui::TFormSave*>(QApplication::activeModalWidget());
            // A dialog stays up for many 10 ms ticks, so the last one handled is skipped. Being a
            // QPointer, last_ turns null once that dialog is destroyed, so a later dialog at the
            // same address still counts as new.
            if (!dialog || !dialog->isVisible() || dialog == last_.data()) return;
            last_ = dialog;
            // The first dialog gets acts_[0], the second acts_[1]; one beyond the list is counted
            // but left open.
            if (seen_ < int(acts_.size())) acts_[seen_](*dialog);
            ++seen_;
        });
        timer_.start();
    }
    int Seen() const { return seen_; }

private:
    std::vector<std::function<void(ui::TFormSave&)>> acts_;
    QPointer<ui::TFormSave> last_;
    QTimer timer_;
    int seen_ = 0;
};

}  // namespace

class TFormMainRecovery : public QObject {
    Q_OBJECT
private slots:
    void init() { test::ResetWorld(); }

    void leftoversAreOfferedBeforeTheFolderIsEmptied() {
        const std::string tmp = app::TempFolder();
        const std::string saved = test::TestAppDir() + "saved/";
        test::fs::create_directories(tmp);
        test::fs::create_directories(saved);
        test::WriteTextFile(tmp + "/tmpfile1.mp3", "first recording");
        test::WriteTextFile(tmp + "/tmpfile2.mp3", "");  // nothing in it: not offered
        test::WriteTextFile(tmp + "/tmpfile3.mp3", "second recording");

        // Queued before the form is built, because the second dialog's cancel asks for
        // confirmation while the constructor is still running.
        ui::Prompt::SetNextAnswers({ui::Prompt::Answer::Yes});  // discard the second
        // The acts follow the order of the files with content: tmpfile1 is saved, tmpfile3 is
        // cancelled.
        EverySaveDialog dialogs({
            [&](ui::TFormSave& d) { test::SaveAs(d, QString::fromStdString(saved + "kept")); },
            [](ui::TFormSave& d) { d.PanelSaveDlg->ClickCancel(); },
        });
        audio::SimulatedSoundCard card;
        TFormMain form(card);

        // Three files were left, but the empty tmpfile2 brings up no dialog.
        QCOMPARE(dialogs.Seen(), 2);
        // The name was given as "kept", without an extension; the file on disk carries .mp3.
        QCOMPARE(test::ReadTextFile(saved + "kept.mp3"), std::string("first recording"));
        // Holds for all three fates: saved, discarded and never offered.
        QVERIFY(test::fs::is_empty(tmp));
        QCOMPARE(test::PromptTexts(),
                 QStringList{QStringLiteral("Are you sure you want to cancel saving and lose the "
                                            "sound data you just recorded?")});
        QVERIFY(test::NoticeTexts(*form.MSNPopUp)
                    .contains(test::Shown(QStringLiteral(
                        "A recording from an earlier run was recovered.\rSave it now or it is lost."))));
        QCOMPARE(app::ReadSettings(test::SettingsPath()).lastDir, saved);
        QCOMPARE(form.TrayIcon->IconIndex(), recording::IconIdle);
        QVERIFY(form.TrayIcon->AutoPopup());
    }
};

QTEST_MAIN(TFormMainRecovery)
#include "TFormMain_Recovery_test.moc"
