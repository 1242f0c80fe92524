#pragma once

#include <QString>

#include "recording/RecorderState.h"

namespace vantrel::present {

// The recorder's state in words, as the control window shows it.
QString stateText(recording::RecorderState state);

// What a tray icon's meter shows, in words: each channel's level in percent
// of full scale (its lit band), or why there is none.
QString meterText(int iconIndex);

}  // namespace vantrel::present
