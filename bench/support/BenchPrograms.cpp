#include "support/BenchPrograms.h"

#include <QDir>
#include <QFile>

QProcessEnvironment ownHomeEnvironment(const QString& home, QProcessEnvironment base)
{
    for (const char* name : {"config", "data", "cache", "runtime"})
        QDir(home).mkpath(QStringLiteral(".%1").arg(QLatin1String(name)));
    QFile::setPermissions(home + QStringLiteral("/.runtime"),
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    base.insert(QStringLiteral("HOME"), home);
    base.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    base.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.data"));
    base.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache"));
    base.insert(QStringLiteral("XDG_RUNTIME_DIR"), home + QStringLiteral("/.runtime"));
    return base;
}

void stopProgram(QProcess& process)
{
    process.terminate();
    if (!process.waitForFinished(10'000)) {
        process.kill();
        process.waitForFinished(10'000);
    }
}
