/*
 * Drives the real save dialog through its widgets and checks what a user would notice: the
 * prompts, the files on disk, the remembered folder, the notice and whether the window is still
 * open. init() opens a form on the recording made once in initTestCase(), and cleanup() closes it
 * after every test. Prompts are scripted by default: a test queues its answers before the click
 * that needs them and reads the questions back through shown(). The tests that look at real
 * message boxes switch the scripting off and turn it on again before they end. The external
 * programs ffmpeg and id3v2 must be installed, since they make the recording and read the tags.
 */
#include "ui/SaveWindow.h"

#include <sys/stat.h>

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QtTest>
#include <memory>

#include "support/Mp3Decode.h"
#include "support/RunTool.h"
#include "support/SaveWindowHarness.h"
#include "ui/LinkOpener.h"
#include "ui/NoticePopup.h"
#include "ui/NoticeWindow.h"
#include "ui/Prompt.h"
#include "ui/SavePanel.h"

using namespace vantrel::ui;
using vantrel::test::readAll;
using vantrel::test::writeAll;

namespace {

// These are expected prompts in the form shown() returns: the icon letter, a colon, then the text.
// The caption is not part of them, because shown() checks it separately.
const QString Unspecified = QStringLiteral("I:Please specify a file name to save as.");
const QString Overwrite = QStringLiteral("Q:File already exists, do you want to overwrite it?");
const QString CancelQuestion = QStringLiteral(
    "Q:Are you sure you want to cancel saving and lose the sound data you just recorded?");
const QString NoRecord =
    QStringLiteral("E:Unable to gain access to the record file. File can't be saved.");
const QString Pattern =
    QStringLiteral("I:A file name cannot hold * or ?.\rThe list shows the files that match it.");
// "%T" stays in the result, since arg() fills only the numbered marker. Qt Test builds the rows
// before init() opens the form, so rules() puts in the full target path later.
QString moveFailed(const char* reason) {
    return QStringLiteral("E:Unable to save the file as \"%T\".\r%1.").arg(QLatin1String(reason));
}

// The prompts shown so far, as icon letter and text.
QStringList shown() {
    QStringList texts;
    for (const Prompt::Shown& s : Prompt::history()) {
        const char* letter = s.icon == Prompt::Icon::Error         ? "E:"
                             : s.icon == Prompt::Icon::Question    ? "Q:"
                             : s.icon == Prompt::Icon::Information ? "I:"
                                                                   : "?:";
        // A caption other than "Vantrel" adds an entry of its own, so the comparison with the
        // expected list fails without each expected text having to carry the caption.
        if (s.caption != QLatin1String("Vantrel")) texts << QStringLiteral("caption ") + s.caption;
        texts << QLatin1String(letter) + s.text;
    }
    return texts;
}

// One letter answers one prompt, in order: "YN" gives Yes, then No. Any letter but "Y" counts as
// No, and an empty string queues nothing.
std::vector<Prompt::Answer> answersOf(const QString& letters) {
    std::vector<Prompt::Answer> answers;
    for (const QChar c : letters)
        answers.push_back(c == QLatin1Char('Y') ? Prompt::Answer::Yes : Prompt::Answer::No);
    return answers;
}

// The ID3v1 fields as a real reader sees them.
QMap<QString, QString> readTag(const QString& path) {
    const QString out =
        QString::fromLatin1(vantrel::test::runTool({"id3v2", "-l", path.toStdString()}).output);
    QMap<QString, QString> fields;
    // The listing puts several fields on one line, so a value is matched lazily up to the next
    // label or the line end, which MultilineOption lets "$" match. "Title  : Second take
    // Artist: Band" gives "Second take" and "Band", with the padding blanks dropped. A new label
    // that can follow a value on the same line must be added to the lookahead, or it becomes part
    // of that value.
    const QRegularExpression field(QStringLiteral("(Title|Artist|Album|Year|Genre|Comment)\\s*:\\s*"
                                                  "(.*?)\\s*(?=Artist:|Year:|, Genre:|Track:|$)"),
                                   QRegularExpression::MultilineOption);
    for (auto it = field.globalMatch(out); it.hasNext();) {
        const auto m = it.next();
        fields[m.captured(1)] = m.captured(2);
    }
    return fields;
}

}  // namespace

// QObject has to stay the first base class, as moc requires. The harness supplies the form, its
// widgets, the record file and the target folder that the tests use.
class SaveWindowTest : public QObject, vantrel::test::SaveWindowHarness {
    Q_OBJECT

    QByteArray recording_;  // a real one-second MP3 without tags
    // Links passed to the LinkOpener handler, in order. The handler is set once for the whole run,
    // so init() empties the list before each test.
    QStringList opened_;

