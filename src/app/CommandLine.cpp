#include "app/CommandLine.h"

#include "model/utilities/UrlHelpers.h"

#include <QDir>
#include <QUrl>

#include <cstdio>

namespace {

// The folder one argument names: a path (relative to `workingDirectory`), a file URL or one of the
// application's scheme URLs, with the same decoding and checks as URLs from other programs.
std::optional<QString> folderOfArgument(const QString& argument, const QString& workingDirectory)
{
    const QUrl url(argument, QUrl::StrictMode);
    const QString scheme = url.isValid() ? url.scheme().toLower() : QString();
    if (scheme == QLatin1String("file"))
        return localPathOfURL(url);
    if (scheme == openScheme || scheme == revealScheme) {
        const std::optional<SchemeRequest> request = parseSchemeURL(url);
        if (!request)
            return std::nullopt;
        switch (request->action) {
        case SchemeRequest::Action::NewWindow:
            return QDir::homePath();
        case SchemeRequest::Action::Reveal:
            return request->fileURL.adjusted(QUrl::RemoveFilename | QUrl::StripTrailingSlash).toLocalFile();
        case SchemeRequest::Action::Open:
            return request->fileURL.toLocalFile();
        }
    }
    const QString path = QDir::isRelativePath(argument) ? workingDirectory + QLatin1Char('/') + argument : argument;
    return localPathOfURL(QUrl::fromLocalFile(path));
}

} // namespace

QString startFolderFromArguments(const QStringList& arguments, const QString& workingDirectory)
{
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        if (argument.isEmpty() || argument.startsWith(QLatin1Char('-')))
            continue;
        if (std::optional<QString> folder = folderOfArgument(argument, workingDirectory)) {
            while (folder->size() > 1 && folder->endsWith(QLatin1Char('/')))
                folder->chop(1);
            return *folder;
        }
        std::fprintf(stderr, "arvenzo: “%s” names no local folder; ignored\n", qPrintable(argument));
    }
    return QDir::homePath();
}
