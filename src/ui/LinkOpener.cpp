/*
 * Sends a link down the first of three routes that takes it: a command registered for exactly that
 * text, the handler if one is set, or the desktop's own opener. The command table and the handler
 * are shared by the whole process and start out empty.
 */
#include "ui/LinkOpener.h"

#include <QDesktopServices>
#include <QHash>
#include <QUrl>

namespace vantrel::ui {

namespace {
// A function-local static is built on first use, so code running during static initialisation
// finds it ready too.
std::function<void(const QString&)>& handler() {
    static std::function<void(const QString&)> h;
    return h;
}
QHash<QString, std::function<void()>>& commands() {
    static QHash<QString, std::function<void()>> c;
    return c;
}
}  // namespace

void LinkOpener::open(const QString& link) {
    if (link.isEmpty()) return;
    if (const auto command = commands().constFind(link); command != commands().cend()) {
        const std::function<void()> run = *command;  // may remove itself
        run();
        return;
    }
    if (handler()) {
        handler()(link);
        return;
    }
    // A path is opened as a local file, never parsed as a URL with a scheme.
    const QUrl url = link.startsWith(QLatin1Char('/')) ? QUrl::fromLocalFile(link)
                                                       : QUrl(link, QUrl::StrictMode);
    QDesktopServices::openUrl(url);
}

void LinkOpener::setHandler(std::function<void(const QString&)> h) { handler() = std::move(h); }

void LinkOpener::setCommand(const QString& link, std::function<void()> command) {
    if (command)
        commands().insert(link, std::move(command));
    else
        commands().remove(link);
}

}  // namespace vantrel::ui
