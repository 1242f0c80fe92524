/*
 * Shows a short notice through the desktop's notification service or in a stacked window of the
 * program's own. showNotice asks for the route first and falls back to a window when the service
 * does not take the notice. The list in Impl is the shared state: it is pruned before it is
 * counted, read or searched for a slot, because those steps dereference its pointers without a
 * null check.
 */
#include "ui/NoticePopup.h"

#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <algorithm>

#include "Product.h"
#include "app/DisplayPlatform.h"
#include "ui/DesktopNotification.h"
#include "ui/NoticeWindow.h"

namespace vantrel::ui {

namespace {
// About as long as a sliding notice shows; desktops may keep it longer.
constexpr int NotificationSeconds = 5;
}  // namespace

struct NoticePopup::Impl {
    QList<QPointer<NoticeWindow>> open;
    DesktopNotices desktop;

    // A closed window deletes itself a little later, so an entry may be null already or still
    // point to a hidden window; both are dropped.
    void prune() {
        open.removeIf(
            [](const QPointer<NoticeWindow>& w) { return w.isNull() || !w->isVisible(); });
    }
    // The first slot that no showing notice holds, so a closed notice's place
    // is taken again before stacking further out.
    int freeSlot() const {
        // With slots 0 and 2 held, 0 is taken and 1 matches no window, so the new notice gets 1.
        int slot = 0;
        while (std::any_of(open.begin(), open.end(),
                           [slot](const QPointer<NoticeWindow>& w) { return w->slot() == slot; }))
            ++slot;
        return slot;
    }
};

NoticePopup::NoticePopup(QObject* parent) : QObject(parent), impl_(new Impl) {}

NoticePopup::~NoticePopup() {
    // The windows have no parent, so they are deleted here; deleting a null pointer does nothing.
    for (const QPointer<NoticeWindow>& w : impl_->open) delete w.data();
    delete impl_;
}

void NoticePopup::setTiming(int timeOutMs, int stepMs) {
    NoticeWindow::setTiming(timeOutMs, stepMs);
}

void NoticePopup::showNotice(const QString& text, const QString& link) {
    const app::NoticeRoute route = app::noticeRoute(QGuiApplication::platformName().toStdString(),
                                                    desktopNotificationServicePresent);
    if (route == app::NoticeRoute::DesktopNotification &&
        impl_->desktop.send(QLatin1String(ProductTitle), text, link, NotificationSeconds)) {
        emit shown();
        return;
    }
    impl_->prune();
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect available = screen->availableGeometry();
    const TaskbarEdge edge = findTaskbarEdge(screen->geometry(), available);
    const int slot = impl_->freeSlot();
    const std::optional<QRect> rect = noticeRect(
        available, edge, QSize(NoticeWindow::NoticeWidth, NoticeWindow::NoticeHeight), slot);
    // shown() is not emitted for a dropped notice.
    if (!rect) return;  // no room left: dropped
    auto* window = new NoticeWindow(text, link, *rect, edge, slot);
    impl_->open.append(window);
    // The entry goes as soon as the window closes, which frees its slot for the next notice.
    connect(window, &NoticeWindow::finished, this, [this, window] {
        impl_->open.removeIf([window](const QPointer<NoticeWindow>& w) { return w == window; });
    });
    window->start();
    emit shown();
}

int NoticePopup::openCount() const {
    impl_->prune();
    return impl_->open.size();
}

QList<QRect> NoticePopup::openGeometries() const {
    impl_->prune();
    QList<QRect> rects;
    for (const QPointer<NoticeWindow>& w : impl_->open) rects.append(w->finalRect());
    return rects;
}

QList<QWidget*> NoticePopup::openWindows() const {
    impl_->prune();
    QList<QWidget*> windows;
    for (const QPointer<NoticeWindow>& w : impl_->open) windows.append(w.data());
    return windows;
}

}  // namespace vantrel::ui
