// Save names a user can put into the file-name field: each is saved under
// exactly that name, or handled by the panel, or refused by the file system
// with the recording kept.
#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include "files/AppFolder.h"
#include "support/SaveWindowHarness.h"
#include "ui/LinkOpener.h"
#include "ui/NoticePopup.h"
#include "ui/NoticeWindow.h"
#include "ui/Prompt.h"
#include "ui/SavePanel.h"
#include "ui/SaveWindow.h"

using namespace vantrel::ui;
using vantrel::test::readAll;
using vantrel::test::writeAll;

namespace {

// Everything in a folder, hidden entries too.
QStringList entries(const QString& folder) {
    return QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

QStringList shown() {
    QStringList texts;
    for (const Prompt::Shown& s : Prompt::history()) {
        const char* letter = s.icon == Prompt::Icon::Error ? "E:" : "?:";
        texts << QLatin1String(letter) + s.caption + QLatin1Char(':') + s.text;
    }
    return texts;
}

}  // namespace

class SaveWindowNamesTest : public QObject, vantrel::test::SaveWindowHarness {
    Q_OBJECT

    QByteArray recording_;

    // Pasted over whatever the field holds: the way any character, a line
    // break or a tab included, gets into it.
    void enter(const QString& name) {
        QLineEdit* field = parts_.savePanel->fileNameEdit();
        field->setFocus();
        field->selectAll();
        QGuiApplication::clipboard()->setText(name);
        QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(field->text(), name);
    }

    void save() { parts_.savePanel->saveButton()->click(); }

    void VerifySaved(const QString& fileName) {
        const QString target = music(fileName);
        QCOMPARE(entries(music_), QStringList{fileName});
        QCOMPARE(readAll(target), recording_);
        QVERIFY(!QFile::exists(record_));
        QVERIFY(!form_->isVisible());
        QCOMPARE(form_->result(), int(QDialog::Accepted));
        QCOMPARE(lastSaveDir(), music_ + QLatin1Char('/'));
        QCOMPARE(notices_->openCount(), 1);
        QCOMPARE(qobject_cast<NoticeWindow*>(notices_->openWindows()[0])->link(), target);
    }

    void verifyKeptOpen() {
        QVERIFY(form_->isVisible());
        QCOMPARE(readAll(record_), recording_);
        QCOMPARE(notices_->openCount(), 0);
    }

private slots:
    void initTestCase() {
        for (int i = 0; i < 4096; ++i) recording_.append(char((i * 131 + 7) & 0xff));
        Prompt::setScripted(true);
        NoticePopup::setTiming(600000, 1);
        LinkOpener::setHandler([](const QString&) {});
    }

    void init() { openForm(recording_); }
    void cleanup() { closeForm(); }

    void savedExactlySo_data() {
        QTest::addColumn<QString>("name");
        const char* names[][2] = {
            {"spaces", "my first take"},
            {"outer spaces", "  padded  "},
            {"single quotes", "it's 'done'"},
            {"double quotes", "say \"hi\" twice"},
            {"leading dash", "-rf"},
            {"leading double dash", "--help"},
            {"command substitution", "$(touch pwned) and `id`"},
            {"semicolon and pipe", "a; rm b | c & d > e"},
            {"backslashes", "back\\slash\\"},
            {"Greek", "Ηχογράφηση"},
            {"CJK", "录音 テスト 녹음"},
            {"emoji", "take 🎵🎸"},
        };
        for (const auto& row : names) QTest::newRow(row[0]) << QString::fromUtf8(row[1]);
    }

    void savedExactlySo() {
        QFETCH(QString, name);
        enter(name);
        save();
        QCOMPARE(shown(), QStringList{});
        VerifySaved(name + QStringLiteral(".mp3"));
    }

