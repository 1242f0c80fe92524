// Recordings left in the temporary folder by a run that was killed are offered
// for saving at the next start, one after another, before the folder is emptied.

#include <sys/wait.h>
#include <unistd.h>

#include <QPointer>
#include <QtTest>

#include "AppFixture.h"
#include "files/Folders.h"
#include "files/InstanceGuard.h"
#include "recording/LevelIcon.h"
#include "support/Mp3Encode.h"
#include "ui/Program.h"
#include "ui/TrayIcon.h"

using namespace vantrel;

namespace {

// Acts on every save dialog that runs modally, in order of appearance.
// Seconds of noise as a recording makes it; killed: its VBR header never
// written and its last frame torn, as a kill leaves it.
std::string recordingFile(double seconds, bool killed) {
    encoder::Mp3Settings settings;
    settings.bitrate = 32;
    settings.maxBitrate = 128;
    settings.vbr = true;
    const auto pcm = test::makeNoise(0.3, 2, std::size_t(seconds * 44100));
    std::vector<std::uint8_t> mp3 = test::encodeMp3(settings, pcm, /*writeBack*/ !killed).mp3;
    if (killed) mp3.resize(mp3.size() - 100);
    return {mp3.begin(), mp3.end()};
}

// The notice windows showing now, where they end up.
QList<QRect> noticeRects() {
    QList<QRect> rects;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* notice = qobject_cast<ui::NoticeWindow*>(w); notice && notice->isVisible())
            rects << notice->finalRect();
    return rects;
}

// Another process that owns the temporary folder until it is destroyed.
class OtherOwner {
public:
    OtherOwner() {
        int ready[2];
        if (::pipe(ready) != 0 || ::pipe(release_) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(release_[1]);
            const char owned =
                files::acquireTempFolderLock(files::tempFolder()) == files::GuardResult::Acquired
                    ? 'y'
                    : 'n';
            (void)!::write(ready[1], &owned, 1);
            char c;
            (void)!::read(release_[0], &c, 1);
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(release_[0]);
        char owned = 0;
        owns_ = ::read(ready[0], &owned, 1) == 1 && owned == 'y';
        ::close(ready[0]);
    }
    ~OtherOwner() {
        ::close(release_[1]);
        if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
    }
    bool owns() const { return owns_; }

private:
    pid_t pid_ = -1;
    int release_[2] = {-1, -1};
    bool owns_ = false;
};

}  // namespace

class ProgramRecovery : public QObject {
    Q_OBJECT
private slots:
    void init() { test::resetWorld(); }

    void leftoversAreOfferedBeforeTheFolderIsEmptied() {
        const std::string tmp = files::tempFolder();
        const std::string saved = test::testAppDir() + "saved/";
        test::fs::create_directories(tmp);
        test::fs::create_directories(saved);
        test::writeTextFile(tmp + "/tmpfile1.mp3", recordingFile(3, /*killed*/ true));
        test::writeTextFile(tmp + "/tmpfile2.mp3", "");  // no sound: told, not offered
        test::writeTextFile(tmp + "/tmpfile3.mp3", recordingFile(1, false));
        test::writeTextFile(tmp + "/tmpfile4.mp3", "not a frame");  // no sound either

        ui::Prompt::setNextAnswers({ui::Prompt::Answer::Yes});  // discard the second
        QList<QRect> dialogFrames, noticesThen;
        test::SaveDialogWatch dialogs(std::vector<test::SaveDialogWatch::Act>{
            [&](ui::SaveWindow& d) {
                QVERIFY(QTest::qWaitForWindowExposed(&d));  // framed and placed
                dialogFrames << d.frameGeometry();
                noticesThen = noticeRects();
                test::saveAs(d, QString::fromStdString(saved + "kept"));
            },
            [](ui::SaveWindow& d) { test::saveWindowParts(d).savePanel->clickCancel(); },
        });
        test::TestSoundCard card;
        test::App form(card);

        QCOMPARE(dialogs.seen(), 2);
        // Saved as offered (mended first: the recorder's own test).
        QVERIFY(test::fs::file_size(saved + "kept.mp3") > 0);
        QVERIFY(test::fs::is_empty(tmp));
        QCOMPARE(test::promptTexts(),
                 QStringList{QStringLiteral("Are you sure you want to cancel saving and lose the "
                                            "sound data you just recorded?")});
        const QStringList notices = test::noticeTexts(*form.notices);
        QVERIFY2(
            notices.contains(test::shown(QStringLiteral(
                "A recording from an earlier run was recovered.\rSave it now or it is lost."))),
            qPrintable(notices.join(QLatin1Char('|'))));
        // The notice that explains the dialog is not hidden behind it.
        QVERIFY(!noticesThen.isEmpty());
        for (const QRect& notice : noticesThen)
            QVERIFY2(
                !dialogFrames.front().intersects(notice),
                qPrintable(QStringLiteral("the dialog %1,%2 %3x%4 covers the notice %5,%6 %7x%8")
                               .arg(dialogFrames.front().x())
                               .arg(dialogFrames.front().y())
                               .arg(dialogFrames.front().width())
                               .arg(dialogFrames.front().height())
                               .arg(notice.x())
                               .arg(notice.y())
                               .arg(notice.width())
                               .arg(notice.height())));
        QCOMPARE(settings::readSettings(test::settingsPath()).lastDir, saved);
        QCOMPARE(form.trayIcon().iconIndex(), recording::IconIdle);
        QVERIFY(form.trayIcon().autoPopup());
    }

