#pragma once

class QWidget;

namespace vantrel::ui {

// Keeps a window of ours off taskbars, pagers and task switchers. On X11 the
// manager reads _NET_WM_STATE when the window maps, so call it before the
// first show; elsewhere it does nothing.
void keepOffTaskbar(QWidget& window);

}  // namespace vantrel::ui
