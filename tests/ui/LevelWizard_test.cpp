/*
 * Tests the level wizard against a sound card whose blocks are pumped by hand. A probe sits over
 * the card and the wizard over the probe; tests act on the wizard's controls, then compare pages,
 * gauges, the card's own state and the message boxes kept in Prompt's history. Some tests build
 * the window directly through open(), others go through runLevelOptimizer() or runWizardOnly(),
 * which return when the wizard is done. For those that need user actions, a zero timer is queued
 * before the call and does its checks and clicks from inside the running event loop.
 */
#include "ui/LevelWizard.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>
#include <QTimer>
#include <memory>
#include <stdexcept>

#include "audio/DefaultInput.h"
#include "files/AppFolder.h"
#include "recording/LevelProbe.h"
#include "support/CaptureTap.h"
#include "support/TestSoundCard.h"
#include "support/ToneCard.h"
#include "support/WizardParts.h"
#include "ui/LevelOptimizerRun.h"
#include "ui/Prompt.h"

using namespace vantrel;
using test::TestSoundCard;
using ui::LevelWizard;
using ui::Prompt;

namespace {

using enum test::ToneInput;

// The test card, whose start() may throw.
class ThrowingCapture : public test::CaptureTap {
public:
    using CaptureTap::CaptureTap;

    // Has to be set before the run that should fail, since it is read when listening starts.
    bool throwOnStart = false;

    // Throws before the base class is reached, so the sink is dropped and the start is not passed
    // on. An exception takes another path than a start that merely fails: errorEscapingTheRun
    // expects the exception's own text in the box, while failStart gives a fixed message.
    bool start(std::uint32_t sampleRate, int channels, audio::BlockSink sink) override {
        if (throwOnStart) throw std::runtime_error("capture went wrong");
        return CaptureTap::start(sampleRate, channels, std::move(sink));
    }
};

// The last box shown, as "caption|text|icon".
QString lastBox() {
    // back() on an empty history is undefined, so a missing box becomes a text that fails the
    // comparison readably.
    if (Prompt::history().empty()) return QStringLiteral("(none)");
    const Prompt::Shown& shown = Prompt::history().back();
    return QStringLiteral("%1|%2|%3")
        .arg(shown.caption, shown.text)
        .arg(shown.icon == Prompt::Icon::Error ? QStringLiteral("error") : QStringLiteral("other"));
}

// The close box of the modal wizard, also after a failed check.
void closeModal() {
    // Does nothing when no modal window is up, for instance when the run has already ended.
    if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
}

// Finds the window by type instead of asking for the modal one, so it does not depend on the
// wizard being modal, and leaves other top-level windows open.
void closeWizardOnly() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<LevelWizard*>(w)) w->close();
}

// A file that cannot be opened reads as empty, which fails a comparison with non-empty contents.
// Opened without the Text flag, so line ends are compared byte for byte.
QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

// Qt Test calls init() and cleanup() around each test function and each of its data rows, so a row
// starts with a new card and no window. The members are declared in the order they build on each
// other; the tests of the blocking runs use a local probe and leave probe_ and wizard_ null.
class LevelWizardTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TestSoundCard> card_;
    std::unique_ptr<recording::LevelProbe> probe_;
    std::unique_ptr<LevelWizard> wizard_;

    // Meant for one call per test: a second would destroy the old probe while the old wizard still
    // exists. The window is built but not shown. To make the set-up itself fail, set the card's
    // options before calling this; to fail later listening, set them afterwards.
    LevelWizard& open() {
        probe_ = std::make_unique<recording::LevelProbe>(*card_);
        wizard_ = std::make_unique<LevelWizard>(*probe_);
        return *wizard_;
    }

    // Picks the input on page 1 and starts the wizard: listening begins.
    void listen(LevelWizard& wizard, int input) {
        // The combo index is also the card's input index. Picking alone starts nothing on the
        // welcome page; the click on Start does.
        test::wizardParts(wizard).inputCombo->setCurrentIndex(input);
        test::wizardParts(wizard).startButton->click();
    }

    // One captured block and the step it brings to the window.
    void blocks(int n) {
        // The step reaches the window through the event loop, so events are handled after each
        // block before the next one is captured. With LoudLeft, 1 block takes the level from 100
        // to 99, 3 blocks to 97, and after 8 it stands at 94, where 10 blocks leave it too.
        for (int i = 0; i < n; ++i) {
            card_->pump(1);
            QCoreApplication::processEvents();
        }
    }

    // Asks the card and not the wizard, so a window that looks idle while capture goes on is
    // caught.
    bool listening() const { return card_->activity() != audio::Activity::Stopped; }
    // The identity of an input, as the settings window hands it to the run.
    std::string inputId(int input) {
        // Leaves the card open or closed as it was found. handBack() calls this after the run and
        // then checks that the card is closed: closing it here regardless would hide a run that
        // left it open, and leaving it open would fail a correct one.
        const bool wasOpen = card_->isOpen();
        if (!wasOpen) card_->open();
        const std::string id = audio::inputIdAt(card_->inputs(), input);
        if (!wasOpen) card_->close();
        return id;
    }

