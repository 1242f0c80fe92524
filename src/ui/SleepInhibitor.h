#pragma once

#include <QDBusConnection>
#include <QDBusUnixFileDescriptor>
#include <QObject>
#include <QString>

#include "recording/Recorder.h"

namespace vantrel::ui {

// Keeps the machine from suspending on idle while a recording runs (not while
// paused): a login manager inhibitor on the system bus, or the desktop
// portal's where the session has no login manager. Released when the
// recording stops or pauses and when this object goes. Nothing is shown when
// neither is there; the recording is not the worse for it.
class SleepInhibitor : public QObject {
    Q_OBJECT
public:
    SleepInhibitor(recording::Recorder& recorder, QDBusConnection systemBus,
                   QDBusConnection sessionBus, QObject* parent = nullptr);
    ~SleepInhibitor() override;

    // Whether an inhibitor is held now.
    bool held() const { return lock_.isValid() || !portalHandle_.isEmpty(); }

private:
    void follow(recording::RecorderState state);
    void acquire();
    void release();
    void askPortal(quint64 request);

    QDBusConnection systemBus_;
    QDBusConnection sessionBus_;
    // Counts the asks; a reply to an ask that was withdrawn is let go at once.
    quint64 request_ = 0;
    bool wanted_ = false;
    // The login manager's inhibitor lasts while this descriptor is open.
    QDBusUnixFileDescriptor lock_;
    // The portal's inhibitor lasts until this request is closed.
    QString portalHandle_;
};

}  // namespace vantrel::ui