    // A dotted date or version is no extension: ".mp3" goes on unless the
    // name ends in one (letters or digits, a letter among them).
    void mp3AddedUnlessTheNameHasAnExtension_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("saved");
        const char* rows[][3] = {
            {"date", "Interview 2024.03.15", "Interview 2024.03.15.mp3"},
            {"version", "v1.2 final", "v1.2 final.mp3"},
            {"other type", "take.wav", "take.wav"},
            {"trailing dot", "take.", "take..mp3"},
            {"hidden", ".take", ".take.mp3"},
            {"already mp3", "take.mp3", "take.mp3"},
            {"upper case", "TAKE.MP3", "TAKE.MP3"},
            {"mp3 inside", "take.mp3 two", "take.mp3 two.mp3"},
        };
        for (const auto& row : rows)
            QTest::newRow(row[0]) << QString::fromUtf8(row[1]) << QString::fromUtf8(row[2]);
    }
    void mp3AddedUnlessTheNameHasAnExtension() {
        QFETCH(QString, name);
        QFETCH(QString, saved);
        enter(name);
        save();
        QCOMPARE(shown(), QStringList{});
        VerifySaved(saved);
    }

    // Names no one could type again or see: refused, the dialog stays.
    void unreadableNamesRefused_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("told");
        const QString blank = QStringLiteral("?:Vantrel:Please specify a file name to save as.");
        const QString breaks =
            QStringLiteral("?:Vantrel:A file name cannot hold a line break or a tab.");
        QTest::newRow("line break") << QStringLiteral("line\nbreak") << breaks;
        QTest::newRow("carriage return") << QStringLiteral("cr\rhere") << breaks;
        QTest::newRow("tab") << QStringLiteral("tab\there") << breaks;
        QTest::newRow("blanks only") << QStringLiteral("   ") << blank;
        QTest::newRow("tab only") << QStringLiteral("\t") << blank;
    }
    void unreadableNamesRefused() {
        QFETCH(QString, name);
        QFETCH(QString, told);
        enter(name);
        save();
        QCOMPARE(shown(), QStringList{told});
        QCOMPARE(entries(music_), QStringList{});
        verifyKeptOpen();
    }

    // "~/" is the home folder.
    void tildeIsHome() {
        const QString saved = QDir::homePath() + QStringLiteral("/from home.mp3");
        QFile::remove(saved);
        enter(QStringLiteral("~/from home"));
        save();
        QCOMPARE(shown(), QStringList{});
        QCOMPARE(readAll(saved), recording_);
        QCOMPARE(lastSaveDir(), QDir::homePath() + QLatin1Char('/'));
        QVERIFY(!form_->isVisible());
    }

    // The program's own files are never save targets: what is saved into
    // the temporary folder goes at the next start, and the settings file
    // is rewritten as settings.
    void ownFilesRefused_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("told");
        const QString app = QString::fromStdString(vantrel::files::appFolder());
        const QString temp = QStringLiteral(
            "?:Vantrel:Vantrel's temporary folder is emptied at every start.\rPlease choose "
            "another folder.");
        const QString own = QStringLiteral(
            "?:Vantrel:This file belongs to Vantrel and cannot be saved over.\rPlease choose "
            "another name.");
        QTest::newRow("temporary folder") << app + QStringLiteral("tmp/mine") << temp;
        QTest::newRow("below it") << app + QStringLiteral("tmp/sub/mine") << temp;
        QTest::newRow("through dot-dot") << app + QStringLiteral("tmp/../tmp/mine.mp3") << temp;
        QTest::newRow("temporary folder through a link")
            << app + QStringLiteral("tmplink/mine") << temp;
        QTest::newRow("settings file through a link")
            << app + QStringLiteral("settings.mp3") << own;
        QTest::newRow("executable through a link") << app + QStringLiteral("program.mp3") << own;
        QTest::newRow("settings file by its name") << app + QStringLiteral("vantrel.ini") << own;
        QTest::newRow("a name beside them") << app + QStringLiteral("vantrel.ini.mp3") << QString();
    }
    void ownFilesRefused() {
        QFETCH(QString, name);
        QFETCH(QString, told);
        const QString app = QString::fromStdString(vantrel::files::appFolder());
        QVERIFY(QDir().mkpath(app + QStringLiteral("tmp/sub")));
        writeAll(app + QStringLiteral("vantrel.ini"), "[Recorder]\n");
        // Names that lead to them: by name (a typed extension is kept) or
        // through a link.
        for (const auto& [link, to] :
             {std::pair{"tmplink", "tmp"}, std::pair{"settings.mp3", "vantrel.ini"}}) {
            QFile::remove(app + QLatin1String(link));
            QVERIFY(QFile::link(app + QLatin1String(to), app + QLatin1String(link)));
        }
        QFile::remove(app + QStringLiteral("program.mp3"));
        QVERIFY(QFile::link(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath(),
                            app + QStringLiteral("program.mp3")));
        // Overwrite questions are answered Yes: only the refusal stops it.
        Prompt::setNextAnswers({Prompt::Answer::Yes});
        enter(name);
        save();
        if (told.isEmpty()) {  // saved as "vantrel.ini.mp3", beside the settings file
            QCOMPARE(shown(), QStringList{});
            QVERIFY(!form_->isVisible());
            QCOMPARE(readAll(app + QStringLiteral("vantrel.ini.mp3")), recording_);
            QCOMPARE(readAll(app + QStringLiteral("vantrel.ini")), QByteArray("[Recorder]\n"));
            return;
        }
        QCOMPARE(shown(), QStringList{told});
        QCOMPARE(readAll(app + QStringLiteral("vantrel.ini")), QByteArray("[Recorder]\n"));
        verifyKeptOpen();
    }

    // The panel's own handling: the listing is filtered, nothing is saved.
    // A name with a wildcard filters the listing, saves nothing, and says why.
    void wildcardBecomesTheFilter_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("listed");
        const QStringList wav{QStringLiteral("take1.wav")};
        QTest::newRow("star") << QStringLiteral("*.wav") << wav;
        QTest::newRow("question mark") << QStringLiteral("take?.wav") << wav;
        QTest::newRow("in a name with spaces")
            << QStringLiteral("my take*") << QStringList{QStringLiteral("my take 2.mp3")};
    }

    void wildcardBecomesTheFilter() {
        QFETCH(QString, name);
        QFETCH(QStringList, listed);
        // A folder the panel has not listed yet: files added to one it has
        // listed show only once the file watcher reports them, which a busy
        // machine may not do in time.
        const QString folder = music(QStringLiteral("wild"));
        QVERIFY(QDir().mkpath(folder));
        for (const char* name : {"take1.wav", "other.mp3", "my take 2.mp3"})
            writeAll(folder + QLatin1Char('/') + QLatin1String(name), "x");
        const QStringList before = entries(folder);
        SavePanel* panel = parts_.savePanel;
        panel->setInitialDir(folder);
        QTRY_COMPARE(panel->listedNames(),
                     (QStringList{QStringLiteral("my take 2.mp3"), QStringLiteral("other.mp3")}));

        enter(name);
        save();
        QTRY_COMPARE(panel->listedNames(), listed);
        QCOMPARE(panel->fileNameEdit()->text(), name);
        // Said so: a name to save as cannot hold them, though the system's
        // names can (other systems, sticks and shares refuse them).
        QCOMPARE(shown(), QStringList{QStringLiteral(
                              "?:Vantrel:A file name cannot hold * or ?.\rThe list shows the "
                              "files that match it.")});
        QCOMPARE(entries(folder), before);
        QCOMPARE(lastSaveDir(), QStringLiteral("unchanged"));
        verifyKeptOpen();
    }

    // 150 two-byte letters: 300 bytes, though only 150 characters.
    void nameTooLongThenAGoodOne() {
        const QString tooLong(150, QChar(0x03B1));
        QCOMPARE(tooLong.toUtf8().size(), 300);
        enter(tooLong);
        save();
        QCOMPARE(
            shown(),
            QStringList{
                QStringLiteral("E:Vantrel:Unable to save the file as \"%1\".\rFile name too long.")
                    .arg(music(tooLong + QStringLiteral(".mp3")))});
        QCOMPARE(entries(music_), QStringList{});
        QCOMPARE(lastSaveDir(), music_ + QLatin1Char('/'));
        verifyKeptOpen();

        Prompt::clearHistory();
        enter(QStringLiteral("second try"));
        save();
        QCOMPARE(shown(), QStringList{});
        VerifySaved(QStringLiteral("second try.mp3"));
    }
};

QTEST_MAIN(SaveWindowNamesTest)
#include "SaveWindowNames_test.moc"
