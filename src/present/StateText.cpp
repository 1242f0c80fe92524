/*
 * Puts the recorder's state and the tray's icon index into words. Both functions are plain lookups
 * without state.
 */
#include "present/StateText.h"

#include "recording/Commands.h"
#include "recording/LevelIcon.h"

namespace vantrel::present {

QString stateText(recording::RecorderState state) {
    using recording::RecorderState;
    // Lent and Closed come back from shownAs as Idle, so they end in the default case.
    switch (recording::shownAs(state)) {
        case RecorderState::Recording:
            return QStringLiteral("Recording");
        case RecorderState::Paused:
            return QStringLiteral("Paused");
        case RecorderState::Saving:
            return QStringLiteral("Stopped, waiting to be saved");
        default:
            return QStringLiteral("Not recording");
    }
}

QString meterText(int iconIndex) {
    using namespace recording;
    if (iconIndex == IconSaving) return QStringLiteral("Saving");
    // The meter's indexes end at 35, so the idle icon, 36, lands here.
    if (iconIndex < 0 || iconIndex >= LevelBands * LevelBands)
        return QStringLiteral("Not recording");
    const int top = LevelBands - 1;
    // Undoes levelIcon's packing: index 20 is band 3 left and 2 right, giving 60% and 40%.
    // Multiplying before dividing keeps the integer division from dropping the fraction.
    return QStringLiteral("Left %1%, Right %2%")
        .arg(iconIndex / LevelBands * 100 / top)
        .arg(iconIndex % LevelBands * 100 / top);
}

}  // namespace vantrel::present
