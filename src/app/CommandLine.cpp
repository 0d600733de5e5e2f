/*
 * Turns program arguments into work for the application. parseCommandLine makes an ordered list of
 * requests, while startFolderFromArguments looks only for the first argument that yields a folder.
 * Both skip element 0, the program name, and resolve relative paths against the working directory
 * passed in. commandLineArguments and workingFolder decode file name bytes with the same function,
 * so an argument joined to the folder is decoded consistently.
 */
#include "app/CommandLine.h"

#include "app/AppRequests.h"
#include "model/utilities/SchemeURLs.h"
#include "platform/FileSystem.h"

#include <QCoreApplication>
#include <QDir>
#include <QUrl>

#include <cerrno>
#include <cstdio>
#include <unistd.h>

namespace {

QString commandLineText(const char* text)
{
    return QCoreApplication::translate("AppRequests", text);
}

// A URL given as an argument rather than a path: a scheme of two letters or more before ":".
bool looksLikeURL(const QString& argument)
{
    const qsizetype colon = argument.indexOf(u':');
    if (colon < 2 || argument.startsWith(u'/'))
        return false;
    for (qsizetype i = 0; i < colon; ++i) {
        const QChar c = argument.at(i);
        if (!(c.isLetterOrNumber() || c == u'+' || c == u'-' || c == u'.'))
            return false;
    }
    return true;
}

void appendItem(QList<AppRequest>& requests, AppRequest::Kind kind, const QString& item)
{
    // Only neighbours of the same kind are merged, which keeps the order given: "--reveal a
    // --reveal b" makes one request with two items, while "--reveal a c --reveal b" makes three.
    // New windows are not merged, so asking twice gives two.
    if (!requests.isEmpty() && requests.last().kind == kind && kind != AppRequest::Kind::NewWindow) {
        requests.last().items << item;
        return;
    }
    AppRequest request;
    request.kind = kind;
    if (kind != AppRequest::Kind::NewWindow)
        request.items << item;
    requests << request;
}

// The folder one argument names: a path (relative to `workingDirectory`), a file URL or one of the
// application's scheme URLs, with the same decoding and checks as URLs from other programs.
std::optional<QString> folderOfArgument(const QString& argument, const QString& workingDirectory)
{
    // Text that strict parsing refuses, such as "100%", gets an empty scheme and is therefore
    // treated as a path further down.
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
            return localFilePath(request->fileURL.adjusted(QUrl::RemoveFilename | QUrl::StripTrailingSlash));
        case SchemeRequest::Action::Open:
            return localFilePath(request->fileURL);
        }
    }
    const QString path
        = QDir::isRelativePath(argument) ? workingDirectory + QLatin1Char('/') + argument : argument;
    return localPathOfURL(localFileURL(path));
}

} // namespace

QString startFolderFromArguments(const QStringList& arguments, const QString& workingDirectory)
{
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        // An option is skipped by its dash alone; the word after it is examined like any other
        // argument.
        if (argument.isEmpty() || argument.startsWith(QLatin1Char('-')))
            continue;
        if (std::optional<QString> folder = folderOfArgument(argument, workingDirectory)) {
            // "/tmp//" becomes "/tmp", while the size check keeps the root "/" from becoming
            // empty.
            while (folder->size() > 1 && folder->endsWith(QLatin1Char('/')))
                folder->chop(1);
            return *folder;
        }
        std::fprintf(stderr, "arvenzo: “%s” names no local folder; ignored\n", qPrintable(argument));
    }
    return QDir::homePath();
}

