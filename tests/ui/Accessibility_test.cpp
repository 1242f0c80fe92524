// What screen readers find in each window (every control named, with the
// right role, fields tied to their captions, sliders saying what their value
// means), what they are told (notices, state changes), and the keyboard alone
// driving the settings and control windows.

#include <QAccessible>
#include <QApplication>
#include <QSignalSpy>
#include <QtTest>
#include <memory>

#include "AppFixture.h"
#include "recording/LevelIcon.h"
#include "recording/LevelProbe.h"
#include "support/SaveWindowHarness.h"
#include "support/ToneCard.h"
#include "support/WizardParts.h"
#include "ui/ControlWindow.h"
#include "ui/LevelWizard.h"
#include "ui/LinkOpener.h"

using namespace vantrel;
using recording::RecorderState;
using ui::ControlWindow;

namespace {

// Each interface below root, depth first.
void collect(QAccessibleInterface* root, QList<QAccessibleInterface*>& into) {
    // A parent goes in before its children and siblings keep their order, so the list reads as a
    // screen reader would walk the window. The root itself is left out.
    for (int i = 0; i < root->childCount(); ++i) {
        QAccessibleInterface* child = root->child(i);
        // Qt may return null for a child that has no interface; it is passed over, not followed.
        if (!child) continue;
        into << child;
        collect(child, into);
    }
}

// Asked anew at each call, so names and states are those of the moment. The interfaces belong to
// Qt and must not be deleted, nor kept once their widgets are gone.
QList<QAccessibleInterface*> tree(QWidget* window) {
    QList<QAccessibleInterface*> all;
    collect(QAccessible::queryAccessibleInterface(window), all);
    return all;
}

// The roles that must have a name. Progress bars and notifications take no input but are here
// because their name is what gives their content a meaning. A role not listed is passed over
// without a word, so a new kind of control has to be added to be checked.
bool interactive(QAccessible::Role role) {
    switch (role) {
        case QAccessible::Button:
        case QAccessible::ButtonMenu:
        case QAccessible::ButtonDropDown:
        case QAccessible::CheckBox:
        case QAccessible::RadioButton:
        case QAccessible::ComboBox:
        case QAccessible::EditableText:
        case QAccessible::Slider:
        case QAccessible::SpinBox:
        case QAccessible::Link:
        case QAccessible::ProgressBar:
        case QAccessible::Notification:
            return true;
        default:
            return false;
    }
}

QString describe(QAccessibleInterface* iface) {
    // An interface can stand for a part of a widget, such as an item, and then has no object; the
    // message shows a question mark and an empty name for it.
    QObject* o = iface->object();
    return QStringLiteral("%1 '%2' (role 0x%3)")
        .arg(o ? QLatin1String(o->metaObject()->className()) : QLatin1String("?"),
             o ? o->objectName() : QString())
        .arg(int(iface->role()), 0, 16);
}

QAccessibleInterface* face(QObject* object) {
    return QAccessible::queryAccessibleInterface(object);
}

// What a screen reader calls a control. Qt names a list by its value on
// Linux and leaves its name to the label it is tied to.
QString spokenName(QAccessibleInterface* iface) {
    // All but lists are asked for their own name. A list is asked for its label, without the final
    // colon: a label "Genre:" gives "Genre". With no label the answer is empty, and
    // unnamedControls then reports the list.
    if (iface->role() != QAccessible::ComboBox) return iface->text(QAccessible::Name);
    const auto labels = iface->relations(QAccessible::Label);
    if (labels.isEmpty()) return QString();
    QString name = labels.first().first->text(QAccessible::Name);
    if (name.endsWith(QLatin1Char(':'))) name.chop(1);
    return name;
}

// The controls shown that a screen reader could only call by their role.
QStringList unnamedControls(QWidget* window) {
    // Hidden controls are left out, as a reader does not come to them, and a name of blanks counts
    // as none.
    QStringList unnamed;
    for (QAccessibleInterface* iface : tree(window))
        if (interactive(iface->role()) && !iface->state().invisible &&
            spokenName(iface).trimmed().isEmpty())
            unnamed << describe(iface);
    return unnamed;
}

// The names of the interfaces of one role below window, in tree order.
QStringList namesOfRole(QWidget* window, QAccessible::Role role) {
    // Hidden ones are left out here too, so of a window with several pages only the page shown is
    // listed.
    QStringList names;
    for (QAccessibleInterface* iface : tree(window))
        if (iface->role() == role && !iface->state().invisible)
            names << iface->text(QAccessible::Name);
    return names;
}

QStringList words(std::initializer_list<const char*> list) {
    QStringList words;
    for (const char* w : list) words << QString::fromUtf8(w);
    return words;
}

}  // namespace

