#pragma once

#include <QUrl>

#include <functional>
#include <optional>
#include <utility>

// Asked once per item during a walk; true stops the walk (a cancelled task or operation).
using CancellationCheck = std::function<bool()>;

// Walks everything below `url` (hidden items included, symbolic links not followed) and returns the
// number of items found and the sum of the sizes of the regular files. Items that cannot be read
// (a folder without permission, an item that vanished after it was listed) are skipped and set
// `hadErrors`, which is never cleared; an item whose attributes cannot be read for another reason
// ends the walk with that SystemError. Cancelled: (0, 0), and `hadErrors` is left as it was. A file
// or a URL that is no folder has nothing below it. Blocks for the whole walk: not on the GUI thread.
std::pair<qint64, quint64> totalFileSize(
    const QUrl& url, bool& hadErrors, const CancellationCheck& isCancelled = {});

// What one walk finds below a folder: the bytes its regular files hold and the space they take on
// disk.
struct TreeSizes
{
    quint64 bytes = 0;
    quint64 allocated = 0;
};
// The walk of totalFileSize counting both. Cancelled: none.
std::optional<TreeSizes> treeSizes(
    const QUrl& url, bool& hadErrors, const CancellationCheck& isCancelled = {});

// The same walk adding up the space the regular files take on disk. Cancelled: 0.
quint64 allocatedSizeOfItems(const QUrl& url, bool& hadErrors, const CancellationCheck& isCancelled = {});
