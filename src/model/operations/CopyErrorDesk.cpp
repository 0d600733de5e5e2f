// The questions of an operation's failed steps, one at a time, and what their answers need.
#include "model/operations/CopyErrorDesk.h"

#include "model/devices/DeviceFiles.h"
#include "model/files/CopyNames.h"
#include "model/operations/OperationDecisions.h"
#include "model/operations/OperationErrors.h"
#include "model/operations/OperationRun.h"
#include "model/prefs/ErrorReporting.h"
#include "model/utilities/UrlHelpers.h"
#include "platform/Diagnostics.h"
#include "platform/FileSystem.h"

#include <thread>

using namespace std::chrono_literals;

CopyErrorDesk::CopyErrorDesk(OperationRun& run)
    : m_run(run)
{ }

// Waits until no other worker has a question open, looking again every 50 ms. The mutex covers
// only the test and the setting of the flag, never the question itself, so a waiting worker still
// notices a cancel. On false the gate was not taken and must not be released.
bool CopyErrorDesk::takeGate()
{
    while (true) {
        {
            std::lock_guard guard(m_lock);
            if (m_run.isCancelled)
                return false;
            if (!m_sheetBusy) {
                m_sheetBusy = true;
                return true;
            }
        }
        std::this_thread::sleep_for(50ms);
    }
}

void CopyErrorDesk::releaseGate()
{
    std::lock_guard guard(m_lock);
    m_sheetBusy = false;
}

// Tells whether an earlier answer already covers this failure. A standing "as root for all" is
// turned into the one-time retryAsRootOnError, but only for an error that can be escalated; other
// errors still reach the user.
bool CopyErrorDesk::applyStandingRootAnswer(
    const std::exception& error, const QUrl& source, const QUrl& destination)
{
    const std::optional<OpKind> kind = m_run.currentOpKind();
    if (m_run.retryAsRootAllOnError && !m_run.retryAsRootOnError && kind
        && isEscalatable(error, *kind, source, destination))
        m_run.retryAsRootOnError = true;
    return m_run.retryAsRootOnError || m_run.skipAllOnError;
}

// Blocks the calling worker until the failure has an answer. Conflicts are settled from the
// replace, merge, skip and keep-both answers; other errors go through the root, skip and retry
// answers. Where no answer is set the result is cancelAll.
CopyErrorResolution CopyErrorDesk::resolve(
    const std::exception& error, const QUrl& source, const QUrl& destination, const QString& title)
{
    using Kind = CopyErrorResolution::Kind;
    printDiagnostic(QStringLiteral("CopyErrorDesk.resolve: ") + failureDescription(error));
    if (m_run.isCancelled)
        return {Kind::cancelAll};
    switch (classifyFailure(error, m_run.isCancelled)) {
    case FailureClass::cancelled:
        return {Kind::skip};
    case FailureClass::shownOnly:
        showError(error);
        return {Kind::skip};
    case FailureClass::conflict: {
        const bool folder = source.scheme() == QLatin1String("idevice") ? deviceItemIsDirectory(source)
                                                                        : isDirectoryResource(source);
        std::atomic<bool>& applyToAll = folder ? m_run.applyToAllDirs : m_run.applyToAllFiles;
        if (!applyToAll) {
            if (!takeGate())
                return {Kind::cancelAll};
            // Looked at again behind the gate: while this worker waited, another's question may
            // have been answered for all items. With two workers in conflict, the second then
            // takes that answer without asking.
            if (!applyToAll)
                m_run.askConflict(error, title, source, destination, folder, 100ms);
            releaseGate();
            if (m_run.isCancelled)
                return {Kind::cancelAll};
        }
        if (folder) {
            if (m_run.replaceDir)
                return {Kind::replace};
            if (m_run.mergeDirs)
                return {Kind::merge};
            if (m_run.skipDir) {
                m_run.countSkippedFolder(source, 1);
                return {Kind::skip};
            }
            return {Kind::cancelAll};
        }
        if (m_run.replaceFile)
            return {Kind::replace};
        if (m_run.replaceOlderFile) {
            try {
                // Only a strictly older existing item is replaced; equal times mean skip. If
                // either time cannot be read, that failure is resolved as a new error for the same
                // item.
                const FileTime existing = statAttributes(localFilePath(destination), false).modified;
                const FileTime incoming = statAttributes(localFilePath(source), false).modified;
                return existing < incoming ? CopyErrorResolution {Kind::replace}
                                           : CopyErrorResolution {Kind::skip};
            } catch (const std::exception& nested) {
                return resolve(nested, source, destination, title);
            }
        }
        if (m_run.keepBothFiles) {
            try {
                // The existing item stays and the caller tries again under the free name handed
                // back with the answer.
                return {Kind::retry, uniqueDestinationURL(true, destination)};
            } catch (const std::exception& nested) {
                return resolve(nested, source, destination, title);
            }
        }
        if (m_run.skipFile)
            return {Kind::skip};
        return {Kind::cancelAll};
    }
    case FailureClass::error:
        break;
    }

    if (!applyStandingRootAnswer(error, source, destination)) {
        if (!takeGate())
            return {Kind::cancelAll};
        // Tested once without the gate, to spare the wait, and again behind it, since the question
        // just closed may have set a standing answer.
        if (!applyStandingRootAnswer(error, source, destination)) {
            const std::optional<OpKind> kind = m_run.currentOpKind();
            const bool escalatable = kind && isEscalatable(error, *kind, source, destination);
            m_run.askError(error, title, escalatable, 100ms);
        }
        releaseGate();
        if (m_run.isCancelled)
            return {Kind::cancelAll};
        // The user may just have chosen root for all; this turns that choice into the one-time
        // flag read below.
        applyStandingRootAnswer(error, source, destination);
    }
    const std::optional<OpKind> kind = m_run.currentOpKind();
    if (m_run.retryAsRootOnError && kind) {
        // Cleared before the privileged attempt so it serves this failure alone; the next one must
        // earn it again through applyStandingRootAnswer.
        m_run.retryAsRootOnError = false;
        const OperationRun::RootResult result = m_run.retryItemAsRoot(*kind, source, destination);
        switch (result.kind) {
        case OperationRun::RootResult::Kind::success:
            return {Kind::handled};
        // Cancelling the privileged step gives up this item only; the run goes on.
        case OperationRun::RootResult::Kind::cancelled:
            return {Kind::skip};
        case OperationRun::RootResult::Kind::failure:
            showErrorText(result.message);
            return {Kind::skip};
        }
    }
    if (m_run.skipAllOnError || m_run.skipOnError)
        return {Kind::skip};
    if (m_run.retryOnError)
        return {Kind::retry};
    return {Kind::cancelAll};
}
