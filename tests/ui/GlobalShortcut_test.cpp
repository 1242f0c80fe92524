// The Shortcut setting through the desktop portal, on a private session bus
// with a stand-in GlobalShortcuts portal: the key asked for, the portal's
// Activated starting and stopping a recording as the tray's click does, and
// a key the desktop refused or gave elsewhere told to the user once.

#include "ui/GlobalShortcut.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QtTest>
#include <memory>

#include "AppFixture.h"
#include "PrivateSessionBus.h"

using namespace vantrel;
using recording::RecorderState;

namespace {

const QString PortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString PortalPath = QStringLiteral("/org/freedesktop/portal/desktop");

// What a bind asked for.
struct BindCall {
    QString session;
    QList<ui::PortalShortcut> shortcuts;
};

// org.freedesktop.portal.GlobalShortcuts as xdg-desktop-portal offers it:
// each call answered by its request's Response signal after the reply.
class PortalStandIn : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.GlobalShortcuts")
public:
    explicit PortalStandIn(QDBusConnection bus) : bus_(std::move(bus)) {}

    // How the bind is answered: the response code, and the key the desktop
    // says it bound (null: the one asked for, as asked).
    uint bindResponse = 0;
    QString given;

    QStringList sessions;
    std::vector<BindCall> binds;

    void activate(const QString& session, const QString& id) {
        QDBusMessage signal = QDBusMessage::createSignal(
            PortalPath, QStringLiteral("org.freedesktop.portal.GlobalShortcuts"),
            QStringLiteral("Activated"));
        signal << QVariant::fromValue(QDBusObjectPath(session)) << id << qulonglong(1234)
               << QVariantMap();
        bus_.send(signal);
    }

public slots:
    QDBusObjectPath CreateSession(const QVariantMap& options) {
        const QString session =
            path(QStringLiteral("session"),
                 options.value(QStringLiteral("session_handle_token")).toString());
        sessions << session;
        return respond(options, 0, {{QStringLiteral("session_handle"), session}});
    }
    // The type named in full: QtDBus looks the slot's types up by their names.
    QDBusObjectPath BindShortcuts(const QDBusObjectPath& session,
                                  const QList<vantrel::ui::PortalShortcut>& shortcuts,
                                  const QString&, const QVariantMap& options) {
        binds.push_back({session.path(), shortcuts});
        QList<ui::PortalShortcut> bound;
        for (ui::PortalShortcut shortcut : shortcuts) {
            const QString asked =
                shortcut.properties.value(QStringLiteral("preferred_trigger")).toString();
            shortcut.properties.remove(QStringLiteral("preferred_trigger"));
            shortcut.properties.insert(QStringLiteral("trigger_description"),
                                       given.isNull() ? asked : given);
            bound << shortcut;
        }
        QVariantMap results;
        if (bindResponse == 0)
            results.insert(QStringLiteral("shortcuts"), QVariant::fromValue(bound));
        return respond(options, bindResponse, results);
    }

private:
    // The portal's paths for a caller: .../KIND/SENDER/TOKEN.
    QString path(const QString& kind, const QString& token) const {
        QString sender = message().service().mid(1);
        sender.replace(QLatin1Char('.'), QLatin1Char('_'));
        return PortalPath + QLatin1Char('/') + kind + QLatin1Char('/') + sender + QLatin1Char('/') +
               token;
    }
    QDBusObjectPath respond(const QVariantMap& options, uint response, const QVariantMap& results) {
        const QString request = path(QStringLiteral("request"),
                                     options.value(QStringLiteral("handle_token")).toString());
        // After the reply, as the portal does once the desktop has answered.
        QTimer::singleShot(0, this, [this, request, response, results] {
            QDBusMessage signal = QDBusMessage::createSignal(
                request, QStringLiteral("org.freedesktop.portal.Request"),
                QStringLiteral("Response"));
            signal << response << results;
            bus_.send(signal);
        });
        return QDBusObjectPath(request);
    }

