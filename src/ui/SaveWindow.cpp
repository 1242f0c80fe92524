/*
 * Builds the save dialog and settles what becomes of a finished recording: moved to a chosen path,
 * tagged and then moved, or deleted. Both Save buttons go through the panel, whose signal runs
 * saveClicked(); that checks the name and hands the final path to moveTo(). A handler returns true
 * to close the window at once. When a question is needed it returns false, and the answer's
 * callback calls done() later. The temporary recording stays at recordFileName_ until a move or a
 * confirmed cancel takes it away.
 */
#include "ui/SaveWindow.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QCloseEvent>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <cmath>
#include <exception>

#include "Product.h"
#include "files/AppFolder.h"
#include "files/FileMove.h"
#include "present/Look.h"
#include "present/SavePath.h"
#include "settings/Settings.h"
#include "tag/GenreNames.h"
#include "tag/Id3v1Tag.h"
#include "ui/Accessible.h"
#include "ui/NoticePopup.h"
#include "ui/Prompt.h"
#include "ui/SavePanel.h"
#include "ui/WindowActivation.h"

namespace vantrel::ui {

namespace {

const QString NoRecordText =
    QStringLiteral("Unable to gain access to the record file. File can't be saved.");

// POSIX calls and the file helpers take bytes, so the path is converted to the encoding Qt uses
// for file names.
std::string localPath(const QString& path) { return QFile::encodeName(path).toStdString(); }

// A file, folder or link of that name is there.
bool exists(const QString& path) {
    // lstat() looks at a link itself and does not follow it, so a link whose target is gone still
    // counts as present and still leads to the overwrite question.
    struct stat st {};
    return !path.isEmpty() && lstat(QFile::encodeName(path).constData(), &st) == 0;
}

QFont sansFont(int pixels, bool bold) {
    return present::withPixelSize(present::titleFace(), pixels, bold);
}

QPixmap banner(QSize size) {
    QPixmap pixmap(size);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient gradient(0, 0, size.width(), 0);
    gradient.setColorAt(0, QColor(64, 64, 140));
    gradient.setColorAt(1, QColor(200, 200, 240));
    p.fillRect(pixmap.rect(), gradient);
    // A little sound wave behind the name.
    QPainterPath wave;
    const int mid = size.height() / 2;
    wave.moveTo(size.width() / 2, mid);
    // The wave fills the right half. For a 428 by 68 banner it starts at x 214 around y 34, and
    // one swing takes about 57 pixels (9 times 2 pi). Its height varies between 4 and 20 pixels,
    // so it stays within y 14 to 54.
    for (int x = size.width() / 2; x < size.width(); x += 2) {
        const double t = (x - size.width() / 2) / 9.0;
        wave.lineTo(x, mid + std::sin(t) * (12 + 8 * std::sin(t / 5)));
    }
    p.setPen(QPen(QColor(255, 255, 255, 150), 2));
    p.drawPath(wave);
    p.setPen(Qt::white);
    p.setFont(sansFont(24, true));
    p.drawText(pixmap.rect().adjusted(14, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
               QLatin1String(ProductTitle));
    return pixmap;
}

// The coordinates are fixed and do not scale with size: the outline reaches x 46 and y 60, which
// fits the 50 by 64 label it is made for.
QPixmap tagPicture(QSize size) {
    QPixmap pixmap(size);
    // A new pixmap's pixels are undefined, and the area around the outline is never painted, so it
    // has to be cleared first.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath tag;
    tag.moveTo(10, 4);
    tag.lineTo(40, 4);
    tag.lineTo(46, 14);
    tag.lineTo(46, 60);
    tag.lineTo(4, 60);
    tag.lineTo(4, 14);
    tag.closeSubpath();
    p.setPen(QPen(QColor(64, 64, 140), 2));
    p.setBrush(QColor(220, 220, 245));
    p.drawPath(tag);
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(25, 14), 4, 4);
    p.setPen(QPen(QColor(64, 64, 140), 3));
    // Draws four lines, at y 28, 36, 44 and 52, as writing on the tag.
    for (int y = 28; y <= 52; y += 8) p.drawLine(12, y, 38, y);
    return pixmap;
}

QFrame* line(QWidget* parent, const QRect& geometry) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    line->setGeometry(geometry);
    return line;
}

}  // namespace