    // Replaces the whole text without key events and leaves the focus where it is, which matters
    // to the tests about Enter.
    void type(const QString& name) { parts_.savePanel->fileNameEdit()->setText(name); }

private slots:
    // Qt Test runs this before any row or test function, and a failure here keeps the tests from
    // running, so they can rely on recording_ being filled.
    void initTestCase() {
        const QString source = QDir::tempPath() + QStringLiteral("/vantrel-save-test.mp3");
        // The options leave out metadata, an ID3v2 tag and the Xing frame. The tests can then
        // compare a saved file byte for byte with the recording, or expect exactly 128 bytes more
        // once a tag is added.
        QVERIFY(vantrel::test::runTool({"ffmpeg", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                        "sine=frequency=440:duration=1", "-c:a", "libmp3lame",
                                        "-b:a", "64k", "-map_metadata", "-1", "-id3v2_version", "0",
                                        "-write_xing", "0", source.toStdString()})
                    .ok());
        recording_ = readAll(source);
        QFile::remove(source);
        QVERIFY(recording_.size() > 1000);
        Prompt::setScripted(true);
        NoticePopup::setTiming(600000, 1);
        // Collects the links instead of opening them, so a test can tell whether a click on the
        // notice asked for the file and which path it passed.
        LinkOpener::setHandler([this](const QString& link) { opened_ << link; });
    }

    // "plainfile" is an ordinary file that one row of rules() uses as if it were a folder, to get
    // "Not a directory" from the system.
    void init() {
        opened_.clear();
        openForm(recording_);
        writeAll(music(QStringLiteral("plainfile")), "not a folder");
    }

    void cleanup() { closeForm(); }

    void layoutAndSettings() {
        QCOMPARE(form_->windowTitle(), QStringLiteral("Save as"));
        QCOMPARE(form_->size(), QSize(432, 487));
        // Equal minimum and maximum sizes mean that the user cannot resize the window, which the
        // fixed positions below depend on.
        QCOMPARE(form_->minimumSize(), form_->maximumSize());
        const Qt::WindowFlags flags = form_->windowFlags();
        QVERIFY(flags & Qt::WindowStaysOnTopHint);
        QVERIFY(!(flags & Qt::WindowCloseButtonHint));
        QVERIFY(!(flags & Qt::WindowSystemMenuHint));
        // The panel's corner is mapped to the form, because a widget's own geometry is relative to
        // its direct parent.
        QCOMPARE(
            QRect(parts_.savePanel->mapTo(form_.get(), QPoint(0, 0)), parts_.savePanel->size()),
            QRect(2, 72, 428, 247));
        QCOMPARE(parts_.titleEdit->geometry(), QRect(81, 35, 238, 21));
        QCOMPARE(parts_.yearEdit->geometry(), QRect(264, 132, 55, 21));
        QCOMPARE(parts_.saveTagButton->geometry(), QRect(340, 128, 73, 25));
        QCOMPARE(parts_.saveTagButton->text(), QStringLiteral("S&ave"));
        QCOMPARE(parts_.clearButton->text(), QStringLiteral("Cl&ear"));
        QWidget* chain[] = {parts_.titleEdit,   parts_.albumEdit,    parts_.artistEdit,
                            parts_.commentEdit, parts_.genreCombo,   parts_.yearEdit,
                            parts_.clearButton, parts_.saveTagButton};
        // Checks the seven steps between the eight widgets. Qt's focus chain also holds widgets
        // that Tab skips, such as labels, so those are passed over before comparing.
        for (int i = 0; i + 1 < 8; ++i) {
            QWidget* next = chain[i]->nextInFocusChain();
            while (!(next->focusPolicy() & Qt::TabFocus)) next = next->nextInFocusChain();
            QCOMPARE(next, chain[i + 1]);
        }
        QCOMPARE(parts_.genreCombo->count(), 149);
        QVERIFY(!parts_.genreCombo->isEditable());
        // The last of the 149 entries, counted from 0, is preselected.
        // genreUntouchedOrClearedWrites148() checks that this index ends up in the tag.
        QCOMPARE(parts_.genreCombo->currentIndex(), 148);
        QCOMPARE(parts_.savePanel->fileNameEdit()->text(),
                 QStringLiteral("Please Specify a File Name Here"));
        // Focus arrives only when the window system has activated the window, so this check waits
        // instead of testing once.
        QTRY_VERIFY(parts_.savePanel->fileNameEdit()->hasFocus());
        QVERIFY(parts_.savePanel->saveButton()->isDefault());
        QCOMPARE(parts_.savePanel->saveButton()->text(), QStringLiteral("&Save"));
        QCOMPARE(parts_.savePanel->cancelButton()->text(), QStringLiteral("Cancel"));
        auto* types = parts_.savePanel->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
        QVERIFY(types);
        QCOMPARE(types->count(), 1);
        QCOMPARE(types->itemText(0), QStringLiteral("MP3 Files (*.MP3)"));
    }

