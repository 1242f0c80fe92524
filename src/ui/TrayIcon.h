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
// Enabled switch (off: no clicks and no menu of our own), balloons, and the delayed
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

    void setIconList(std::vector<QIcon> icons);
    void setIconIndex(int index);
    int iconIndex() const { return iconIndex_; }
    void setHint(const QString& hint);
    // Not owned. Exported to StatusNotifierItem hosts, which draw their own copy
    // of it whenever they like: keep its items current.
    void setPopupMenu(QMenu* menu);
    void setAutoPopup(bool on) { autoPopup_ = on; }
    bool autoPopup() const { return autoPopup_; }
    void setEnabled(bool on) { enabled_ = on; }
    bool enabled() const { return enabled_; }
    void setVisible(bool visible);
    // The icon shows through a StatusNotifierItem host (known once visible).
    bool onStatusNotifierHost() const { return statusNotifier_; }

    // Carriage returns break the line; timeout in seconds. A desktop
    // notification on StatusNotifierItem hosts; on XEmbed trays a balloon,
    // once the tray has docked the icon, so that it points at it.
    void showBalloonHint(const QString& title, const QString& text, int timeoutSeconds);
    // Takes back the balloon on an XEmbed tray, shown or still waiting for
    // the icon to dock (a desktop notification is left to its server).
    void withdrawBalloon();
    // The icon is in a tray now: docked in an XEmbed tray, or shown by a
    // StatusNotifierItem host.
    bool shownInTray() const;

    // What the desktop delivers; public so that tests can drive it offscreen.
    void activate(QSystemTrayIcon::ActivationReason reason);
    // Tests: the interval used for the delayed click (default: the desktop's).
    void setDoubleClickInterval(int ms);
    // Tests: a single click is waiting for the double-click interval to pass.
    bool clickPending() const { return clickTimer_.isActive(); }
    // Forgets a click still waiting for the double-click interval.
    void cancelPendingClick() { clickTimer_.stop(); }
    // Tests: true while the menu would be shown (no real popup offscreen).
    bool menuRequested() const { return menuRequested_; }
    void clearMenuRequested() { menuRequested_ = false; }
    QSystemTrayIcon* systemTrayIcon() const { return tray_.get(); }
    // Tests: icons shown from now on behave as on a StatusNotifierItem host.
    static void simulateStatusNotifierHost(bool on);
    // Where notices go on a StatusNotifierItem host (title, text, seconds);
    // tests replace it.
    std::function<void(const QString&, const QString&, int)> sendNotification;

signals:
    // A click, once the double-click interval has passed without a second one.
    void clicked();
    void doubleClicked();
    // Just before the menu opens.
    void menuAboutToOpen();

private:
    void pendingClickTimeout();
    void showBalloonWhenDocked();
    bool shownByStatusNotifierHost() const;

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