    // Another instance (in another session, so the single-instance guard let
    // both run) owns the folder: its live recording is neither offered nor
    // deleted, and this one says so and records into a folder of its own.
    void aFolderOwnedByAnotherInstanceIsLeftAlone() {
        const std::string tmp = files::tempFolder();
        test::fs::create_directories(tmp);
        const std::string live = recordingFile(1, true);
        test::writeTextFile(tmp + "/tmpfile1.mp3", live);
        OtherOwner other;
        QVERIFY(other.owns());
        test::SaveDialogWatch dialogs(
            std::vector<test::SaveDialogWatch::Act>{[&](ui::SaveWindow& d) {
                test::saveAs(d, QString::fromStdString(test::testAppDir() + "ours"));
            }});
        test::TestSoundCard card(test::manualToneCard());
        test::App form(card);
        QCOMPARE(dialogs.seen(), 0);
        QCOMPARE(test::readTextFile(tmp + "/tmpfile1.mp3"), live);

        const std::string own = files::tempFolder();
        QVERIFY(own != tmp);
        QCOMPARE(test::noticeTexts(*form.notices),
                 QStringList{test::shown(QStringLiteral(
                     "Another Vantrel is using the temporary folder.\rThis one records into a "
                     "folder of its own."))});
        form.click();
        card.pump(20);
        QCOMPARE(QString::fromStdString(form.recorder().pipeline().recordFileName()),
                 QString::fromStdString(own + "/tmpfile1.mp3"));
        form.click();
        QCOMPARE(dialogs.seen(), 1);
        QVERIFY(test::fs::file_size(test::testAppDir() + "ours.mp3") > 0);
        QCOMPARE(test::readTextFile(tmp + "/tmpfile1.mp3"), live);
    }

    // A second instance was killed while recording into its folder of its
    // own: the next start takes that folder over and offers the recording.
    void aRecordingOfAKilledSecondInstanceIsOffered() {
        const std::string second = files::userTempFolder(files::currentFolderFacts()) + "-2";
        test::fs::create_directories(second);
        test::writeTextFile(second + "/tmpfile1.mp3", recordingFile(2, /*killed*/ true));
        const std::string kept = test::testAppDir() + "kept";
        test::SaveDialogWatch dialogs(std::vector<test::SaveDialogWatch::Act>{
            [&](ui::SaveWindow& d) { test::saveAs(d, QString::fromStdString(kept)); }});
        test::TestSoundCard card;
        test::App form(card);
        QCOMPARE(dialogs.seen(), 1);
        QVERIFY(test::fs::file_size(kept + ".mp3") > 0);
        QVERIFY(test::fs::is_empty(second));
    }
};

QTEST_MAIN(ProgramRecovery)
#include "Program_Recovery_test.moc"
