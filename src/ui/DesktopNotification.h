#pragma once

#include <QHash>
#include <QObject>
#include <QString>

namespace vantrel::ui {

// A banner from the desktop's notification service (org.freedesktop.
// Notifications), sent without waiting for the answer: normal urgency, so
// that desktops show it as a banner, with the program's own name and icon.
// False when no session bus is there.
bool sendDesktopNotification(const QString& title, const QString& text, int timeoutSeconds);

// The notification service is on the session bus, or the bus starts it when
// asked.
bool desktopNotificationServicePresent();

// Notices sent as the desktop's notifications. A notice's link is the
// notification's default action: clicking the banner opens it as clicking
// the sliding notice does.
class DesktopNotices : public QObject {
    Q_OBJECT
public:
    explicit DesktopNotices(QObject* parent = nullptr);

    // Carriage returns break the line. False when no session bus is there.
    bool send(const QString& title, const QString& text, const QString& link, int timeoutSeconds);

private slots:
    void actionInvoked(uint id, const QString& action);
    void closed(uint id, uint reason);

private:
    QHash<uint, QString> links_;  // by notification id, while it is open
};

}  // namespace vantrel::ui
