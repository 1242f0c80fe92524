/*
 * Builds the texts that describe the recording settings, with sample rate and bit rate taken from
 * the preset table. A preset number goes through PresetAt first, which clamps it to PresetFirst or
 * PresetLast before it indexes the table.
 */
#include "app/SettingsText.h"

#include <algorithm>

#include "recording/PresetTable.h"

namespace vantrel::app {

namespace {
const recording::Preset& PresetAt(int preset) {
    return recording::PresetTable[std::clamp(preset, PresetFirst, PresetLast)];
}
}  // namespace

QString ApplySummary(const QString& channelName, int preset, bool vbr, int level, bool stereo) {
    const recording::Preset& p = PresetAt(preset);
    // Lines are parted by a lone carriage return here and in StartupQualityTip, but by "\r\n" in
    // QualityChangeTip.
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

QString StartupQualityTip(int preset) {
    const recording::Preset& p = PresetAt(preset);
    return QStringLiteral("SampleRate: %1 hz\rBitRate: %2 kbps").arg(p.sampleRate).arg(p.bitrate);
}

QString QualityChangeTip(int preset) {
    const recording::Preset& p = PresetAt(preset);
    // The widths 5 and 3 pad with spaces on the left, so the text keeps its length as the preset
    // changes: 8000 becomes " 8000" and 64 becomes " 64".
    return QStringLiteral("Sample Rate: %1 hz\r\nBit Rate: %2 kbps")
        .arg(p.sampleRate, 5)
        .arg(p.bitrate, 3);
}

QString VolumeTip(int level) { return QString::number(level) + QLatin1Char('%'); }

}  // namespace vantrel::app
