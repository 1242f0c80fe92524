/*
 * Works out where a notice stands beside the taskbar and moves one notice window through sliding
 * out, staying and sliding back. A single timer drives this through step, with shown_ counting the
 * pixels that are out and place turning that count into window geometry. Layout and hit tests use
 * the coordinates of the full notice, and contentOffset maps them to the partly shown window.
 * start sets it going; a click or the end of the slide back closes the window, which emits
 * finished.
 */
#include "ui/NoticeWindow.h"

#include <QCloseEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>

#include "Product.h"
#include "present/LineBreaks.h"
#include "present/Look.h"
#include "ui/Accessible.h"
#include "ui/LinkOpener.h"
#include "ui/WindowHints.h"

namespace vantrel::ui {

namespace {

// PopupStartX is the gap along the taskbar from the corner and PopupStartY the gap away from the
// taskbar, so the two swap axes when the taskbar is at the left or right.
constexpr int PopupStartX = 16;
constexpr int PopupStartY = 2;
constexpr int PopupMarge = 2;
constexpr int IconLeft = 8;
constexpr int IconTop = 8;

// These are read as each phase begins, so a change also reaches a notice already open at its next
// phase.
int timeOutMs = 4000;
int stepMs = 15;

}  // namespace

// The first side that falls short wins, in the order bottom, top, left, right; with no shortfall
// the answer is Bottom.
TaskbarEdge findTaskbarEdge(const QRect& screen, const QRect& available) {
    if (available.bottom() < screen.bottom()) return TaskbarEdge::Bottom;
    if (available.top() > screen.top()) return TaskbarEdge::Top;
    if (available.left() > screen.left()) return TaskbarEdge::Left;
    if (available.right() < screen.right()) return TaskbarEdge::Right;
    return TaskbarEdge::Bottom;
}

std::optional<QRect> noticeRect(const QRect& available, TaskbarEdge edge, QSize size, int slot) {
    QRect rect(QPoint(0, 0), size);
    const int w = size.width(), h = size.height();
    switch (edge) {
        case TaskbarEdge::Bottom:
            // QRect's right() and bottom() name the last pixel inside, hence the + 1. In an
            // available area of 1920 by 1040 at the origin, a 148 by 121 notice in slot 1 gets x =
            // 1920 - 16 - 148 = 1756 and y = 1040 - 2 - 121 - 123 = 794.
            rect.moveTopLeft({available.right() + 1 - PopupStartX - w,
                              available.bottom() + 1 - PopupStartY - h - slot * (h + PopupMarge)});
            break;
        case TaskbarEdge::Top:
            rect.moveTopLeft({available.right() + 1 - PopupStartX - w,
                              available.top() + PopupStartY + slot * (h + PopupMarge)});
            break;
        case TaskbarEdge::Left:
            rect.moveTopLeft({available.left() + PopupStartY + slot * (w + PopupMarge),
                              available.bottom() + 1 - PopupStartX - h});
            break;
        case TaskbarEdge::Right:
            rect.moveTopLeft({available.right() + 1 - PopupStartY - w - slot * (w + PopupMarge),
                              available.bottom() + 1 - PopupStartX - h});
            break;
    }
    // In that same area slot 7 still fits at y = 56, while slot 8 would start at -67 and gives
    // nothing.
    if (!available.contains(rect)) return std::nullopt;
    return rect;
}

// hoverFont_ is copied from textFont_, so textFont_ must stay declared before it in the class.
NoticeWindow::NoticeWindow(const QString& text, const QString& link, const QRect& finalRect,
                           TaskbarEdge edge, int slot)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                           Qt::WindowDoesNotAcceptFocus),
      text_(present::withLineBreaks(text)),
      link_(link),
      final_(finalRect),
      edge_(edge),
      slot_(slot),
      titleFont_(present::withPixelSize(present::titleFace(), 13, true)),
      textFont_(present::withPixelSize(present::dialogFace(), 11)),
      hoverFont_(textFont_) {
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_DeleteOnClose);
    setFocusPolicy(Qt::NoFocus);
    // Without tracking, move events come only while a button is held, and hovering would go
    // unnoticed.
    setMouseTracking(true);
    setWindowTitle(QLatin1String(ProductTitle));
    // Screen readers find a notification holding the text, and speak it as
    // it comes out.
    setAccessibleRole(this, QAccessible::Notification);
    setAccessibleName(text_);
    hoverFont_.setUnderline(true);
    timer_.setInterval(stepMs);
    connect(&timer_, &QTimer::timeout, this, &NoticeWindow::step);
}

void NoticeWindow::setTiming(int timeOut, int step) {
    timeOutMs = timeOut;
    stepMs = step;
}

int NoticeWindow::extent() const {
    return edge_ == TaskbarEdge::Left || edge_ == TaskbarEdge::Right ? final_.width()
                                                                     : final_.height();
}

