#include "ui/LinkOpener.h"

#include <QDesktopServices>
#include <QUrl>

namespace vantrel::ui {

namespace {
std::function<void(const QString&)>& handler() {
    static std::function<void(const QString&)> h;
    return h;
}
}  // namespace

void LinkOpener::Open(const QString& link) {
    if (link.isEmpty()) return;
    if (handler()) {
        handler()(link);
        return;
    }
    // A path is opened as a local file, never parsed as a URL with a scheme.
    const QUrl url = link.startsWith(QLatin1Char('/')) ? QUrl::fromLocalFile(link)
                                                       : QUrl(link, QUrl::StrictMode);
    QDesktopServices::openUrl(url);
}

void LinkOpener::SetHandler(std::function<void(const QString&)> h) { handler() = std::move(h); }

}  // namespace vantrel::ui
