/*
 * Drives a three-page wizard through its public calls and checks which page is active, which
 * widget the stack shows and which handlers ran, in order. Qt Test calls init() and cleanup()
 * around every test function and data row, so each starts with a fresh wizard and an empty
 * journal. The handlers append to that shared journal, and a test that cares only about later
 * moves calls start() first and then clears it.
 */
#include "ui/WizardPages.h"

#include <QStackedWidget>
#include <QStringList>
#include <QTest>

using vantrel::ui::WizardPages;

// Three pages whose handlers write what ran into a journal.
class WizardPagesTest : public QObject {
    Q_OBJECT

    WizardPages* pages_ = nullptr;
    QStringList journal_;

    // n is captured by value, so each handler keeps its own page number after the loop ends.
    void build() {
        pages_ = new WizardPages;
        journal_.clear();
        for (int n = 0; n < 3; ++n) {
            pages_->addPage(
                new QWidget, [this, n] { journal_ << QStringLiteral("page %1").arg(n); },
                [this, n] { journal_ << QStringLiteral("exit %1").arg(n); });
        }
    }

    // Asks the stack itself, so that activePage() is checked against what is really displayed.
    QWidget* shown() const { return pages_->findChild<QStackedWidget*>()->currentWidget(); }

private slots:
    void init() { build(); }
    // The wizard has no parent, so nothing else would delete it.
    void cleanup() { delete pages_; }

    void startShowsTheFirstPageOnce() {
        QCOMPARE(pages_->activePage(), -1);
        pages_->start();
        // The second call must not greet page 0 again: the journal below holds a single entry.
        pages_->start();
        QCOMPARE(pages_->activePage(), 0);
        QCOMPARE(shown(), pages_->page(0));
        QCOMPARE(journal_, QStringList{QStringLiteral("page 0")});
    }

    // The page left says goodbye before the new one is shown and greeted.
    void exitThenShowThenPageHandler() {
        pages_->start();
        journal_.clear();
        // Replaces the handler from build(). The comparison is journaled as 1 or 0, so "sees 1"
        // means page 1 was already current when its handler ran.
        pages_->setPageHandler(1, [this] {
            journal_ << QStringLiteral("page 1 sees %1").arg(shown() == pages_->page(1));
        });
        pages_->setExitHandler(0, [this] {
            journal_ << QStringLiteral("exit 0 sees %1").arg(shown() == pages_->page(0));
        });
        pages_->nextPage();
        QCOMPARE(journal_,
                 (QStringList{QStringLiteral("exit 0 sees 1"), QStringLiteral("page 1 sees 1")}));
    }

    void operations_data() {
        QTest::addColumn<QString>("moves");  // n: next, p: previous, digit: activate
        QTest::addColumn<int>("active");
        QTest::addColumn<QStringList>("ran");
        // ran: the handlers in order, comma-separated.
        auto row = [](const char* name, const char* moves, int active, const char* ran) {
            // SkipEmptyParts turns "" into an empty list; without it the list would hold one empty
            // string and never equal an empty journal.
            QTest::newRow(name) << QString::fromLatin1(moves) << active
                                << QString::fromLatin1(ran).split(QLatin1Char(','),
                                                                  Qt::SkipEmptyParts);
        };
        row("next twice", "nn", 2, "exit 0,page 1,exit 1,page 2");
        // Pages run from 0 to 2, so the third and fourth "n" change nothing and run no handler.
        row("past the last", "nnnn", 2, "exit 0,page 1,exit 1,page 2");
        row("before the first", "p", 0, "");
        row("back from the last", "nnp", 1, "exit 0,page 1,exit 1,page 2,exit 2,page 1");
        row("activate by number", "2", 2, "exit 0,page 2");
        row("activate the active page", "0", 0, "");
        row("activate the active page later", "11", 1, "exit 0,page 1");
        row("activate out of range", "9", 0, "");
    }

    void operations() {
        QFETCH(QString, moves);
        QFETCH(int, active);
        QFETCH(QStringList, ran);
        pages_->start();
        journal_.clear();
        for (QChar move : moves) {
            if (move == QLatin1Char('n'))
                pages_->nextPage();
            else if (move == QLatin1Char('p'))
                pages_->previousPage();
            else
                pages_->activatePage(move.digitValue());
        }
        QCOMPARE(pages_->activePage(), active);
        QCOMPARE(shown(), pages_->page(active));
        QCOMPARE(journal_, ran);
    }
};

QTEST_MAIN(WizardPagesTest)
#include "WizardPages_test.moc"
