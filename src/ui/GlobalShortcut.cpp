/*
 * Turns one system-wide key into the activated signal, through the desktop portal or else through
 * KeyGrab. start sets off a chain of asynchronous steps: CreateSession is answered in
 * sessionCreated, which asks for BindShortcuts, answered in shortcutsBound; from then on
 * portalActivated passes presses on. awaited_ and awaitedSlot_ hold the one request whose answer
 * is due, so requests must follow one another. Without a session bus, or when the CreateSession
 * call fails, grabKey takes over; later failures end in tell.
 */
#include "ui/GlobalShortcut.h"

#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <functional>
#include <utility>

#include "ui/KeyGrab.h"

namespace vantrel::ui {

namespace {

const QString PortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString PortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString ShortcutsInterface = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");
const QString RequestInterface = QStringLiteral("org.freedesktop.portal.Request");

QString taken(const QString& key) {
    return QStringLiteral(
               "The shortcut %1 is taken by another program,\rso it does not start or stop "
               "recording.")
        .arg(key);
}
QString notAllowed(const QString& key) {
    return QStringLiteral(
               "The desktop did not allow the shortcut %1,\rso it does not start or stop "
               "recording.")
        .arg(key);
}
QString unusable(const QString& key) {
    return QStringLiteral(
               "The shortcut %1 cannot be used here,\rso it does not start or stop recording.")
        .arg(key);
}
QString otherKey(const QString& key, const QString& given) {
    return QStringLiteral(
               "The shortcut %1 is taken.\rThe desktop gave %2 to start or stop recording.")
        .arg(key, given);
}

// Tokens name our requests and session; the portal builds their paths from them.
QString nextToken() {
    // One counter serves requests and sessions, so no token repeats within a run. For the first
    // object the session gets vantrel1, its CreateSession request vantrel2 and BindShortcuts
    // vantrel3.
    static int count = 0;
    return QStringLiteral("vantrel%1").arg(++count);
}

// Where the portal puts the request it makes for a call of ours with token.
QString requestPath(const QDBusConnection& bus, const QString& token) {
    // The path holds the unique bus name without its colon and with underscores for dots: for
    // :1.42 and vantrel2 it ends in /request/1_42/vantrel2.
    QString sender = bus.baseService().mid(1);
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    return PortalPath + QStringLiteral("/request/") + sender + QLatin1Char('/') + token;
}

}  // namespace

// Both operators must keep this order, id and then properties, since it is the layout on the bus.
QDBusArgument& operator<<(QDBusArgument& argument, const PortalShortcut& shortcut) {
    argument.beginStructure();
    argument << shortcut.id << shortcut.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, PortalShortcut& shortcut) {
    argument.beginStructure();
    argument >> shortcut.id >> shortcut.properties;
    argument.endStructure();
    return argument;
}

const QString GlobalShortcut::PortalId = QStringLiteral("record-or-stop");

// key_ is read from the trimmed setting_, so setting_ has to be declared ahead of key_ in the
// class.
GlobalShortcut::GlobalShortcut(const QString& setting, QDBusConnection sessionBus, QObject* parent)
    : QObject(parent),
      setting_(setting.trimmed()),
      key_(app::shortcutKeyFrom(setting_)),
      bus_(std::move(sessionBus)) {
    // Looked up by name when the bus's signals are tied to our slots.
    qRegisterMetaType<QDBusObjectPath>();
    // BindShortcuts sends a list, so the element and the list type both need registering.
    qDBusRegisterMetaType<PortalShortcut>();
    qDBusRegisterMetaType<QList<PortalShortcut>>();
}

// The session is closed without waiting for an answer. An empty session_ means that there is none
// to close.
GlobalShortcut::~GlobalShortcut() {
    stopAwaiting();
    if (!session_.isEmpty())
        bus_.asyncCall(QDBusMessage::createMethodCall(
            PortalService, session_, QStringLiteral("org.freedesktop.portal.Session"),
            QStringLiteral("Close")));
}

// An empty setting ends silently, an unreadable one is reported. Past these checks key_ holds a
// value, which the later steps rely on when they dereference it unchecked.
void GlobalShortcut::start() {
    if (setting_.isEmpty()) return;
    if (!key_) return tell(unusable(setting_));
    if (!bus_.isConnected()) return grabKey();
    bus_.connect(PortalService, PortalPath, ShortcutsInterface, QStringLiteral("Activated"), this,
                 SLOT(portalActivated(QDBusObjectPath, QString, qulonglong, QVariantMap)));
    // The fallback runs only when the call itself fails. A portal that takes the call and then
    // refuses answers in sessionCreated, and no key is grabbed.
    askPortal(QStringLiteral("CreateSession"), {},
              {{QStringLiteral("session_handle_token"), nextToken()}},
              SLOT(sessionCreated(uint, QVariantMap)), [this] {
                  // No portal, or one without global shortcuts.
                  bus_.disconnect(
                      PortalService, PortalPath, ShortcutsInterface, QStringLiteral("Activated"),
                      this,
                      SLOT(portalActivated(QDBusObjectPath, QString, qulonglong, QVariantMap)));
                  grabKey();
              });
}

// A request is answered twice: the call's reply names the request's path, and the Response signal
// on that path brings the result to slot. onError covers a failed call only. The options are
// appended last, so arguments holds just what comes before them.
void GlobalShortcut::askPortal(const QString& method, QList<QVariant> arguments,
                               QVariantMap options, const char* slot,
                               std::function<void()> onError) {
    const QString token = nextToken();
    options.insert(QStringLiteral("handle_token"), token);
    // Listened for before asking: the answer may come before the call's reply.
    awaited_ = requestPath(bus_, token);
    awaitedSlot_ = slot;
    bus_.connect(PortalService, awaited_, RequestInterface, QStringLiteral("Response"), this, slot);
    QDBusMessage call =
        QDBusMessage::createMethodCall(PortalService, PortalPath, ShortcutsInterface, method);
    arguments.append(options);
    call.setArguments(arguments);
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, slot, onError = std::move(onError)](QDBusPendingCallWatcher* w) {
                w->deleteLater();
                const QDBusPendingReply<QDBusObjectPath> reply = *w;
                // By now awaitedSlot_ may be null or belong to the next request, which this late
                // reply must not cut off. The test works because each request passes a different
                // slot.
                if (awaitedSlot_ != slot) return;  // answered already
                if (reply.isError()) {
                    stopAwaiting();
                    onError();
                    return;
                }
                // An older portal names the request its own way.
                if (const QString path = reply.value().path(); path != awaited_) {
                    // Drops the connection to the expected path. It also clears both fields, so
                    // they are filled again for the path the portal named.
                    stopAwaiting();
                    awaited_ = path;
                    awaitedSlot_ = slot;
                    bus_.connect(PortalService, awaited_, RequestInterface,
                                 QStringLiteral("Response"), this, slot);
                }
            });
}