    // A row types one name, performs one action and lists the outcome. An empty "savedAs" means
    // that no file may have been saved and no notice shown, and "recordKept" tells whether the
    // temporary recording must still exist. "prompts" holds every prompt of the row in order, so
    // an extra one fails as well.
    void rules_data() {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("existing");  // what stands at old.mp3 first
        QTest::addColumn<QString>("answers");
        QTest::addColumn<QStringList>("prompts");
        QTest::addColumn<bool>("closed");
        QTest::addColumn<QString>("savedAs");
        QTest::addColumn<bool>("recordKept");

        const QString placeholder = QStringLiteral("Please Specify a File Name Here");
        QTest::newRow("prompt text refused")
            << "save" << placeholder << ""
            << "" << QStringList{Unspecified} << false << "" << true;
        // Only the exact placeholder text is refused. The same words in lower case are an ordinary
        // name and get ".mp3" added.
        QTest::newRow("prompt words in lower case")
            << "save" << placeholder.toLower() << ""
            << "" << QStringList{} << true << "please specify a file name here.mp3" << false;
        QTest::newRow("no extension") << "save"
                                      << "take one"
                                      << ""
                                      << "" << QStringList{} << true << "take one.mp3" << false;
        QTest::newRow("an extension typed is kept")
            << "save"
            << "take.wav"
            << ""
            << "" << QStringList{} << true << "take.wav" << false;
        QTest::newRow("overwrite No") << "save"
                                      << "old"
                                      << "file"
                                      << "N" << QStringList{Overwrite} << false << "" << true;
        QTest::newRow("overwrite Yes")
            << "save"
            << "old"
            << "file"
            << "Y" << QStringList{Overwrite} << true << "old.mp3" << false;
        // The overwrite question comes up for a folder too. After Yes the move fails with the
        // system's reason, and rules() checks that the folder is still there.
        QTest::newRow("Yes on a folder")
            << "save"
            << "old"
            << "folder"
            << "Y" << QStringList{Overwrite, moveFailed("Is a directory")} << false << "" << true;
        QTest::newRow("path through a file")
            << "save"
            << "plainfile/take"
            << ""
            << "" << QStringList{moveFailed("Not a directory")} << false << "" << true;
        QTest::newRow("folder gone")
            << "save"
            << "gone/take"
            << ""
            << "" << QStringList{moveFailed("No such file or directory")} << false << "" << true;
        // 300 letters exceed the 255 bytes that Linux file systems commonly allow for one name, so
        // the refusal comes from the system and not from the panel.
        QTest::newRow("name too long")
            << "save" << QString(300, QLatin1Char('n')) << ""
            << "" << QStringList{moveFailed("File name too long")} << false << "" << true;
        // All four ways out must ask the same question. No keeps window and recording; Yes closes
        // the window and removes the recording. The typed "x" must not be saved in either case.
        for (const char* how : {"cancel", "escape", "escape in a tag field", "close"}) {
            QTest::addRow("%s No", how)
                << how << "x"
                << ""
                << "N" << QStringList{CancelQuestion} << false << "" << true;
            QTest::addRow("%s Yes", how)
                << how << "x"
                << ""
                << "Y" << QStringList{CancelQuestion} << true << "" << false;
        }
    }

