#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>

class QFileDialog;
class QLineEdit;
class QPushButton;

namespace vantrel::ui {

// The embedded file-save panel: a folder navigator, the folder's listing, a
// file-name field with a Save button and a file-type list with Cancel.
// The panel handles empty, ".", "..", "/", wildcards and folder names itself;
// a file name raises saveRequested() with fileName() holding the full path.
class SavePanel : public QWidget {
    Q_OBJECT
public:
    explicit SavePanel(QWidget* parent = nullptr);
    ~SavePanel() override;

    // The full path of the last Save event.
    QString fileName() const { return fileName_; }
    void setInitialDir(const QString& dir);

    // The same as pressing the buttons.
    void clickSave();
    void clickCancel();

    QLineEdit* fileNameEdit() const;
    QPushButton* saveButton() const { return saveButton_; }
    QPushButton* cancelButton() const { return cancelButton_; }
    QString currentFolder() const;
    // The names the listing shows now (loaded in the background).
    QStringList listedNames() const;

signals:
    // Save with a file name (fileName() holds its full path), and Cancel. The
    // window around the panel decides whether it closes.
    void saveRequested();
    void cancelRequested();
    // A name with "*" or "?" was typed: it filters the listing instead.
    void patternTyped();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class Dialog;
    void openFolder(const QString& folder);

    Dialog* dialog_ = nullptr;
    QPushButton* saveButton_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
    QString fileName_;
};

// Enter on the button, when it has the focus, presses it, ahead of the
// window's own handling of Enter (its default button, or Save).
void pressOnEnter(QPushButton* button);

}  // namespace vantrel::ui