// notices is kept as a reference and must outlive the window. The window hints ask for a title bar
// without a close button.
SaveWindow::SaveWindow(const QString& recordFileName, const QString& initialDir, bool takesKeyboard,
                       NoticePopup& notices, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowStaysOnTopHint),
      recordFileName_(recordFileName),
      notices_(notices),
      takesKeyboard_(takesKeyboard) {
    setWindowTitle(QStringLiteral("Save as"));
    // The parts below are placed by hand to fill this height: a 2 pixel frame, the banner (68), a
    // line (2), the panel (247), a line (2), the tag area (164) and the frame again make 487.
    // Changing one height means moving all that lies under it.
    setFixedSize(432, 487);
    QFont font;
    font.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Microsoft Sans Serif"),
                      QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")});
    font.setStyleHint(QFont::SansSerif);
    font.setPointSize(8);
    setFont(font);

    auto* panelBed = new QFrame(this);
    panelBed->setObjectName(QStringLiteral("PanelBed"));
    panelBed->setFrameStyle(QFrame::Panel | QFrame::Raised);
    panelBed->setLineWidth(2);
    panelBed->setGeometry(0, 0, 432, 487);

    auto* image1 = new QLabel(panelBed);
    image1->setObjectName(QStringLiteral("Image1"));
    // The geometry is set before the pixmap, because banner() paints at the label's current size.
    image1->setGeometry(2, 2, 428, 68);
    image1->setPixmap(banner(image1->size()));
    line(panelBed, QRect(2, 70, 428, 2));

    savePanel_ = new SavePanel(panelBed);
    savePanel_->setObjectName(QStringLiteral("savePanel"));
    savePanel_->setGeometry(2, 72, 428, 247);
    connect(savePanel_, &SavePanel::saveRequested, this, [this] {
        if (runHandler([this] { return saveClicked(); })) done(Accepted);
    });
    // cancelClicked() returns false while its question is open, so the window closes from the
    // answer's callback and not from here.
    connect(savePanel_, &SavePanel::cancelRequested, this, [this] {
        if (runHandler([this] { return cancelClicked(); })) done(Rejected);
    });
    line(panelBed, QRect(2, 319, 428, 2));

    auto* panelTag = new QWidget(panelBed);
    panelTag->setObjectName(QStringLiteral("PanelTag"));
    panelTag->setGeometry(2, 321, 428, 164);

    auto* label1 = new QLabel(QStringLiteral("MP3 Tag Writer"), panelTag);
    label1->setGeometry(0, 0, 428, 26);
    label1->setAlignment(Qt::AlignHCenter | Qt::AlignBottom);
    QFont headFont = sansFont(16, true);
    headFont.setUnderline(true);
    label1->setFont(headFont);
    markHeading(label1);

    // Each caption names its field for screen readers.
    auto label = [panelTag](const char* text, int x, int y, QWidget* field) {
        auto* l = new QLabel(QString::fromLatin1(text), panelTag);
        l->move(x, y);
        l->adjustSize();
        labelField(l, field);
    };
    auto edit = [panelTag](const char* name, const QRect& geometry) {
        auto* e = new QLineEdit(panelTag);
        e->setObjectName(QString::fromLatin1(name));
        e->setGeometry(geometry);
        return e;
    };
    titleEdit_ = edit("titleEdit", QRect(81, 35, 238, 21));
    label("Title:", 8, 38, titleEdit_);
    albumEdit_ = edit("albumEdit", QRect(81, 59, 238, 21));
    label("Album:", 8, 62, albumEdit_);
    artistEdit_ = edit("artistEdit", QRect(81, 83, 238, 21));
    label("Artist:", 8, 86, artistEdit_);
    commentEdit_ = edit("commentEdit", QRect(81, 107, 238, 21));
    label("Comment:", 8, 110, commentEdit_);
    genreCombo_ = new QComboBox(panelTag);
    genreCombo_->setObjectName(QStringLiteral("genreCombo"));
    genreCombo_->setGeometry(81, 131, 128, 21);
    // Items go in by table order, so an item's index is its genre number; saveWithTag() writes the
    // index as the genre byte. Sorting or filtering this list would store wrong genres.
    for (const std::string_view name : tag::GenreNames)
        genreCombo_->addItem(QString::fromLatin1(name.data(), qsizetype(name.size())));
    label("Genre:", 8, 134, genreCombo_);
    yearEdit_ = edit("yearEdit", QRect(264, 132, 55, 21));
    label("Year:", 232, 134, yearEdit_);
    clearButton_ = new QPushButton(QStringLiteral("Cl&ear"), panelTag);
    clearButton_->setObjectName(QStringLiteral("clearButton"));
    clearButton_->setGeometry(340, 95, 73, 25);
    saveTagButton_ = new QPushButton(QStringLiteral("S&ave"), panelTag);
    saveTagButton_->setObjectName(QStringLiteral("saveTagButton"));
    saveTagButton_->setGeometry(340, 128, 73, 25);
    // Two buttons read "Save": told apart by what they do.
    saveTagButton_->setAccessibleName(QStringLiteral("Save with tag"));
    saveTagButton_->setAccessibleDescription(
        QStringLiteral("Writes the tag into the recording and saves it"));
    savePanel_->saveButton()->setAccessibleDescription(
        QStringLiteral("Saves the recording without a tag"));
    // Enter is the panel's Save in the fields (keyPressEvent), never the tag
    // button that last had the focus; on a button it presses that button.
    clearButton_->setAutoDefault(false);
    saveTagButton_->setAutoDefault(false);
    pressOnEnter(clearButton_);
    pressOnEnter(saveTagButton_);
    auto* imageEdit = new QLabel(panelTag);
    imageEdit->setGeometry(351, 10, 50, 64);
    imageEdit->setAttribute(Qt::WA_TranslucentBackground);
    imageEdit->setPixmap(tagPicture(imageEdit->size()));

    // Each call puts its second widget right after its first, so the calls have to follow the
    // chain from the panel down to the tag button.
    setTabOrder(savePanel_, titleEdit_);
    setTabOrder(titleEdit_, albumEdit_);
    setTabOrder(albumEdit_, artistEdit_);
    setTabOrder(artistEdit_, commentEdit_);
    setTabOrder(commentEdit_, genreCombo_);
    setTabOrder(genreCombo_, yearEdit_);
    setTabOrder(yearEdit_, clearButton_);
    setTabOrder(clearButton_, saveTagButton_);

    connect(clearButton_, &QPushButton::clicked, this, &SaveWindow::clearTag);
    // The handler returns false even when the save succeeds: saveWithTag() presses the panel's
    // Save, and that signal's own handler closes the window.
    connect(saveTagButton_, &QPushButton::clicked, this, [this] {
        runHandler([this] {
            saveWithTag();
            return false;
        });
    });
    // The panel has already filtered its listing when this arrives, so the message only explains
    // what the user sees.
    connect(savePanel_, &SavePanel::patternTyped, this, [this] {
        Prompt::ask(this, MessageCaption,
                    QStringLiteral("A file name cannot hold * or ?.\rThe list shows the files that "
                                   "match it."),
                    Prompt::Icon::Information, Prompt::Buttons::Ok, {});
    });
    // Must be set before the window is first shown, as the attribute is looked at during showing.
    setAttribute(Qt::WA_ShowWithoutActivating, !takesKeyboard_);
    // Filling the genre list selected its first entry; this puts the unknown genre in its place.
    clearTag();
    if (!initialDir.isEmpty() && QFileInfo(initialDir).isDir())
        savePanel_->setInitialDir(initialDir);
}

