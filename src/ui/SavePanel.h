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
// a file name raises saveRequested() with FileName() holding the full path.
class SavePanel : public QWidget {
    Q_OBJECT
public:
    explicit SavePanel(QWidget* parent = nullptr);
    ~SavePanel() override;

    // The full path of the last Save event.
    QString FileName() const { return fileName_; }
    void SetInitialDir(const QString& dir);

    // The same as pressing the buttons.
    void ClickSave();
    void ClickCancel();

    QLineEdit* FileNameEdit() const;
    QPushButton* SaveButton() const { return saveButton_; }
    QPushButton* CancelButton() const { return cancelButton_; }
    QString CurrentFolder() const;
    // The names the listing shows now (loaded in the background).
    QStringList ListedNames() const;

signals:
    // Save with a file name (FileName() holds its full path), and Cancel. The
    // window around the panel decides whether it closes.
    void saveRequested();
    void cancelRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class Dialog;
    void OpenFolder(const QString& folder);

    Dialog* dialog_ = nullptr;
    QPushButton* saveButton_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
    QString fileName_;
};

}  // namespace vantrel::ui