    void rules() {
        QFETCH(QString, action);
        QFETCH(QString, typed);
        QFETCH(QString, existing);
        QFETCH(QString, answers);
        QFETCH(QStringList, prompts);
        QFETCH(bool, closed);
        QFETCH(QString, savedAs);
        QFETCH(bool, recordKept);

        const QString old = music(QStringLiteral("old.mp3"));
        if (existing == QLatin1String("file")) writeAll(old, "earlier save");
        if (existing == QLatin1String("folder")) QVERIFY(QDir().mkpath(old));
        // Answers have to be queued before the action, because the click or key press below runs
        // the prompt at once.
        Prompt::setNextAnswers(answersOf(answers));
        type(typed);

        // Just one of these five conditions holds for a row. An action name misspelt in
        // rules_data() would match none of them and do nothing.
        if (action == QLatin1String("save")) parts_.savePanel->saveButton()->click();
        if (action == QLatin1String("cancel")) parts_.savePanel->cancelButton()->click();
        if (action == QLatin1String("escape"))
            QTest::keyClick(parts_.savePanel->fileNameEdit(), Qt::Key_Escape);
        if (action == QLatin1String("escape in a tag field"))
            QTest::keyClick(parts_.commentEdit, Qt::Key_Escape);
        if (action == QLatin1String("close")) form_->close();

        const QString target = savedAs.isEmpty() ? QString() : music(savedAs);
        QStringList expected = prompts;
        // Puts the full path in place of "%T", with ".mp3" added unless it was typed: "gone/take"
        // becomes the path of "gone/take.mp3" in the target folder. Prompts without the marker
        // stay as they are.
        expected.replaceInStrings(
            QStringLiteral("%T"),
            music(typed.endsWith(QLatin1String(".mp3")) ? typed : typed + QStringLiteral(".mp3")));
        QCOMPARE(shown(), expected);
        QCOMPARE(form_->isVisible(), !closed);
        QCOMPARE(QFile::exists(record_), recordKept);
        // The result code means something only once the dialog has finished, so rows that stay
        // open skip it.
        if (closed)
            QCOMPARE(form_->result(),
                     int(action == QLatin1String("save") ? QDialog::Accepted : QDialog::Rejected));
        // A byte-for-byte match also shows that the panel's own Save adds no tag. The count is
        // compared before the first notice is taken from the list, so the index is valid.
        if (!target.isEmpty()) {
            QCOMPARE(readAll(target), recording_);
            QVERIFY(vantrel::test::decodeMp3File(target.toStdString()).ok);
            QCOMPARE(notices_->openCount(), 1);
            auto* notice = qobject_cast<NoticeWindow*>(notices_->openWindows()[0]);
            QCOMPARE(notice->text(), QStringLiteral("File's been saved.\nClick to play now."));
            QCOMPARE(notice->link(), target);
        } else {
            QCOMPARE(notices_->openCount(), 0);
        }
        if (existing == QLatin1String("file") && savedAs.isEmpty())
            QCOMPARE(readAll(old), QByteArray("earlier save"));
        if (existing == QLatin1String("folder")) QVERIFY(QFileInfo(old).isDir());
        // Pressing Save remembers the folder even when the name is refused or the move fails:
        // "gone/take" leaves the path of "gone/" although that folder does not exist. Cancel,
        // Escape and close leave the value at "unchanged".
        const bool saveEvent = action == QLatin1String("save");
        QCOMPARE(lastSaveDir(), saveEvent ? QFileInfo(music(typed)).path() + QLatin1Char('/')
                                          : QStringLiteral("unchanged"));
        // Showing the notice must not open the file; that takes a click, as
        // savedNoticeOpensTheFile() checks.
        QVERIFY(opened_.isEmpty());
    }

    // "S&ave" twice after refused names: one tag, the last values, the saved
    // file still plays; the folder of every Save event is remembered.
    void tagTwiceAfterRefusedNames() {
        // These values go into the first tag and must be gone from the final file, which shows
        // that the second press replaces the tag.
        parts_.titleEdit->setText(QStringLiteral("First"));
        parts_.genreCombo->setCurrentIndex(0);
        QTest::mouseClick(parts_.saveTagButton, Qt::LeftButton);
        QCOMPARE(shown(), QStringList{Unspecified});
        QCOMPARE(lastSaveDir(), music_ + QLatin1Char('/'));

        QVERIFY(QDir().mkpath(music(QStringLiteral("sub"))));
        parts_.savePanel->setInitialDir(music(QStringLiteral("sub")));
        // Each value here tests a limit of the tag: the outer blanks are trimmed, the year "20045"
        // is cut to its four characters "2004", and 40 letters of comment are cut to 30.
        parts_.titleEdit->setText(QStringLiteral("  Second take  "));
        parts_.artistEdit->setText(QStringLiteral("Band"));
        parts_.albumEdit->setText(QStringLiteral("Live"));
        parts_.yearEdit->setText(QStringLiteral("20045"));
        parts_.commentEdit->setText(QString(40, QLatin1Char('c')));
        parts_.genreCombo->setCurrentIndex(17);
        QTest::mouseClick(parts_.saveTagButton, Qt::LeftButton);
        // The history is not cleared in between, so the second refusal stands after the first.
        QCOMPARE(shown(), (QStringList{Unspecified, Unspecified}));
        QCOMPARE(lastSaveDir(), music(QStringLiteral("sub/")));

        type(QStringLiteral("tagged"));
        parts_.savePanel->clickSave();
        const QString saved = music(QStringLiteral("sub/tagged.mp3"));
        QVERIFY(!form_->isVisible());
        const QByteArray data = readAll(saved);
        // An ID3v1 tag takes 128 bytes at the end of the file. Two presses of "S&ave" that each
        // appended one would give 256, and the comparison below shows that the sound data in front
        // is untouched.
        QCOMPARE(data.size(), recording_.size() + 128);
        QCOMPARE(data.left(recording_.size()), recording_);
        // The genre is the last byte of an ID3v1 tag, here the combo index 17 chosen before the
        // second press.
        QCOMPARE(quint8(data.back()), quint8(17));
        const auto tag = readTag(saved);
        QCOMPARE(tag.value(QStringLiteral("Title")), QStringLiteral("Second take"));
        QCOMPARE(tag.value(QStringLiteral("Artist")), QStringLiteral("Band"));
        QCOMPARE(tag.value(QStringLiteral("Album")), QStringLiteral("Live"));
        QCOMPARE(tag.value(QStringLiteral("Year")), QStringLiteral("2004"));
        QCOMPARE(tag.value(QStringLiteral("Comment")), QString(30, QLatin1Char('c')));
        QVERIFY(vantrel::test::decodeMp3File(saved.toStdString()).ok);
    }

