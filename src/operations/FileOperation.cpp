/*
 * Requests the contents of cloud items one at a time, so that a refused request is only logged and
 * the remaining items are still tried.
 */
#include "operations/FileOperation.h"

#include "model/prefs/States.h"

#include "model/files/ItemOpening.h"
#include "model/utilities/ErrorReporting.h"
#include "model/utilities/UndoAction.h"
#include "platform/Diagnostics.h"

#include <cstdio>

FileOperation::FileOperation(States* global)
    : m_global(global)
{ }

void FileOperation::downloadNow(const QList<QUrl>& urls)
{
    bool started = false;
    for (const QUrl& url : urls) {
        if (CloudDownloads::shared().isDownloaded(url))
            continue;
        try {
            CloudDownloads::shared().startDownloading(url);
            started = true;
        } catch (const std::exception& error) {
            writeDiagnostic(QStringLiteral("downloadNow: ") + bridgedError(error).localizedDescription);
        }
    }
    // One accepted request is enough for the undo step; when the items were already downloaded or
    // refused, none is registered.
    if (started)
        UndoAction::create(undoActionName("Download Now"), m_global);
}
