#pragma once

#include <QString>
#include <functional>

namespace vantrel::ui {

// Hands a file or web address to the desktop's default handler; never a
// shell command line. Tests replace the handler.
class LinkOpener {
public:
    static void Open(const QString& link);
    static void SetHandler(std::function<void(const QString&)> handler);
};

}  // namespace vantrel::ui