    void genreUntouchedOrClearedWrites148_data() {
        QTest::addColumn<bool>("touchedThenCleared");
        QTest::newRow("untouched") << false;
        QTest::newRow("touched, then Cl&ear") << true;
    }
    // Picking genre 3 first makes the second row meaningful: if "Cl&ear" did not bring back the
    // initial entry, the file would end in 3 instead of 148.
    void genreUntouchedOrClearedWrites148() {
        QFETCH(bool, touchedThenCleared);
        if (touchedThenCleared) {
            parts_.genreCombo->setCurrentIndex(3);
            QTest::mouseClick(parts_.clearButton, Qt::LeftButton);
        }
        parts_.titleEdit->setText(QStringLiteral("t"));
        type(QStringLiteral("genre"));
        QTest::mouseClick(parts_.saveTagButton, Qt::LeftButton);
        const QByteArray data = readAll(music(QStringLiteral("genre.mp3")));
        QCOMPARE(data.size(), recording_.size() + 128);
        QCOMPARE(quint8(data.back()), quint8(148));
        // The number has no name in the reader's genre table, so it is listed as unknown with the
        // number in brackets.
        QCOMPARE(readTag(music(QStringLiteral("genre.mp3"))).value(QStringLiteral("Genre")),
                 QStringLiteral("Unknown (148)"));
    }

    // The recording vanishes while the form is open. The two Save buttons react differently:
    // "S&ave" needs the file for its tag and stops there with the window open, while the panel's
    // Save goes on to close the window.
    void missingRecording() {
        QFile::remove(record_);
        type(QStringLiteral("x"));
        QTest::mouseClick(parts_.saveTagButton, Qt::LeftButton);  // stays open, no save event
        QCOMPARE(shown(), QStringList{NoRecord});
        QVERIFY(form_->isVisible());
        QCOMPARE(lastSaveDir(), QStringLiteral("unchanged"));
        parts_.savePanel->clickSave();  // the save event closes, nothing saved
        // Both attempts are in the list, one prompt each, since the history still holds the first.
        QCOMPARE(shown(), (QStringList{NoRecord, NoRecord}));
        QVERIFY(!form_->isVisible());
        QVERIFY(!QFile::exists(music(QStringLiteral("x.mp3"))));
    }

