/*
 * Builds the notice and tooltip texts for the recording settings. Each text that names a rate
 * takes it from the preset presetAt finds, so the figures agree between them; only wording,
 * padding and line breaks differ.
 */
#include "present/SettingsText.h"

#include <algorithm>

#include "recording/PresetTable.h"

namespace vantrel::present {

namespace {
// A quality outside PresetFirst to PresetLast is read as the nearer of the two, so a bad value
// still gives a text and does not index beyond them.
const recording::Preset& presetAt(int quality) {
    return recording::PresetTable[std::clamp(quality, PresetFirst, PresetLast)];
}
}  // namespace

QString applySummary(const QString& channelName, int quality, bool vbr, int level, bool stereo) {
    const recording::Preset& p = presetAt(quality);
    QString text = QStringLiteral("Channel: ") + channelName + QLatin1Char('\r');
    text +=
        QStringLiteral("Sample Rate: ") + QString::number(p.sampleRate) + QStringLiteral("hz\r");
    text += QStringLiteral("Bit Rate: ") + QString::number(p.bitrate) + QStringLiteral("kbps ");
    if (vbr) text += QStringLiteral("[VBR]");
    text += QLatin1Char('\r');
    text += QStringLiteral("Volume: ") + QString::number(level) + QStringLiteral("%    ");
    if (stereo) text += QStringLiteral("[Stereo]");
    return text;
}

QString startupQualityTip(int quality) {
    const recording::Preset& p = presetAt(quality);
    return QStringLiteral("SampleRate: %1 hz\rBitRate: %2 kbps").arg(p.sampleRate).arg(p.bitrate);
}

QString qualityChangeTip(int quality) {
    const recording::Preset& p = presetAt(quality);
    // The widths pad with blanks on the left, so 8000 becomes " 8000" and 64 becomes " 64".
    return QStringLiteral("Sample Rate: %1 hz\r\nBit Rate: %2 kbps")
        .arg(p.sampleRate, 5)
        .arg(p.bitrate, 3);
}

QString qualityMeaning(int quality) {
    const recording::Preset& p = presetAt(quality);
    return QStringLiteral("Sample Rate: %1 hz, Bit Rate: %2 kbps").arg(p.sampleRate).arg(p.bitrate);
}

QString volumeTip(int level) { return QString::number(level) + QLatin1Char('%'); }

}  // namespace vantrel::present
