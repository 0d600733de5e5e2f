#include "operations/Updater.h"

#include "devices/PasteboardItemURL.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QSet>

namespace {

const QMimeData* clipboardData()
{
    auto* clipboard = QGuiApplication::clipboard();
    return clipboard ? clipboard->mimeData() : nullptr;
}

QSet<QUrl> toSet(const QList<QUrl>& urls)
{
    return QSet<QUrl>(urls.cbegin(), urls.cend());
}

} // namespace

QList<QUrl>& Updater::cutItemURLs()
{
    static QList<QUrl> urls;
    return urls;
}

QList<QPair<QUrl, QUrl>>& Updater::cutViaTrashRecord()
{
    static QList<QPair<QUrl, QUrl>> record;
    return record;
}

bool Updater::pasteboardFileURLs()
{
    return pasteboardFileURLs(clipboardData(), cutItemURLs());
}

bool Updater::pasteboardFileURLs(const QMimeData* data, const QList<QUrl>& cutList)
{
    return toSet(pasteboardItemURLs(data)) == toSet(cutList);
}

bool Updater::checkPasteboard()
{
    return checkPasteboard(clipboardData(), cutViaTrashRecord());
}

bool Updater::checkPasteboard(const QMimeData* data, const QList<QPair<QUrl, QUrl>>& record)
{
    QSet<QUrl> trashed;
    for (const auto& pair : record)
        trashed.insert(pair.second);
    return toSet(::pasteboardFileURLs(data)) == trashed;
}