// An error ends the parsing at once and leaves the requests gathered so far in the result, so a
// caller has to look at the error before using them.
CommandLineRequests parseCommandLine(const QStringList& arguments, const QString& workingDirectory)
{
    CommandLineRequests result;
    const QDir base(workingDirectory);
    // A request can be carried out by another process with a different working directory, so paths
    // are made absolute before they are stored.
    const auto absolute = [&base](const QString& path) {
        return QDir::isAbsolutePath(path) ? path : base.absoluteFilePath(path);
    };
    bool optionsEnded = false;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        // A lone "-" is an ordinary name, and after "--" so is anything that begins with a dash.
        if (!optionsEnded && argument.startsWith(u'-') && argument.size() > 1) {
            if (argument == QLatin1String("--")) {
                optionsEnded = true;
            } else if (argument == QLatin1String("--new-window")) {
                appendItem(result.requests, AppRequest::Kind::NewWindow, {});
            } else if (argument == QLatin1String("--service")) {
                result.startedByBus = true;
            } else if (argument == QLatin1String("--help") || argument == QLatin1String("-h")) {
                result.showHelp = true;
            } else if (argument == QLatin1String("--reveal") || argument == QLatin1String("--open")) {
                if (i + 1 >= arguments.size() || arguments.at(i + 1).isEmpty()) {
                    result.error = commandLineText("%1 needs a path.").arg(argument);
                    return result;
                }
                // The value is taken whatever it looks like, even with a leading dash, and
                // advancing the index keeps the loop from reading it again as an argument.
                const QString item = arguments.at(++i);
                appendItem(result.requests,
                    argument == QLatin1String("--reveal") ? AppRequest::Kind::Reveal : AppRequest::Kind::Open,
                    looksLikeURL(item) ? item : absolute(item));
            } else {
                result.error = commandLineText("Unknown option %1.").arg(argument);
                return result;
            }
            continue;
        }
        if (argument.isEmpty())
            continue;
        if (!looksLikeURL(argument)) {
            appendItem(result.requests, AppRequest::Kind::Show, absolute(argument));
            continue;
        }
        const QUrl url(argument);
        const QString scheme = url.scheme().toLower();
        if (scheme == QLatin1String("file")) {
            appendItem(result.requests, AppRequest::Kind::Show, argument);
        } else if (scheme == openScheme || scheme == revealScheme) {
            // The URL is parsed here so that a bad one stops the command line with an error
            // instead of becoming a request.
            const std::optional<SchemeRequest> request = parseSchemeURL(url);
            if (!request) {
                result.error = commandLineText("%1 names no local item.").arg(argument);
                return result;
            }
            switch (request->action) {
            case SchemeRequest::Action::NewWindow:
                appendItem(result.requests, AppRequest::Kind::NewWindow, {});
                break;
            case SchemeRequest::Action::Reveal:
                appendItem(result.requests, AppRequest::Kind::Reveal, localFilePath(request->fileURL));
                break;
            case SchemeRequest::Action::Open:
                // Filed as Show, like a bare path, so it joins a neighbouring Show request.
                appendItem(result.requests, AppRequest::Kind::Show, localFilePath(request->fileURL));
                break;
            }
        } else {
            result.error = commandLineText("Only local items can be shown: %1").arg(argument);
            return result;
        }
    }
    // A start that names nothing still asks for one default request. A start by the bus or for
    // help keeps its list empty.
    if (result.requests.isEmpty() && !result.startedByBus && !result.showHelp)
        result.requests << AppRequest {};
    return result;
}

QStringList commandLineArguments(int argc, char** argv)
{
    QStringList arguments;
    for (int i = 0; i < argc && argv[i]; ++i)
        arguments << decodedFileName(QByteArray(argv[i]));
    return arguments;
}

QString workingFolder()
{
    QByteArray bytes(4096, Qt::Uninitialized);
    // The buffer doubles while the path does not fit. The limit is tested before doubling, so 1
    // MiB still grows to 2 MiB, the largest size tried. Another error, such as a deleted folder,
    // goes straight to Qt's answer.
    while (!::getcwd(bytes.data(), size_t(bytes.size()))) {
        if (errno != ERANGE || bytes.size() > (1 << 20))
            return QDir::currentPath();
        bytes.resize(bytes.size() * 2);
    }
    // Building from the bare pointer stops at the terminating NUL and so drops the uninitialized
    // rest of the buffer.
    return decodedFileName(QByteArray(bytes.constData()));
}

QString commandLineHelp()
{
    return commandLineText(
        "Usage: arvenzo [OPTION]... [FOLDER|FILE|URL]...\n"
        "Shows folders and items in the running Arvenzo Pro, starting it when needed.\n\n"
        "  --new-window     open a window at the default folder\n"
        "  --open PATH      open a folder or archive\n"
        "  --reveal PATH    show an item selected in its folder\n"
        "  --service        start without a window, to answer requests over D-Bus\n"
        "  -h, --help       show this help\n\n"
        "A folder or archive is opened; any other item is shown in its folder. URLs may be\n"
        "file URLs or the application's arvenzo: and arvenzoreveal: URLs.\n");
}