SaveWindow::~SaveWindow() = default;

// No failure may cross the event loop: it is shown and the dialog stays.
bool SaveWindow::runHandler(const std::function<bool()>& handler) {
    try {
        return handler();
    } catch (const std::exception& e) {
        Prompt::error(this, QString::fromLocal8Bit(e.what()));
        return false;
    }
}

void SaveWindow::clearTag() {
    titleEdit_->clear();
    artistEdit_->clear();
    albumEdit_->clear();
    commentEdit_->clear();
    yearEdit_->clear();
    // Should this value lie outside the list, the combo box ends up with no selection (index -1),
    // which saveWithTag() turns back into the same value.
    genreCombo_->setCurrentIndex(tag::GenreUnknown);
}

// Writes the tag into the temporary recording, then saves as the plain button does. The tag has to
// come first, because clickSave() may move the file away before it returns.
void SaveWindow::saveWithTag() {
    if (!exists(recordFileName_)) {
        Prompt::error(this, NoRecordText);
        return;
    }
    tag::Id3v1Tag id3;
    // left(255) counts UTF-16 units, while toStdString() yields UTF-8, so the bytes can be more:
    // 255 times "é" makes 510 bytes.
    id3.setTitle(titleEdit_->text().left(255).toStdString());
    id3.setAlbum(albumEdit_->text().left(255).toStdString());
    id3.setArtist(artistEdit_->text().left(255).toStdString());
    id3.setComment(commentEdit_->text().left(255).toStdString());
    id3.setYear(yearEdit_->text().left(255).toStdString());
    const int genre = genreCombo_->currentIndex();
    // The index is -1 when no entry is selected, and a plain cast would turn that into 255.
    id3.setGenre(static_cast<std::uint8_t>(genre < 0 ? tag::GenreUnknown : genre));
    // A tag that cannot be written (a recording under 128 bytes) is skipped.
    id3.writeTag(localPath(recordFileName_));
    // The panel still reads the name field by its own rules, so an empty field, a folder or a
    // pattern ends here without a save.
    savePanel_->clickSave();
}

