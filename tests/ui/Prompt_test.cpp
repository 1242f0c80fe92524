/*
 * Opens a modal message box through Prompt::ask, answers it while it is open, and compares what it
 * displayed and what it returned. A data function supplies the rows: button set, way of closing,
 * expected answer, text given and text expected in the box. Since ask() does not return until the
 * box is closed, the test queues a callback beforehand; that callback copies the box's properties
 * into locals and then presses a key or a button. Control then comes back from ask() and the
 * comparisons run.
 */
#include "ui/Prompt.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QtTest>

using vantrel::ui::Prompt;

// The real message box: its caption, icon, buttons and text, and the answer
// each way of closing it gives.
class PromptTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test pairs the two functions by name: this one fills the table, then realBox() runs once
    // for each row. Values are streamed in column order, and the enums travel as int, so no
    // metatype has to be declared for them.
    void realBox_data() {
        QTest::addColumn<int>("buttons");
        QTest::addColumn<QString>("press");  // "yes", "no", "ok", "escape", "enter"
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        const QString saved = QStringLiteral("File's been saved.\rClick to play now.");
        // A lone carriage return in the text is expected to reach the box as a line feed; the two
        // strings differ in that one character.
        const QString shown = QStringLiteral("File's been saved.\nClick to play now.");
        QTest::newRow("Yes") << int(Prompt::Buttons::YesNo) << "yes" << int(Prompt::Answer::Yes)
                             << saved << shown;
        QTest::newRow("No") << int(Prompt::Buttons::YesNo) << "no" << int(Prompt::Answer::No)
                            << saved << shown;
        QTest::newRow("Escape is No")
            << int(Prompt::Buttons::YesNo) << "escape" << int(Prompt::Answer::No) << saved << shown;
        QTest::newRow("Enter is Yes")
            << int(Prompt::Buttons::YesNo) << "enter" << int(Prompt::Answer::Yes) << saved << shown;
        // The question whose Yes loses something: neither key gives that Yes.
        QTest::newRow("keep: Enter is No") << int(Prompt::Buttons::YesNoKeep) << "enter"
                                           << int(Prompt::Answer::No) << saved << shown;
        QTest::newRow("keep: Escape is No") << int(Prompt::Buttons::YesNoKeep) << "escape"
                                            << int(Prompt::Answer::No) << saved << shown;
        QTest::newRow("keep: Yes on purpose") << int(Prompt::Buttons::YesNoKeep) << "yes"
                                              << int(Prompt::Answer::Yes) << saved << shown;
        // A typed file name is shown as typed, never as markup.
        const QString markup =
            QStringLiteral("Unable to save the file as \"<b>x</b><img src=y>\".");
        // Read as rich text this would turn into bold type and an image. Given and shown are the
        // same string, because nothing in it is to be converted.
        QTest::newRow("markup stays text")
            << int(Prompt::Buttons::Ok) << "ok" << int(Prompt::Answer::Ok) << markup << markup;
        QTest::newRow("OK") << int(Prompt::Buttons::Ok) << "ok" << int(Prompt::Answer::Ok) << saved
                            << shown;
        // A carriage return before a line feed breaks the line once, not twice.
        QTest::newRow("CR LF") << int(Prompt::Buttons::Ok) << "ok" << int(Prompt::Answer::Ok)
                               << QStringLiteral("One\r\nTwo\rThree\nFour")
                               << QStringLiteral("One\nTwo\nThree\nFour");
    }
    void realBox() {
        QFETCH(int, buttons);
        QFETCH(QString, press);
        QFETCH(int, answer);
        QFETCH(QString, text);
        QFETCH(QString, shown);
        // With scripting off, ask() opens a real QMessageBox for the callback to find.
        Prompt::setScripted(false);
        QString seenText, seenCaption;
        // The starting values differ from the expected ones, so a callback that never ran shows up
        // as a failed comparison below.
        QMessageBox::Icon seenIcon = QMessageBox::NoIcon;
        Qt::TextFormat seenFormat = Qt::AutoText;
        // The zero delay means the next pass of an event loop, which here is the one ask() runs.
        // Called directly, the lambda would find no modal widget yet.
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            QVERIFY(box);
            seenText = box->text();
            seenCaption = box->windowTitle();
            seenIcon = box->icon();
            seenFormat = box->textFormat();
            // Both keys go to the box and not to a button, so the rows test which button the box
            // itself treats as its default and which as its escape.
            if (press == QLatin1String("escape"))
                QTest::keyClick(box, Qt::Key_Escape);
            else if (press == QLatin1String("enter"))
                QTest::keyClick(box, Qt::Key_Return);
            else if (press == QLatin1String("yes"))
                box->button(QMessageBox::Yes)->click();
            else if (press == QLatin1String("no"))
                box->button(QMessageBox::No)->click();
            else
                box->button(QMessageBox::Ok)->click();
        });
        const Prompt::Answer got = Prompt::ask(nullptr, vantrel::ui::MessageCaption, text,
                                               Prompt::Icon::Question, Prompt::Buttons(buttons));
        QCOMPARE(int(got), answer);
        QCOMPARE(seenCaption, QStringLiteral("Vantrel"));
        QCOMPARE(seenText, shown);
        QCOMPARE(seenIcon, QMessageBox::Question);
        // box->text() returns the same string whatever the format, so this check, and not the text
        // comparison, proves that markup is displayed as typed.
        QCOMPARE(seenFormat, Qt::PlainText);
    }
};

QTEST_MAIN(PromptTest)
#include "Prompt_test.moc"
