#include "ui/Program.h"

#include <QTimer>

#include "app/AppFolder.h"
#include "app/InstanceGuard.h"
#include "app/Settings.h"
#include "ui/DeviceOpening.h"
#include "ui/Prompt.h"

namespace vantrel::ui {

std::unique_ptr<Program> Program::start(audio::AudioCapture& capture) {
    std::unique_ptr<Program> program(new Program(capture));
    // No event loop runs yet: the box is all that can happen.
    if (!openDeviceOrExplain(
            [&] { return program->recorder_.open(); },
            {.caption = MessageCaption,
             .text = QStringLiteral("Can not initiate defualt recording device.")}))
        return nullptr;
    program->controller_ = std::make_unique<TrayController>(program->recorder_);
    program->controller_->start(app::readSettings(app::settingsFilePath()));
    return program;
}

void Program::offerLeftoversLater() {
    if (!app::acquireTempFolderOwnership(app::tempFolder())) return;
    QTimer::singleShot(0, &recorder_, [this] { recorder_.offerLeftovers(app::tempFolder()); });
}

}  // namespace vantrel::ui
