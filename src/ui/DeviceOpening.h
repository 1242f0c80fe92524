#pragma once

#include <QString>
#include <functional>

class QWidget;

namespace vantrel::ui {

// What the user is told when the capture device cannot be opened.
struct DeviceFailureNote {
    QWidget* parent = nullptr;
    QString caption;
    QString text;
    // Waits for the box to be closed: only where nothing else may happen
    // meanwhile (start-up, the modal wizard). Otherwise it returns at once.
    bool wait = false;
};

// Opens the device through open; when that fails, shows the note and
// returns false.
bool openDeviceOrExplain(const std::function<bool()>& open, const DeviceFailureNote& note);

}  // namespace vantrel::ui
