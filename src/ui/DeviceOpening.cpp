/*
 * Runs the caller's open step once and turns its failure into an error box and false.
 */
#include "ui/DeviceOpening.h"

#include "ui/Prompt.h"

namespace vantrel::ui {

bool openDeviceOrExplain(const std::function<bool()>& open, const DeviceFailureNote& note) {
    if (open()) return true;
    Prompt::ask(note.parent, note.caption, note.text, Prompt::Icon::Error, Prompt::Buttons::Ok);
    return false;
}

}  // namespace vantrel::ui
