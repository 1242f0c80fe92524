/*
 * Embeds Qt's own file dialog in a widget and decides what the text in its name field means. The
 * Save button, Enter in that field and an accept from inside the dialog all end in clickSave(),
 * which may navigate, filter the listing, or store a full path in fileName_ and then raise the
 * signal on which the owner reads it. Cancelling only raises a signal. The inner widgets are
 * reached through the object names Qt gives them, so the constructor and the accessors depend on
 * those names.
 */
#include "ui/SavePanel.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace vantrel::ui {

// The file dialog as a plain child widget: its accept and reject become the
// panel's buttons, and it never hides itself.
class SavePanel::Dialog : public QFileDialog {
public:
    explicit Dialog(SavePanel* panel) : QFileDialog(panel), panel_(panel) {}
    void accept() override { panel_->clickSave(); }
    void reject() override { panel_->clickCancel(); }
    // QDialog's own done() would hide the widget, which here is a fixed part of the panel.
    void done(int) override {}

private:
    SavePanel* panel_;
};

namespace {
// An event filter sees the key before the button does, and returning true ends its delivery, so
// neither the dialog around the button nor the window further up acts on the same Enter.
class EnterPresses : public QObject {
public:
    explicit EnterPresses(QPushButton* button) : QObject(button), button_(button) {
        button->installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::KeyPress) return false;
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key != Qt::Key_Return && key != Qt::Key_Enter) return false;
        button_->click();
        return true;
    }

private:
    QPushButton* button_;
};
}  // namespace

void pressOnEnter(QPushButton* button) { new EnterPresses(button); }  // owned by the button