// The part of the notice that has come out so far is the part nearest the
// taskbar edge's opposite side, so the content moves out of the edge.
QPoint NoticeWindow::contentOffset() const {
    // With 9 of 121 pixels out at the top edge, hidden is 112 and the content moves up by 112, so
    // its lowest 9 rows show. At the bottom and right the window's origin is already the content's
    // origin.
    const int hidden = extent() - shown_;
    switch (edge_) {
        case TaskbarEdge::Top:
            return {0, -hidden};
        case TaskbarEdge::Left:
            return {-hidden, 0};
        default:
            return {0, 0};
    }
}

void NoticeWindow::place() {
    QRect r = final_;
    // At least one pixel is kept, so the window never gets an empty rectangle.
    const int s = std::max(shown_, 1);
    switch (edge_) {
        case TaskbarEdge::Bottom:
            // setTop leaves the bottom where it is: with s = 9 the window covers the last 9 rows
            // of its final place.
            r.setTop(final_.bottom() + 1 - s);
            break;
        case TaskbarEdge::Top:
            r.setHeight(s);
            break;
        case TaskbarEdge::Left:
            r.setWidth(s);
            break;
        case TaskbarEdge::Right:
            r.setLeft(final_.right() + 1 - s);
            break;
    }
    setGeometry(r);
    update();
}

void NoticeWindow::start() {
    // The first strip is placed before show(), so the window does not appear at another size
    // first.
    shown_ = std::min(ScrollSpeed, extent());
    place();
    keepOffTaskbar(*this);
    show();
    announce(this);
    timer_.start(stepMs);
}

void NoticeWindow::step() {
    switch (phase_) {
        case Phase::Out:
            // A height of 121 starts at 9, reaches 117 after twelve ticks and is cut to 121 on the
            // thirteenth, so the comparison below is sure to match.
            shown_ = std::min(shown_ + ScrollSpeed, extent());
            place();
            if (shown_ == extent()) {
                phase_ = Phase::Staying;
                // The timer repeats, so restarting it with the long interval makes its next tick
                // the end of the stay.
                timer_.start(timeOutMs);
            }
            break;
        case Phase::Staying:
            phase_ = Phase::Back;
            timer_.start(stepMs);
            break;
        case Phase::Back:
            // From 121 the count falls to 4 after thirteen ticks; the fourteenth gives -5 and
            // closes the window.
            shown_ -= ScrollSpeed;
            if (shown_ <= 0) {
                timer_.stop();
                close();
                return;
            }
            place();
            break;
    }
}

QRect NoticeWindow::titleBounds() const {
    return QRect(IconLeft, IconTop, final_.width() - 2 * IconLeft,
                 QFontMetrics(titleFont_).height());
}

QRect NoticeWindow::textBounds() const {
    const QRect title = titleBounds();
    const QRect area(IconLeft, title.bottom() + 1 + IconTop, final_.width() - 2 * IconLeft,
                     final_.height() - title.bottom() - 1 - 2 * IconTop);
    // This is the rectangle of the wrapped text itself, not of the whole area, so only the text
    // reacts to the mouse.
    return QFontMetrics(textFont_).boundingRect(
        area, Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextWordWrap, text_);
}

QFont NoticeWindow::currentTextFont() const { return hover_ ? hoverFont_ : textFont_; }

void NoticeWindow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.translate(contentOffset());
    const QRect all(QPoint(0, 0), final_.size());
    QLinearGradient gradient(all.topLeft(), all.bottomLeft());
    gradient.setColorAt(0, present::Accent);
    gradient.setColorAt(1, Qt::white);
    p.fillRect(all, gradient);
    p.setPen(QColor(96, 96, 160));
    // A one-pixel outline is drawn one pixel past the rectangle's right and bottom, so it is
    // shrunk to stay inside.
    p.drawRect(all.adjusted(0, 0, -1, -1));

    p.setFont(titleFont_);
    p.setPen(Qt::black);
    p.drawText(titleBounds(), Qt::AlignLeft | Qt::AlignVCenter, QLatin1String(ProductTitle));

    p.setFont(currentTextFont());
    p.setPen(hover_ ? QColor(Qt::blue) : present::Ink);
    p.drawText(textBounds(), Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextWordWrap, text_);
}

void NoticeWindow::setHover(bool hover) {
    // Mouse moves come in quick succession; only a real change repaints.
    if (hover == hover_) return;
    hover_ = hover;
    if (hover)
        setCursor(Qt::PointingHandCursor);
    else
        unsetCursor();
    update();
}

void NoticeWindow::mouseMoveEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint() - contentOffset();
    setHover(!link_.isEmpty() && textBounds().contains(at));
}

void NoticeWindow::leaveEvent(QEvent*) { setHover(false); }

void NoticeWindow::mouseReleaseEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint() - contentOffset();
    const bool onLink =
        event->button() == Qt::LeftButton && !link_.isEmpty() && textBounds().contains(at);
    // The link is copied first, because the window is on its way out once close() has run.
    const QString link = onLink ? link_ : QString();
    timer_.stop();
    close();
    if (!link.isEmpty()) LinkOpener::open(link);
}

void NoticeWindow::closeEvent(QCloseEvent* event) {
    // The window can also be closed from outside, so the timer is stopped here as well.
    timer_.stop();
    emit finished();
    event->accept();
}

}  // namespace vantrel::ui