    QDBusConnection bus_;
};

void setShortcut(const std::string& text) {
    test::writeTextFile(test::settingsPath(), "[Recorder]\nShortcut=" + text + "\n");
}

}  // namespace

class GlobalShortcutTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        qDBusRegisterMetaType<ui::PortalShortcut>();
        qDBusRegisterMetaType<QList<ui::PortalShortcut>>();
    }
    void init() {
        test::resetWorld();
        bus_ = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("portal")));
        QVERIFY(bus_->isConnected());
        portal_ = std::make_unique<PortalStandIn>(*bus_);
    }
    void cleanup() {
        bus_->unregisterService(PortalService);
        bus_->unregisterObject(PortalPath);
        bus_.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("portal"));
        portal_.reset();
    }

    // The key is asked for by the portal's words; each Activated of our
    // shortcut in our session is a click on the tray that leaves the
    // keyboard where the user types. Nothing is told.
    void activatedStartsAndStops() {
        servePortal();
        setShortcut("Ctrl+Alt+R");
        test::TestSoundCard card(test::manualToneCard());
        test::App form(card);
        QTRY_COMPARE(portal_->binds.size(), std::size_t{1});
        QCOMPARE(portal_->sessions.size(), 1);
        const BindCall bind = portal_->binds.front();
        QCOMPARE(bind.session, portal_->sessions.front());
        QCOMPARE(bind.shortcuts.size(), 1);
        const ui::PortalShortcut asked = bind.shortcuts.front();
        QCOMPARE(asked.id, ui::GlobalShortcut::PortalId);
        QCOMPARE(asked.properties.value(QStringLiteral("preferred_trigger")).toString(),
                 QStringLiteral("CTRL+ALT+r"));
        QCOMPARE(asked.properties.value(QStringLiteral("description")).toString(),
                 QStringLiteral("Start or stop recording"));

        // Another shortcut, or ours in another session: not ours to act on.
        portal_->activate(bind.session, QStringLiteral("other"));
        portal_->activate(bind.session + QLatin1Char('x'), ui::GlobalShortcut::PortalId);
        portal_->activate(bind.session, ui::GlobalShortcut::PortalId);
        QTRY_COMPARE(form.recorder().state(), RecorderState::Recording);
        card.pump(20);

        bool tookKeyboard = true;
        test::SaveDialogWatch watch([&](ui::SaveWindow& window) {
            tookKeyboard = window.takesKeyboard();
            test::saveWindowParts(window).savePanel->clickCancel();
        });
        portal_->activate(bind.session, ui::GlobalShortcut::PortalId);
        QTRY_COMPARE(watch.seen(), 1);
        QVERIFY(!tookKeyboard);
        QTRY_COMPARE(form.recorder().state(), RecorderState::Idle);
        QVERIFY(test::noticeTexts(*form.notices).isEmpty());
    }

    // What the desktop answered to the bind, and what the user is told.
    void bindAnswered_data() {
        QTest::addColumn<uint>("response");
        QTest::addColumn<QString>("given");
        QTest::addColumn<QString>("told");
        const QString notAllowed = QStringLiteral(
            "The desktop did not allow the shortcut Ctrl+Alt+R,\rso it does not start or stop "
            "recording.");
        QTest::newRow("bound as asked, in Qt's words")
            << 0u << QStringLiteral("Ctrl+Alt+R") << QString();
        QTest::newRow("another key given")
            << 0u << QStringLiteral("Ctrl+Meta+R")
            << QStringLiteral(
                   "The shortcut Ctrl+Alt+R is taken.\rThe desktop gave Ctrl+Meta+R to start or "
                   "stop recording.");
        QTest::newRow("no key given") << 0u << QStringLiteral("") << notAllowed;
        QTest::newRow("cancelled by the user") << 1u << QString() << notAllowed;
        QTest::newRow("refused") << 2u << QString() << notAllowed;
    }
    void bindAnswered() {
        QFETCH(uint, response);
        QFETCH(QString, given);
        QFETCH(QString, told);
        portal_->bindResponse = response;
        portal_->given = given;
        servePortal();
        setShortcut("ctrl+alt+r");
        test::TestSoundCard card(test::manualToneCard());
        test::App form(card);
        const QStringList expected =
            told.isEmpty() ? QStringList() : QStringList{test::shown(told)};
        QTRY_COMPARE(portal_->binds.size(), std::size_t{1});
        if (!told.isEmpty()) QTRY_COMPARE(test::noticeTexts(*form.notices).size(), 1);
        settle();
        QCOMPARE(test::noticeTexts(*form.notices), expected);
    }

    // Without a portal or an X display, or with a key that would take a
    // letter from every other window: told, and nothing is bound. No
    // setting: nothing asked, nothing told.
    void cannotBind_data() {
        QTest::addColumn<bool>("portal");
        QTest::addColumn<QString>("setting");
        QTest::addColumn<QString>("told");
        QTest::newRow("no portal, not on X11")
            << false << QStringLiteral("Ctrl+Alt+R")
            << QStringLiteral(
                   "The shortcut Ctrl+Alt+R cannot be used here,\rso it does not start or stop "
                   "recording.");
        QTest::newRow("a letter alone")
            << true << QStringLiteral("r")
            << QStringLiteral(
                   "The shortcut r cannot be used here,\rso it does not start or stop recording.");
        QTest::newRow("two keys")
            << true << QStringLiteral("Ctrl+X, Ctrl+S")
            << QStringLiteral(
                   "The shortcut Ctrl+X, Ctrl+S cannot be used here,\rso it does not start or "
                   "stop recording.");
        QTest::newRow("no shortcut") << true << QString() << QString();
    }
    void cannotBind() {
        QFETCH(bool, portal);
        QFETCH(QString, setting);
        QFETCH(QString, told);
        if (portal) servePortal();
        setShortcut(setting.toStdString());
        test::TestSoundCard card(test::manualToneCard());
        test::App form(card);
        const QStringList expected =
            told.isEmpty() ? QStringList() : QStringList{test::shown(told)};
        if (!told.isEmpty()) QTRY_COMPARE(test::noticeTexts(*form.notices).size(), 1);
        settle();
        QCOMPARE(test::noticeTexts(*form.notices), expected);
        QCOMPARE(portal_->sessions.size(), 0);
        QCOMPARE(portal_->binds.size(), std::size_t{0});
        // The tray's click still records.
        form.click();
        QCOMPARE(form.recorder().state(), RecorderState::Recording);
        form.discard();
    }

private:
    void servePortal() {
        QVERIFY(bus_->registerObject(PortalPath, portal_.get(), QDBusConnection::ExportAllSlots));
        QVERIFY(bus_->registerService(PortalService));
    }
    // Lets the stand-in's answers go out and come in: the bus answers in
    // order, so once a ping through it is answered, what was sent before
    // has arrived.
    static void settle() {
        for (int i = 0; i < 3; ++i) {
            QApplication::processEvents();
            const QDBusMessage ping =
                QDBusConnection::sessionBus().call(QDBusMessage::createMethodCall(
                    QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                    QStringLiteral("org.freedesktop.DBus.Peer"), QStringLiteral("Ping")));
            QCOMPARE(ping.type(), QDBusMessage::ReplyMessage);
        }
        QApplication::processEvents();
    }

    std::unique_ptr<QDBusConnection> bus_;
    std::unique_ptr<PortalStandIn> portal_;
};

// The private bus is the session bus before Qt first looks for one.
int main(int argc, char** argv) {
    if (!vantrel::test::usePrivateSessionBus()) return 1;
    QApplication app(argc, argv);
    GlobalShortcutTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "GlobalShortcut_test.moc"
