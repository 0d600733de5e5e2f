#pragma once

#include <QList>
#include <QPair>
#include <QUrl>

// Where pasted items go.

// A (source, destination) pair of a transfer: the destination is `folder` with the source's last
// path component appended, a folder URL (trailing "/") exactly when the source is one.
QPair<QUrl, QUrl> transferPairInto(const QUrl& source, const QUrl& folder);

// The pair for one pasted item. An item that a Cut moved to the Trash gets back the name it had
// before: the record pair whose Trash URL equals `url` (the whole URL, so two cut items that the
// Trash gave the same name never swap names) names it. Every paste into a folder uses this: the
// path bar, the file views and the sidebar. Main thread.
QPair<QUrl, QUrl> pasteIntoFolder(const QUrl& url, const QUrl& folder);
QPair<QUrl, QUrl> pasteIntoFolder(
    const QUrl& url, const QUrl& folder, const QList<QPair<QUrl, QUrl>>& cutViaTrash);
