// Save names a user can put into the file-name field: each is saved under
// exactly that name, or handled by the panel, or refused by the file system
// with the recording kept.
#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include "support/SaveFormHarness.h"
#include "ui/LinkOpener.h"
#include "ui/NoticePopup.h"
#include "ui/NoticeWindow.h"
#include "ui/Prompt.h"
#include "ui/SavePanel.h"
#include "ui/TFormSave.h"

using namespace vantrel::ui;
using vantrel::test::ReadAll;
using vantrel::test::WriteAll;

namespace {

// Everything in a folder, hidden entries too.
QStringList Entries(const QString& folder) {
    // The tests compare the result with the exact contents expected, so any leftover must show up,
    // dot files and broken links included. Sorting by name keeps the order stable.
    return QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// One line for each prompt shown since the history was last cleared, as icon, caption and text:
// "E:Vantrel:Unable to save...". Icons other than Error come out as "?:".
QStringList Shown() {
    QStringList texts;
    for (const Prompt::Shown& s : Prompt::History()) {
        const char* letter = s.icon == Prompt::Icon::Error ? "E:" : "?:";
        texts << QLatin1String(letter) + s.caption + QLatin1Char(':') + s.text;
    }
    return texts;
}

}  // namespace

class TFormSaveNamesTest : public QObject, vantrel::test::SaveFormHarness {
    Q_OBJECT

    QByteArray recording_;

    // Pasted over whatever the field holds: the way any character, a line
    // break or a tab included, gets into it.
    void Enter(const QString& name) {
        QLineEdit* field = form_->PanelSaveDlg->FileNameEdit();
        field->setFocus();
        // With everything selected the paste replaces the old name and is not inserted into it.
        field->selectAll();
        QGuiApplication::clipboard()->setText(name);
        QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
        // Shows that the field took the name unaltered, so a later mismatch lies in the saving. A
        // failure here leaves only Enter, and the test continues.
        QCOMPARE(field->text(), name);
    }

    void Save() { form_->PanelSaveDlg->SaveButton()->click(); }

    // Checks all traces of a successful save: the copy, the removed source, the closed dialog, the
    // remembered folder and the notice.
    void VerifySaved(const QString& fileName) {
        const QString target = Music(fileName);
        // The folder may hold this one entry and no other, so a name that was cut, split or
        // altered on its way to the file system fails here.
        QCOMPARE(Entries(music_), QStringList{fileName});
        QCOMPARE(ReadAll(target), recording_);
        QVERIFY(!QFile::exists(record_));
        QVERIFY(!form_->isVisible());
        QCOMPARE(form_->result(), int(QDialog::Accepted));
        QCOMPARE(lastSaveDir_, music_ + QLatin1Char('/'));
        QCOMPARE(notices_->OpenCount(), 1);
        // The count checked just before makes the index 0 valid. The notice must link to the file
        // under its full, unaltered path.
        QCOMPARE(qobject_cast<NoticeWindow*>(notices_->OpenWindows()[0])->Link(), target);
    }

    // The counterpart of VerifySaved: the dialog is still up, the recording is byte for byte where
    // it was, and no notice has appeared.
    void VerifyKeptOpen() {
        QVERIFY(form_->isVisible());
        QCOMPARE(ReadAll(record_), recording_);
        QCOMPARE(notices_->OpenCount(), 0);
    }

private slots:
    void initTestCase() {
        // The bytes run 7, 138, 13 and so on. As 131 is odd, each run of 256 steps goes through
        // all byte values, zero and line breaks included, so a copy that treats the data as text
        // would show.
        for (int i = 0; i < 4096; ++i) recording_.append(char((i * 131 + 7) & 0xff));
        Prompt::SetScripted(true);
        NoticePopup::SetTiming(600000, 1);
        LinkOpener::SetHandler([](const QString&) {});
    }

    // Runs before each data row too, so every name meets a newly opened form and recording.
    void init() { OpenForm(recording_); }
    void cleanup() { CloseForm(); }