private slots:
    void initTestCase() { Prompt::setScripted(true); }

    // Prompt's history and queued answers are static and outlast a test, so they are emptied by
    // hand; the new card also drops options such as failOpen set by the test before.
    void init() {
        card_ = std::make_unique<TestSoundCard>(test::toneCard());
        Prompt::clearHistory();
        Prompt::setNextAnswers({});
    }

    // Takes things down in the reverse of the order they were built, the wizard before its probe
    // and the probe before the card. Runs after a failed check too, and resetting a null pointer
    // does nothing.
    void cleanup() {
        wizard_.reset();
        probe_.reset();
        card_.reset();
    }

    void windowAfterSetUp() {
        LevelWizard& wizard = open();
        QCOMPARE(wizard.windowTitle(), QStringLiteral("Vantrel"));
        QCOMPARE(wizard.size(), QSize(445, 307));
        QCOMPARE(wizard.pos(), QPoint(200, 105));
        QCOMPARE(test::wizardParts(wizard).pages->pageCount(), 3);
        QCOMPARE(test::wizardParts(wizard).pages->activePage(), 0);
        QCOMPARE(test::wizardParts(wizard).inputCombo->count(), 5);
        QCOMPARE(test::wizardParts(wizard).inputCombo->itemText(Peak121),
                 QStringLiteral("Peak 121"));
        // Nothing is picked until the user or the caller of the run chooses an input;
        // runLevelOptimizer() comes up with its input already selected.
        QCOMPARE(test::wizardParts(wizard).inputCombo->currentIndex(), -1);
        QCOMPARE(test::wizardParts(wizard).levelSlider->value(), 1);
        QCOMPARE(test::wizardParts(wizard).levelSlider->minimum(), 1);
        QCOMPARE(test::wizardParts(wizard).levelSlider->maximum(), 100);
        QCOMPARE(test::wizardParts(wizard).decideGroup->title(), QStringLiteral("Volume to Use"));
        QCOMPARE(test::wizardParts(wizard).leftGauge->maximum(), 128);
        QCOMPARE(test::wizardParts(wizard).optimizerGauge->maximum(), 100);
        QVERIFY(!test::wizardParts(wizard).skipWelcomeCheck->isChecked());
        QVERIFY(!listening());
        QVERIFY(Prompt::history().empty());
    }

    // Which of the form's own controls each page shows, and where.
    void buttonsPerPage_data() {
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("shown");  // b back, n next, f finish, c skipWelcomeCheck
        QTest::addColumn<int>("backLeft");
        QTest::addColumn<int>("nextLeft");
        // Positions are compared for hidden buttons as well: the welcome page shows neither Back
        // nor Next, yet they must sit at 179 and 271.
        QTest::newRow("welcome") << 0 << QStringLiteral("c") << 179 << 271;
        QTest::newRow("listening") << 1 << QStringLiteral("n") << 179 << 356;
        QTest::newRow("fine-tune") << 2 << QStringLiteral("bf") << 271 << 356;
    }
    void buttonsPerPage() {
        QFETCH(int, page);
        QFETCH(QString, shown);
        QFETCH(int, backLeft);
        QFETCH(int, nextLeft);
        LevelWizard& wizard = open();
        test::wizardParts(wizard).inputCombo->setCurrentIndex(Quiet);
        // Turns the pages directly, since the welcome page shows no Next button to click.
        for (int n = 0; n < page; ++n) test::wizardParts(wizard).pages->nextPage();
        QString visible;
        // The window is never shown here, so isVisible() would be false for every control;
        // isVisibleTo() tells whether it would appear along with the window. The letters are added
        // in the fixed order b, n, f, c, which the data rows must follow.
        if (test::wizardParts(wizard).backButton->isVisibleTo(&wizard)) visible += QLatin1Char('b');
        if (test::wizardParts(wizard).nextButton->isVisibleTo(&wizard)) visible += QLatin1Char('n');
        if (test::wizardParts(wizard).finishButton->isVisibleTo(&wizard))
            visible += QLatin1Char('f');
        if (test::wizardParts(wizard).skipWelcomeCheck->isVisibleTo(&wizard))
            visible += QLatin1Char('c');
        QCOMPARE(visible, shown);
        QCOMPARE(test::wizardParts(wizard).backButton->x(), backLeft);
        QCOMPARE(test::wizardParts(wizard).nextButton->x(), nextLeft);
    }

    // Only Finish and the close box end the wizard: Escape on any page, from
    // whichever control has the keyboard, leaves it open and listening on.
    void escapeKeepsItOpen_data() {
        QTest::addColumn<int>("page");
        QTest::newRow("welcome") << 0;
        QTest::newRow("listening") << 1;
        QTest::newRow("fine-tune") << 2;
    }
    void escapeKeepsItOpen() {
        QFETCH(int, page);
        LevelWizard& wizard = open();
        test::wizardParts(wizard).inputCombo->setCurrentIndex(Quiet);
        wizard.show();
        QVERIFY(QTest::qWaitForWindowExposed(&wizard));
        for (int n = 0; n < page; ++n) test::wizardParts(wizard).pages->nextPage();
        // QDialog by default rejects on Escape, which hides it and emits finished, so both the
        // signal and the visibility are checked.
        QSignalSpy finished(&wizard, &QDialog::finished);
        QTest::keyClick(&wizard, Qt::Key_Escape);
        // The focused control may handle the key itself or pass it up to the dialog, so it gets a
        // key press of its own.
        if (QWidget* focused = wizard.focusWidget()) QTest::keyClick(focused, Qt::Key_Escape);
        QVERIFY(wizard.isVisible());
        QCOMPARE(finished.count(), 0);
        QCOMPARE(listening(), page == 1);
        wizard.close();
        QVERIFY(!wizard.isVisible());
    }

    // The gauges show the peaks the probe hears and the level it sets.
    void gaugesShowWhatIsHeard_data() {
        QTest::addColumn<int>("input");
        QTest::addColumn<int>("left");
        QTest::addColumn<int>("right");
        QTest::addColumn<int>("level");
        // The casts are needed because the column is declared int and Qt Test refuses a value of
        // another type. Loud left ends with peaks 120 and 12 at level 94; loud right peaks at 128
        // on the right, yet the level stays at 100.
        QTest::newRow("loud left") << int(LoudLeft) << 120 << 12 << 94;
        QTest::newRow("loud right") << int(LoudRight) << 12 << 128 << 100;
    }
    void gaugesShowWhatIsHeard() {
        QFETCH(int, input);
        QFETCH(int, left);
        QFETCH(int, right);
        QFETCH(int, level);
        LevelWizard& wizard = open();
        listen(wizard, input);
        QVERIFY(listening());
        // Listening starts from full level, before any block has been heard.
        QCOMPARE(wizard.optimizerLevel(), 100);
        blocks(10);
        QCOMPARE(test::wizardParts(wizard).leftGauge->value(), left);
        QCOMPARE(test::wizardParts(wizard).rightGauge->value(), right);
        QCOMPARE(wizard.optimizerLevel(), level);
        QCOMPARE(test::wizardParts(wizard).optimizerGauge->text(),
                 QStringLiteral("%1%").arg(level));
        QCOMPARE(card_->inputLevel(input), level);
        // Leaving the page ends listening before a step still on its way arrives.
        card_->pump(1);
        // The block just pumped has not had its events handled, so the click comes first and the
        // processing after it would deliver the late step. The level must come out unchanged.
        test::wizardParts(wizard).nextButton->click();
        QCoreApplication::processEvents();
        QVERIFY(!listening());
        QCOMPARE(test::wizardParts(wizard).levelSlider->value(), level);
        QCOMPARE(wizard.optimizerLevel(), level);
    }

    void fineTuneAndBack() {
        LevelWizard& wizard = open();
        listen(wizard, LoudLeft);
        blocks(8);
        QCOMPARE(wizard.optimizerLevel(), 94);
        test::wizardParts(wizard).nextButton->click();
        QCOMPARE(test::wizardParts(wizard).pages->activePage(), 2);
        QVERIFY(!listening());
        QCOMPARE(test::wizardParts(wizard).levelSlider->value(), 94);
        QCOMPARE(test::wizardParts(wizard).decideGroup->title(),
                 QStringLiteral("Volume to Use: 94%"));
        test::wizardParts(wizard).levelSlider->setValue(87);
        QCOMPARE(test::wizardParts(wizard).decideGroup->title(),
                 QStringLiteral("Volume to Use: 87%"));
        QCOMPARE(card_->inputLevel(LoudLeft), 94);  // the slider leaves the device alone

        // Going back starts the measurement again from 100 instead of going on from 94, and sets
        // the device to 100 too. The slider keeps the user's 87 throughout, which is why closing
        // on page 2 after page 3 still hands back the user's choice.
        test::wizardParts(wizard).backButton->click();
        QCOMPARE(test::wizardParts(wizard).pages->activePage(), 1);
        QVERIFY(listening());
        QCOMPARE(wizard.optimizerLevel(), 100);
        QCOMPARE(card_->inputLevel(LoudLeft), 100);
        blocks(1);
        QCOMPARE(wizard.optimizerLevel(), 99);
        QCOMPARE(test::wizardParts(wizard).levelSlider->value(), 87);
    }

    // The device cannot be opened when listening would start: the level bar
    // still shows 100, and Next and Finish hand back 100.
    void failedFirstListeningHandsBack100() {
        LevelWizard& wizard = open();
        QCOMPARE(wizard.optimizerLevel(), 100);
        // Set after open(), so that set-up succeeds and the failure meets the first listening
        // instead; setUpFailures() covers the other case.
        card_->options().failOpen = true;
        listen(wizard, LoudLeft);
        QVERIFY(!listening());
        QCOMPARE(wizard.optimizerLevel(), 100);
        card_->options().failOpen = false;
        test::wizardParts(wizard).nextButton->click();
        QCOMPARE(test::wizardParts(wizard).levelSlider->value(), 100);
    }

    void listeningFailures() {
        LevelWizard& wizard = open();
        listen(wizard, LoudLeft);
        blocks(3);
        QCOMPARE(wizard.optimizerLevel(), 97);

        card_->options().failOpen = true;
        const test::WizardParts parts = test::wizardParts(wizard);
        // Picks the same input again to restart listening. setCurrentIndex() with an unchanged
        // index would emit no change signal, hence the helper.
        test::pickInput(parts, parts.inputCombo->currentIndex());
        QCOMPARE(lastBox(), QStringLiteral("Vantrel 2004|Unable to start the default recording "
                                           "device.|error"));
        QVERIFY(!listening());
        QCOMPARE(parts.leftGauge->value(), 0);
        // The device never opened, so the last level, 97, stays as it was while the gauge drops to
        // 0.
        QCOMPARE(wizard.optimizerLevel(), 97);

        card_->options().failOpen = false;
        card_->options().failStart = true;
        test::pickInput(parts, parts.inputCombo->currentIndex());
        QCOMPARE(lastBox(),
                 QStringLiteral("Vantrel 2004|Unable to start the selected channel.|error"));
        QVERIFY(!listening());
        // Here the device opens and only the start fails. The input has been switched on and its
        // level set to 100 before that, so the 97 from earlier is gone.
        QVERIFY(card_->isInputOn(LoudLeft));
        QCOMPARE(card_->inputLevel(LoudLeft), 100);
        QCOMPARE(wizard.optimizerLevel(), 100);
        QCOMPARE(int(Prompt::history().size()), 2);
    }

    // Set-up failures end the program, whichever way the wizard was opened.
    void setUpFailures_data() {
        QTest::addColumn<bool>("modal");
        QTest::newRow("own window") << false;
        QTest::newRow("from the main window") << true;
    }
    void setUpFailures() {
        QFETCH(bool, modal);
        const QString box = QStringLiteral("Error|Can't start default recording device|error");
        card_->options().failOpen = true;
        // The modal route reports the failure in result.ended and the window's own route in
        // setupFailed(); both must show exactly one box and leave the card closed. No timer is
        // needed, as the failed run returns without waiting for a user.
        if (modal) {
            QWidget main;
            recording::LevelProbe probe(*card_);
            const ui::OptimizerResult result =
                ui::runLevelOptimizer(probe, &main, inputId(2), false);
            QVERIFY(result.ended);
        } else {
            QVERIFY(open().setupFailed());
        }
        QCOMPARE(lastBox(), box);
        QCOMPARE(int(Prompt::history().size()), 1);
        QVERIFY(!card_->isOpen());
    }

    // What the main window gets back from a modal run.
    void handBack_data() {
        QTest::addColumn<bool>("hideWelcome");
        QTest::addColumn<QString>(
            "moves");  // s start, b blocks, n next, v slider to 90, k back, p pick input 3
        QTest::addColumn<int>("input");
        QTest::addColumn<int>("level");
        QTest::newRow("closed on page 1") << false << QString() << 0 << 100;
        // The eight blocks bring the measured level to 94, but 100 is handed back, because a level
        // counts only once page 3 has been reached.
        QTest::newRow("closed on page 2 before page 3")
            << false << QStringLiteral("sb") << 0 << 100;
        // Eight blocks give 94, Next carries that to the slider, the user sets 90, and Back with
        // eight more blocks measures again. The result is still 90, the slider's value, and not
        // the new measurement.
        QTest::newRow("closed on page 2 after page 3")
            << false << QStringLiteral("sbnvkb") << 0 << 90;
        QTest::newRow("closed on page 3") << false << QStringLiteral("sbn") << 0 << 94;
        QTest::newRow("another input picked") << false << QStringLiteral("spb") << 3 << 100;
        // With the welcome page skipped, the wizard is listening as soon as it opens, so the moves
        // need no s.
        QTest::newRow("welcome hidden") << true << QStringLiteral("b") << 0 << 100;
    }
    void handBack() {
        QFETCH(bool, hideWelcome);
        QFETCH(QString, moves);
        QFETCH(int, input);
        QFETCH(int, level);
        QWidget main;
        bool acted = false;
        // Must be queued before runLevelOptimizer(), which does not return until the wizard
        // closes. The locals captured by reference outlive the timer's work, since it happens
        // inside that call.
        QTimer::singleShot(0, [&] {
            auto* wizard = main.findChild<LevelWizard*>();
            // A failed QVERIFY returns from the lambda at once; the guard still closes the wizard,
            // without which the run would never return. After the last move it is also what ends a
            // normal run.
            const auto closeBox = qScopeGuard([] { closeModal(); });
            QVERIFY(wizard && wizard->isVisible());
            QCOMPARE(test::wizardParts(*wizard).inputCombo->currentIndex(), int(LoudLeft));
            QCOMPARE(test::wizardParts(*wizard).pages->activePage(), hideWelcome ? 1 : 0);
            QCOMPARE(listening(), hideWelcome);
            // Demands that the check box is out of sight when the welcome page is skipped, and
            // nothing in the other case.
            QVERIFY(!test::wizardParts(*wizard).skipWelcomeCheck->isVisible() || !hideWelcome);
            for (QChar move : moves) {
                switch (move.toLatin1()) {
                    case 's':
                        test::wizardParts(*wizard).startButton->click();
                        break;
                    case 'b':
                        blocks(8);
                        break;
                    case 'n':
                        test::wizardParts(*wizard).nextButton->click();
                        break;
                    case 'v':
                        test::wizardParts(*wizard).levelSlider->setValue(90);
                        break;
                    case 'k':
                        test::wizardParts(*wizard).backButton->click();
                        break;
                    case 'p':
                        test::pickInput(test::wizardParts(*wizard), 3);
                        break;
                }
            }
            // Stays false if the timer never fired or a check above returned early, so the test
            // cannot pass without its moves having been made.
            acted = true;
        });
        recording::LevelProbe probe(*card_);
        const ui::OptimizerResult result =
            ui::runLevelOptimizer(probe, &main, inputId(LoudLeft), hideWelcome);
        QVERIFY(acted);
        QVERIFY(!result.ended);
        QCOMPARE(result.inputId, inputId(input));
        QCOMPARE(result.level, level);
        QCOMPARE(result.hideWizardWelcome, hideWelcome);
        // The wizard is a child of main, so it has to be destroyed by the run itself and not left
        // for main to delete.
        QVERIFY(main.findChild<LevelWizard*>() == nullptr);
        QVERIFY(!listening());
        QVERIFY(!card_->isOpen());  // handed back closed
        QVERIFY(Prompt::history().empty());
    }

    // An error escaping the run is reported after the values came back.
    void errorEscapingTheRun() {
        ThrowingCapture capture(*card_);
        capture.throwOnStart = true;
        recording::LevelProbe probe(capture);
        QWidget main;
        // Skipping the welcome page makes the run start listening by itself, so the exception
        // comes without any click and no timer is needed to close the window. The input passed in
        // and level 100 must survive it.
        const ui::OptimizerResult result =
            ui::runLevelOptimizer(probe, &main, inputId(Peak120), true);
        QVERIFY(!result.ended);
        QCOMPARE(result.inputId, inputId(Peak120));
        QCOMPARE(result.level, 100);
        QVERIFY(result.hideWizardWelcome);
        QCOMPARE(lastBox(), QStringLiteral("Vantrel|capture went wrong|error"));
        QVERIFY(main.findChild<LevelWizard*>() == nullptr);
        QVERIFY(!card_->isOpen());
    }

    void wizardOnly() {
        const QString settings =
            QString::fromStdString(files::appFolder()) + QStringLiteral("vantrel.ini");
        // Every value here differs from what the wizard shows below: welcome page up and its box
        // unchecked, no input picked, slider at 1. That proves this run does not take the stored
        // settings, and the byte comparison at the end that it does not write them.
        const QByteArray stored = "[Recorder]\nChannel=2\nVolume=40\nHideWiz1=1\n";
        {
            // The block closes the file, and so flushes it, before the folder is listed and the
            // wizard runs.
            QFile file(settings);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(stored);
        }
        // Compared again after the run, to catch a file that the wizard created or removed next to
        // the settings.
        const QStringList before = QDir(QString::fromStdString(files::appFolder())).entryList();
        bool looked = false;
        QTimer::singleShot(0, [&] {
            const auto closeBox = qScopeGuard([] { closeWizardOnly(); });
            LevelWizard* wizard = nullptr;
            int visible = 0;
            for (QWidget* w : QApplication::topLevelWidgets()) {
                if (auto* found = qobject_cast<LevelWizard*>(w)) wizard = found;
                if (w->isVisible()) ++visible;
            }
            QVERIFY(wizard && wizard->isVisible());
            // The wizard must be the sole visible top-level window, with no main window behind it.
            QCOMPARE(visible, 1);
            QCOMPARE(test::wizardParts(*wizard).pages->activePage(), 0);
            QVERIFY(test::wizardParts(*wizard).skipWelcomeCheck->isVisible());
            QVERIFY(!test::wizardParts(*wizard).skipWelcomeCheck->isChecked());
            QCOMPARE(test::wizardParts(*wizard).levelSlider->value(), 1);
            test::wizardParts(*wizard).startButton->click();
            QCOMPARE(test::wizardParts(*wizard).inputCombo->currentIndex(), -1);
            QVERIFY(listening());  // with no input picked
            QCOMPARE(wizard->optimizerLevel(), 100);
            looked = true;
        });
        recording::LevelProbe probe(*card_);
        QCOMPARE(ui::runWizardOnly(probe), 0);
        QVERIFY(looked);
        QCOMPARE(readAll(settings), stored);
        QCOMPARE(QDir(QString::fromStdString(files::appFolder())).entryList(), before);
        QVERIFY(!card_->isOpen());
    }

    void wizardOnlyWithoutDevices() {
        card_->options().failOpen = true;
        recording::LevelProbe probe(*card_);
        // The failed set-up returns 1, against 0 for a wizard closed normally, and returns without
        // waiting, so no timer is queued.
        QCOMPARE(ui::runWizardOnly(probe), 1);
        QCOMPARE(lastBox(), QStringLiteral("Error|Can't start default recording device|error"));
    }
};

// The Q_OBJECT class is defined in this source file, so its moc output has to be included here,
// after the class.
QTEST_MAIN(LevelWizardTest)
#include "LevelWizard_test.moc"
