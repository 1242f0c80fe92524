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
};

// Opens the device through open; when that fails, shows the note, waits for
// it to be closed and returns false. Only where nothing else may happen
// meanwhile: start-up, the modal wizard.
bool openDeviceOrExplain(const std::function<bool()>& open, const DeviceFailureNote& note);

}  // namespace vantrel::ui
