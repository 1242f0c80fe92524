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
class SaveWindow : public QDialog {
    Q_OBJECT
public:
    // recordFileName: the temporary recording; lastSaveDir is updated on every
    // Save event; notices shows "File's been saved." after a save.
    SaveWindow(const QString& recordFileName, QString& lastSaveDir, NoticePopup& notices,
               QWidget* parent = nullptr);
    ~SaveWindow() override;

    // The panel's InitialDir.
    void setInitialDir(const QString& dir);
    // Whether showing takes the keyboard: only for a stop the user made. A
    // window the program opens on its own (an automatic stop, a recovered
    // recording) shows without it, so that keys typed into another program
    // stay there; the user clicks into it. Before show.
    void setTakesKeyboard(bool takes);
    bool takesKeyboard() const { return takesKeyboard_; }

    // Handlers.
    void clearTag();
    void saveWithTag();
    // The panel's Save and Cancel; true when the window is to close now. A
    // question they ask closes it once answered.
    bool saveClicked();
    bool cancelClicked();

    // Controls, for tests.
    SavePanel* savePanel = nullptr;
    QLineEdit* titleEdit = nullptr;
    QLineEdit* albumEdit = nullptr;
    QLineEdit* artistEdit = nullptr;
    QLineEdit* commentEdit = nullptr;
    QComboBox* genreCombo = nullptr;
    QLineEdit* yearEdit = nullptr;
    QPushButton* clearButton = nullptr;
    QPushButton* saveTagButton = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void reject() override;  // Escape and the close request ask the cancel question
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;  // Enter: the panel's Save

private:
    // Moves the recording to target; false (said why) when it cannot.
    bool moveTo(const QString& target);
    // Runs a handler, showing what escapes it; false then (the window stays).
    bool runHandler(const std::function<bool()>& handler);

    QString recordFileName_;
    QString& lastSaveDir_;
    NoticePopup& notices_;
    bool takesKeyboard_ = false;
};

}  // namespace vantrel::ui