    void panelHandlesItsOwnInputs() {
        // The files are there before the panel lists the folder.
        SavePanel* panel = parts_.savePanel;
        // From here on music() gives paths below "listing", so the expected folders in the rows
        // are relative to it. The "plainfile" made by init() stays outside and does not show in
        // the listing.
        music_ = music(QStringLiteral("listing"));
        QVERIFY(QDir().mkpath(music(QStringLiteral("sub/deeper"))));
        writeAll(music(QStringLiteral("a.mp3")), "a");
        writeAll(music(QStringLiteral("b.MP3")), "b");
        writeAll(music(QStringLiteral("c.wav")), "c");
        panel->setInitialDir(music_);
        // "c.wav" is missing because the MP3 filter is on. The filter ignores case, so "b.MP3" is
        // listed, and folders are shown whatever their name.
        QTRY_COMPARE(
            panel->listedNames(),
            (QStringList{QStringLiteral("a.mp3"), QStringLiteral("b.MP3"), QStringLiteral("sub")}));

        // One input to the panel with the folder it must show afterwards and the text that must be
        // left in the name field.
        struct Row {
            QString typed;
            QString folder;
            QString field;
        };
        // The order matters, as each row starts in the folder the previous one left: "sub", then
        // "deeper" below it, then two steps up with "..". An empty name and "." stay where they
        // are, and the last row returns from "/" by its full path. Only the pattern stays in the
        // field; names that led to a folder are cleared.
        const Row rows[] = {
            {QString(), music_, QString()},
            {QStringLiteral("."), music_, QString()},
            {QStringLiteral("sub"), music(QStringLiteral("sub")), QString()},
            {QStringLiteral("deeper"), music(QStringLiteral("sub/deeper")), QString()},
            {QStringLiteral(".."), music(QStringLiteral("sub")), QString()},
            {QStringLiteral(".."), music_, QString()},
            {QStringLiteral("*.wav"), music_, QStringLiteral("*.wav")},
            {QStringLiteral("/"), QStringLiteral("/"), QString()},
            {music_, music_, QString()},
        };
        for (const Row& row : rows) {
            type(row.typed);
            panel->clickSave();
            QCOMPARE(panel->currentFolder(), row.folder);
            QCOMPARE(panel->fileNameEdit()->text(), row.field);
            QVERIFY(form_->isVisible());
            if (row.typed == QLatin1String("*.wav"))
                QTRY_COMPARE(panel->listedNames(),
                             (QStringList{QStringLiteral("c.wav"), QStringLiteral("sub")}));
        }
        // A pattern is no name to save as, and the window says so.
        QCOMPARE(shown(), QStringList{Pattern});
        // Changing folders or the filter is not a save event, so nine presses of Save have not
        // touched the remembered folder.
        QCOMPARE(lastSaveDir(), QStringLiteral("unchanged"));

        // "S&ave" on a folder name: the tag goes in, the folder opens.
        type(QStringLiteral("sub"));
        // The tag is written before the name is looked at, so the recording grows by 128 bytes
        // although the name only opens a folder and nothing is saved.
        QTest::mouseClick(parts_.saveTagButton, Qt::LeftButton);
        QCOMPARE(panel->currentFolder(), music(QStringLiteral("sub")));
        QCOMPARE(readAll(record_).size(), recording_.size() + 128);
        QVERIFY(form_->isVisible());
    }

    // Enter in the name field or in a tag field presses the panel's Save:
    // saved without a tag.
    // Whatever button had the focus before: Cl&ear or a refused S&ave.
    void enterPressesSaveWithoutTag_data() {
        QTest::addColumn<bool>("inNameField");
        // Names the button clicked before Enter: "clear" for "Cl&ear", "refused" for "S&ave" with
        // a name that is turned down, empty for none.
        QTest::addColumn<QString>("before");
        QTest::newRow("name field") << true << "";
        QTest::newRow("title field") << false << "";
        QTest::newRow("title field after Clear") << false << "clear";
        QTest::newRow("title field after a refused Save") << false << "refused";
    }
    void enterPressesSaveWithoutTag() {
        QFETCH(bool, inNameField);
        QFETCH(QString, before);
        if (before == QLatin1String("clear")) QTest::mouseClick(parts_.clearButton, Qt::LeftButton);
        if (before == QLatin1String("refused")) {
            type(QString());
            parts_.savePanel->fileNameEdit()->setText(
                QStringLiteral("Please Specify a File Name Here"));
            QTest::mouseClick(parts_.saveTagButton, Qt::LeftButton);  // refused; writes a tag first
            QCOMPARE(shown(), QStringList{Unspecified});
            // Put the recording back as it was: only what Enter does counts.
            writeAll(record_, recording_);
        }
        type(QStringLiteral("entered"));
        // Set only now, after "Cl&ear" may have emptied the fields. If Enter pressed "S&ave"
        // instead, this title would go into a tag and the comparison at the end would fail.
        parts_.titleEdit->setText(QStringLiteral("never written"));
        QWidget* where = inNameField ? static_cast<QWidget*>(parts_.savePanel->fileNameEdit())
                                     : parts_.titleEdit;
        // The key event goes straight to this widget without moving the focus, so a button clicked
        // earlier may still hold it. Enter must reach the panel's Save all the same.
        QTest::keyClick(where, Qt::Key_Return);
        QVERIFY(!form_->isVisible());
        QCOMPARE(readAll(music(QStringLiteral("entered.mp3"))), recording_);
    }

