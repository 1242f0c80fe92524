#include "ui/TrayIcon.h"

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QMenu>
#include <QWidget>

#include "present/LineBreaks.h"
#include "ui/DesktopNotification.h"
#include "ui/TrayAvailability.h"

namespace vantrel::ui {

namespace {

// How long a balloon waits for the tray to dock the icon, and how often it looks.
constexpr int DockWaitMs = 5000;
constexpr int DockPollMs = 50;

bool simulateStatusNotifier = false;

bool onX11() { return QGuiApplication::platformName() == QLatin1String("xcb"); }

}  // namespace

TrayIcon::TrayIcon(QObject* parent) : QObject(parent), tray_(std::make_unique<QSystemTrayIcon>()) {
    clickTimer_.setSingleShot(true);
    clickTimer_.setInterval(QApplication::doubleClickInterval());
    connect(&clickTimer_, &QTimer::timeout, this, &TrayIcon::pendingClickTimeout);
    connect(tray_.get(), &QSystemTrayIcon::activated, this, &TrayIcon::activate);
    dockTimer_.setSingleShot(true);
    dockTimer_.setInterval(DockPollMs);
    connect(&dockTimer_, &QTimer::timeout, this, &TrayIcon::showBalloonWhenDocked);
    sendNotification = [](const QString& title, const QString& text, int seconds) {
        sendDesktopNotification(title, text, seconds);
    };
}

TrayIcon::~TrayIcon() = default;

void TrayIcon::setIconList(std::vector<QIcon> icons) {
    icons_ = std::move(icons);
    setIconIndex(iconIndex_);
}

void TrayIcon::setIconIndex(int index) {
    iconIndex_ = index;
    if (index >= 0 && static_cast<std::size_t>(index) < icons_.size())
        tray_->setIcon(icons_[index]);
}

void TrayIcon::setHint(const QString& hint) { tray_->setToolTip(hint); }

void TrayIcon::setPopupMenu(QMenu* menu) {
    menu_ = menu;
    if (statusNotifier_) tray_->setContextMenu(menu_);
}

void TrayIcon::setVisible(bool visible) {
    // Hosts read the item's menu when it registers: export the menu first
    // when a StatusNotifierItem host is there, as Qt will then use it.
    if (visible && !tray_->isVisible() && menu_ && statusNotifierHostPresent())
        tray_->setContextMenu(menu_);
    tray_->setVisible(visible);
    if (!visible) return;
    statusNotifier_ = simulateStatusNotifier || shownByStatusNotifierHost();
    // On an XEmbed tray Qt would open a menu set on the icon by itself, on
    // top of ours, and even while AutoPopup is off.
    QMenu* exported = statusNotifier_ ? menu_ : nullptr;
    if (tray_->contextMenu() != exported) tray_->setContextMenu(exported);
}

void TrayIcon::simulateStatusNotifierHost(bool on) { simulateStatusNotifier = on; }

bool TrayIcon::shownByStatusNotifierHost() const {
    // Qt's XEmbed icon is a top-level widget of its own; its StatusNotifierItem
    // is none, and Qt picks it whenever a watcher was there when it looked.
    for (const QWidget* widget : QApplication::topLevelWidgets())
        if (widget->objectName() == QLatin1String("QSystemTrayIconSys")) return false;
    return statusNotifierHostPresent();
}

void TrayIcon::showBalloonHint(const QString& title, const QString& text, int timeoutSeconds) {
    const QString lines = present::withLineBreaks(text);
    if (statusNotifier_) {
        // Qt's balloon there sends a low-urgency notification (no banner on
        // some desktops) and swaps our icon for an attention icon meanwhile.
        if (sendNotification) sendNotification(title, lines, timeoutSeconds);
        return;
    }
    balloonTitle_ = title;
    balloonText_ = lines;
    balloonSeconds_ = timeoutSeconds;
    dockWaitedMs_ = 0;
    showBalloonWhenDocked();
}

bool TrayIcon::shownInTray() const {
    if (!tray_->isVisible()) return false;
    if (statusNotifier_) return true;
    // An XEmbed icon that no tray has taken in stands at the screen's corner.
    const QRect icon = tray_->geometry();
    return !icon.isEmpty() && icon.topLeft() != QPoint(0, 0);
}

void TrayIcon::withdrawBalloon() {
    if (statusNotifier_) return;
    dockTimer_.stop();
    // Qt takes an empty message as the end of its balloon.
    if (!balloonText_.isEmpty()) tray_->showMessage(QString(), QString());
    balloonText_.clear();
}

void TrayIcon::showBalloonWhenDocked() {
    // Until the tray has taken the icon in, Qt places the balloon at the
    // screen's corner.
    if (!shownInTray() && onX11() && dockWaitedMs_ < DockWaitMs) {
        dockWaitedMs_ += DockPollMs;
        dockTimer_.start();
        return;
    }
    tray_->showMessage(balloonTitle_, balloonText_, QSystemTrayIcon::Information,
                       balloonSeconds_ * 1000);
}

void TrayIcon::activate(QSystemTrayIcon::ActivationReason reason) {
    if (!enabled_) return;
    switch (reason) {
        case QSystemTrayIcon::Trigger:
            // Hosts that send two activations instead of a double-click.
            if (clickTimer_.isActive()) {
                clickTimer_.stop();
                emit doubleClicked();
            } else {
                clickTimer_.start();
            }
            break;
        case QSystemTrayIcon::DoubleClick:
            clickTimer_.stop();
            emit doubleClicked();
            break;
        case QSystemTrayIcon::Context:
            if (!autoPopup_ || !menu_) break;
            // A StatusNotifierItem host asking us for the menu: hosts draw the
            // exported copy, and a menu of ours at the pointer can only place
            // itself on X11.
            if (statusNotifier_ && !onX11()) break;
            emit menuAboutToOpen();
            if (QGuiApplication::platformName() == QLatin1String("offscreen")) {
                menuRequested_ = true;
            } else {
                menu_->popup(QCursor::pos());
                menu_->activateWindow();
            }
            break;
        default:
            break;
    }
}

void TrayIcon::setDoubleClickInterval(int ms) { clickTimer_.setInterval(ms); }

void TrayIcon::pendingClickTimeout() {
    if (enabled_) emit clicked();
}

}  // namespace vantrel::ui
