#pragma once

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <memory>
#include <optional>

#include "app/ShortcutKey.h"

namespace vantrel::ui {

class KeyGrab;

// One shortcut as the desktop portal lists them: its id and properties
// ("description", "preferred_trigger", "trigger_description").
struct PortalShortcut {
    QString id;
    QVariantMap properties;
};
QDBusArgument& operator<<(QDBusArgument& argument, const PortalShortcut& shortcut);
const QDBusArgument& operator>>(const QDBusArgument& argument, PortalShortcut& shortcut);

// The user's own key (setting Shortcut) that starts and stops recording from
// any window: bound through the desktop portal where the session offers
// global shortcuts, else held on the X display. What keeps it from working
// (another program has the key, the desktop refused it or gave another) is
// told once.
class GlobalShortcut : public QObject {
    Q_OBJECT
public:
    // The shortcut's id in the portal, where the desktop keeps its key.
    static const QString PortalId;

    // setting: a Qt key sequence text; empty for no shortcut.
    GlobalShortcut(const QString& setting, QDBusConnection sessionBus, QObject* parent = nullptr);
    ~GlobalShortcut() override;

    // Asks for the key; the answers come once the event loop runs.
    void start();

signals:
    void activated();
    // Why the key does not do what the setting asks, for the user.
    void refused(const QString& notice);

private slots:
    void sessionCreated(uint response, const QVariantMap& results);
    void shortcutsBound(uint response, const QVariantMap& results);
    void portalActivated(const QDBusObjectPath& session, const QString& id, qulonglong timestamp,
                         const QVariantMap& options);

private:
    // Calls a portal method whose answer comes as its request's Response,
    // which goes to slot; onError runs where the call itself fails.
    void askPortal(const QString& method, QList<QVariant> arguments, QVariantMap options,
                   const char* slot, std::function<void()> onError);
    void stopAwaiting();
    void grabKey();
    void tell(const QString& text);

    QString setting_;
    std::optional<app::ShortcutKey> key_;
    QDBusConnection bus_;
    QString session_;
    // The request whose Response is awaited, and the slot it goes to.
    QString awaited_;
    const char* awaitedSlot_ = nullptr;
    std::unique_ptr<KeyGrab> grab_;
    bool told_ = false;
};

}  // namespace vantrel::ui

Q_DECLARE_METATYPE(vantrel::ui::PortalShortcut)
