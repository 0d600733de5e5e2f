/*
 * Turns the items of a request into the windows to open. An item's text first becomes a local path
 * in localPathOfItem, then testItem resolves it and finds its type, and resolveRequest chooses the
 * folder to show and what to select there. The helpers return none for a refused item and give the
 * reason through their reference parameters. A refused item does not stop the others, so a result
 * can hold both targets and an error.
 */
#include "app/AppRequests.h"

#include "model/archives/ArchiveFormat.h"
#include "model/utilities/UrlHelpers.h"
#include "model/utilities/VolumeProbes.h"
#include "platform/FileSystem.h"

#include <QCoreApplication>
#include <QDir>
#include <QUrl>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

namespace {

QString requestText(const char* text)
{
    return QCoreApplication::translate("AppRequests", text);
}

// The local path an item names, or the reason it names none.
std::optional<QString> localPathOfItem(const QString& item, QString& problem)
{
    // The file system calls take C strings, which end at the first NUL: a longer name would
    // silently become a shorter one.
    if (item.contains(QChar(0))) {
        problem = requestText("The name contains a NUL character.");
        return std::nullopt;
    }
    if (item.startsWith(u'/'))
        return item;
    const QUrl url(item, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().compare(QLatin1String("file"), Qt::CaseInsensitive) != 0) {
        problem = requestText("Only absolute paths and file URLs are taken.");
        return std::nullopt;
    }
    if (!url.host().isEmpty() && url.host().compare(QLatin1String("localhost"), Qt::CaseInsensitive) != 0) {
        problem = requestText("The file URL names another computer.");
        return std::nullopt;
    }
    if (url.hasQuery() || url.hasFragment()) {
        problem = requestText("The file URL has a query or fragment.");
        return std::nullopt;
    }
    // Bytes that are not UTF-8 keep their own form, so the item named is the one on disk and never
    // the look-alike a U+FFFD would name; whether it exists is tested next.
    const QString path
        = decodedFileName(QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()));
    // Tested again after decoding, because "%00" in the URL becomes a NUL only now.
    if (!path.startsWith(u'/') || path.contains(QChar(0))) {
        problem = requestText("The file URL has no absolute path.");
        return std::nullopt;
    }
    return path;
}

struct TestedItem
{
    QString path; // resolved
    bool isFolder = false;
    bool isArchive = false;
};

// With `itself` the item is taken as it is, a symbolic link as a link (even a dangling one or a
// loop): only the folders above it are resolved.
std::optional<TestedItem> testItem(const QString& path, bool itself, QString& errorName, QString& problem)
{
    // Comes before realpath and lstat, which have no time limit and could hang on a mount that
    // does not answer.
    if (!volumeIsResponsive(path)) {
        errorName = QLatin1String(AppErrors::notResponding);
        problem = requestText("The volume does not answer.");
        return std::nullopt;
    }
    // Takes the error number as an argument so that errno is read right after the failing call. A
    // missing item or path component is told apart from other failures, such as a refused access
    // or a loop of links.
    const auto failed = [&](int error) -> std::optional<TestedItem> {
        errorName = QLatin1String(
            error == ENOENT || error == ENOTDIR ? AppErrors::notFound : AppErrors::invalidArgument);
        problem = QString::fromLocal8Bit(std::strerror(error));
        return std::nullopt;
    };
    const QByteArray encoded = encodedFileName(QDir::cleanPath(path));
    const qsizetype slash = encoded.lastIndexOf('/');
    // With itself, the last component is cut off before realpath and put back after it, so a link
    // there is not followed. For "/a/b/link", "/a/b" is resolved and "link" appended. For "/etc"
    // the slash is at 0, so "/" is resolved, and as that already ends in a slash none is added.
    // The root has no last component and is resolved whole.
    const bool byParent = itself && slash >= 0 && encoded != "/";
    const QByteArray resolving = !byParent ? encoded : slash == 0 ? QByteArray("/") : encoded.left(slash);
    char resolved[PATH_MAX];
    if (!::realpath(resolving.constData(), resolved))
        return failed(errno);
    QByteArray bytes(resolved);
    if (byParent)
        bytes += (bytes.endsWith('/') ? QByteArray() : QByteArray("/")) + encoded.mid(slash + 1);
    struct stat attributes
    {
    };
    // For an item taken as itself this sees the link, not its target: a link to a folder then
    // counts as neither folder nor archive.
    if (::lstat(bytes.constData(), &attributes) != 0)
        return failed(errno);
    TestedItem item;
    item.path = decodedFileName(bytes);
    item.isFolder = S_ISDIR(attributes.st_mode);
    // The name alone decides the format, so a regular file is required: a folder with an archive's
    // name stays a folder.
    item.isArchive = S_ISREG(attributes.st_mode)
        && ArchiveFormats::fromFileName(QStringView(item.path).mid(item.path.lastIndexOf(u'/') + 1))
               .has_value();
    return item;
}

