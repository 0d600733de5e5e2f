/*
 * Helps benchmarks that start other programs: gives them a home folder of their own, writes their
 * view setting, stops them, and reads their processor time and peak memory from /proc. Settings
 * land where the program looks only if both helpers get the same `home`.
 */
#include "support/BenchPrograms.h"

#include <QDir>
#include <QFile>

QProcessEnvironment ownHomeEnvironment(const QString& home, QProcessEnvironment base)
{
    for (const char* name : {"config", "data", "cache", "runtime"})
        QDir(home).mkpath(QStringLiteral(".%1").arg(QLatin1String(name)));
    // mkpath leaves the permissions to the umask, so access is narrowed to the owner afterwards.
    QFile::setPermissions(home + QStringLiteral("/.runtime"),
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    base.insert(QStringLiteral("HOME"), home);
    base.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    base.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.data"));
    base.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache"));
    base.insert(QStringLiteral("XDG_RUNTIME_DIR"), home + QStringLiteral("/.runtime"));
    return base;
}

std::optional<QString> writeViewSetting(const QString& home, const char* view)
{
    const QString config = home + QStringLiteral("/.config/com.quenlith.arvenzo-pro");
    QDir().mkpath(config);
    QFile settings(config + QStringLiteral("/com.quenlith.arvenzo-pro.plist"));
    if (!settings.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return std::nullopt;
    // `view` goes into the XML as it stands, so it must hold no markup characters.
    settings.write(QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                              "<key>fileView</key><string>")
        + view + "</string></dict></plist>\n");
    return settings.fileName();
}

void stopProgram(QProcess& process)
{
    process.terminate();
    if (!process.waitForFinished(10'000)) {
        process.kill();
        process.waitForFinished(10'000);
    }
}

std::optional<qint64> processorTicks(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return std::nullopt;
    // The fields after the command name, which may hold spaces: utime and stime are the 12th and 13th.
    const QByteArray line = stat.readAll();
    // In "42 (my app) S 1 ..." the text kept starts at "S", the third field of the line, so utime,
    // the fourteenth, has index 11. The last parenthesis is sought because the name may contain
    // one.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return std::nullopt;
    return fields[11].toLongLong() + fields[12].toLongLong();
}

std::optional<qint64> peakResidentBytes(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return std::nullopt;
    for (const QByteArray& line : status.readAll().split('\n')) {
        // The kernel gives the figure in units of 1024 bytes: "VmHWM: 5120 kB" becomes 5242880.
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong() * 1024;
    }
    return std::nullopt;
}