// Qt Test runs the private slots in the order they stand. One with a partner ending in _data runs
// once for each row of it, and init() and cleanup() go around every such run. The window of a run
// lives in the members, so that it outlasts open() and cleanup() can take it down. openForm(),
// closeForm() and form_ come from the harness.
class AccessibilityTest : public QObject, test::SaveWindowHarness {
    Q_OBJECT

    // The windows under test, made by name.
    std::unique_ptr<test::TestSoundCard> card_;
    // Holds a reference to the card, as the probe does, and the wizard holds one to the probe. The
    // members stand in that order, so that the ones referred to are destroyed last.
    std::unique_ptr<test::App> app_;
    std::unique_ptr<recording::LevelProbe> probe_;
    std::unique_ptr<ui::LevelWizard> wizard_;
    std::unique_ptr<ControlWindow> control_;
    std::unique_ptr<ui::NoticePopup> notices_;
    QStringList opened_;  // links handed to the desktop

    // Gives the window by its name in the test data. The pointer is borrowed: a member goes on
    // owning the window until cleanup(). Null means an unknown name or an application that did not
    // start, so each caller checks it first.
    QWidget* open(const QString& window) {
        if (window == QLatin1String("settings")) {
            card_ = std::make_unique<test::TestSoundCard>(test::namedInputs());
            app_ = std::make_unique<test::App>(*card_);
            if (!app_->started()) return nullptr;
            app_->window->present();
            return app_->window;
        }
        if (window == QLatin1String("save as")) {
            openForm(QByteArray(4096, 'x'));
            return form_.get();
        }
        if (window.startsWith(QLatin1String("wizard"))) {
            card_ = std::make_unique<test::TestSoundCard>(test::toneCard());
            probe_ = std::make_unique<recording::LevelProbe>(*card_);
            wizard_ = std::make_unique<ui::LevelWizard>(*probe_);
            // The last character of the name is the page, counted from 1, while the pages count
            // from 0: "wizard 2" activates page 1. The name must end in a digit.
            test::wizardParts(*wizard_).pages->activatePage(window.back().digitValue() - 1);
            wizard_->show();
            return wizard_.get();
        }
        if (window == QLatin1String("control")) {
            control_ = std::make_unique<ControlWindow>(QStringLiteral("No system tray was found."));
            control_->show();
            return control_.get();
        }
        if (window == QLatin1String("notice")) {
            notices_ = std::make_unique<ui::NoticePopup>();
            // The line break is given as a carriage return on purpose:
            // noticeIsANotificationWithItsText() expects it as a newline.
            notices_->showNotice(QStringLiteral("File's been saved.\rClick to play now."),
                                 QStringLiteral("/tmp/x.mp3"));
            // value(0) gives null and does not assert when no notice came up, so the caller's
            // check can report it.
            return notices_->openWindows().value(0);
        }
        return nullptr;
    }

