#pragma once

#include <QObject>
#include <QRect>
#include <QString>

namespace vantrel::ui {

// The sliding notice near the taskbar edge. One for the program;
// each showNotice opens a new window that closes itself. Where the program
// cannot place a window (native Wayland), the notice is the desktop's own
// notification instead, while a notification service is there.
class NoticePopup : public QObject {
    Q_OBJECT
public:
    explicit NoticePopup(QObject* parent = nullptr);
    ~NoticePopup() override;

    // link may be empty; with a link a click on the text opens it.
    void showNotice(const QString& text, const QString& link);

    int openCount() const;  // notices showing now
    // Geometry (final, fully slid-out) of the notices showing now, oldest first.
    QList<QRect> openGeometries() const;
    // Tests: the windows showing now, oldest first.
    QList<QWidget*> openWindows() const;
    // Tests: how long a notice stays fully out and the time between sliding
    // steps, for every notice opened afterwards (defaults 4000 and 15).
    static void setTiming(int timeOutMs, int stepMs);

signals:
    // A notice has begun to slide out, or went to the notification service.
    void shown();

private:
    struct Impl;
    Impl* impl_;
};

}  // namespace vantrel::ui
