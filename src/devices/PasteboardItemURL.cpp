/*
 * Reads URL lists from drag or copy data, where the same items may be listed twice: as device URLs
 * and as ordinary URLs. urlLines gives each entry line one slot, and pasteboardItemURLs joins the
 * two lists slot by slot.
 */
#include "devices/PasteboardItemURL.h"

#include <QMimeData>

namespace {

// Lines of a URL list (RFC 2483): comment lines start with "#"; None for a line that is not UTF-8.
QList<std::optional<QUrl>> urlLines(const QByteArray& bytes)
{
    QList<std::optional<QUrl>> result;
    for (QByteArray line : bytes.split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        const QString text = QString::fromUtf8(line);
        if (text.toUtf8() != line) { // not UTF-8: the decoder replaced something
            // The unreadable line keeps an empty slot, so later entries still line up with the
            // other list.
            result.append(std::nullopt);
            continue;
        }
        const QUrl url(text, QUrl::StrictMode);
        result.append(url.isValid() && !url.scheme().isEmpty() ? std::optional<QUrl>(url) : std::nullopt);
    }
    return result;
}

} // namespace

QList<QUrl> pasteboardItemURLs(const QMimeData* data)
{
    QList<QUrl> result;
    if (!data)
        return result;
    const auto devices = urlLines(data->data(QString::fromLatin1(deviceItemURLType)));
    const auto files = urlLines(data->data(QStringLiteral("text/uri-list")));
    // With device slots [A, none] and file slots [x, y, z] the result is A, y, z; a position with
    // no URL in either list is left out.
    for (qsizetype i = 0; i < std::max(devices.size(), files.size()); ++i) {
        if (i < devices.size() && devices.at(i))
            result.append(*devices.at(i));
        else if (i < files.size() && files.at(i))
            result.append(*files.at(i));
    }
    return result;
}

QList<QUrl> pasteboardFileURLs(const QMimeData* data)
{
    QList<QUrl> result;
    if (!data)
        return result;
    for (const auto& url : urlLines(data->data(QStringLiteral("text/uri-list")))) {
        if (url)
            result.append(*url);
    }
    return result;
}
