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
// single click (clicked() comes only after the double-click interval without
// a second click; a double-click gives doubleClicked() alone).
//
// On an XEmbed tray the icon is our own window: we see the mouse and open the
// menu ourselves. On a StatusNotifierItem host the host draws the icon and a
// copy of the menu (exported over D-Bus) and reports a click as one
// activation; two activations within the interval are its double-click.
class TrayIcon : public QObject {
    Q_OBJECT
public:
    explicit TrayIcon(QObject* parent = nullptr);
    ~TrayIcon() override;

    void SetIconList(std::vector<QIcon> icons);
    void SetIconIndex(int index);
    int IconIndex() const { return iconIndex_; }
    void SetHint(const QString& hint);
    // Not owned. Exported to StatusNotifierItem hosts, which draw their own copy
    // of it whenever they like: keep its items current.
    void SetPopupMenu(QMenu* menu);
    void SetAutoPopup(bool on) { autoPopup_ = on; }
    bool AutoPopup() const { return autoPopup_; }
    void SetEnabled(bool on) { enabled_ = on; }
    bool Enabled() const { return enabled_; }
    void SetVisible(bool visible);
    // The icon shows through a StatusNotifierItem host (known once visible).
    bool OnStatusNotifierHost() const { return statusNotifier_; }

    void ShowMainForm(QWidget* form);
    void HideMainForm(QWidget* form);
    // Carriage returns break the line; timeout in seconds. A desktop
    // notification on StatusNotifierItem hosts; on XEmbed trays a balloon,
    // once the tray has docked the icon, so that it points at it.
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
    // Tests: icons shown from now on behave as on a StatusNotifierItem host.
    static void SimulateStatusNotifierHost(bool on);
    // Where notices go on a StatusNotifierItem host (title, text, seconds);
    // tests replace it.
    std::function<void(const QString&, const QString&, int)> SendNotification;

signals:
    // A click, once the double-click interval has passed without a second one.
    void clicked();
    void doubleClicked();
    // Just before the menu opens.
    void menuAboutToOpen();
    // The icon shown changed: other faces of the recorder show it too.
    void IconIndexChanged(int index);

private:
    void PendingClickTimeout();
    void ShowBalloonWhenDocked();
    bool ShownByStatusNotifierHost() const;

    std::unique_ptr<QSystemTrayIcon> tray_;
    std::vector<QIcon> icons_;
    int iconIndex_ = 0;
    QMenu* menu_ = nullptr;
    bool autoPopup_ = true;
    bool enabled_ = true;
    bool menuRequested_ = false;
    bool statusNotifier_ = false;
    QTimer clickTimer_;
    // The balloon waiting for the icon to dock, and how long it has waited.
    QTimer dockTimer_;
    int dockWaitedMs_ = 0;
    QString balloonTitle_;
    QString balloonText_;
    int balloonSeconds_ = 0;
};

}  // namespace vantrel::ui