    // Enter on a focused button presses that button, as the user who tabbed
    // to it expects: told by the prompts, the saved file and the window.
    void enterPressesTheFocusedButton_data() {
        QTest::addColumn<QString>("focused");
        QTest::addColumn<QStringList>("prompts");
        QTest::addColumn<qsizetype>("savedSize");  // -1: nothing saved
        QTest::addColumn<QString>("titleAfter");
        QTest::addColumn<bool>("open");
        // The size is known here because initTestCase() runs before the rows are built. "S&ave"
        // adds a tag, hence 128 bytes more in its row.
        const qsizetype size = recording_.size();
        // The cancel question is answered No: the window stays.
        QTest::newRow("Cancel") << "Cancel" << QStringList{CancelQuestion} << qsizetype(-1)
                                << "A title" << true;
        QTest::newRow("Cl&ear") << "Cl&ear" << QStringList{} << qsizetype(-1) << "" << true;
        QTest::newRow("S&ave") << "S&ave" << QStringList{} << size + 128 << "A title" << false;
    }
    void enterPressesTheFocusedButton() {
        QFETCH(QString, focused);
        QFETCH(QStringList, prompts);
        QFETCH(qsizetype, savedSize);
        QFETCH(QString, titleAfter);
        QFETCH(bool, open);
        // Only the Cancel row asks anything; in the other two the answer stays unused.
        Prompt::setNextAnswers({Prompt::Answer::No});
        type(QStringLiteral("entered"));
        parts_.titleEdit->setText(QStringLiteral("A title"));
        QPushButton* button = focused == QLatin1String("Cancel") ? parts_.savePanel->cancelButton()
                              : focused == QLatin1String("Cl&ear") ? parts_.clearButton
                                                                   : parts_.saveTagButton;
        // The button must really have the focus before the key is sent, since the focus decides
        // which button Enter presses in this dialog.
        button->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(button->hasFocus());
        QTest::keyClick(button, Qt::Key_Return);

        QCOMPARE(shown(), prompts);
        const QString saved = music(QStringLiteral("entered.mp3"));
        // A file that does not exist counts as -1, which keeps "nothing saved" apart from an empty
        // file with size 0.
        QCOMPARE(QFile::exists(saved) ? readAll(saved).size() : qsizetype(-1), savedSize);
        // An ID3v1 tag is recognised by "TAG" at the start of the last 128 bytes, so the extra
        // size is shown to be a tag.
        if (savedSize > 0) QVERIFY(readAll(saved).right(128).startsWith("TAG"));
        QCOMPARE(parts_.titleEdit->text(), titleAfter);
        QCOMPARE(form_->isVisible(), open);
    }

    void modalLoopEndsOnlyThroughThePanel() {
        // init() has already opened the form, so it is hidden first and exec() can show it again
        // as a modal dialog.
        form_->hide();
        Prompt::setNextAnswers({Prompt::Answer::No, Prompt::Answer::Yes});
        // exec() blocks, so the input is scheduled beforehand and runs inside its loop. Escape
        // takes the first answer, No. The inner timer can fire only if the loop is still running
        // after that, and its close() then takes Yes. With the answers the other way round the
        // loop would end at Escape.
        QTimer::singleShot(0, form_.get(), [this] {
            QTest::keyClick(parts_.savePanel->fileNameEdit(), Qt::Key_Escape);  // No: stays
            QTimer::singleShot(0, form_.get(), [this] { form_->close(); });     // Yes
        });
        QCOMPARE(form_->exec(), int(QDialog::Rejected));
        QCOMPARE(shown(), (QStringList{CancelQuestion, CancelQuestion}));
        QVERIFY(!QFile::exists(record_));
    }

