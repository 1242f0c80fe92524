#include "support/Ffprobe.h"

#include <QProcess>
#include <QStringList>

namespace vantrel::test {

std::optional<double> ProbeDuration(const std::string& path) {
    QProcess probe;
    probe.start(
        QStringLiteral("ffprobe"),
        {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
         QStringLiteral("format=duration"), QStringLiteral("-of"),
         QStringLiteral("default=noprint_wrappers=1:nokey=1"), QString::fromStdString(path)});
    if (!probe.waitForFinished(60000) || probe.exitCode() != 0) return std::nullopt;
    bool ok = false;
    const double seconds = QString::fromUtf8(probe.readAllStandardOutput()).trimmed().toDouble(&ok);
    if (!ok) return std::nullopt;
    return seconds;
}

}  // namespace vantrel::test