    void savedExactlySo_data() {
        QTest::addColumn<QString>("name");
        const char* names[][2] = {
            {"spaces", "my first take"},
            {"outer spaces", "  padded  "},
            {"single quotes", "it's 'done'"},
            {"double quotes", "say \"hi\" twice"},
            {"line break", "line\nbreak"},
            {"carriage return", "cr\rhere"},
            {"tab", "tab\there"},
            {"leading dash", "-rf"},
            {"leading double dash", "--help"},
            {"command substitution", "$(touch pwned) and `id`"},
            {"semicolon and pipe", "a; rm b | c & d > e"},
            {"backslashes", "back\\slash\\"},
            {"Greek", "Ηχογράφηση"},
            {"CJK", "录音 テスト 녹음"},
            {"emoji", "take 🎵🎸"},
        };
        // The table holds UTF-8 text, which fromUtf8 decodes for the Greek, CJK and emoji rows.
        for (const auto& row : names) QTest::newRow(row[0]) << QString::fromUtf8(row[1]);
    }

    void savedExactlySo() {
        QFETCH(QString, name);
        Enter(name);
        Save();
        QCOMPARE(Shown(), QStringList{});
        // Only the extension is added, and outer spaces stay: "  padded  " is saved as "  padded
        // .mp3".
        VerifySaved(name + QStringLiteral(".mp3"));
    }

    // The panel's own handling: the listing is filtered, nothing is saved.
    void wildcardBecomesTheFilter_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("listed");
        const QStringList wav{QStringLiteral("take1.wav")};
        // Of the three files in the folder, "*.wav" and "take?.wav" each match take1.wav alone.
        // "my take*" matches the name with spaces, which shows that the pattern is not split at a
        // space.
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
        const QString folder = Music(QStringLiteral("wild"));
        QVERIFY(QDir().mkpath(folder));
        for (const char* name : {"take1.wav", "other.mp3", "my take 2.mp3"})
            WriteAll(folder + QLatin1Char('/') + QLatin1String(name), "x");
        // Taken after the test files are written, for comparison once Save was pressed: a wildcard
        // must create nothing.
        const QStringList before = Entries(folder);
        SavePanel* panel = form_->PanelSaveDlg;
        panel->SetInitialDir(folder);
        // Waits for the first listing, which shows MP3 files only. As take1.wav is missing from
        // it, its later appearance must come from the typed filter.
        QTRY_COMPARE(panel->ListedNames(),
                     (QStringList{QStringLiteral("my take 2.mp3"), QStringLiteral("other.mp3")}));

        Enter(name);
        Save();
        // The listing may be refreshed through the event loop, so this polls until it matches or
        // times out.
        QTRY_COMPARE(panel->ListedNames(), listed);
        QCOMPARE(panel->FileNameEdit()->text(), name);
        QCOMPARE(Shown(), QStringList{});
        QCOMPARE(Entries(folder), before);
        // A filter is no attempt to save, so the remembered folder is left alone. The failed save
        // in nameTooLongThenAGoodOne does set it.
        QCOMPARE(lastSaveDir_, QStringLiteral("unchanged"));
        VerifyKeptOpen();
    }

    // 150 two-byte letters: 300 bytes, though only 150 characters.
    void nameTooLongThenAGoodOne() {
        // Common Linux file systems limit a name to 255 bytes, not characters. This one has 304
        // with ".mp3", so a check that counts its 154 characters would wrongly let it through.
        const QString tooLong(150, QChar(0x03B1));
        QCOMPARE(tooLong.toUtf8().size(), 300);
        Enter(tooLong);
        Save();
        QCOMPARE(
            Shown(),
            QStringList{
                QStringLiteral("E:Vantrel:Unable to save the file as \"%1\".\rFile name too long.")
                    .arg(Music(tooLong + QStringLiteral(".mp3")))});
        QCOMPARE(Entries(music_), QStringList{});
        // The chosen folder is remembered even though the save itself failed.
        QCOMPARE(lastSaveDir_, music_ + QLatin1Char('/'));
        VerifyKeptOpen();

        // Drops the error from the first attempt, so that the empty list below speaks for the
        // second one only.
        Prompt::ClearHistory();
        Enter(QStringLiteral("second try"));
        Save();
        QCOMPARE(Shown(), QStringList{});
        // Uses the same form and the same recording, which proves that the refused attempt left
        // both usable.
        VerifySaved(QStringLiteral("second try.mp3"));
    }
};

QTEST_MAIN(TFormSaveNamesTest)
#include "TFormSaveNames_test.moc"
