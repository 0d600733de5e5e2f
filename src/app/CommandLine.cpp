#include "app/CommandLine.h"

#include <QDir>
#include <QUrl>

QString startFolderFromArguments(const QStringList& arguments, const QString& workingDirectory)
{
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        if (argument.isEmpty() || argument.startsWith(QLatin1Char('-')))
            continue;
        QString path = argument;
        const QUrl url(argument);
        if (url.isLocalFile())
            path = url.toLocalFile();
        if (QDir::isRelativePath(path))
            path = QDir(workingDirectory).absoluteFilePath(path);
        return QDir::cleanPath(path);
    }
    return QDir::homePath();
}
