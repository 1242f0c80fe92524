#pragma once

#include <QString>

#include "present/LineBreaks.h"

namespace vantrel::present {

// The four-line notice shown after Apply. The bit rate is the quality's preset's, also
// with VBR on.
QString applySummary(const QString& channelName, int quality, bool vbr, int level, bool stereo);

// The quality slider's tooltip as set at start-up and as set when the slider
// moves in the visible window; the two differ in wording and line breaks.
QString startupQualityTip(int quality);  // "SampleRate: %d hz\rBitRate: %d kbps"
QString qualityChangeTip(int quality);   // "Sample Rate: %5d hz\r\nBit Rate: %3d kbps"
// What a quality means, on one line, for screen readers:
// "Sample Rate: 44100 hz, Bit Rate: 128 kbps".
QString qualityMeaning(int quality);
// The volume slider's tooltip, the same at start-up and on a change: "10%".
QString volumeTip(int level);

}  // namespace vantrel::present