// Does nothing when no answer is due. disconnect has to name the same path and slot as connect
// did, which is why both are kept.
void GlobalShortcut::stopAwaiting() {
    if (!awaitedSlot_) return;
    bus_.disconnect(PortalService, awaited_, RequestInterface, QStringLiteral("Response"), this,
                    awaitedSlot_);
    awaited_.clear();
    awaitedSlot_ = nullptr;
}

void GlobalShortcut::sessionCreated(uint response, const QVariantMap& results) {
    // Comes first because askPortal overwrites awaited_ and awaitedSlot_; the old connection could
    // not be undone after that.
    stopAwaiting();
    const QVariant handle = results.value(QStringLiteral("session_handle"));
    // A string by the portal's word, an object path from some.
    session_ = handle.metaType() == QMetaType::fromType<QDBusObjectPath>()
                   ? handle.value<QDBusObjectPath>().path()
                   : handle.toString();
    if (response != 0 || session_.isEmpty()) return tell(notAllowed(key_->text));
    // The preferred trigger is only a wish. The desktop may choose another key, which shows in the
    // answer to BindShortcuts.
    const PortalShortcut shortcut{
        PortalId,
        {{QStringLiteral("description"), QStringLiteral("Start or stop recording")},
         {QStringLiteral("preferred_trigger"), key_->trigger}}};
    askPortal(QStringLiteral("BindShortcuts"),
              {QVariant::fromValue(QDBusObjectPath(session_)),
               QVariant::fromValue(QList<PortalShortcut>{shortcut}), QString()},
              {}, SLOT(shortcutsBound(uint, QVariantMap)),
              [this] { tell(notAllowed(key_->text)); });
}

void GlobalShortcut::shortcutsBound(uint response, const QVariantMap& results) {
    stopAwaiting();
    if (response != 0) return tell(notAllowed(key_->text));
    QList<PortalShortcut> shortcuts;
    const QVariant listed = results.value(QStringLiteral("shortcuts"));
    // The list may arrive still packed as a QDBusArgument or already converted; either form is
    // read.
    if (listed.canConvert<QDBusArgument>())
        listed.value<QDBusArgument>() >> shortcuts;
    else
        shortcuts = listed.value<QList<PortalShortcut>>();
    for (const PortalShortcut& shortcut : shortcuts) {
        if (shortcut.id != PortalId) continue;
        const QString given =
            shortcut.properties.value(QStringLiteral("trigger_description")).toString().trimmed();
        // An entry without a trigger has no key bound and counts as a refusal. A key other than
        // the one asked for is reported although it works, and the right key passes silently.
        if (given.isEmpty()) return tell(notAllowed(key_->text));
        if (!app::describesKey(given, *key_)) tell(otherKey(key_->text, given));
        return;
    }
    // The portal reported success but did not list our id, so no key is bound to it.
    tell(notAllowed(key_->text));
}

void GlobalShortcut::portalActivated(const QDBusObjectPath& session, const QString& id, qulonglong,
                                     const QVariantMap&) {
    // Signals for another session or another shortcut id are dropped.
    if (session.path() == session_ && id == PortalId) emit activated();
}

// Needs key_ to be set, which start has checked. grab_ is kept only after a successful grab; on
// the other outcomes it is released before the refusal is told.
void GlobalShortcut::grabKey() {
    grab_ = std::make_unique<KeyGrab>();
    switch (grab_->grab(*key_)) {
        case KeyGrab::Outcome::Grabbed:
            // Joined signal to signal, so listeners cannot tell a grabbed key from the portal's.
            connect(grab_.get(), &KeyGrab::pressed, this, &GlobalShortcut::activated);
            return;
        case KeyGrab::Outcome::Taken:
            grab_.reset();
            return tell(taken(key_->text));
        case KeyGrab::Outcome::NoSuchKey:
        case KeyGrab::Outcome::NotX11:
            break;
    }
    grab_.reset();
    tell(unusable(key_->text));
}

void GlobalShortcut::tell(const QString& text) {
    // Sets the flag and reads its old value in one step: only the first text in this object's life
    // is emitted.
    if (std::exchange(told_, true)) return;
    emit refused(text);
}

}  // namespace vantrel::ui