SavePanel::SavePanel(QWidget* parent) : QWidget(parent) {
    dialog_ = new Dialog(this);
    // QFileDialog starts as a window of its own even with a parent; plain widget flags turn it
    // into a child that the layout can place.
    dialog_->setWindowFlags(Qt::Widget);
    // The lookups by object name below need the dialog that Qt draws itself, since a native one
    // has no such child widgets.
    dialog_->setOption(QFileDialog::DontUseNativeDialog);
    // The form asks its own overwrite question.
    dialog_->setOption(QFileDialog::DontConfirmOverwrite);
    dialog_->setAcceptMode(QFileDialog::AcceptSave);
    dialog_->setFileMode(QFileDialog::AnyFile);
    dialog_->setNameFilter(QStringLiteral("MP3 Files (*.MP3)"));
    dialog_->setLabelText(QFileDialog::FileName, QStringLiteral("File &name:"));
    dialog_->setLabelText(QFileDialog::FileType, QStringLiteral("Files of &type:"));
    // The access key needs a buddy, or the label shows the ampersand; and
    // screen readers name a list by the label tied to it.
    for (const auto& [label, list] :
         {std::pair{"fileTypeLabel", "fileTypeCombo"}, std::pair{"lookInLabel", "lookInCombo"}})
        if (auto* caption = dialog_->findChild<QLabel*>(QLatin1String(label)))
            caption->setBuddy(dialog_->findChild<QComboBox*>(QLatin1String(list)));
    dialog_->setSizeGripEnabled(false);
    dialog_->setDirectory(QDir::homePath());
    if (QWidget* sidebar = dialog_->findChild<QWidget*>(QStringLiteral("sidebar"))) sidebar->hide();

    // Our own buttons in place of the dialog's, which it would disable for
    // the inputs that the panel handles itself.
    auto* box = dialog_->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    // Null when the box is missing or its layout is not a grid; the swap below is then left out.
    auto* grid = box ? qobject_cast<QGridLayout*>(box->parentWidget()->layout()) : nullptr;
    auto* buttons = new QWidget(dialog_);
    auto* column = new QVBoxLayout(buttons);
    column->setContentsMargins(0, 0, 0, 0);
    saveButton_ = new QPushButton(QStringLiteral("&Save"), buttons);
    cancelButton_ = new QPushButton(QStringLiteral("Cancel"), buttons);
    // In a QDialog a focused auto-default button takes over the default role, so Cancel would take
    // it from Save.
    cancelButton_->setAutoDefault(false);
    pressOnEnter(cancelButton_);
    saveButton_->setDefault(true);
    column->addWidget(saveButton_);
    column->addWidget(cancelButton_);
    if (grid) {
        int row = 0, col = 0, rowSpan = 1, colSpan = 1;
        // The cell is read before the box is removed, because indexOf() no longer finds it
        // afterwards. Removal only takes the box out of the layout, so it has to be hidden as
        // well.
        grid->getItemPosition(grid->indexOf(box), &row, &col, &rowSpan, &colSpan);
        grid->removeWidget(box);
        box->hide();
        grid->addWidget(buttons, row, col, rowSpan, colSpan);
    }
    connect(saveButton_, &QPushButton::clicked, this, &SavePanel::clickSave);
    connect(cancelButton_, &QPushButton::clicked, this, &SavePanel::clickCancel);

    // Real text, not a placeholder: Save pressed on it unchanged yields a full path ending in
    // these words, and it is up to the receiver of saveRequested() to turn that down.
    fileNameEdit()->setText(QStringLiteral("Please Specify a File Name Here"));
    fileNameEdit()->installEventFilter(this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(dialog_);
}

SavePanel::~SavePanel() = default;

// Callers use the result without a null check, so the name here must stay the one Qt gives the
// field.
QLineEdit* SavePanel::fileNameEdit() const {
    return dialog_->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
}

QString SavePanel::currentFolder() const { return dialog_->directory().absolutePath(); }

QStringList SavePanel::listedNames() const {
    QStringList names;
    const auto* model = dialog_->findChild<QFileSystemModel*>();
    if (!model) return names;
    // The model covers the whole file system; the folder's entries are the rows beneath its own
    // index.
    const QModelIndex folder = model->index(currentFolder());
    for (int row = 0; row < model->rowCount(folder); ++row)
        names << model->fileName(model->index(row, 0, folder));
    names.sort();
    return names;
}

void SavePanel::setInitialDir(const QString& dir) {
    if (QFileInfo(dir).isDir()) dialog_->setDirectory(dir);
}

// Clears the typed name first, or the next Save would read it against the new folder: "music"
// typed in /home/u would then mean /home/u/music/music.
void SavePanel::openFolder(const QString& folder) {
    fileNameEdit()->clear();
    dialog_->setDirectory(folder);
}

// The cases are tried from top to bottom, and only text that passes them all becomes a file name.
// With /home/u as both the home and the current folder, "~/a.mp3" and "a.mp3" both give
// /home/u/a.mp3.
void SavePanel::clickSave() {
    QString text = fileNameEdit()->text();
    // "~/" is the home folder, as in a shell.
    if (text == QLatin1String("~") || text.startsWith(QLatin1String("~/")))
        text = QDir::homePath() + text.mid(1);
    if (text.isEmpty()) return;
    if (text == QLatin1String(".")) {
        fileNameEdit()->clear();
        return;
    }
    if (text == QLatin1String("..")) {
        QDir up(currentFolder());
        up.cdUp();
        openFolder(up.absolutePath());
        return;
    }
    if (text == QLatin1String("/")) {
        openFolder(QStringLiteral("/"));
        return;
    }
    // Tested before the text is made into a path, so a name with either character never reaches
    // saveRequested().
    if (text.contains(QLatin1Char('*')) || text.contains(QLatin1Char('?'))) {
        // One pattern, spaces and all: file names have spaces.
        if (auto* model = dialog_->findChild<QFileSystemModel*>()) model->setNameFilters({text});
        emit patternTyped();
        return;
    }
    // A typed absolute path stands for itself.
    QString full = text;
    if (!text.startsWith(QLatin1Char('/'))) {
        // Only the root folder ends in a slash: "a" gives /a there, and /home/u/a in /home/u.
        const QString folder = currentFolder();
        full =
            folder + (folder.endsWith(QLatin1Char('/')) ? QString() : QStringLiteral("/")) + text;
    }
    if (QFileInfo(full).isDir()) {
        openFolder(full);
        return;
    }
    // Stored before the signal, because a directly connected slot runs inside the emit and reads
    // fileName() there.
    fileName_ = full;
    emit saveRequested();
}

void SavePanel::clickCancel() { emit cancelRequested(); }

bool SavePanel::eventFilter(QObject* watched, QEvent* event) {
    // Enter in the name field presses Save (the dialog's line edit would keep
    // the key to itself).
    if (watched == fileNameEdit() && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            clickSave();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace vantrel::ui