bool SaveWindow::saveClicked() {
    const QString fileName = savePanel_->fileName();
    // Recorded ahead of every check, so the folder is known even when the name is then refused or
    // the overwrite declined.
    chosenFolder_ = present::folderPart(fileName);
    if (!exists(recordFileName_)) {
        // Nothing left to save: the window closes once the error is read (a
        // box of a window that is gone would go with it, unread).
        Prompt::error(this, NoRecordText, [this] { done(Accepted); });
        return false;
    }
    // Returns false so that each check can pass the result straight on, which keeps the window
    // open for another name.
    const auto refuse = [&](const QString& text) {
        Prompt::ask(this, MessageCaption, text, Prompt::Icon::Information, Prompt::Buttons::Ok, {});
        return false;
    };
    if (present::isUnspecifiedName(fileName))
        return refuse(QStringLiteral("Please specify a file name to save as."));
    if (present::hasLineBreakOrTab(fileName))
        return refuse(QStringLiteral("A file name cannot hold a line break or a tab."));
    // From here on only target counts: the check for the program's own files, the overwrite
    // question and the move must all look at the same path.
    const QString target = present::targetPath(fileName);
    // /proc/self/exe is the kernel's link to the running executable, so the program file can be
    // protected without knowing where it is installed.
    switch (present::ownFileAt(target, QString::fromStdString(files::tempFolder()),
                               {QString::fromStdString(settings::settingsFilePath()),
                                QFile::decodeName(QByteArrayLiteral("/proc/self/exe"))})) {
        case present::OwnFile::TempFolder:
            return refuse(
                QStringLiteral("Vantrel's temporary folder is emptied at every start.\rPlease "
                               "choose another folder."));
        case present::OwnFile::ProgramFile:
            return refuse(
                QStringLiteral("This file belongs to Vantrel and cannot be saved over.\rPlease "
                               "choose another name."));
        case present::OwnFile::None:
            break;
    }
    if (!exists(target)) return moveTo(target);
    // The answer comes after this function has returned, so target is captured by value. It also
    // arrives outside the runHandler() call that led here, so the move gets one of its own;
    // without it an exception would escape into the event loop.
    Prompt::ask(this, MessageCaption,
                QStringLiteral("File already exists, do you want to overwrite it?"),
                Prompt::Icon::Question, Prompt::Buttons::YesNo, [this, target](Prompt::Answer a) {
                    if (a == Prompt::Answer::Yes && runHandler([&] { return moveTo(target); }))
                        done(Accepted);
                });
    return false;
}

// Replaces whatever is at target, so callers must have settled the overwrite question first. On
// failure reason is filled in for the message, and the false keeps the window open.
bool SaveWindow::moveTo(const QString& target) {
    std::string reason;
    // Saved, it is a file like any other of the user's.
    files::giveNewFileMode(localPath(recordFileName_));
    if (!files::moveFileReplacing(localPath(recordFileName_), localPath(target), &reason)) {
        // The recording stays where it is; the user may choose another place.
        Prompt::error(this, QStringLiteral("Unable to save the file as \"%1\".\r%2.")
                                .arg(target, QString::fromLocal8Bit(reason.c_str())));
        return false;
    }
    // Reached only once the move has succeeded, with the path where the recording now lies.
    notices_.showNotice(QStringLiteral("File's been saved.\rClick to play now."), target);
    return true;
}

bool SaveWindow::cancelClicked() {
    Prompt::ask(
        this, MessageCaption,
        QStringLiteral("Are you sure you want to cancel saving and lose the sound data you just "
                       "recorded?"),
        Prompt::Icon::Question, Prompt::Buttons::YesNoKeep, [this](Prompt::Answer answer) {
            // Only Yes deletes. Any other answer leaves both the recording and this window as they
            // were.
            if (answer != Prompt::Answer::Yes) return;
            // The result is not looked at: the window closes even if the recording was already
            // gone.
            unlink(localPath(recordFileName_).c_str());
            // done() and not reject(), which is overridden to press Cancel and would ask the same
            // question again.
            done(Rejected);
        });
    return false;
}

void SaveWindow::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // No taskbar button of the application to hide here: the dialog carries
    // none of its own.
    if (takesKeyboard_) takeKeyboard(*this);
    // The field has the focus once the window has the keyboard.
    savePanel_->fileNameEdit()->setFocus();
}

// Escape and the window manager's close request press the panel's Cancel:
// the dialog never closes without the question.
void SaveWindow::reject() { savePanel_->clickCancel(); }

void SaveWindow::keyPressEvent(QKeyEvent* event) {
    // The Enter key of the number pad carries KeypadModifier, so that bit is masked out and both
    // keys count as plain Enter. With Ctrl, Shift or Alt held the key goes on to QDialog. Enter on
    // the tag buttons or in the name field does not get this far, since event filters take it
    // first.
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        savePanel_->clickSave();
        return;
    }
    // QDialog turns Escape into reject(), which leads to the cancel question.
    QDialog::keyPressEvent(event);
}

void SaveWindow::closeEvent(QCloseEvent* event) {
    event->ignore();
    // The ignored event keeps the window open; it ends only through done(). A window already
    // hidden, as after a save, must not ask whether to discard the recording.
    if (isVisible()) reject();
}

}  // namespace vantrel::ui
