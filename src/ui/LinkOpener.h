#pragma once

#include <QString>
#include <functional>

namespace vantrel::ui {

// Hands a file or web address to the desktop's default handler; never a
// shell command line. Tests replace the handler.
class LinkOpener {
public:
    static void open(const QString& link);
    static void setHandler(std::function<void(const QString&)> handler);
    // A link of the program's own that runs a command instead of opening
    // anything; an empty command removes it.
    static void setCommand(const QString& link, std::function<void()> command);
};

}  // namespace vantrel::ui
