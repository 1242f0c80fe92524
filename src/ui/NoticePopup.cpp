#include "ui/NoticePopup.h"

#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <algorithm>

#include "ui/NoticeWindow.h"

namespace vantrel::ui {

struct NoticePopup::Impl {
    QList<QPointer<NoticeWindow>> open;

    void Prune() {
        open.removeIf(
            [](const QPointer<NoticeWindow>& w) { return w.isNull() || !w->isVisible(); });
    }
    // The first slot that no showing notice holds, so a closed notice's place
    // is taken again before stacking further out.
    int FreeSlot() const {
        int slot = 0;
        while (std::any_of(open.begin(), open.end(),
                           [slot](const QPointer<NoticeWindow>& w) { return w->slot() == slot; }))
            ++slot;
        return slot;
    }
};

NoticePopup::NoticePopup(QObject* parent) : QObject(parent), impl_(new Impl) {}

NoticePopup::~NoticePopup() {
    for (const QPointer<NoticeWindow>& w : impl_->open) delete w.data();
    delete impl_;
}

void NoticePopup::setTiming(int timeOutMs, int stepMs) {
    NoticeWindow::setTiming(timeOutMs, stepMs);
}

void NoticePopup::showNotice(const QString& text, const QString& link) {
    impl_->Prune();
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect available = screen->availableGeometry();
    const TaskbarEdge edge = FindTaskbarEdge(screen->geometry(), available);
    const int slot = impl_->FreeSlot();
    const std::optional<QRect> rect = NoticeRect(
        available, edge, QSize(NoticeWindow::NoticeWidth, NoticeWindow::NoticeHeight), slot);
    if (!rect) return;  // no room left: dropped
    auto* window = new NoticeWindow(text, link, *rect, edge, slot);
    impl_->open.append(window);
    connect(window, &NoticeWindow::finished, this, [this, window] {
        impl_->open.removeIf([window](const QPointer<NoticeWindow>& w) { return w == window; });
    });
    window->start();
}

int NoticePopup::openCount() const {
    impl_->Prune();
    return impl_->open.size();
}

QList<QRect> NoticePopup::openGeometries() const {
    impl_->Prune();
    QList<QRect> rects;
    for (const QPointer<NoticeWindow>& w : impl_->open) rects.append(w->finalRect());
    return rects;
}

QList<QWidget*> NoticePopup::openWindows() const {
    impl_->Prune();
    QList<QWidget*> windows;
    for (const QPointer<NoticeWindow>& w : impl_->open) windows.append(w.data());
    return windows;
}

}  // namespace vantrel::ui
