#include "ui/TrayIcon.h"

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QMenu>
#include <QWidget>

namespace vantrel::ui {

namespace {

// Handlers may replace themselves while they run (the stop sequence does);
// call a copy so the running one stays alive.
void Call(const std::function<void()>& handler) {
    if (const std::function<void()> copy = handler) copy();
}

}  // namespace

TrayIcon::TrayIcon(QObject* parent) : QObject(parent), tray_(std::make_unique<QSystemTrayIcon>()) {
    clickTimer_.setSingleShot(true);
    clickTimer_.setInterval(QApplication::doubleClickInterval());
    connect(&clickTimer_, &QTimer::timeout, this, &TrayIcon::PendingClickTimeout);
    connect(tray_.get(), &QSystemTrayIcon::activated, this, &TrayIcon::Activate);
}

TrayIcon::~TrayIcon() = default;

void TrayIcon::SetIconList(std::vector<QIcon> icons) {
    icons_ = std::move(icons);
    SetIconIndex(iconIndex_);
}

void TrayIcon::SetIconIndex(int index) {
    iconIndex_ = index;
    if (index >= 0 && static_cast<std::size_t>(index) < icons_.size())
        tray_->setIcon(icons_[index]);
}

void TrayIcon::SetHint(const QString& hint) { tray_->setToolTip(hint); }

void TrayIcon::SetPopupMenu(QMenu* menu) { menu_ = menu; }

void TrayIcon::SetVisible(bool visible) { tray_->setVisible(visible); }

void TrayIcon::ShowMainForm(QWidget* form) {
    if (form->isMinimized()) form->showNormal();
    form->show();
    form->raise();
    form->activateWindow();
}

void TrayIcon::HideMainForm(QWidget* form) { form->hide(); }

void TrayIcon::ShowBalloonHint(const QString& title, const QString& text, int timeoutSeconds) {
    QString lines = text;
    lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n"))
        .replace(QLatin1Char('\r'), QLatin1Char('\n'));
    tray_->showMessage(title, lines, QSystemTrayIcon::Information, timeoutSeconds * 1000);
}

void TrayIcon::Activate(QSystemTrayIcon::ActivationReason reason) {
    if (!enabled_) return;
    switch (reason) {
        case QSystemTrayIcon::Trigger:
            // Hosts that send two activations instead of a double-click.
            if (clickTimer_.isActive()) {
                clickTimer_.stop();
                Call(OnDblClick);
            } else {
                clickTimer_.start();
            }
            break;
        case QSystemTrayIcon::DoubleClick:
            clickTimer_.stop();
            Call(OnDblClick);
            break;
        case QSystemTrayIcon::Context:
            if (!autoPopup_ || !menu_) break;
            Call(OnPopup);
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

void TrayIcon::SetDoubleClickInterval(int ms) { clickTimer_.setInterval(ms); }

void TrayIcon::PendingClickTimeout() {
    if (enabled_) Call(OnClick);
}

}  // namespace vantrel::ui
