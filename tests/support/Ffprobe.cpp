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

std::vector<std::string> Mp3valFaults(const std::string& path) {
    QProcess check;
    check.start(QStringLiteral("mp3val"), {QString::fromStdString(path)});
    if (!check.waitForFinished(60000) || check.exitStatus() != QProcess::NormalExit)
        return {"mp3val did not run"};
    std::vector<std::string> faults;
    const QStringList lines =
        QString::fromUtf8(check.readAllStandardOutput()).split(QLatin1Char('\n'));
    for (const QString& line : lines) {
        const bool fault =
            line.startsWith(QLatin1String("WARNING")) || line.startsWith(QLatin1String("ERROR"));
        if (fault && !line.contains(QLatin1String("No supported tags")))
            faults.push_back(line.trimmed().toStdString());
    }
    return faults;
}

}  // namespace vantrel::test
