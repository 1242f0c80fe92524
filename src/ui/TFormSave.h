#pragma once

#include <QDialog>
#include <QString>
#include <functional>

class QLineEdit;
class QComboBox;
class QPushButton;

namespace vantrel::ui {

class NoticePopup;
class SavePanel;

// The "Save as" window: where the finished recording goes, with an optional
// ID3v1 tag written first, or its deletion.
class TFormSave : public QDialog {
    Q_OBJECT
public:
    // recordFileName: the temporary recording; lastSaveDir is updated on every
    // Save event; notices shows "File's been saved." after a save.
    TFormSave(const QString& recordFileName, QString& lastSaveDir, NoticePopup& notices,
              QWidget* parent = nullptr);
    ~TFormSave() override;

    // The panel's InitialDir.
    void SetInitialDir(const QString& dir);

    // Handlers.
    void FormCreate();
    void FormShow();
    void BtnClearClick();
    void BtnApplyClick();
    void PanelSaveDlgOpenButtonClick(bool& defaultAction);
    void PanelSaveDlgCancelButtonClick(bool& defaultAction);

    // Controls, for tests.
    SavePanel* PanelSaveDlg = nullptr;
    QLineEdit* EditTitle = nullptr;
    QLineEdit* EditAlbum = nullptr;
    QLineEdit* EditArtist = nullptr;
    QLineEdit* EditComment = nullptr;
    QComboBox* ComboGenre = nullptr;
    QLineEdit* EditYear = nullptr;
    QPushButton* BtnClear = nullptr;
    QPushButton* BtnApply = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void reject() override;  // Escape and the close request ask the cancel question
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;  // Enter: the panel's Save

private:
    void RunHandler(bool& defaultAction, const std::function<void()>& handler);

    QString recordFileName_;
    QString& lastSaveDir_;
    NoticePopup& notices_;
};

}  // namespace vantrel::ui
