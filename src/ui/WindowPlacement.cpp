#include "ui/WindowPlacement.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <algorithm>

#include "present/Placement.h"

namespace vantrel::ui {

namespace {

QRect availableArea() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
}

// Watches the window's frame, which the window manager adds once it is
// shown, and moves the window when its frame does not fit or covers what it
// should not. A few tries only: a window manager may have its own ideas.
class FrameWatch : public QObject {
public:
    FrameWatch(QWidget* window, const QList<QRect>& avoid)
        : QObject(window), window_(window), avoid_(avoid) {
        window->installEventFilter(this);
    }

    bool eventFilter(QObject*, QEvent*) override {
        // Some platforms frame and move the window without a move event:
        // any event after a change of the frame will do.
        const QRect frame = window_->frameGeometry();
        if (frame == seen_ || tries_ >= 3 || !window_->isVisible()) return false;
        seen_ = frame;
        if (frame == window_->geometry()) return false;  // not framed yet
        const QRect area = availableArea();
        const bool covers = std::any_of(avoid_.begin(), avoid_.end(),
                                        [&](const QRect& r) { return frame.intersects(r); });
        if (area.contains(frame) && !covers) return false;
        const QPoint target = present::bottomRightPlace(area, frame.size(), avoid_);
        if (target == frame.topLeft()) return false;
        ++tries_;
        window_->move(window_->pos() + (target - frame.topLeft()));
        return false;
    }

private:
    QWidget* window_;
    QList<QRect> avoid_;
    QRect seen_;
    int tries_ = 0;
};

}  // namespace

void placeAtBottomRight(QWidget* window, const QList<QRect>& avoid) {
    window->move(present::bottomRightPlace(availableArea(), window->frameGeometry().size(), avoid));
    if (!window->windowFlags().testFlag(Qt::FramelessWindowHint)) new FrameWatch(window, avoid);
}

}  // namespace vantrel::ui
