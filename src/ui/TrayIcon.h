#pragma once

#include <QIcon>
#include <QObject>
#include <QSystemTrayIcon>
#include <QTimer>
#include <functional>
#include <memory>
#include <vector>

class QMenu;
class QWidget;

namespace vantrel::ui {

// The tray icon: an icon list and index, a hint, a menu with AutoPopup, an
// Enabled switch, show and hide of the main window, balloons, and the delayed
// single click (a click reaches OnClick only after the double-click interval
// without a second click; a double-click reaches OnDblClick alone).
class TrayIcon : public QObject {
    Q_OBJECT
public:
    explicit TrayIcon(QObject* parent = nullptr);
    ~TrayIcon() override;

    void SetIconList(std::vector<QIcon> icons);
    void SetIconIndex(int index);
    int IconIndex() const { return iconIndex_; }
    void SetHint(const QString& hint);
    void SetPopupMenu(QMenu* menu);  // not owned
    void SetAutoPopup(bool on) { autoPopup_ = on; }
    bool AutoPopup() const { return autoPopup_; }
    void SetEnabled(bool on) { enabled_ = on; }
    bool Enabled() const { return enabled_; }
    void SetVisible(bool visible);

    std::function<void()> OnClick;
    std::function<void()> OnDblClick;
    // Just before the menu opens.
    std::function<void()> OnPopup;

    void ShowMainForm(QWidget* form);
    void HideMainForm(QWidget* form);
    // Carriage returns break the line; timeout in seconds.
    void ShowBalloonHint(const QString& title, const QString& text, int timeoutSeconds);

    // What the desktop delivers; public so that tests can drive it offscreen.
    void Activate(QSystemTrayIcon::ActivationReason reason);
    // Tests: the interval used for the delayed click (default: the desktop's).
    void SetDoubleClickInterval(int ms);
    // Tests: a single click is waiting for the double-click interval to pass.
    bool ClickPending() const { return clickTimer_.isActive(); }
    // Tests: true while the menu would be shown (no real popup offscreen).
    bool MenuRequested() const { return menuRequested_; }
    void ClearMenuRequested() { menuRequested_ = false; }
    QSystemTrayIcon* SystemTrayIcon() const { return tray_.get(); }

private:
    void PendingClickTimeout();

    std::unique_ptr<QSystemTrayIcon> tray_;
    std::vector<QIcon> icons_;
    int iconIndex_ = 0;
    QMenu* menu_ = nullptr;
    bool autoPopup_ = true;
    bool enabled_ = true;
    bool menuRequested_ = false;
    QTimer clickTimer_;
};

}  // namespace vantrel::ui