    // The questions wait for their answer without an event loop of their own:
    // the click returns with the box showing, and the answer closes the window.
    void questionsWaitWithoutAnEventLoop() {
        const QString target = music(QStringLiteral("taken.mp3"));
        writeAll(target, "an older file");
        QSignalSpy finished(form_.get(), &QDialog::finished);
        // Without scripting the prompts are real message boxes, which the test finds and clicks
        // itself.
        Prompt::setScripted(false);
        // Returns the visible message box, or null when there is none. Visibility counts because
        // an answered box may exist for a while after it is hidden.
        const auto openBox = [] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) return box;
            return static_cast<QMessageBox*>(nullptr);
        };

        // A full path typed as the name is used as it stands, so the overwrite question concerns
        // the file written above.
        type(target);
        // If the question ran a loop of its own, this call would not return, because nothing could
        // answer the box before the next line.
        parts_.savePanel->clickSave();  // overwrite? No: the window stays
        QMessageBox* box = openBox();
        QVERIFY(box);
        QCOMPARE(box->text(), QStringLiteral("File already exists, do you want to overwrite it?"));
        box->button(QMessageBox::No)->click();
        QTRY_VERIFY(!openBox());
        QCOMPARE(finished.count(), 0);
        QCOMPARE(readAll(target), QByteArray("an older file"));

        parts_.savePanel->clickCancel();  // lose the recording? Yes
        box = openBox();
        QVERIFY(box);
        box->button(QMessageBox::Yes)->click();
        QTRY_COMPARE(finished.count(), 1);
        // The setting applies to the whole program, not to one form, and the tests that follow
        // expect scripted answers.
        Prompt::setScripted(true);
        // The first argument of the first finished() signal is the dialog's result code.
        QCOMPARE(finished.front().front().toInt(), int(QDialog::Rejected));
        QVERIFY(!QFile::exists(record_));
    }

    // The question whose Yes loses the recording: Enter and Escape on it keep
    // the recording and the window; only a Yes pressed on purpose loses it.
    void cancelQuestionKeepsByDefault() {
        Prompt::setScripted(false);
        QSignalSpy finished(form_.get(), &QDialog::finished);
        const auto openBox = [] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) return box;
            return static_cast<QMessageBox*>(nullptr);
        };
        // Each key gets a box of its own, opened by Escape in the name field. The form must
        // outlast all three rounds with the recording unchanged, or the next round has nothing to
        // ask.
        for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
            QTest::keyClick(parts_.savePanel->fileNameEdit(), Qt::Key_Escape);
            QMessageBox* box = openBox();
            QVERIFY(box);
            QCOMPARE(box->text(),
                     QStringLiteral("Are you sure you want to cancel saving and lose the sound "
                                    "data you just recorded?"));
            // Enter presses the default button of a message box, so No has to be the default for
            // Return and Enter to keep the recording.
            QCOMPARE(box->defaultButton(), box->button(QMessageBox::No));
            QTest::keyClick(box, key);
            QTRY_VERIFY(!openBox());
            QVERIFY(form_->isVisible());
            QCOMPARE(readAll(record_), recording_);
        }
        QCOMPARE(finished.count(), 0);
        // The counterpart to the loop: a click on Yes must still close the window and remove the
        // recording, so the checks above do not pass merely because the question has no effect.
        parts_.savePanel->clickCancel();
        QMessageBox* box = openBox();
        QVERIFY(box);
        box->button(QMessageBox::Yes)->click();
        QTRY_COMPARE(finished.count(), 1);
        Prompt::setScripted(true);
        QVERIFY(!QFile::exists(record_));
    }

    // The recording is the user's alone while it is made; saved, it is shared
    // as any new file of the user's is.
    void savedFileFollowsTheUmask_data() {
        // The expected mode is 0666 with the bits of the mask removed, as for any newly created
        // file: 0666 without 027 leaves 0640.
        QTest::addColumn<int>("mask");
        QTest::addColumn<int>("mode");
        QTest::newRow("022") << 022 << 0644;
        QTest::newRow("027") << 027 << 0640;
        QTest::newRow("077") << 077 << 0600;
    }
    void savedFileFollowsTheUmask() {
        QFETCH(int, mask);
        QFETCH(int, mode);
        // Starts from a private file, so that a move keeping the old mode would show as 0600 in
        // the first two rows. The 077 row gives 0600 either way and checks that nothing is opened
        // further than the mask allows.
        QVERIFY(::chmod(QFile::encodeName(record_).constData(), 0600) == 0);
        // The mask belongs to the whole process. It is put back right after the save and before
        // the next check, because a failing check returns at once and would leave it set for later
        // tests.
        const mode_t before = ::umask(static_cast<mode_t>(mask));
        type(QStringLiteral("shared"));
        parts_.savePanel->clickSave();
        ::umask(before);
        struct stat st {};
        QVERIFY(::stat(QFile::encodeName(music(QStringLiteral("shared.mp3"))).constData(), &st) ==
                0);
        // Keeps the permission bits along with setuid, setgid and sticky, and drops the file type
        // that st_mode also holds.
        QCOMPARE(int(st.st_mode & 07777), mode);
    }

    void savedNoticeOpensTheFile() {
        type(QStringLiteral("play me"));
        parts_.savePanel->clickSave();
        QCOMPARE(notices_->openCount(), 1);
        auto* notice = qobject_cast<NoticeWindow*>(notices_->openWindows()[0]);
        // The click is aimed at the middle of the text, so the notice must have finished moving
        // out first.
        QTRY_VERIFY(notice->fullyOut());
        QTest::mouseClick(notice, Qt::LeftButton, {}, notice->textBounds().center());
        // Comparing the whole list shows that one click opens the file once, with its full path
        // and the added extension.
        QCOMPARE(opened_, QStringList{music(QStringLiteral("play me.mp3"))});
    }
};

// Creates the application object and runs the test class. The class is declared in a source file
// and not in a header, so the moc output has to be included below it.
QTEST_MAIN(SaveWindowTest)
#include "SaveWindow_test.moc"
