#pragma once

#include <QString>

#include "Product.h"
#include "ui/TrayIcon.h"

namespace vantrel::ui {

// The title of the program's own windows and notices.
inline const QString ApplicationTitle = QLatin1String(ProductTitle);

inline const QString StartupHintText =
    QStringLiteral("Click on the tray icon to start recording, or\rRight-Click to open a menu.");
inline constexpr int StartupHintSeconds = 10;

// The balloon at the tray icon that ends the program's start-up.
inline void showStartupHint(TrayIcon& tray) {
    tray.showBalloonHint(ApplicationTitle, StartupHintText, StartupHintSeconds);
}

}  // namespace vantrel::ui