QString parentFolder(const QString& path)
{
    // "/a/b" gives "/a"; "/a" has its only slash at 0 and gives "/", not an empty text.
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash <= 0 ? QStringLiteral("/") : path.left(slash);
}

} // namespace

ResolvedRequest resolveRequest(const AppRequest& request)
{
    ResolvedRequest result;
    if (request.kind == AppRequest::Kind::NewWindow) {
        WindowTarget target;
        target.defaultFolder = true;
        result.targets << target;
        return result;
    }
    if (request.items.isEmpty()) {
        result.errorName = QLatin1String(AppErrors::invalidArgument);
        result.errorMessage = requestText("No items were given.");
        return result;
    }
    // Refused as a whole before any item touches the file system; exactly maximumItemsPerRequest
    // items still pass.
    if (request.items.size() > maximumItemsPerRequest) {
        result.errorName = QLatin1String(AppErrors::tooMany);
        result.errorMessage = QCoreApplication::translate("AppRequests",
            "%n items were given; at most %1 are taken in one request.", nullptr, int(request.items.size()))
                                  .arg(maximumItemsPerRequest);
        return result;
    }

    QStringList failures;
    QString firstErrorName;
    // The error name is that of the first failure, while the message collects a line for each.
    const auto fail = [&](const QString& item, const QString& name, const QString& problem) {
        if (firstErrorName.isEmpty())
            firstErrorName = name;
        failures << item + QStringLiteral(": ") + problem;
    };
    for (const QString& itemText : request.items) {
        QString problem;
        const std::optional<QString> path = localPathOfItem(itemText, problem);
        if (!path) {
            fail(itemText, QLatin1String(AppErrors::invalidArgument), problem);
            continue;
        }
        QString errorName;
        // A revealed item is shown as itself, a link in its own folder; what opens is what it leads to.
        const bool revealed
            = request.kind == AppRequest::Kind::Reveal || request.kind == AppRequest::Kind::Properties;
        const std::optional<TestedItem> item = testItem(*path, revealed, errorName, problem);
        if (!item) {
            fail(itemText, errorName, problem);
            continue;
        }
        const bool opens = item->isFolder || item->isArchive;
        if (request.kind == AppRequest::Kind::Open && !opens) {
            fail(itemText, QLatin1String(AppErrors::notFolderOrArchive),
                requestText("Not a folder or archive."));
            continue;
        }
        WindowTarget target;
        target.showInfo = request.kind == AppRequest::Kind::Properties;
        if (opens && !revealed) {
            target.folder = item->path;
        } else if (item->path == QLatin1String("/")) {
            // The root has no parent to be shown in, so even a reveal opens it, with nothing
            // selected.
            target.folder = item->path;
        } else {
            target.folder = parentFolder(item->path);
            target.selection << item->path;
        }
        // Targets with the same folder become one window. Revealing "/a/x", "/a/y" and "/a/x"
        // again gives one target for "/a" that selects x and y, in the order they came. One item
        // asking for the info panel is enough to show it.
        auto same = std::find_if(result.targets.begin(), result.targets.end(),
            [&](const WindowTarget& t) { return t.folder == target.folder; });
        if (same == result.targets.end()) {
            result.targets << target;
        } else {
            same->showInfo = same->showInfo || target.showInfo;
            for (const QString& selected : target.selection) {
                if (!same->selection.contains(selected))
                    same->selection << selected;
            }
        }
    }
    // Counted after merging, so many items in few folders pass. Above the limit no window opens at
    // all, and this error takes the place of those collected from single items.
    if (result.targets.size() > maximumWindowsPerRequest) {
        result.errorName = QLatin1String(AppErrors::tooMany);
        result.errorMessage = QCoreApplication::translate("AppRequests",
            "The items lie in %n folders; at most %1 windows open for one request.", nullptr,
            int(result.targets.size()))
                                  .arg(maximumWindowsPerRequest);
        result.targets.clear();
        return result;
    }
    if (!failures.isEmpty()) {
        result.errorName = firstErrorName;
        // At most five failures are written out: with seven, the message has five lines and "… and
        // 2 more".
        const qsizetype shown = std::min<qsizetype>(failures.size(), 5);
        result.errorMessage = failures.mid(0, shown).join(u'\n');
        if (failures.size() > shown)
            result.errorMessage += requestText("\n… and %1 more").arg(failures.size() - shown);
    }
    return result;
}