    // Rows for tests that go through all the windows. The names must be ones that open() knows,
    // and each is also the row's name, so a failure tells which window it was.
    static void windowsData() {
        QTest::addColumn<QString>("window");
        for (const char* w :
             {"settings", "save as", "wizard 1", "wizard 2", "wizard 3", "control", "notice"})
            QTest::newRow(w) << QString::fromLatin1(w);
    }

private slots:
    void initTestCase() {
        ui::Prompt::setScripted(true);
        // Links are gathered in opened_, where linksOpenFromTheKeyboard() counts them. Set once
        // for the whole run, which the test object outlives.
        ui::LinkOpener::setHandler([this](const QString& link) { opened_ << link; });
    }
    void init() { test::resetWorld(); }
    // Runs after a failed test too, so that a check that returned early leaves no window to the
    // next run. The order matters: the wizard goes before its probe, and probe and application
    // before the card they refer to. Members that were not used are null, and resetting those does
    // nothing.
    void cleanup() {
        closeForm();
        wizard_.reset();
        probe_.reset();
        app_.reset();
        card_.reset();
        control_.reset();
        notices_.reset();
    }

    void everyControlHasAName_data() { windowsData(); }
    void everyControlHasAName() {
        QFETCH(QString, window);
        QWidget* shown = open(window);
        QVERIFY(shown);
        const QStringList unnamed = unnamedControls(shown);
        // All the unnamed controls go into one message, so a single run shows everything there is
        // to name.
        QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(QStringLiteral("; "))));
    }

    // Each control says what it is: its role and its name, the caption it
    // has on the screen where it has one.
    void controlsSayWhatTheyAre_data() {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("part");
        QTest::addColumn<int>("role");
        QTest::addColumn<QString>("name");
        // The role travels as an int, a type Qt's test tables know without being told of it. The
        // row's name is made of window and part, such as "settings inputs".
        const auto row = [](const char* window, const char* part, QAccessible::Role role,
                            const char* name) {
            QTest::addRow("%s %s", window, part)
                << QString::fromLatin1(window) << QString::fromLatin1(part) << int(role)
                << QString::fromUtf8(name);
        };
        // For the lists the expected name is the caption without its colon, as spokenName() gives
        // it.
        row("settings", "inputs", QAccessible::ComboBox, "Input Channels");
        row("settings", "quality", QAccessible::Slider, "Sound Quality");
        row("settings", "level", QAccessible::Slider, "Input Volume");
        row("settings", "stereo", QAccessible::CheckBox, "Stereo");
        row("settings", "vbr", QAccessible::CheckBox, "VBR");
        row("settings", "optimize", QAccessible::Button, "Optimize...");
        row("settings", "support", QAccessible::Link, "Getting Support");
        row("settings", "website", QAccessible::Link, "Visit Our Web Site");
        row("settings", "help", QAccessible::Button, "Help");
        row("settings", "apply", QAccessible::Button, "Apply");
        row("settings", "cancel", QAccessible::Button, "Cancel");
        row("save as", "titleEdit", QAccessible::EditableText, "Title");
        row("save as", "albumEdit", QAccessible::EditableText, "Album");
        row("save as", "artistEdit", QAccessible::EditableText, "Artist");
        row("save as", "commentEdit", QAccessible::EditableText, "Comment");
        row("save as", "genreCombo", QAccessible::ComboBox, "Genre");
        row("save as", "yearEdit", QAccessible::EditableText, "Year");
        row("save as", "clearButton", QAccessible::Button, "Clear");
        row("save as", "saveTagButton", QAccessible::Button, "Save with tag");
        row("wizard 2", "inputCombo", QAccessible::ComboBox, "Recording Channel to Use");
        row("wizard 2", "leftGauge", QAccessible::ProgressBar, "Left");
        row("wizard 2", "rightGauge", QAccessible::ProgressBar, "Right");
        row("wizard 2", "optimizerGauge", QAccessible::ProgressBar, "Recording Volume");
        row("wizard 3", "levelSlider", QAccessible::Slider, "Volume to Use");
    }
    void controlsSayWhatTheyAre() {
        QFETCH(QString, window);
        QFETCH(QString, part);
        QFETCH(int, role);
        QFETCH(QString, name);
        QWidget* shown = open(window);
        QVERIFY(shown);
        // Found by object name at any depth below the window, so renaming a widget in the window
        // breaks its row here.
        auto* widget = shown->findChild<QWidget*>(part);
        QVERIFY(widget);
        QAccessibleInterface* iface = face(widget);
        QCOMPARE(int(iface->role()), role);
        QCOMPARE(spokenName(iface), name);
    }

    // The tag fields are tied to their captions: a screen reader reads the
    // caption as the field's label, and the caption's access key moves there.
    void tagFieldsAreLabelled() {
        QWidget* shown = open(QStringLiteral("save as"));
        QVERIFY(shown);
        for (const char* field :
             {"titleEdit", "albumEdit", "artistEdit", "commentEdit", "genreCombo", "yearEdit"}) {
            auto* widget = shown->findChild<QWidget*>(QLatin1String(field));
            QVERIFY(widget);
            const auto labels = face(widget)->relations(QAccessible::Label);
            // Exactly one label: with none the field would have no name, and with two a reader
            // would have to pick.
            QVERIFY2(labels.size() == 1, field);
            auto* label = qobject_cast<QLabel*>(labels.first().first->object());
            // The buddy is what Qt goes by when the caption's access key is pressed, so this ties
            // the key and the spoken label to the same field.
            QVERIFY2(label && label->buddy() == widget, field);
            QCOMPARE(labels.first().first->text(QAccessible::Name), label->text());
        }
        // The two buttons that read "Save" are told apart.
        const test::SaveWindowParts parts = test::saveWindowParts(*shown);
        QAccessibleInterface* panelSave = face(parts.savePanel->saveButton());
        QAccessibleInterface* tagSave = face(parts.saveTagButton);
        // The plain button keeps its short name, so the other has to differ, and each needs a
        // description to say what it saves.
        QCOMPARE(panelSave->text(QAccessible::Name), QStringLiteral("Save"));
        QVERIFY(panelSave->text(QAccessible::Name) != tagSave->text(QAccessible::Name));
        QVERIFY(!panelSave->text(QAccessible::Description).isEmpty());
        QVERIFY(!tagSave->text(QAccessible::Description).isEmpty());
    }

    // Headings painted before are there as headings, one per part of the window.
    void headingsAreExposed_data() {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QStringList>("headings");
        // In the order of the accessibility tree, which is the order a reader meets them. The test
        // compares whole lists, so a heading missing, added or moved fails it.
        QTest::newRow("settings") << QStringLiteral("settings")
                                  << words({"Input Channels", "Sound Quality", "Input Volume",
                                            "About"});
        QTest::newRow("save as") << QStringLiteral("save as") << words({"MP3 Tag Writer"});
        // Each wizard row names the headings of its own page and no others, which holds because
        // those of the pages not shown are invisible.
        QTest::newRow("wizard 1") << QStringLiteral("wizard 1")
                                  << words({"Vantrel Sound Optimizer", "Why this wizard?"});
        QTest::newRow("wizard 2") << QStringLiteral("wizard 2")
                                  << words({"Smart Volume Optimization"});
        QTest::newRow("wizard 3") << QStringLiteral("wizard 3")
                                  << words({"Manual Finetune (Optional)"});
    }
    void headingsAreExposed() {
        QFETCH(QString, window);
        QFETCH(QStringList, headings);
        QWidget* shown = open(window);
        QVERIFY(shown);
        QCOMPARE(namesOfRole(shown, QAccessible::Heading), headings);
    }

    // A slider's description says what its value means, and follows it.
    void slidersSayWhatTheirValueMeans_data() {
        QTest::addColumn<QString>("slider");
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("description");
        // The quality slider counts steps, not kilobits: step 0 stands for 8 kbps, 12 for 128 and
        // 19 for 320. The words carry what the bare number would not tell.
        QTest::newRow("lowest quality") << QStringLiteral("quality") << 0
                                        << QStringLiteral("Sample Rate: 8000 hz, Bit Rate: 8 kbps");
        QTest::newRow("default quality")
            << QStringLiteral("quality") << 12
            << QStringLiteral("Sample Rate: 44100 hz, Bit Rate: 128 kbps");
        QTest::newRow("highest quality")
            << QStringLiteral("quality") << 19
            << QStringLiteral("Sample Rate: 48000 hz, Bit Rate: 320 kbps");
        QTest::newRow("lowest volume") << QStringLiteral("level") << 1 << QStringLiteral("1%");
        QTest::newRow("full volume") << QStringLiteral("level") << 100 << QStringLiteral("100%");
    }
    void slidersSayWhatTheirValueMeans() {
        QFETCH(QString, slider);
        QFETCH(int, value);
        QFETCH(QString, description);
        QWidget* shown = open(QStringLiteral("settings"));
        QVERIFY(shown);
        auto* control = shown->findChild<QSlider*>(slider);
        QVERIFY(control);
        // From another value, so that the change is what sets it.
        control->setValue(value == 50 ? 51 : 50);
        control->setValue(value);
        QCOMPARE(face(control)->text(QAccessible::Description), description);
    }

    void wizardVolumeSaysItsPercent() {
        QWidget* shown = open(QStringLiteral("wizard 3"));
        QVERIFY(shown);
        QSlider* slider = test::wizardParts(*shown).levelSlider;
        slider->setValue(37);
        // The name has to stay the caption while the value goes into the description; a name that
        // changed with the value would hide which slider it is.
        QCOMPARE(face(slider)->text(QAccessible::Name), QStringLiteral("Volume to Use"));
        QCOMPARE(face(slider)->text(QAccessible::Description), QStringLiteral("37%"));
    }

    // Tab goes through every control in the order they stand, Apply and
    // Cancel included; the keys then store or drop the setup.
    void settingsByKeyboardAlone() {
        QWidget* shown = open(QStringLiteral("settings"));
        QVERIFY(shown);
        // Key focus moves as for a user only in the active window, so nothing is pressed before
        // that.
        QVERIFY(QTest::qWaitForWindowActive(shown));
        app_->inputs->setFocus();
        QStringList order{app_->inputs->objectName()};
        // There are eleven controls, so the eleventh Tab comes back to the first. The list has
        // twelve entries, with "inputs" at both ends, which shows that the round is closed and
        // skips nothing.
        for (int i = 0; i < 11; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            order << QApplication::focusWidget()->objectName();
        }
        QCOMPARE(order, words({"inputs", "quality", "stereo", "vbr", "level", "optimize", "support",
                               "website", "help", "apply", "cancel", "inputs"}));

        // A setting applied with keys only: the stereo box, then Apply.
        app_->stereo->setFocus();
        // The state found is kept and its opposite expected later, so the test does not depend on
        // what the default is.
        const bool stereo = app_->stereo->isChecked();
        QTest::keyClick(app_->stereo, Qt::Key_Space);
        app_->applyButton->setFocus();
        QTest::keyClick(app_->applyButton, Qt::Key_Return);
        QVERIFY(!shown->isVisible());
        // Read back from the file and not from the box, as hiding the window alone would not prove
        // that anything was stored.
        QCOMPARE(settings::readSettings(test::settingsPath()).stereo, !stereo);

        // Escape cancels, from any control, and nothing is written.
        const std::string written = test::readTextFile(test::settingsPath());
        for (QWidget* from :
             std::initializer_list<QWidget*>{app_->quality, app_->inputs, app_->cancelButton}) {
            // Shown again in each round, since the Escape of the round before closed it.
            app_->window->present();
            QVERIFY(QTest::qWaitForWindowActive(shown));
            // A slider, a list and a button each handle keys in their own way; Escape must get
            // past all three to the window.
            from->setFocus();
            QTest::keyClick(from, Qt::Key_Escape);
            QVERIFY2(!shown->isVisible(), qPrintable(from->objectName()));
        }
        QCOMPARE(test::readTextFile(test::settingsPath()), written);
    }

    // The links and the help picture open from Space or Enter, and from a
    // screen reader's press action, as from a click.
    void linksOpenFromTheKeyboard() {
        QWidget* shown = open(QStringLiteral("settings"));
        QVERIFY(shown);
        QSignalSpy help(app_->window, &ui::SettingsWindow::helpRequested);
        for (QLabel* link : {app_->support, app_->website, app_->helpPicture}) {
            opened_.clear();
            // The spy goes on counting from one label to the next, so the count at the start of
            // the round is kept; opened_ is emptied instead.
            const int helps = help.count();
            QTest::keyClick(link, Qt::Key_Space);
            QTest::keyClick(link, Qt::Key_Return);
            QAccessibleActionInterface* actions = face(link)->actionInterface();
            // The interface is null for a widget that offers no actions, so this must hold before
            // it is used.
            QVERIFY(actions);
            QVERIFY(actions->actionNames().contains(QAccessibleActionInterface::pressAction()));
            actions->doAction(QAccessibleActionInterface::pressAction());
            if (link == app_->helpPicture) {
                // One request each for Space, Return and the press action.
                QCOMPARE(help.count(), helps + 3);
            } else {
                QCOMPARE(opened_.size(), 3);
                // The first link came from the keyboard and the last from the press action; both
                // must lead to the same place.
                QCOMPARE(opened_.front(), opened_.back());
            }
        }
    }

    // The meter says the level it shows; the state is there in words.
    void controlWindowSaysLevelAndState() {
        QWidget* shown = open(QStringLiteral("control"));
        QVERIFY(shown);
        // The meter is taken as the first label in the window. The name checked below confirms it,
        // and a label created ahead of it would fail there.
        auto* meter = qobject_cast<ControlWindow*>(shown)->findChildren<QLabel*>().value(0);
        QVERIFY(meter);
        QAccessibleInterface* meterFace = face(meter);
        QCOMPARE(meterFace->text(QAccessible::Name), QStringLiteral("Level meter"));
        QCOMPARE(meterFace->text(QAccessible::Description), QStringLiteral("Not recording"));
        // The text follows the icon and not the exact level: 41 of 128 would be 32 percent, but
        // the icon for it shows 40, and that is what is said.
        control_->setIconIndex(recording::levelIcon(128, 19 + 22));
        QCOMPARE(meterFace->text(QAccessible::Description), QStringLiteral("Left 100%, Right 40%"));
        // Silence while recording has to read differently from no recording at all: two levels of
        // 0%, not "Not recording".
        control_->setIconIndex(recording::levelIcon(0, 0));
        QCOMPARE(meterFace->text(QAccessible::Description), QStringLiteral("Left 0%, Right 0%"));
        control_->setIconIndex(recording::IconSaving);
        QCOMPARE(meterFace->text(QAccessible::Description), QStringLiteral("Saving"));

        const QStringList before = namesOfRole(shown, QAccessible::StaticText);
        QVERIFY2(before.contains(QStringLiteral("Not recording")),
                 qPrintable(before.join(QLatin1Char('|'))));
        control_->setState(RecorderState::Recording);
        const QStringList recording = namesOfRole(shown, QAccessible::StaticText);
        QVERIFY2(recording.contains(QStringLiteral("Recording")),
                 qPrintable(recording.join(QLatin1Char('|'))));
        // The label is looked up by its text while that is still "Recording", and the pointer is
        // then kept, so the checks after it follow the same label through the other states.
        QLabel* status = nullptr;
        for (QLabel* l : shown->findChildren<QLabel*>())
            if (l->text() == QLatin1String("Recording")) status = l;
        QVERIFY(status);
        control_->setState(RecorderState::Paused);
        QCOMPARE(face(status)->text(QAccessible::Name), QStringLiteral("Paused"));
        control_->setState(RecorderState::Saving);
        QCOMPARE(face(status)->text(QAccessible::Name),
                 QStringLiteral("Stopped, waiting to be saved"));
        // Lent reads the same as when nothing is recorded; to the user of this window there is no
        // difference to tell.
        control_->setState(RecorderState::Lent);
        QCOMPARE(face(status)->text(QAccessible::Name), QStringLiteral("Not recording"));
    }

    // The focus stays on a button that makes sense as the state changes:
    // Stop while recording, Record after a save; Pause keeps it to resume.
    void controlWindowFocusFollowsTheState() {
        QWidget* shown = open(QStringLiteral("control"));
        QVERIFY(shown);
        shown->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(shown));
        // The buttons are taken by their order among the window's children: record, pause,
        // configuration, then help. A button added ahead of them shifts these numbers.
        QPushButton* record = shown->findChildren<QPushButton*>().value(0);
        QPushButton* pause = shown->findChildren<QPushButton*>().value(1);
        QPushButton* config = shown->findChildren<QPushButton*>().value(2);
        QVERIFY(record && pause && config);
        // The focus starts on a button that neither state change is about, so that finding it on
        // the record button proves that setState() moved it.
        config->setFocus();
        control_->setState(RecorderState::Recording);
        QCOMPARE(QApplication::focusWidget(), record);
        // It is one button with two captions, "&Stop" and "&Record", so the focus can stay on the
        // same widget while its meaning changes.
        QCOMPARE(record->text(), QStringLiteral("&Stop"));
        pause->setFocus();
        control_->setState(RecorderState::Paused);
        QCOMPARE(QApplication::focusWidget(), pause);
        // Passes through Saving as a real stop does. The focus was on the pause button until here,
        // so it has to move once more.
        control_->setState(RecorderState::Saving);
        control_->setState(RecorderState::Idle);
        QCOMPARE(QApplication::focusWidget(), record);
        QCOMPARE(record->text(), QStringLiteral("&Record"));
    }

    // Enter presses the button that has the focus; where none has it, Record.
    void controlWindowEnterPressesTheFocusedButton() {
        QWidget* shown = open(QStringLiteral("control"));
        QVERIFY(shown);
        shown->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(shown));
        // Both signals are watched, since pressing the right button is half of it: the record
        // button must stay quiet while another has the focus.
        QSignalSpy record(control_.get(), &ControlWindow::recordOrStopClicked);
        QSignalSpy help(control_.get(), &ControlWindow::helpClicked);
        QPushButton* helpButton = shown->findChildren<QPushButton*>().value(3);
        QVERIFY(helpButton);
        helpButton->setFocus();
        QTest::keyClick(helpButton, Qt::Key_Return);
        QCOMPARE(help.count(), 1);
        QCOMPARE(record.count(), 0);
        // Takes the focus off the buttons and onto the window itself. The key after it is the
        // Enter of the number pad, while the one before was Return, so both are covered.
        shown->setFocus();
        QTest::keyClick(shown, Qt::Key_Enter);
        QCOMPARE(record.count(), 1);
    }

    // A state change of a window the user is not in moves its focus only
    // within it: the window in use keeps the keyboard.
    void controlWindowLeavesTheKeyboardAlone() {
        QWidget* shown = open(QStringLiteral("control"));
        QVERIFY(shown);
        // Being on the screen is enough here; it is the other window that has to be the active
        // one.
        QVERIFY(QTest::qWaitForWindowExposed(shown));
        QWidget busy;
        auto* typing = new QLineEdit(&busy);
        busy.show();
        busy.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&busy));
        typing->setFocus();
        control_->setState(RecorderState::Recording);
        // Lets activation or focus changes still in the queue take effect, as one that came late
        // would otherwise slip past the two checks.
        QApplication::processEvents();
        QCOMPARE(QApplication::activeWindow(), &busy);
        QCOMPARE(QApplication::focusWidget(), typing);
    }

    // A notice is a notification holding its text (announced as it shows:
    // the bus run checks that part).
    void noticeIsANotificationWithItsText() {
        QWidget* notice = open(QStringLiteral("notice"));
        QVERIFY(notice);
        QAccessibleInterface* iface = face(notice);
        QCOMPARE(iface->role(), QAccessible::Notification);
        // The text went in with a carriage return between its lines and must be read out with a
        // newline.
        QCOMPARE(iface->text(QAccessible::Name),
                 QStringLiteral("File's been saved.\nClick to play now."));
    }
};

// Makes the QApplication that the widgets need and runs the slots. The generated moc file is
// included after it because the Q_OBJECT class stands in a source file and not in a header.
QTEST_MAIN(AccessibilityTest)
#include "Accessibility_test.moc"
