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
    void realBox_data() {
        QTest::addColumn<int>("buttons");
        QTest::addColumn<QString>("press");  // "yes", "no", "ok", "escape"
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        const QString saved = QStringLiteral("File's been saved.\rClick to play now.");
        const QString shown = QStringLiteral("File's been saved.\nClick to play now.");
        QTest::newRow("Yes") << int(Prompt::Buttons::YesNo) << "yes" << int(Prompt::Answer::Yes)
                             << saved << shown;
        QTest::newRow("No") << int(Prompt::Buttons::YesNo) << "no" << int(Prompt::Answer::No)
                            << saved << shown;
        QTest::newRow("Escape is No")
            << int(Prompt::Buttons::YesNo) << "escape" << int(Prompt::Answer::No) << saved << shown;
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
        Prompt::setScripted(false);
        QString seenText, seenCaption;
        QMessageBox::Icon seenIcon = QMessageBox::NoIcon;
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            QVERIFY(box);
            seenText = box->text();
            seenCaption = box->windowTitle();
            seenIcon = box->icon();
            if (press == QLatin1String("escape"))
                QTest::keyClick(box, Qt::Key_Escape);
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
    }
};

QTEST_MAIN(PromptTest)
#include "Prompt_test.moc"
