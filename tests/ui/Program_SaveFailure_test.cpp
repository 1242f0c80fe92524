// Every save that fails is told in a box the user sees, also when the save
// window closes with it, and the recording stays offered as long as it
// exists: real message boxes over the program's own save window, which the
// tray controller deletes once it closes.

#include <sys/resource.h>

#include <QMessageBox>
#include <QtTest>
#include <csignal>

#include "AppFixture.h"
#include "support/Mp3Decode.h"
#include "ui/Program.h"

using namespace vantrel;

namespace {

QMessageBox* openBox() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) return box;
    return nullptr;
}

// A file-size limit for this process while it lives; writes past it fail
// with EFBIG (SIGXFSZ is ignored, as the program ignores it).
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        rlimit limit = saved_;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() { ::setrlimit(RLIMIT_FSIZE, &saved_); }

private:
    rlimit saved_{};
};

}  // namespace

class ProgramSaveFailure : public QObject {
    Q_OBJECT
private slots:
    void init() { test::resetWorld(); }
    void cleanup() { ui::Prompt::setScripted(true); }

    void failedSaveIsTold_data() {
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("stillOffered");
        QTest::newRow("recording removed")
            << "removed"
            << "Unable to gain access to the record file. File can't be saved." << false;
        QTest::newRow("through a file")
            << "enotdir"
            << "Unable to save the file as \"%1\".\nNot a directory." << true;
        QTest::newRow("file-size limit")
            << "limit"
            << "Unable to save the file as \"%1\".\nFile too large." << true;
    }
    void failedSaveIsTold() {
        QFETCH(QString, failure);
        QFETCH(QString, text);
        QFETCH(bool, stillOffered);
        test::TestSoundCard card(test::manualToneCard());
        test::App form(card);
        form.level->setValue(100);
        form.click();
        card.pump(60);
        form.click();
        QTRY_VERIFY(form.tray().saveWindow());
        ui::SaveWindow* window = form.tray().saveWindow();
        const QString temp = form.recorder().offeredFile();
        QVERIFY(QFile::exists(temp));
        test::closeNotices(*form.notices);

        // Another file system than the temporary folder's: a copy, which the
        // limit cuts short.
        QTemporaryDir other(QStringLiteral("/dev/shm/vantrel-save-XXXXXX"));
        QVERIFY(other.isValid());
        QString target = QString::fromStdString(test::testAppDir()) + QStringLiteral("take.mp3");
        if (failure == QLatin1String("removed")) QVERIFY(QFile::remove(temp));
        if (failure == QLatin1String("enotdir")) {
            test::writeTextFile(test::testAppDir() + "plain", "a file");
            target = QString::fromStdString(test::testAppDir()) + QStringLiteral("plain/take.mp3");
        }
        if (failure == QLatin1String("limit")) target = other.filePath(QStringLiteral("take.mp3"));

        ui::Prompt::setScripted(false);
        {
            std::unique_ptr<FileSizeLimit> limit;
            if (failure == QLatin1String("limit")) limit = std::make_unique<FileSizeLimit>(1000);
            test::saveAs(*window, target);
        }
        // Whatever the window does meanwhile (a closed one is deleted as the
        // event loop would), the box is there to be read.
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();
        QMessageBox* box = openBox();
        QVERIFY(box);
        QCOMPARE(box->text(), text.arg(target));
        QCOMPARE(test::noticeTexts(*form.notices), QStringList{});
        box->button(QMessageBox::Ok)->click();
        QTRY_VERIFY(!openBox());
        QVERIFY(!QFile::exists(target));
        if (!stillOffered) {
            QTRY_VERIFY(!form.tray().saveWindow());
            QCOMPARE(form.recorder().state(), recording::RecorderState::Idle);
            return;
        }
        // Still offered: the same window saves it elsewhere.
        QCOMPARE(form.tray().saveWindow(), window);
        QVERIFY(window->isVisible());
        QCOMPARE(form.recorder().offeredFile(), temp);
        QVERIFY(QFile::exists(temp));
        ui::Prompt::setScripted(true);
        const QString good =
            QString::fromStdString(test::testAppDir()) + QStringLiteral("good.mp3");
        test::saveAs(*window, good);
        QTRY_VERIFY(!form.tray().saveWindow());
        QVERIFY(test::decodeMp3File(good.toStdString()).ok);
        QCOMPARE(form.recorder().state(), recording::RecorderState::Idle);
        test::closeNotices(*form.notices);
    }
};

QTEST_MAIN(ProgramSaveFailure)
#include "Program_SaveFailure_test.moc"
