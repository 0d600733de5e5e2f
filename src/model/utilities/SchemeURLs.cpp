#include "model/utilities/SchemeURLs.h"

#include "platform/FileSystem.h"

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
    return replacingScheme(localFileURL(QStringLiteral("/#")), openScheme);
}

std::optional<QString> localPathOfURL(const QUrl& url)
{
    if (!url.host().isEmpty() && url.host().compare(QLatin1String("localhost"), Qt::CaseInsensitive) != 0)
        return std::nullopt;
    if (url.hasQuery() || !url.userInfo().isEmpty() || url.port() != -1)
        return std::nullopt;
    // Decoded to the bytes themselves: Qt's own decoding turns non-characters such as U+FFFF and
    // bytes that are not UTF-8 into U+FFFD, which names another file.
    const QByteArray bytes = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
    if (!bytes.startsWith('/') || bytes.contains('\0'))
        return std::nullopt;
    const QString path = decodedFileName(bytes);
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
    return SchemeRequest {action, localFileURL(*path)};
}
