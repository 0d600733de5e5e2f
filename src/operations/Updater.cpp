/*
 * Compares clipboard URLs with the recorded cut lists as sets, so order and repeats do not count.
 * The overloads without parameters pass the live clipboard and the shared lists to the others. Two
 * empty sets are equal: nothing cut and no URLs found gives true.
 */
#include "operations/Updater.h"

#include "devices/PasteboardItemURL.h"
#include "model/utilities/SharedObjects.h"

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

bool Updater::pasteboardFileURLs()
{
    return pasteboardFileURLs(clipboardData(), cutItems());
}

bool Updater::pasteboardFileURLs(const QMimeData* data, const QList<QUrl>& cutList)
{
    return toSet(pasteboardItemURLs(data)) == toSet(cutList);
}

bool Updater::checkPasteboard()
{
    return checkPasteboard(clipboardData(), cutToTrashItems());
}

bool Updater::checkPasteboard(const QMimeData* data, const QList<QPair<QUrl, QUrl>>& record)
{
    QSet<QUrl> trashed;
    for (const auto& pair : record)
        trashed.insert(pair.second);
    // `::` picks the free function, not the member of the same name.
    return toSet(::pasteboardFileURLs(data)) == trashed;
}
