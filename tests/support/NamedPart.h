#pragma once

#include <QWidget>
#include <QtGlobal>

namespace vantrel::test {

// A window's control found by its object name; the test stops when there is none.
template <typename W>
W* namedPart(const QWidget& window, const char* name) {
    W* part = window.findChild<W*>(QLatin1String(name));
    if (!part) qFatal("%s has no %s", window.metaObject()->className(), name);
    return part;
}

}  // namespace vantrel::test
