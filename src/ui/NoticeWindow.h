#pragma once

#include <QFont>
#include <QRect>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <optional>

namespace vantrel::ui {

// The taskbar side of a screen: where its available area falls short of it.
enum class TaskbarEdge { Bottom, Top, Left, Right };
TaskbarEdge findTaskbarEdge(const QRect& screen, const QRect& available);

// Where the notice in stacking slot `slot` (0 next to the taskbar) stands when
// fully out, or nothing when it would leave the available area.
std::optional<QRect> noticeRect(const QRect& available, TaskbarEdge edge, QSize size, int slot);

// One notice: slides out of the taskbar edge, stays, slides back and closes.
class NoticeWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr int NoticeWidth = 148;
    static constexpr int NoticeHeight = 121;
    static constexpr int ScrollSpeed = 9;

    NoticeWindow(const QString& text, const QString& link, const QRect& finalRect, TaskbarEdge edge,
                 int slot);

    // How long a notice stays fully out and the time between sliding steps.
    static void setTiming(int timeOutMs, int stepMs);

    int slot() const { return slot_; }
    QRect finalRect() const { return final_; }
    QString text() const { return text_; }
    QString link() const { return link_; }
    // Where the text is drawn, in the notice's own coordinates when fully out.
    QRect textBounds() const;
    QRect titleBounds() const;
    // The font the text is drawn in now (the hover font under the mouse).
    QFont currentTextFont() const;
    bool fullyOut() const { return shown_ == extent(); }

    void start();

signals:
    void finished();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    enum class Phase { Out, Staying, Back };
    void step();
    void place();
    int extent() const;
    QPoint contentOffset() const;
    void setHover(bool hover);

    QString text_;
    QString link_;
    QRect final_;
    TaskbarEdge edge_;
    int slot_;
    Phase phase_ = Phase::Out;
    int shown_ = 0;  // pixels slid out so far
    bool hover_ = false;
    QFont titleFont_, textFont_, hoverFont_;
    QTimer timer_;
};

}  // namespace vantrel::ui
