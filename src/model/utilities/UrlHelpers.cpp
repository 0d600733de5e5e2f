#include "model/utilities/UrlHelpers.h"

#include "platform/ExtendedAttributes.h"
#include "platform/FileSystem.h"
#include "platform/Pasteboard.h"
#include "platform/SystemError.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QMimeData>

QUrl replacingScheme(const QUrl& url, const QString& scheme)
{
    // Replaced in the text: QUrl::setScheme would drop the empty authority of "file:///".
    QString text = url.toString(QUrl::FullyEncoded);
    if (!url.scheme().isEmpty())
        text.remove(0, url.scheme().size());
    else
        text.prepend(QLatin1Char(':'));
    return QUrl(scheme + text, QUrl::StrictMode);
}

namespace {

// An absolute path with "." and ".." resolved; ".." above the root stays at the root.
QString dotsResolvedPath(const QString& path)
{
    QStringList parts;
    for (const QString& part : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (part == QLatin1String("."))
            continue;
        if (part == QLatin1String("..")) {
            if (!parts.isEmpty())
                parts.removeLast();
            continue;
        }
        parts << part;
    }
    QString result = QLatin1Char('/') + parts.join(QLatin1Char('/'));
    if (path.endsWith(QLatin1Char('/')) && result != QLatin1String("/"))
        result += QLatin1Char('/');
    return result;
}

} // namespace

QUrl schemeURL(const QUrl& fileURL, const QString& scheme)
{
    if (!fileURL.isLocalFile())
        return {};
    return replacingScheme(fileURL, scheme);
}

QUrl newWindowSchemeURL()
{
    return replacingScheme(QUrl::fromLocalFile(QStringLiteral("/#")), openScheme);
}

std::optional<QString> localPathOfURL(const QUrl& url)
{
    if (!url.host().isEmpty() && url.host().compare(QLatin1String("localhost"), Qt::CaseInsensitive) != 0)
        return std::nullopt;
    if (url.hasQuery() || !url.userInfo().isEmpty() || url.port() != -1)
        return std::nullopt;
    const QString path = url.path(QUrl::FullyDecoded);
    if (!path.startsWith(QLatin1Char('/')) || path.contains(QChar(0)))
        return std::nullopt;
    // A "#" that was not percent-encoded starts a fragment; it names nothing on disk.
    if (url.hasFragment())
        return std::nullopt;
    return dotsResolvedPath(path);
}

std::optional<SchemeRequest> parseSchemeURL(const QUrl& url)
{
    if (!url.isValid())
        return std::nullopt;
    const QString scheme = url.scheme().toLower();
    SchemeRequest::Action action;
    if (scheme == openScheme)
        action = SchemeRequest::Action::Open;
    else if (scheme == revealScheme)
        action = SchemeRequest::Action::Reveal;
    else
        return std::nullopt;
    const std::optional<QString> path = localPathOfURL(url);
    if (!path)
        return std::nullopt;
    // Only the exact form asks for a new window; any other spelling names a folder called "#".
    if (action == SchemeRequest::Action::Open
        && url.toString(QUrl::FullyEncoded) == newWindowSchemeURL().toString(QUrl::FullyEncoded))
        return SchemeRequest {SchemeRequest::Action::NewWindow, {}};
    return SchemeRequest {action, QUrl::fromLocalFile(*path)};
}

bool isDirectoryResource(const QUrl& url)
{
    if (!url.isLocalFile())
        return false;
    try {
        return statAttributes(url.toLocalFile(), false).isDirectory();
    } catch (const SystemError&) {
        return false;
    }
}

bool containsDeviceItems(const QMimeData* data)
{
    return data && data->hasFormat(QString::fromLatin1(Pasteboard::deviceURLType));
}

bool isPlainSymbolName(const QString& name)
{
    if (name.isEmpty() || name.size() > 128)
        return false;
    for (QChar c : name) {
        const bool ascii = c.unicode() < 128;
        if (!(ascii
                && (c.isLetterOrNumber() || c == QLatin1Char('.') || c == QLatin1Char('_')
                    || c == QLatin1Char('-'))))
            return false;
    }
    return true;
}

std::optional<QString> iconDescriptionFromJSON(const QUrl& url)
{
    if (!url.isLocalFile())
        return std::nullopt;
    const QString path = url.toLocalFile();
    QStringList names;
    try {
        names = ExtendedAttributes::list(path, false);
    } catch (const SystemError&) {
        return std::nullopt;
    }
    for (const QString& name : names) {
        if (!name.contains(QLatin1String("com.apple.icon")))
            continue;
        std::optional<QByteArray> value;
        try {
            value = ExtendedAttributes::get(path, name, false);
        } catch (const SystemError&) {
            continue;
        }
        if (!value)
            continue;
        const QJsonDocument document = QJsonDocument::fromJson(*value);
        if (!document.isObject())
            continue;
        const QJsonObject object = document.object();
        const bool allTexts
            = std::all_of(object.begin(), object.end(), [](const QJsonValue& v) { return v.isString(); });
        if (!allTexts)
            continue;
        // The symbol name picks an image by name: only a plain name is used, never a path or markup.
        if (object.contains(QLatin1String("sym"))) {
            const QString symbol = object.value(QLatin1String("sym")).toString();
            if (isPlainSymbolName(symbol))
                return symbol;
        }
        if (object.contains(QLatin1String("emoji")))
            return object.value(QLatin1String("emoji")).toString();
        return std::nullopt;
    }
    return std::nullopt;
}

const QString& openSettingsTreeTabNotification()
{
    static const QString name = QStringLiteral("arvenzo-open-settings-tree-tab");
    return name;
}

const QString& requestSearchResetNotification()
{
    static const QString name = QStringLiteral("arvenzo-request-search-reset");
    return name;
}
