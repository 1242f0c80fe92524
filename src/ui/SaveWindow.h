#pragma once

#include <QDialog>
#include <QString>
#include <functional>
#include <optional>

class QLineEdit;
class QComboBox;
class QPushButton;

namespace vantrel::ui {

class NoticePopup;
class SavePanel;

// The "Save as" window: where the finished recording goes, with an optional
// ID3v1 tag written first, or its deletion.
class SaveWindow : public QDialog {
    Q_OBJECT
public:
    // recordFileName: the temporary recording. The panel opens in
    // initialDir when that is a folder. takesKeyboard: whether showing takes
    // the keyboard, only for a stop the user made; a window the program opens
    // on its own (an automatic stop, a recovered recording) shows without it,
    // so that keys typed into another program stay there and the user clicks
    // into it. notices shows "File's been saved." after a save.
    SaveWindow(const QString& recordFileName, const QString& initialDir, bool takesKeyboard,
               NoticePopup& notices, QWidget* parent = nullptr);
    ~SaveWindow() override;

    bool takesKeyboard() const { return takesKeyboard_; }
    // The folder of the last Save event, saved to or not; none before the first.
    const std::optional<QString>& chosenFolder() const { return chosenFolder_; }

protected:
    void showEvent(QShowEvent* event) override;
    void reject() override;  // Escape and the close request ask the cancel question
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;  // Enter: the panel's Save

private:
    void clearTag();
    void saveWithTag();
    // The panel's Save and Cancel; true when the window is to close now. A
    // question they ask closes it once answered.
    bool saveClicked();
    bool cancelClicked();
    // Moves the recording to target; false (said why) when it cannot.
    bool moveTo(const QString& target);
    // Runs a handler, showing what escapes it; false then (the window stays).
    bool runHandler(const std::function<bool()>& handler);

    QString recordFileName_;
    std::optional<QString> chosenFolder_;
    NoticePopup& notices_;
    bool takesKeyboard_ = false;

    SavePanel* savePanel_ = nullptr;
    QLineEdit* titleEdit_ = nullptr;
    QLineEdit* albumEdit_ = nullptr;
    QLineEdit* artistEdit_ = nullptr;
    QLineEdit* commentEdit_ = nullptr;
    QComboBox* genreCombo_ = nullptr;
    QLineEdit* yearEdit_ = nullptr;
    QPushButton* clearButton_ = nullptr;
    QPushButton* saveTagButton_ = nullptr;
};

}  // namespace vantrel::ui
