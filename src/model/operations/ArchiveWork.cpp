// Compress and Extract, adding entries to archives and taking them out, with their undo.
#include "model/operations/ArchiveWork.h"

#include "model/operations/FileOperation.h"
#include "model/operations/TrashWork.h"

#include "model/archives/ArchiveErrors.h"
#include "model/archives/ArchiveExtraction.h"
#include "model/archives/ArchiveFormat.h"
#include "model/archives/ArchiveHeaders.h"
#include "model/archives/ArchiveWorkingCopy.h"
#include "model/archives/ArchiveWriting.h"
#include "model/archives/SomeArchive.h"
#include "model/files/CopyNames.h"
#include "model/operations/ArchiveCreation.h"
#include "model/operations/OperationDecisions.h"
#include "model/operations/OperationErrors.h"
#include "model/prefs/ErrorReporting.h"
#include "model/prefs/OperationSounds.h"
#include "model/prefs/States.h"
#include "model/prefs/UndoAction.h"
#include "model/utilities/MyError.h"
#include "model/utilities/SharedObjects.h"
#include "platform/DispatchQueue.h"
#include "platform/FileModes.h"
#include "platform/FileRoutines.h"
#include "platform/FileSystem.h"
#include "platform/SystemError.h"
#include "platform/Trash.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QLocale>

#include <algorithm>

#include <sys/stat.h>

using namespace std::chrono_literals;

namespace {

// The progress record's timer recomputes the completed bytes from its counters: the archive's bytes
// go there as well, or the bar would fall back to nothing at each tick.
void reportArchiveBytes(OperationProgress& progress, uint64_t done)
{
    // The counter and the visible count are set together, so the next timer tick computes the same
    // figure that is shown now.
    progress.withCounters(
        [done](OperationProgress::Counters& counters) { counters.completedFilesBytes = done; });
    progress.progress.setCompletedUnitCount(int64_t(done));
    progress.schedulePulse();
}

// Cancel from the operation, and the archive's bytes read so far as its progress, shown as bytes from
// the first report on; with `thousandths` (an archive opened with a password, whose sizes may say
// little) as the part read in 1000 units instead. Cancel stays offered either way: a cancelled
// extraction leaves nothing behind.
ExtractionHooks extractionHooks(OperationRun& operation, bool thousandths = false)
{
    // The hooks keep a reference to the operation, so they must not outlive it. What they post to
    // the main thread holds a shared pointer instead, since it may run later.
    ExtractionHooks hooks;
    hooks.isCancelled = [&operation] { return operation.isCancelled.load(); };
    // Shared rather than held by value, because a std::function may be copied and the copies must
    // all see that the total was already sent.
    auto totalSet = std::make_shared<bool>(false);
    hooks.progress = [&operation, totalSet, thousandths](uint64_t read, uint64_t total) {
        if (thousandths) {
            if (!std::exchange(*totalSet, true)) {
                DispatchQueue::main().async([self = operation.shared_from_this()] {
                    self->operationProgress().progress.setTotalUnitCount(1000);
                    self->operationProgress().setUpdater(true);
                });
            }
            // An unknown total of 0 counts as no progress, and a read beyond the total stays at
            // the end. With 300 of 1200 bytes read the part is 0.25, shown as 250 of 1000.
            const double part = total ? std::min(1.0, double(read) / double(total)) : 0.0;
            operation.operationProgress().progress.setCompletedUnitCount(int64_t(part * 1000));
            operation.operationProgress().schedulePulse();
            return;
        }
        // The exchange finds the flag unset just once per set of hooks: the total and the switch
        // to bytes are posted with the first report, and later reports pass on the bytes alone.
        if (!std::exchange(*totalSet, true)) {
            DispatchQueue::main().async([self = operation.shared_from_this(), total] {
                OperationProgress& progress = self->operationProgress();
                progress.progress.setTotalUnitCount(int64_t(total));
                progress.setShowBytes(true);
                progress.setUpdater(true);
            });
        }
        reportArchiveBytes(operation.operationProgress(), read);
    };
    // Questions about a failed entry go through the same routine as compressing, so a Skip All
    // answer given to this operation holds for its later entries as well.
    hooks.entryFailed = [&operation](const QString&, const std::exception& error) {
        return ArchiveWork(operation).askArchiveItemError(error, operationText("Error while extracting"));
    };
    return hooks;
}

QString archiveItemName(const QUrl& url)
{
    // Cleaning removes a trailing slash first; QFileInfo would give an empty name for a path that
    // ends in one.
    return QFileInfo(QDir::cleanPath(localFilePath(url))).fileName();
}

// The password the window's archive was opened with. Interface thread.
std::optional<QString> windowArchivePassword(const States* global)
{
    return global && !global->archivePasswordValue().isEmpty()
        ? std::optional<QString>(global->archivePasswordValue())
        : std::nullopt;
}

// A cancelled run can surface as a SystemError or as an archive error, and both count here. The
// callers use the answer to stay silent about a stop the user asked for. The pointer must not be
// null, so they test it first.
bool isCancelError(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const SystemError& error) {
        return error.kind() == SystemError::Kind::Cancelled;
    } catch (const SomeArchiveError& error) {
        return error.which == SomeArchiveError::cancelledOperation;
    } catch (...) {
        return false;
    }
}

// The folder an archive extracts into, or for a bare stream the file: the name without the
// archive's extension.
QString extractedName(const QString& archiveName, std::optional<ArchiveFormat> format)
{
    // Photos.zip as zip gives Photos. The size test keeps the result from being empty: .zip itself
    // falls through to the last line and becomes “.zip contents”. A name without a dot gets the
    // suffix too, so the result differs from the archive's own name.
    const QString extension = format ? u'.' + ArchiveFormats::fileExtension(*format) : QString();
    if (!extension.isEmpty() && archiveName.size() > extension.size()
        && archiveName.endsWith(extension, Qt::CaseInsensitive))
        return archiveName.left(archiveName.size() - extension.size());
    const qsizetype dot = archiveName.lastIndexOf(u'.');
    return dot > 0 ? archiveName.left(dot) : archiveName + QStringLiteral(" contents");
}

QString folderWithSlash(const QString& folder)
{
    return folder == u"/" ? folder : folder + u'/';
}

// The name of the one item of an extraction's folder when that item is a folder (not a link to one).
std::optional<QString> onlyTopFolder(const QString& staging)
{
    DirectoryEnumerator enumerator(staging);
    const std::vector<DirectoryEntry> items = enumerator.readAll();
    // Two items or none mean there is no single folder to lift out, and the staging folder itself
    // becomes the result.
    if (items.size() != 1)
        return std::nullopt;
    const QString name = items.front().fileName();
    if (!statAttributes(staging + u'/' + name, false).isDirectory())
        return std::nullopt;
    return name;
}

// A drop of nothing but symbolic links adds nothing; one whose link status cannot be read counts as
// a file, and one link among files is added as a link.
void refuseOnlySymbolicLinks(const QList<QString>& items, const QString& archiveName)
{
    // The first item that is not a link ends the check with a plain return, so the message below
    // is reached just when the whole drop consists of links. An empty drop passes as well.
    QStringList links;
    for (const QString& item : items) {
        struct stat info;
        if (::lstat(encodedFileName(item).constData(), &info) != 0 || !S_ISLNK(info.st_mode))
            return;
        links.append(u'“' + QFileInfo(item).fileName() + u'”');
    }
    if (links.isEmpty())
        return;
    throw MyError(links.size() == 1 ? operationText("%1 was not added to “%2”: it is a symbolic link.")
                                          .arg(links.first(), archiveName)
                                    : operationText("%1 were not added to “%2”: they are symbolic links.")
                                          .arg(QLocale().createSeparatedList(links), archiveName));
}

void removeStaging(const QString& staging)
{
    // Callers may come here after the staging folder was renamed into place or before it was made;
    // then there is nothing to do. A failed removal is logged and not thrown, so it cannot replace
    // the error that led here.
    if (!itemExists(staging))
        return;
    try {
        FileRoutines::removeTree(staging);
    } catch (const std::exception& error) {
        printDiagnostic(QStringLiteral("FileOperation.archive: removing ") + staging + QStringLiteral(": ")
            + failureDescription(error));
    }
}

} // namespace

ArchiveWork::ArchiveWork(OperationRun& run)
    : m_run(run)
{ }

QUrl ArchiveWork::placeArchiveResult(const QString& staging, const QUrl& destination)
{
    // Another program may take the name between the look and the rename: the rename never replaces.
    for (int attempt = 0;; ++attempt) {
        // The free name is looked up again in each round. When another program takes it before the
        // rename, the error is Exists and the next round picks another. After nine tries, or at
        // once for another kind of error, the exception goes to the caller.
        const QUrl target = uniqueDestinationURL(false, destination);
        try {
            FileRoutines::renameNoReplace(staging, localFilePath(target));
            return target;
        } catch (const SystemError& error) {
            if (error.kind() != SystemError::Kind::Exists || attempt >= 8)
                throw;
        }
    }
}

void ArchiveWork::showArchiveEntryCount(const QString& text, uint64_t done, uint64_t total)
{
    // The text still holds %1 and %2 and is filled in here on the worker. The title is set on the
    // main thread, with the shared pointer keeping the operation alive until then.
    DispatchQueue::main().async([self = m_run.shared_from_this(), title = text.arg(done).arg(total)] {
        OperationProgress& progress = self->operationProgress();
        progress.setTitle(title);
        progress.setUpdater(true);
    });
}

// Compress ----------------------------------------------------------------------------------------

void ArchiveWork::compress(const QList<QUrl>& urls, const QUrl& archive,
    const std::optional<QString>& password, std::function<void(const QUrl&)> madeHere)
{
    m_run.operationProgress().progress.setTotalUnitCount(0);
    m_run.operationProgress().setTitle(operationText("Preparing to compress..."));
    m_run.run(operationText("Preparing..."), QStringLiteral("doc.zipper"));
    if (urls.size() >= 2)
        m_run.operationProgress().setManyItems(true);
    // The undo entry is made on this side, before work starts, and handed to the worker, which
    // passes it on to the final step on the main thread. There it gets its action or is withdrawn.
    auto undo = UndoAction::create(undoActionName("Compress"), m_run.window());
    m_run.startWork([&run = m_run, urls, archive, password, undo, madeHere = std::move(madeHere)]() mutable {
        ArchiveWork(run).runCompress(urls, archive, password, std::move(undo), std::move(madeHere));
    });
}

void ArchiveWork::runCompress(const QList<QUrl>& urls, const QUrl& archive,
    const std::optional<QString>& password, std::shared_ptr<UndoAction> undo,
    std::function<void(const QUrl&)> madeHere)
{
    std::exception_ptr failure;
    // Stays empty until the archive has its final name, so it alone decides at the end whether
    // there is something to undo, select and announce.
    std::optional<QUrl> made;
    const QString destination = localFilePath(archive);
    // Written under its own name in a private folder beside it: a tar.7z names its tar after it.
    const QString staging = FileRoutines::temporarySiblingPath(destination);
    const QFileInfo target(destination);
    // The name of a long-named item's archive is shortened to what the folder takes, less the
    // suffix a writer gives its temporary file (libzip's ".XXXXXX"); it is named in full when placed.
    const QString written
        = staging + u'/' + fittedFileName(target.fileName(), nameLimitOf(target.path()) - 8);
    try {
        const std::optional<ArchiveFormat> format = ArchiveFormats::fromUrl(archive);
        const std::optional<QUrl> base = commonParentURL(urls);
        if (!format || !base)
            throw MyError(
                operationText("“%1” does not name an archive format.").arg(archiveItemName(archive)));
        QList<QString> items;
        for (const QUrl& url : std::as_const(urls))
            items.append(localFilePath(url));
        CompressionHooks hooks;
        hooks.isCancelled = [this] { return m_run.isCancelled.load(); };
        hooks.itemFailed = [this](const QString&, const std::exception& error) {
            return askArchiveItemError(error, operationText("Error while compressing"));
        };
        // One selected folder can still count as many items, so the title uses its name just when
        // the count is 1 as well.
        const QString single = urls.size() == 1 ? archiveItemName(urls.first()) : QString();
        hooks.counted = [this, single](uint64_t count, uint64_t bytes) {
            // This hook runs on the worker: the count is stored directly, while total, title and
            // the bar's mode are posted to the main thread.
            m_run.operationProgress().itemCount = int64_t(count);
            const QString title = count == 1 && !single.isEmpty()
                ? operationText("Compressing “%1”...").arg(single)
                : operationText("Compressing %n items...", qint64(count));
            DispatchQueue::main().async([self = m_run.shared_from_this(), title, bytes] {
                OperationProgress& progress = self->operationProgress();
                progress.progress.setTotalUnitCount(int64_t(bytes));
                progress.setTitle(title);
                progress.setShowBytes(true);
                progress.setUpdater(true);
            });
        };
        hooks.progress
            = [this](uint64_t done, uint64_t) { reportArchiveBytes(m_run.operationProgress(), done); };
        // Mode 0700 keeps other users out of the unfinished archive. The folder has to exist
        // before the writer opens its file in it.
        FileRoutines::makeFolder(staging, 0700);
        writeArchive(items, localFilePath(*base), written, *format, password, hooks);
        // A cancel that came in after the writer's last check still counts here, before the
        // archive gets its visible name.
        if (m_run.isCancelled)
            throw SystemError::file(ECANCELED, destination, true);
        // The written file moves from its possibly shortened name to the full one, or to a free
        // copy name when that is taken.
        made = placeArchiveResult(written, archive);
    } catch (const std::exception&) {
        failure = std::current_exception();
    }
    // After success this removes the now empty folder, after a failure also the partial archive in
    // it.
    removeStaging(staging);
    m_run.finishOnMain([&run = m_run, failure, made, undo = std::move(undo), madeHere = std::move(madeHere)] {
        if (failure && !isCancelError(failure))
            showError(failure);
        // Without an archive there is nothing to take back, so the undo entry goes, also after a
        // cancel that showed no message.
        if (!made) {
            undo->withdraw();
            return;
        }
        // Undo keeps the window and the archive's URL, not this run, and does its work in an
        // operation of its own: the archive goes to the Trash, and that step offers the redo.
        undo->action = [global = run.window(), item = *made] {
            FileOperation::performOnNewOperation(global, [item](FileOperation& fresh) {
                ArchiveWork(fresh).trashArchiveResults({item}, undoActionName("Compress"));
            });
        };
        fireFolderChanges({localFileURL(QFileInfo(localFilePath(*made)).path())});
        playDoneSound();
        run.selectResultItems({*made}, false);
        if (madeHere)
            madeHere(*made);
    });
}

// Extract -----------------------------------------------------------------------------------------

void ArchiveWork::extractArchive(
    const QUrl& archive, const QString& folderPath, const std::optional<QString>& password)
{
    const QString archiveName = archiveItemName(archive);
    m_run.operationProgress().progress.setTotalUnitCount(0);
    m_run.operationProgress().setTitle(operationText("Extracting archive..."));
    m_run.run(operationText("Extracting archive..."), QStringLiteral("arrow.up.archivebox"));
    auto undo = UndoAction::create(undoActionName("Extract Archive"), m_run.window());
    m_run.startWork([&run = m_run, archive, archiveName, folderPath, password, undo]() mutable {
        ArchiveWork(run).runExtractArchive(archive, archiveName, folderPath, password, std::move(undo));
    });
}

void ArchiveWork::runExtractArchive(const QUrl& archive, const QString& archiveName,
    const QString& folderPath, const std::optional<QString>& password, std::shared_ptr<UndoAction> undo)
{
    const std::optional<ArchiveFormat> format = ArchiveFormats::fromUrl(archive);
    // A bare stream holds the data of one file and gives a file; the other formats give a folder.
    // The two cases part again below when the result is placed.
    const bool bareStream = format && ArchiveFormats::isBareStream(*format);
    QString name = extractedName(archiveName, format);
    // A gzip file may name what it holds (made safe to write by the header reader).
    if (format == ArchiveFormat::gz) {
        // When the header has no name, or cannot be read, the name made from the archive's own
        // name stays.
        if (const std::optional<GzipHeader> header = readGzipHeader(localFilePath(archive)))
            name = header->name.value_or(name);
    }
    const QString folder = QDir::cleanPath(folderPath);
    const QUrl destination = localFileURL(folderWithSlash(folder) + name);
    // A sibling of the destination, so the final rename stays in one folder and does not have to
    // copy data.
    const QString staging = FileRoutines::temporarySiblingPath(localFilePath(destination));
    std::exception_ptr failure;
    std::optional<QUrl> made;
    ExtractionResult result;
    bool needsPassword = false;
    // Filled just when a password was given and failed, so a first request carries no complaint
    // about an earlier try.
    QString passwordProblem;
    // The handlers below remove the staging folder. The password handler has to stand before the
    // one for std::exception, which would catch the same error and leave needsPassword false.
    try {
        ExtractionHooks hooks = extractionHooks(m_run, password.has_value());
        hooks.privateFolder = true;
        // Under its hidden name until it is complete; its mode is the one a new folder gets.
        FileRoutines::makeFolder(staging);
        // A bare stream needs the name for its one file; the other formats bring their own entry
        // names and get none.
        result = extractArchiveInto(localFilePath(archive), staging,
            bareStream ? std::optional<QByteArray>(encodedFileName(name)) : std::nullopt, password, hooks);
        if (m_run.isCancelled)
            throw SystemError::file(ECANCELED, localFilePath(archive), false);
        if (bareStream && !result.failedEntries.isEmpty()) {
            // The stream could not be written and the user chose to leave it out: the question
            // already said why, and nothing was made.
            removeStaging(staging);
        } else if (bareStream) {
            // The file is moved out of the staging folder, which is then empty and removed. The
            // two other ways of placing differ in what is renamed: the one top folder, or the
            // staging folder itself.
            made = placeArchiveResult(staging + u'/' + name, destination);
            removeStaging(staging);
        } else if (const std::optional<QString> only = onlyTopFolder(staging)) {
            // An archive of one folder gives that folder, beside the archive, not a folder in a
            // folder of the same name.
            made = placeArchiveResult(staging + u'/' + *only, localFileURL(folderWithSlash(folder) + *only));
            removeStaging(staging);
        } else {
            made = placeArchiveResult(staging, destination);
        }
    } catch (const SystemError&) {
        failure = std::current_exception();
        removeStaging(staging);
    } catch (const ArchivePasswordError& error) {
        failure = std::current_exception();
        // Only contents the format marks as encrypted make the window ask for a password; a wrong
        // one is said on the sheet, which asks again.
        needsPassword = true;
        if (password)
            passwordProblem = failureDescription(error);
        removeStaging(staging);
    } catch (const std::exception&) {
        failure = std::current_exception();
        removeStaging(staging);
    }
    // An archive without entries leaves an empty folder, which is taken away again and reported.
    // When entries were refused or special ones left out, the folder stays and the final step
    // deals with those instead.
    if (made && !bareStream && result.writtenItems == 0 && result.refusedEntries.isEmpty()
        && result.skippedSpecialEntries.isEmpty()) {
        removeStaging(localFilePath(*made));
        made.reset();
        failure = std::make_exception_ptr(
            MyError(operationText("“%1” could not be extracted: it holds no items.").arg(archiveName)));
    }
    m_run.finishOnMain([&run = m_run, failure, made, result, archive, archiveName, folderPath, password,
                           needsPassword, passwordProblem, undo = std::move(undo)] {
        States* const global = run.global();
        if (!made && needsPassword && global) {
            // The sheet's fields are filled before setArchivePassword(true), which comes last so
            // that the archive, the folder and the problem text are in place by then. Without a
            // window state the failure is shown as a message.
            global->archivePasswordProblem = passwordProblem;
            global->archiveURL = archive;
            global->unarchiveTo = folderPath;
            global->archivePasswordForBrowsing = false;
            global->setArchivePassword(true);
        } else if (failure && !isCancelError(failure)) {
            showError(failure);
        }
        if (!made) {
            undo->withdraw();
            return;
        }
        // Refused entries do not undo the extraction: the rest is kept and the user gets one
        // message with their number, the paths themselves going to the log.
        if (!result.refusedEntries.isEmpty()) {
            printDiagnostic(QStringLiteral("FileOperation.extractArchive: refused entries: ")
                + result.refusedEntries.join(QStringLiteral(", ")));
            showError(MyError(operationText("%n items of “%1” were not extracted: their paths lead outside "
                                            "the destination folder.",
                result.refusedEntries.size())
                                  .arg(archiveName)));
        }
        if (!result.skippedSpecialEntries.isEmpty())
            printDiagnostic(QStringLiteral("FileOperation.extractArchive: device nodes, pipes and sockets "
                                           "not made: ")
                + result.skippedSpecialEntries.join(QStringLiteral(", ")));
        undo->action = [global = run.window(), item = *made] {
            FileOperation::performOnNewOperation(global, [item](FileOperation& fresh) {
                ArchiveWork(fresh).trashArchiveResults({item}, undoActionName("Extract Archive"));
            });
        };
        fireFolderChanges({localFileURL(QFileInfo(localFilePath(*made)).path())});
        playDoneSound();
        run.selectResultItems({*made}, false);
    });
}

// Changing archives -------------------------------------------------------------------------------

namespace {

// One lock per archive: two changes of one archive never overlap (the second would be refused anyway,
// the archive having changed since it began).
std::shared_ptr<std::mutex> archiveChangeLock(const QString& archivePath)
{
    // The guard protects the table, not the archives. The table holds weak pointers, so a mutex
    // lives as long as someone holds it; a later caller finds an expired entry and puts a new
    // mutex under the same path. Callers pass a resolved path, or a link and its archive would get
    // two locks.
    static std::mutex guard;
    static QHash<QString, std::weak_ptr<std::mutex>> locks;
    std::lock_guard lock(guard);
    std::shared_ptr<std::mutex> existing = locks.value(archivePath).lock();
    if (!existing) {
        existing = std::make_shared<std::mutex>();
        locks.insert(archivePath, existing);
    }
    return existing;
}

// A link to an archive: the archive itself changes, the link stays.
QString resolvedArchivePath(const QUrl& archive)
{
    // An empty canonical path means the file could not be resolved, for example because it is
    // missing. The path as given is used then.
    const QString canonical = canonicalFilePath(localFilePath(archive));
    return canonical.isEmpty() ? localFilePath(archive) : canonical;
}

// Paths are brought to plain form and doubles are dropped, keeping the first. The position in this
// list later names the numbered folder of an entry, so its order must not change between
// extracting and placing. One invalid path rejects the whole request.
QList<QByteArray> plainEntryPaths(const QStringList& entryPaths)
{
    QList<QByteArray> plain;
    for (const QString& path : entryPaths) {
        const std::optional<QByteArray> clean = plainEntryPath(path);
        if (!clean)
            throw MyError(operationText("“%1” is not a valid item path in an archive.").arg(path));
        if (!plain.contains(*clean))
            plain.append(*clean);
    }
    return plain;
}

// The selected paths that name an entry or a folder holding entries.
QList<QByteArray> presentEntryPaths(
    const QString& archivePath, const QList<QByteArray>& selected, const std::optional<QString>& password)
{
    SomeArchive archive(localFileURL(archivePath), ArchiveAccessMode::read, password, {});
    QSet<QByteArray> names;
    for (const SomeArchiveEntry& entry : archive.entries()) {
        if (const std::optional<QByteArray> name = plainEntryPath(entry.path))
            names.insert(*name);
    }
    QList<QByteArray> present;
    for (const QByteArray& path : selected) {
        // A folder may exist through its contents alone: docs is present when docs/a.txt is. The
        // added slash keeps docs2/a.txt from counting.
        const bool found = names.contains(path)
            || std::any_of(names.cbegin(), names.cend(),
                [&](const QByteArray& name) { return name.startsWith(path + '/'); });
        if (found)
            present.append(path);
    }
    return present;
}

QString lastEntryName(const QByteArray& plainPath)
{
    // Without a slash lastIndexOf gives -1 and mid(0) returns the whole path.
    return decodedFileName(plainPath.mid(plainPath.lastIndexOf('/') + 1));
}

// The selected entries, each in its numbered folder of `work` as placeSelectedEntries puts them,
// that the extraction wrote nothing for.
QStringList unextractedEntries(const QString& work, const QList<QByteArray>& selected)
{
    // For the selected paths a/x.txt and b/x.txt the places checked are 0/x.txt and 1/x.txt, so
    // equal names stay apart.
    QStringList missing;
    for (qsizetype index = 0; index < selected.size(); ++index) {
        if (!itemExists(work + u'/' + QString::number(index) + u'/' + lastEntryName(selected[index])))
            missing.append(decodedFileName(selected[index]));
    }
    return missing;
}

QStringList decodedPaths(const QList<QByteArray>& paths)
{
    QStringList decoded;
    for (const QByteArray& path : paths)
        decoded.append(decodedFileName(path));
    return decoded;
}

} // namespace

void ArchiveWork::startArchiveProgress(const QString& title, int64_t total)
{
    // Also used to refresh the title while items are counted off; the total is then the same and
    // is just set again. Posted, because the callers run on a worker.
    DispatchQueue::main().async([self = m_run.shared_from_this(), title, total] {
        OperationProgress& progress = self->operationProgress();
        progress.progress.setTotalUnitCount(total);
        progress.setTitle(title);
        // Counted in items from here, whatever an extraction before showed.
        progress.setShowBytes(false);
        progress.setUpdater(true);
    });
}

void ArchiveWork::commitArchiveChange(const QString& archivePath,
    const std::function<void(const QString&)>& write, bool cancelAfterWrite,
    const std::optional<ArchiveFileIdentity>& since)
{
    // Two steps under one lock: the new archive is written beside the old one, then takes its
    // place. The lock is held over both, so a second change starts from the finished file. The old
    // archive stays as it is until the write has succeeded.
    const std::shared_ptr<std::mutex> lock = archiveChangeLock(archivePath);
    std::lock_guard held(*lock);
    // A caller that planned from the archive's contents passes the identity from before the
    // planning; without one, the identity of this moment, under the lock, is what the replacement
    // is held to.
    const ArchiveFileIdentity identity = since.value_or(archiveFileIdentity(archivePath));
    const QString updated = FileRoutines::temporarySiblingPath(archivePath);
    try {
        write(updated);
        // Meant for a write that has no effect outside the new file. One that has moved items to
        // the Trash passes false, because stopping here would leave them in both places.
        if (cancelAfterWrite && m_run.isCancelled)
            throw SystemError::file(ECANCELED, archivePath, true);
        replaceArchiveFile(archivePath, updated, identity);
    } catch (...) {
        // Catches everything so that the half-written file goes in each case, then passes the same
        // exception on.
        removeStaging(updated);
        throw;
    }
}

ItemFailureAnswer ArchiveWork::askArchiveItemError(const std::exception& error, const QString& title)
{
    if (m_run.isCancelled)
        return ItemFailureAnswer::stop;
    // Skip All stays set for the run and suppresses the question. The other two flags are cleared
    // first, because they may still hold the answer to the previous error and are read again
    // below.
    if (!m_run.skipAllOnError) {
        m_run.retryOnError = false;
        m_run.skipOnError = false;
        m_run.askError(error, title, false, std::chrono::milliseconds(200));
    }
    // The user may have cancelled while the question was open, so the flag is read a second time
    // before the answer.
    if (m_run.isCancelled)
        return ItemFailureAnswer::stop;
    if (m_run.skipAllOnError || m_run.skipOnError)
        return ItemFailureAnswer::skip;
    // With neither Skip nor Retry set the answer counts as stop.
    return m_run.retryOnError ? ItemFailureAnswer::retry : ItemFailureAnswer::stop;
}

ArchiveNameConflict ArchiveWork::askArchiveConflict(const QString& archivePath, const QString& item,
    const SomeArchiveEntry& existing, bool folder, const std::optional<QString>& password)
{
    if (m_run.isCancelled)
        return ArchiveNameConflict::stop;
    // Folders and files have separate apply-to-all flags. When the one that fits is set, the
    // question is left out and the answer flags from the earlier question are read again below.
    if (!(folder ? m_run.applyToAllDirs : m_run.applyToAllFiles)) {
        // SkipEmpty makes docs/a/ give a; a plain last section would be empty because of the
        // trailing slash.
        const QString name = existing.path.section(u'/', -1, -1, QString::SectionSkipEmpty);
        const MyError error(operationText("An item named “%1” already exists in this archive.").arg(name));
        const QString title = operationText("Error while adding to archive");
        // Separates a failure while preparing the copy from one after the question was put, so
        // that the user is not asked twice about one item.
        bool asked = false;
        try {
            // The entry is shown beside the item from a copy in a private folder that goes afterwards.
            withPrivateWorkFolder([&](const QString& work) {
                const QString shown = work + u'/' + (name.isEmpty() ? QStringLiteral("entry") : name);
                const std::optional<QByteArray> plain = plainEntryPath(existing.path);
                // Just regular files are extracted for display. A folder, a link or an entry
                // without a usable path is shown as an empty folder made below.
                if (existing.type == ArchiveEntryType::file && plain) {
                    ExtractionHooks hooks;
                    hooks.isCancelled = [this] { return m_run.isCancelled.load(); };
                    // With a single selected path the entry lands in the folder numbered 0, and
                    // from there it moves to the place the question shows.
                    hooks.placeEntry = placeSelectedEntries({*plain});
                    extractArchiveInto(archivePath, work, std::nullopt, password, hooks);
                    const QString placed = work + QStringLiteral("/0/") + name;
                    if (itemExists(placed))
                        FileRoutines::moveItem(placed, shown);
                }
                // Also reached when the extraction wrote nothing for the entry; the question needs
                // something to show on that side.
                if (!itemExists(shown))
                    FileRoutines::makeFolder(shown);
                asked = true;
                m_run.askConflict(error, title, localFileURL(item), localFileURL(shown), folder,
                    folder ? std::chrono::milliseconds(100) : std::chrono::milliseconds(200));
            });
        } catch (const std::exception& failure) {
            // Without its copy the question is still asked, about the name alone.
            printDiagnostic(QStringLiteral("FileOperation.addEntries: showing ") + existing.path
                + QStringLiteral(": ") + failureDescription(failure));
            if (!asked)
                m_run.askConflict(error, title, localFileURL(item), localFileURL(item), folder,
                    std::chrono::milliseconds(200));
        }
    }
    if (m_run.isCancelled)
        return ArchiveNameConflict::stop;
    // The flags are read in a fixed order, replace first; with none set the whole run stops. A
    // Merge answer for a folder over a file is turned into a copy name by the planner.
    if (folder) {
        if (m_run.replaceDir)
            return ArchiveNameConflict::replace;
        if (m_run.mergeDirs)
            return ArchiveNameConflict::merge;
        return m_run.skipDir ? ArchiveNameConflict::skip : ArchiveNameConflict::stop;
    }
    if (m_run.replaceFile)
        return ArchiveNameConflict::replace;
    if (m_run.replaceOlderFile) {
        // The entry must be strictly older than the item. An entry of 10:00 is replaced by an item
        // of 10:05 but stays when the item is of 10:00 too. An entry without a date also stays,
        // and the item is skipped.
        const FileAttributes attributes = statAttributes(item);
        const QDateTime itemDate = QDateTime::fromMSecsSinceEpoch(
            std::chrono::duration_cast<std::chrono::milliseconds>(attributes.modified.time_since_epoch())
                .count());
        return existing.modificationDate && *existing.modificationDate < itemDate
            ? ArchiveNameConflict::replace
            : ArchiveNameConflict::skip;
    }
    if (m_run.keepBothFiles)
        return ArchiveNameConflict::keepBoth;
    return m_run.skipFile ? ArchiveNameConflict::skip : ArchiveNameConflict::stop;
}

QList<QPair<QString, QString>> ArchiveWork::trashArchiveEntryCopies(
    const QString& archivePath, const QStringList& paths, const std::optional<QString>& password)
{
    // Pairs of entry path and place in the Trash, in that order; undo uses them to put replaced
    // entries back.
    QList<QPair<QString, QString>> copies;
    if (paths.isEmpty())
        return copies;
    QList<QByteArray> selected;
    // Paths without a plain form are passed over. The rest keep their order, which the numbered
    // folders below depend on.
    for (const QString& path : paths) {
        if (const std::optional<QByteArray> plain = plainEntryPath(path))
            selected.append(*plain);
    }
    // Beside the archive: the copies reach that volume's Trash by a rename.
    const QString folder = QFileInfo(archivePath).path();
    const QString staging = FileRoutines::temporarySiblingPath(archivePath);
    try {
        FileRoutines::makeFolder(staging, 0700);
        ExtractionHooks hooks;
        hooks.isCancelled = [this] { return m_run.isCancelled.load(); };
        hooks.placeEntry = placeSelectedEntries(selected);
        extractArchiveInto(archivePath, staging, std::nullopt, password, hooks);
        for (qsizetype index = 0; index < selected.size(); ++index) {
            const QString name = lastEntryName(selected[index]);
            const QString copy = staging + u'/' + QString::number(index) + u'/' + name;
            // A missing copy stops the change before the archive is touched, since the entry could
            // not be brought back later.
            if (!itemExists(copy))
                throw MyError(operationText("“%1” could not be kept for undo.").arg(name));
            // The second path names a place beside the archive, because the staging folder the
            // copy really comes from is gone when this ends.
            copies.append({decodedFileName(selected[index]), Trash::moveToTrash(copy, folder + u'/' + name)});
        }
    } catch (...) {
        // Copies already in the Trash stay there: nothing of the user's is deleted.
        removeStaging(staging);
        throw;
    }
    removeStaging(staging);
    return copies;
}

void ArchiveWork::addEntriesToArchive(const QList<QUrl>& urls, const QUrl& parent, const QUrl& archive,
    const QString& pathInside, const std::optional<ArchiveAdditionPlan>& planned,
    std::function<void(const QList<QUrl>&)> added)
{
    startArchiveAddition(urls, parent, archive, pathInside, planned, false, std::move(added));
}

void ArchiveWork::addDroppedFilesToArchive(
    const QList<QUrl>& urls, const QUrl& parent, const QUrl& archive, const QString& pathInside)
{
    startArchiveAddition(urls, parent, archive, pathInside, std::nullopt, true);
}

void ArchiveWork::startArchiveAddition(const QList<QUrl>& urls, const QUrl& parent, const QUrl& archive,
    const QString& pathInside, const std::optional<ArchiveAdditionPlan>& planned, bool refusingOnlyLinks,
    std::function<void(const QList<QUrl>&)> addedHere)
{
    const QString archiveName = archiveItemName(archive);
    m_run.operationProgress().progress.setTotalUnitCount(0);
    m_run.operationProgress().setTitle(operationText("Adding entries to archive..."));
    m_run.run(operationText("Adding entries to archive..."), QStringLiteral("doc.zipper"));
    if (urls.size() >= 2)
        m_run.operationProgress().setManyItems(true);
    auto undo = UndoAction::create(undoActionName("Add Entries to Archive"), m_run.window());
    // Read here, on the interface thread, and passed by value, so the worker does not reach into
    // the window's state.
    const std::optional<QString> password = windowArchivePassword(m_run.global());
    m_run.startWork([&run = m_run, urls, parent, archive, archiveName, pathInside, planned, password, undo,
                        refusingOnlyLinks, addedHere = std::move(addedHere)]() mutable {
        ArchiveWork(run).runArchiveAddition(urls, parent, archive, archiveName, pathInside, planned, password,
            std::move(undo), refusingOnlyLinks, std::move(addedHere));
    });
}

void ArchiveWork::runArchiveAddition(const QList<QUrl>& urls, const QUrl& parent, const QUrl& archive,
    const QString& archiveName, const QString& pathInside, const std::optional<ArchiveAdditionPlan>& planned,
    const std::optional<QString>& password, std::shared_ptr<UndoAction> undo, bool refusingOnlyLinks,
    std::function<void(const QList<QUrl>&)> addedHere)
{
    const QString archivePath = resolvedArchivePath(archive);
    std::exception_ptr failure;
    ArchiveAdditionRun added;
    try {
        QList<QString> items;
        for (const QUrl& url : std::as_const(urls))
            items.append(localFilePath(url));
        // Checked before the archive is read, so a refused drop changes nothing.
        if (refusingOnlyLinks)
            refuseOnlySymbolicLinks(items, archiveName);
        added = addItemsToArchive(items, localFilePath(parent), archivePath, pathInside, planned, password);
    } catch (const std::exception&) {
        failure = std::current_exception();
    }
    // Undo and redo use the resolved path, so they reach the same file even if the link is pointed
    // elsewhere in the meantime.
    const QUrl changed = localFileURL(archivePath);
    // Whole in the archive: nothing at or below the item was left out.
    QList<QUrl> whole;
    if (!failure && !added.added.isEmpty()) {
        for (const QUrl& url : urls) {
            const QString item = QDir::cleanPath(localFilePath(url));
            // With /a/docs/x.txt left out, /a/docs is partial, while /a/docs2 is not, thanks to
            // the slash. After a failure this is not reached and the list stays empty.
            const bool partial = std::any_of(added.leftOut.cbegin(), added.leftOut.cend(),
                [&](const QString& out) { return out == item || out.startsWith(item + u'/'); });
            if (!partial)
                whole.append(url);
        }
    }
    // Redo gets the plan of this run and hands it in as planned, so the names and answers stay as
    // they were and no name conflict is asked about again.
    m_run.finishOnMain([&run = m_run, failure, added, changed, whole, addedHere = std::move(addedHere),
                           undo = std::move(undo),
                           redo = [urls, parent, changed, pathInside](
                                      FileOperation& again, const ArchiveAdditionPlan& plan) {
                               again.addEntriesToArchive(urls, parent, changed, pathInside, plan);
                           }] {
        ArchiveWork(run).finishArchiveAddition(failure, added, changed, undo, redo);
        // The callback comes last, after success and failure alike, with an empty list after a
        // failure.
        if (addedHere)
            addedHere(whole);
    });
}

ArchiveWork::ArchiveAdditionRun ArchiveWork::addItemsToArchive(const QList<QString>& items,
    const QString& base, const QString& archivePath, const QString& pathInside,
    const std::optional<ArchiveAdditionPlan>& planned, const std::optional<QString>& password)
{
    CompressionHooks hooks;
    hooks.isCancelled = [this] { return m_run.isCancelled.load(); };
    hooks.itemFailed = [this](const QString&, const std::exception& error) {
        return askArchiveItemError(error, operationText("Error while adding to archive"));
    };
    hooks.counted = [this](uint64_t count, uint64_t bytes) {
        m_run.operationProgress().itemCount = int64_t(count);
        DispatchQueue::main().async([self = m_run.shared_from_this(), bytes] {
            OperationProgress& progress = self->operationProgress();
            progress.progress.setTotalUnitCount(int64_t(bytes));
            progress.setShowBytes(true);
            progress.setUpdater(true);
        });
    };
    hooks.entriesAdded = [this](uint64_t done, uint64_t total) {
        showArchiveEntryCount(operationText("Adding entry %1 of %2 to archive"), done, total);
    };
    hooks.progress = [this](uint64_t done, uint64_t) { reportArchiveBytes(m_run.operationProgress(), done); };
    ArchiveAdditionRun run;
    // Paths are cleaned to match the cleaned item paths they are compared with in
    // runArchiveAddition. The hook writes into a local of this function, so the hooks must not be
    // kept beyond it.
    hooks.leftOut = [&run](const QString& path) { run.leftOut.append(QDir::cleanPath(path)); };
    // Planned (and asked about) first: the commit is refused when the archive changed since.
    const ArchiveFileIdentity identity = archiveFileIdentity(archivePath);
    // A redo brings its plan and skips both reading the entries and asking.
    run.plan = planned ? *planned
                       : planArchiveAdditions(
                           items, base, archivePath, pathInside,
                           [&](const QString& item, const SomeArchiveEntry& existing, bool folder) {
                               return askArchiveConflict(archivePath, item, existing, folder, password);
                           },
                           password);
    // Planning may have waited on questions for a while; a cancel is honoured here, before copies
    // go to the Trash.
    if (m_run.isCancelled)
        throw SystemError::file(ECANCELED, archivePath, true);
    // What an addition replaces is kept in the Trash, so that undo can put it back.
    run.replaced = trashArchiveEntryCopies(archivePath, run.plan.replaced, password);
    // The identity from before the planning goes in, so a change made by another program while
    // questions were open makes the commit fail instead of being overwritten.
    commitArchiveChange(
        archivePath,
        [&](const QString& updated) {
            writeChangedArchive(archivePath, updated, run.plan.additions, run.plan.replaced, password, hooks);
        },
        true, identity);
    // Recorded after the commit, so a filled list means the entries are really in the archive.
    // Items skipped by an answer join those the writer left out.
    for (const ArchiveAddition& addition : std::as_const(run.plan.additions))
        run.added.append(addition.entryPath);
    for (const QString& skipped : std::as_const(run.plan.skipped))
        run.leftOut.append(QDir::cleanPath(skipped));
    return run;
}

void ArchiveWork::receivePromisedFilesIntoArchive(const QList<ArchiveEntryPromise>& promises,
    const QUrl& archive, const QString& pathInside, const std::optional<ArchiveAdditionPlan>& planned)
{
    m_run.operationProgress().progress.setTotalUnitCount(0);
    m_run.operationProgress().setTitle(operationText("Receiving %n items...", qint64(promises.size())));
    m_run.run(operationText("Receiving %n items...", qint64(promises.size())),
        QStringLiteral("square.and.arrow.down"));
    if (promises.size() >= 2)
        m_run.operationProgress().setManyItems(true);
    auto undo = UndoAction::create(undoActionName("Add Entries to Archive"), m_run.window());
    const std::optional<QString> password = windowArchivePassword(m_run.global());
    m_run.startWork([&run = m_run, promises, archive, pathInside, planned, password, undo]() mutable {
        ArchiveWork(run).runReceivePromisedFiles(
            promises, archive, pathInside, planned, password, std::move(undo));
    });
}

void ArchiveWork::runReceivePromisedFiles(const QList<ArchiveEntryPromise>& promises, const QUrl& archive,
    const QString& pathInside, const std::optional<ArchiveAdditionPlan>& planned,
    const std::optional<QString>& password, std::shared_ptr<UndoAction> undo)
{
    const QString archivePath = resolvedArchivePath(archive);
    std::exception_ptr failure;
    ArchiveAdditionRun added;
    try {
        // The private folder serves just this run, so everything that needs the copies, the
        // addition included, happens inside this block.
        withPrivateWorkFolder([&](const QString& work) {
            // Each entry in a numbered folder of its own, so that equal names never meet.
            QList<QString> received;
            for (qsizetype index = 0; index < promises.size(); ++index) {
                if (m_run.isCancelled)
                    throw SystemError::file(ECANCELED, archivePath, true);
                const ArchiveEntryPromise& promise = promises[index];
                const QString target = work + u'/' + QString::number(index) + u'/' + promise.name;
                // A promise that fails is reported and passed over, and the others go on. A cancel
                // is the exception: it is thrown on and ends the run.
                try {
                    SomeArchive::extract(promise.entryPath, promise.archive, localFileURL(target),
                        promise.password, extractionHooks(m_run));
                } catch (const std::exception&) {
                    const std::exception_ptr error = std::current_exception();
                    if (isCancelError(error))
                        throw;
                    DispatchQueue::main().async([error] { showError(error); });
                    continue;
                }
                // An entry the archive no longer has writes nothing.
                if (itemExists(target))
                    received.append(target);
            }
            // Leaves the result empty without a failure, and finishArchiveAddition then withdraws
            // the undo entry.
            if (received.isEmpty())
                return;
            // The plan of a redo names the copies by their place in the folder.
            std::optional<ArchiveAdditionPlan> rebased = planned;
            // A stored plan holds paths such as 0/a.txt; the current work folder is put in front
            // of them. That works because the promises keep their order and so their numbers.
            if (rebased) {
                for (ArchiveAddition& addition : rebased->additions)
                    addition.sourcePath = work + u'/' + addition.sourcePath;
            }
            // The copies take their own names: no folder above them is part of the entries.
            added = addItemsToArchive(
                received, work + QStringLiteral("/-"), archivePath, pathInside, rebased, password);
            // The reverse step for a later redo: with the folder /w, /w/1/b.txt becomes 1/b.txt,
            // as this folder is gone by then.
            for (ArchiveAddition& addition : added.plan.additions)
                addition.sourcePath = QDir(work).relativeFilePath(addition.sourcePath);
        });
    } catch (const std::exception&) {
        failure = std::current_exception();
    }
    const QUrl changed = localFileURL(archivePath);
    m_run.finishOnMain(
        [&run = m_run, failure, added, changed, undo = std::move(undo),
            redo = [promises, changed, pathInside](FileOperation& again, const ArchiveAdditionPlan& plan) {
                again.receivePromisedFilesIntoArchive(promises, changed, pathInside, plan);
            }] { ArchiveWork(run).finishArchiveAddition(failure, added, changed, undo, redo); });
}

void ArchiveWork::finishArchiveAddition(const std::exception_ptr& failure, const ArchiveAdditionRun& added,
    const QUrl& archive, const std::shared_ptr<UndoAction>& undo, const ArchiveAdditionRedo& redo)
{
    if (failure && !isCancelError(failure))
        showError(failure);
    if (failure || added.added.isEmpty()) {
        undo->withdraw();
        return;
    }
    // Undo needs the plan for the names to remove, the Trash copies for the entries to put back
    // and the redo function to offer the addition again.
    undo->action = [global = m_run.window(), added, archive, redo] {
        FileOperation::performOnNewOperation(global, [=](FileOperation& fresh) {
            ArchiveWork(fresh).removeAddedArchiveEntries(added.plan, archive, added.replaced, redo);
        });
    };
    fireFolderChanges({localFileURL(QFileInfo(localFilePath(archive)).path())});
    playDoneSound();
}

void ArchiveWork::removeAddedArchiveEntries(const ArchiveAdditionPlan& plan, const QUrl& archive,
    const QList<QPair<QString, QString>>& replaced, const ArchiveAdditionRedo& redo)
{
    m_run.operationProgress().setTitle(
        operationText("Removing entry %1 of %2 from archive").arg(0).arg(plan.additions.size()));
    m_run.run(operationText("Removing entries from archive..."), QStringLiteral("archivebox"));
    // Carries the name of the original action, because the undo of this removal is the redo of the
    // addition.
    auto undo = UndoAction::create(undoActionName("Add Entries to Archive"), m_run.window());
    const std::optional<QString> password = windowArchivePassword(m_run.global());
    // The worker makes an ArchiveWork of its own. This object is a temporary in the undo action
    // that calls it and may be gone before the worker runs, so `this` must not be captured.
    m_run.startWork([&run = m_run, plan, archive, replaced, redo, password, undo]() mutable {
        ArchiveWork(run).runRemoveAddedArchiveEntries(
            plan, archive, replaced, redo, password, std::move(undo));
    });
}

void ArchiveWork::runRemoveAddedArchiveEntries(const ArchiveAdditionPlan& plan, const QUrl& archive,
    const QList<QPair<QString, QString>>& replaced, const ArchiveAdditionRedo& redo,
    const std::optional<QString>& password, std::shared_ptr<UndoAction> undo)
{
    const QString archivePath = resolvedArchivePath(archive);
    std::exception_ptr failure;
    try {
        CompressionHooks hooks;
        hooks.isCancelled = [this] { return m_run.isCancelled.load(); };
        hooks.entriesRemoved = [this](uint64_t done, uint64_t total) {
            showArchiveEntryCount(operationText("Removing entry %1 of %2 from archive"), done, total);
        };
        // The entries the addition replaced come back from their copies, where these still are.
        QList<ArchiveAddition> restored;
        // A copy that is no longer in the Trash is passed over without a message; its entry does
        // not return, while the others do.
        for (const auto& [entryPath, copy] : replaced) {
            if (itemExists(copy))
                restored.append({copy, entryPath});
        }
        // Removal and return go into one write: a replaced entry has the same path as the addition
        // that leaves, and a failure halfway must not leave the archive with neither of them.
        commitArchiveChange(archivePath, [&](const QString& updated) {
            QStringList entryPaths;
            for (const ArchiveAddition& addition : plan.additions)
                entryPaths.append(addition.entryPath);
            writeChangedArchive(archivePath, updated, restored, entryPaths, password, hooks);
        });
    } catch (const std::exception&) {
        failure = std::current_exception();
    }
    m_run.finishOnMain([&run = m_run, failure, plan, redo, archive, undo = std::move(undo)] {
        // A failed undo offers no redo, since the archive still has the additions in it.
        if (failure) {
            if (!isCancelError(failure))
                showError(failure);
            undo->withdraw();
            return;
        }
        undo->action = [global = run.window(), plan, redo] {
            FileOperation::performOnNewOperation(global, [=](FileOperation& fresh) { redo(fresh, plan); });
        };
        fireFolderChanges({localFileURL(QFileInfo(localFilePath(archive)).path())});
        playDeleteSound();
    });
}

// Entries out of archives -------------------------------------------------------------------------

void ArchiveWork::extractArchiveEntries(
    const QStringList& entryPaths, const QUrl& archive, const QString& folderPath, bool intoNewFolder)
{
    m_run.operationProgress().progress.setTotalUnitCount(int64_t(entryPaths.size()));
    m_run.operationProgress().setTitle(operationText("Extracting archive..."));
    m_run.run(operationText("Extracting archive..."), QStringLiteral("arrow.up.archivebox"));
    if (entryPaths.size() >= 2)
        m_run.operationProgress().setManyItems(true);
    const std::optional<QString> password = windowArchivePassword(m_run.global());
    auto undo = UndoAction::create(undoActionName("Extract Archive"), m_run.window());
    m_run.startWork([&run = m_run, entryPaths, archive, folderPath, intoNewFolder, password, undo]() mutable {
        ArchiveWork(run).runExtractArchiveEntries(
            entryPaths, archive, folderPath, intoNewFolder, password, std::move(undo));
    });
}

void ArchiveWork::runExtractArchiveEntries(const QStringList& entryPaths, const QUrl& archive,
    const QString& folderPath, bool intoNewFolder, const std::optional<QString>& password,
    std::shared_ptr<UndoAction> undo)
{
    const QString folder = QDir::cleanPath(folderPath);
    // The x is just a name to take a sibling of. It makes the staging folder lie inside the target
    // folder, where the results can be renamed into place.
    const QString staging = FileRoutines::temporarySiblingPath(folder + QStringLiteral("/x"));
    // The new folder is made up in the staging folder and takes its place once complete.
    const QString gathered = staging + QStringLiteral("/gathered");
    QList<QUrl> made;
    // Tells whether the gathered folder became the result. Until then, with a new folder, the list
    // holds places inside the staging folder, which must not be offered for undo.
    bool placedNewFolder = false;
    std::exception_ptr failure;
    // Entries asked for that the extraction wrote nothing for; those it wrote are placed all the same.
    QStringList missing;
    try {
        const QList<QByteArray> selected = plainEntryPaths(entryPaths);
        startArchiveProgress(
            operationText("Extracting item %1 of %2").arg(0).arg(selected.size()), selected.size());
        // The staging folder is private, while the gathered folder gets the usual mode, because it
        // is the one that ends up in front of the user.
        FileRoutines::makeFolder(staging, 0700);
        if (intoNewFolder)
            FileRoutines::makeFolder(gathered);
        ExtractionHooks hooks = extractionHooks(m_run);
        hooks.placeEntry = placeSelectedEntries(selected);
        // The staging folder takes its place only when complete.
        hooks.privateFolder = true;
        // A bare stream's one file has the name the listing gave it.
        const std::optional<ArchiveFormat> format = ArchiveFormats::fromUrl(archive);
        // The selection must not be empty, because its first path is used as the file's name.
        const bool bareStream = format && ArchiveFormats::isBareStream(*format) && !selected.isEmpty();
        extractArchiveInto(resolvedArchivePath(archive), staging,
            bareStream ? std::optional<QByteArray>(selected.first()) : std::nullopt, password, hooks);
        // Collected before the loop below, which moves the items away and would make them look
        // missing.
        missing = unextractedEntries(staging, selected);
        for (qsizetype index = 0; index < selected.size(); ++index) {
            // A cancel ends the placing but keeps what is already in its place; those items can be
            // undone. With a new folder they are dropped further down.
            if (m_run.isCancelled)
                break;
            const QString name = lastEntryName(selected[index]);
            const QString item = staging + u'/' + QString::number(index) + u'/' + name;
            if (!itemExists(item))
                continue;
            // With a new folder the items gather under the staging folder first; otherwise they go
            // straight into the target folder, under a free name if their own is taken. The index
            // follows the selection, since missing entries are passed over without renumbering.
            made.append(
                placeArchiveResult(item, localFileURL((intoNewFolder ? gathered : folder) + u'/' + name)));
            startArchiveProgress(
                operationText("Extracting item %1 of %2").arg(index + 1).arg(selected.size()),
                selected.size());
            m_run.operationProgress().progress.setCompletedUnitCount(index + 1);
        }
        if (intoNewFolder && !made.isEmpty() && !m_run.isCancelled) {
            const QString archiveName = QFileInfo(localFilePath(archive)).fileName();
            const QString name = extractedName(archiveName, ArchiveFormats::fromUrl(archive));
            // The list shrinks to the one folder, so undo and selection deal with it and not with
            // the items inside.
            made = {placeArchiveResult(gathered, localFileURL(folder + u'/' + name))};
            placedNewFolder = true;
        }
    } catch (const std::exception&) {
        failure = std::current_exception();
    }
    // What was gathered for a new folder that never took its place goes with the staging folder.
    if (intoNewFolder && !placedNewFolder)
        made.clear();
    removeStaging(staging);
    // Reported last, so an earlier error keeps priority. The items that were extracted stay and
    // can be undone; the message names the first missing one.
    if (!failure && !m_run.isCancelled && !missing.isEmpty())
        failure = std::make_exception_ptr(
            missingEntryError(QFileInfo(localFilePath(archive)).fileName(), missing.first()));
    m_run.finishOnMain([&run = m_run, failure, made, undo = std::move(undo)] {
        if (failure && !isCancelError(failure))
            showError(failure);
        if (made.isEmpty()) {
            undo->withdraw();
            return;
        }
        undo->action = [global = run.window(), made] {
            FileOperation::performOnNewOperation(global, [made](FileOperation& fresh) {
                ArchiveWork(fresh).trashArchiveResults(made, undoActionName("Extract Archive"));
            });
        };
        fireFolderChanges({localFileURL(QFileInfo(localFilePath(made.first())).path())});
        playDoneSound();
        run.selectResultItems(made, false);
    });
}

void ArchiveWork::moveArchiveEntriesToTrash(const QStringList& entryPaths, const QUrl& archive)
{
    m_run.operationProgress().progress.setTotalUnitCount(int64_t(entryPaths.size()));
    m_run.operationProgress().setTitle(operationText("Moving from archive to trash..."));
    m_run.run(operationText("Moving from archive to trash..."), QStringLiteral("archivebox"));
    if (entryPaths.size() >= 2)
        m_run.operationProgress().setManyItems(true);
    const std::optional<QString> password = windowArchivePassword(m_run.global());
    auto undo = UndoAction::create(undoActionName("Move from Archive to Trash"), m_run.window());
    m_run.startWork([&run = m_run, entryPaths, archive, password, undo]() mutable {
        ArchiveWork(run).runMoveArchiveEntriesToTrash(entryPaths, archive, password, std::move(undo));
    });
}

void ArchiveWork::runMoveArchiveEntriesToTrash(const QStringList& entryPaths, const QUrl& archive,
    const std::optional<QString>& password, std::shared_ptr<UndoAction> undo)
{
    const QString archivePath = resolvedArchivePath(archive);
    QList<TrashedEntry> trashed;
    std::exception_ptr failure;
    try {
        // Entries the archive no longer holds are dropped from the selection. If nothing is left
        // the run ends without an error and the undo entry is withdrawn.
        const QList<QByteArray> selected
            = presentEntryPaths(archivePath, plainEntryPaths(entryPaths), password);
        const QString title = operationText("Moving item %1 of %2 from archive to trash");
        startArchiveProgress(title.arg(0).arg(selected.size()), selected.size());
        if (!selected.isEmpty()) {
            withPrivateWorkFolder([&](const QString& work) {
                ExtractionHooks hooks;
                hooks.isCancelled = [this] { return m_run.isCancelled.load(); };
                hooks.placeEntry = placeSelectedEntries(selected);
                extractArchiveInto(archivePath, work, std::nullopt, password, hooks);
                // An entry without its copy would leave the archive for nowhere.
                if (const QStringList missing = unextractedEntries(work, selected); !missing.isEmpty())
                    throw missingEntryError(QFileInfo(archivePath).fileName(), missing.first());
                // The Trash step lies inside the write, between the finished new archive and its
                // exchange for the old one. An error while writing therefore leaves the Trash
                // untouched, and the items go there just once the new archive exists.
                commitArchiveChange(
                    archivePath,
                    [&](const QString& updated) {
                        CompressionHooks writing;
                        writing.isCancelled = hooks.isCancelled;
                        writeChangedArchive(
                            archivePath, updated, {}, decodedPaths(selected), password, writing);
                        // The last point where a cancel has an effect: so far just temporary files
                        // have been made.
                        if (m_run.isCancelled)
                            throw SystemError::file(ECANCELED, archivePath, true);
                        // From here the change is carried through: what reached the Trash leaves the
                        // archive.
                        const QString beside = QFileInfo(archivePath).path();
                        for (qsizetype index = 0; index < selected.size(); ++index) {
                            const QString name = lastEntryName(selected[index]);
                            const QString item = work + u'/' + QString::number(index) + u'/' + name;
                            if (!itemExists(item))
                                continue;
                            // The item comes from the work folder, but the place given for it is
                            // beside the archive, which outlasts that folder.
                            const QString placed = Trash::moveToTrash(item, beside + u'/' + name);
                            trashed.append({localFileURL(placed), decodedFileName(selected[index])});
                            startArchiveProgress(title.arg(index + 1).arg(selected.size()), selected.size());
                            m_run.operationProgress().progress.setCompletedUnitCount(index + 1);
                        }
                    },
                    false);
            });
        }
    } catch (const std::exception&) {
        failure = std::current_exception();
    }
    m_run.finishOnMain(
        [&run = m_run, failure, trashed, archive = localFileURL(archivePath), undo = std::move(undo)] {
            if (failure && !isCancelError(failure))
                showError(failure);
            if (trashed.isEmpty()) {
                undo->withdraw();
                return;
            }
            undo->action = [global = run.window(), trashed, archive] {
                FileOperation::performOnNewOperation(global, [trashed, archive](FileOperation& fresh) {
                    ArchiveWork(fresh).restoreArchiveEntriesFromTrash(trashed, archive);
                });
            };
            fireFolderChanges({localFileURL(QFileInfo(localFilePath(archive)).path())});
            playTrashSound();
        });
}

void ArchiveWork::restoreArchiveEntriesFromTrash(const QList<TrashedEntry>& records, const QUrl& archive)
{
    if (records.size() > 1)
        m_run.operationProgress().setManyItems(true);
    m_run.operationProgress().setTitle(operationText("Restoring from trash to archive..."));
    m_run.run(operationText("Restoring from trash to archive..."), QStringLiteral("archivebox"));
    const std::optional<QString> password = windowArchivePassword(m_run.global());
    auto undo = UndoAction::create(undoActionName("Move from Archive to Trash"), m_run.window());
    m_run.startWork([&run = m_run, records, archive, password, undo]() mutable {
        ArchiveWork(run).runRestoreArchiveEntries(records, archive, password, std::move(undo));
    });
}

void ArchiveWork::runRestoreArchiveEntries(const QList<TrashedEntry>& records, const QUrl& archive,
    const std::optional<QString>& password, std::shared_ptr<UndoAction> undo)
{
    const QString archivePath = resolvedArchivePath(archive);
    std::exception_ptr failure;
    try {
        const QString title = operationText("Restoring item %1 of %2 from trash to archive");
        startArchiveProgress(title.arg(0).arg(records.size()), records.size());
        withPrivateWorkFolder([&](const QString& work) {
            // What was taken out of the Trash goes back there when the archive does not take it.
            QList<QPair<QString, QString>> taken;
            // The inner handler has to run while the work folder exists, because the files taken
            // from the Trash lie there and would be lost with it.
            try {
                QList<ArchiveAddition> additions;
                for (const TrashedEntry& record : records) {
                    if (m_run.isCancelled)
                        throw SystemError::file(ECANCELED, archivePath, true);
                    const std::optional<QByteArray> plain = plainEntryPath(record.entryPath);
                    if (!plain)
                        throw MyError(operationText("“%1” is not a valid item path in an archive.")
                                          .arg(record.entryPath));
                    // The path below the work folder repeats the entry path: docs/a.txt goes to
                    // docs/a.txt there, with docs made first. Equal names from different folders
                    // thus do not meet.
                    const QString target = work + u'/' + decodedFileName(*plain);
                    QDir().mkpath(QFileInfo(target).path());
                    const QString placed = Trash::putBack(localFilePath(record.trashURL), target);
                    // Noted right after the move, so a failure on the next record still finds this
                    // one in the list.
                    taken.append(
                        {placed, QFileInfo(archivePath).path() + u'/' + QFileInfo(placed).fileName()});
                    // The entry keeps its recorded path even when the file came back under another
                    // name.
                    additions.append({placed, decodedFileName(*plain)});
                    startArchiveProgress(title.arg(taken.size()).arg(records.size()), records.size());
                }
                CompressionHooks hooks;
                hooks.isCancelled = [this] { return m_run.isCancelled.load(); };
                // The additions are written in a single change: the archive gets the whole set or
                // stays as it was.
                commitArchiveChange(archivePath, [&](const QString& updated) {
                    writeChangedArchive(archivePath, updated, additions, {}, password, hooks);
                });
            } catch (...) {
                for (const auto& [placed, original] : taken) {
                    // Each file has a handler of its own, so one that cannot return to the Trash
                    // does not keep the others from going back. The original exception is then
                    // thrown on.
                    try {
                        Trash::moveToTrash(placed, original);
                    } catch (const std::exception& error) {
                        printDiagnostic(QStringLiteral("FileOperation.restoreArchiveEntries: ") + placed
                            + QStringLiteral(": ") + failureDescription(error));
                    }
                }
                throw;
            }
        });
    } catch (const std::exception&) {
        failure = std::current_exception();
    }
    m_run.finishOnMain(
        [&run = m_run, failure, records, archive = localFileURL(archivePath), undo = std::move(undo)] {
            if (failure && !isCancelError(failure))
                showError(failure);
            // Failure and cancel alike leave nothing to redo, since the archive kept its state and
            // the items went back to the Trash where possible.
            if (failure) {
                undo->withdraw();
                return;
            }
            QStringList entryPaths;
            for (const TrashedEntry& record : records)
                entryPaths.append(record.entryPath);
            // Redo moves the same entries out again by path; the Trash records are of no use any
            // more, as their files were taken out.
            undo->action = [global = run.window(), entryPaths, archive] {
                FileOperation::performOnNewOperation(global, [entryPaths, archive](FileOperation& fresh) {
                    fresh.moveArchiveEntriesToTrash(entryPaths, archive);
                });
            };
            fireFolderChanges({localFileURL(QFileInfo(localFilePath(archive)).path())});
            playDoneSound();
        });
}

void ArchiveWork::deleteArchiveEntries(const QStringList& entryPaths, const QUrl& archive)
{
    // One step in all: the total is 1 and is reached after the commit, as no counts are reported
    // in between.
    m_run.operationProgress().progress.setTotalUnitCount(1);
    m_run.operationProgress().setTitle(operationText("Deleting entries from archive..."));
    m_run.run(operationText("Deleting entries from archive..."), QStringLiteral("archivebox"));
    if (entryPaths.size() >= 2)
        m_run.operationProgress().setManyItems(true);
    const std::optional<QString> password = windowArchivePassword(m_run.global());
    // No undo entry is made: no copies are kept, so the deletion cannot be taken back.
    m_run.startWork([&run = m_run, entryPaths, archive, password] {
        ArchiveWork(run).runDeleteArchiveEntries(entryPaths, archive, password);
    });
}

void ArchiveWork::runDeleteArchiveEntries(
    const QStringList& entryPaths, const QUrl& archive, const std::optional<QString>& password)
{
    const QString archivePath = resolvedArchivePath(archive);
    std::exception_ptr failure;
    try {
        const QList<QByteArray> selected = plainEntryPaths(entryPaths);
        CompressionHooks hooks;
        hooks.isCancelled = [this] { return m_run.isCancelled.load(); };
        // No additions, just paths to leave out: the new archive is written without the selected
        // entries.
        commitArchiveChange(archivePath, [&](const QString& updated) {
            writeChangedArchive(archivePath, updated, {}, decodedPaths(selected), password, hooks);
        });
        m_run.operationProgress().progress.setCompletedUnitCount(1);
    } catch (const std::exception&) {
        failure = std::current_exception();
    }
    m_run.finishOnMain([failure, archive = localFileURL(archivePath)] {
        if (failure && !isCancelError(failure))
            showError(failure);
        fireFolderChanges({localFileURL(QFileInfo(localFilePath(archive)).path())});
        playDeleteSound();
    });
}

void ArchiveWork::renameArchiveEntry(const QString& entryPath, const QString& newName, const QUrl& archive,
    std::function<void(const std::optional<QString>& newPath)> done)
{
    m_run.operationProgress().progress.setTotalUnitCount(1);
    m_run.operationProgress().setTitle(operationText("Renaming entry in archive..."));
    m_run.run(operationText("Renaming entry in archive..."), QStringLiteral("archivebox"));
    const std::optional<QString> password = windowArchivePassword(m_run.global());
    auto undo = UndoAction::create(undoActionName("Rename"), m_run.window());
    m_run.startWork([&run = m_run, entryPath, newName, archive, password, undo, done]() mutable {
        ArchiveWork(run).runRenameArchiveEntry(
            entryPath, newName, archive, password, std::move(undo), std::move(done));
    });
}

void ArchiveWork::runRenameArchiveEntry(const QString& entryPath, const QString& newName, const QUrl& archive,
    const std::optional<QString>& password, std::shared_ptr<UndoAction> undo,
    std::function<void(const std::optional<QString>& newPath)> done)
{
    const QString archivePath = resolvedArchivePath(archive);
    std::optional<QString> renamed;
    std::exception_ptr failure;
    try {
        // One path in gives one path out or an exception, so first() is valid.
        const QByteArray old = plainEntryPaths({entryPath}).first();
        const qsizetype slash = old.lastIndexOf('/');
        // For docs/a.txt the folder part is docs/, slash included; at the top level it is empty.
        const QByteArray folder = slash < 0 ? QByteArray() : old.left(slash + 1);
        const std::optional<QByteArray> wanted = plainEntryPath(decodedFileName(folder) + newName);
        // The wanted path is in plain form like the old one. The slash count has to stay equal, so
        // the entry remains at its level: docs/a.txt may become docs/b.txt, but a name that takes
        // away or adds a level is refused.
        if (newName.isEmpty() || newName.contains(u'/') || !wanted || wanted->count('/') != old.count('/'))
            throw MyError(operationText("The name “%1” cannot be used.").arg(newName));
        // An unchanged name skips the work but still reports the path as a success; the final step
        // then withdraws the undo entry.
        if (*wanted != old) {
            if (presentEntryPaths(archivePath, {old}, password).isEmpty())
                throw missingEntryError(QFileInfo(archivePath).fileName(), decodedFileName(old));
            // Another entry by that name would be lost under the renamed one; a change of case only
            // is the same entry.
            if (decodedFileName(*wanted).compare(decodedFileName(old), Qt::CaseInsensitive) != 0
                && !presentEntryPaths(archivePath, {*wanted}, password).isEmpty())
                throw MyError(operationText("The name “%1” is already taken. Please choose a different name.")
                                  .arg(newName));
            // An entry is renamed by writing it again: it is extracted into the folder numbered 0,
            // added under the new path, and its old path is left out of the new archive.
            withPrivateWorkFolder([&](const QString& work) {
                ExtractionHooks hooks;
                hooks.isCancelled = [this] { return m_run.isCancelled.load(); };
                hooks.placeEntry = placeSelectedEntries({old});
                extractArchiveInto(archivePath, work, std::nullopt, password, hooks);
                const QString copy = work + QStringLiteral("/0/") + lastEntryName(old);
                if (!itemExists(copy))
                    throw missingEntryError(QFileInfo(archivePath).fileName(), decodedFileName(old));
                // The entry is written back under its new path and leaves its old one, in one change.
                commitArchiveChange(archivePath, [&](const QString& updated) {
                    CompressionHooks writing;
                    writing.isCancelled = hooks.isCancelled;
                    writeChangedArchive(archivePath, updated, {{copy, decodedFileName(*wanted)}},
                        {decodedFileName(old)}, password, writing);
                });
            });
        }
        // Set after the commit, so a failure leaves it empty and the callback learns that the old
        // name still holds.
        renamed = decodedFileName(*wanted);
        m_run.operationProgress().progress.setCompletedUnitCount(1);
    } catch (const std::exception&) {
        failure = std::current_exception();
    }
    m_run.finishOnMain([&run = m_run, failure, renamed, entryPath, archive = localFileURL(archivePath),
                           undo = std::move(undo), done = std::move(done)] {
        if (failure && !isCancelError(failure))
            showError(failure);
        // Compared in plain form, because the path given may differ in spelling, such as a
        // trailing slash, without naming another entry.
        if (!renamed || plainEntryPath(*renamed) == plainEntryPath(entryPath)) {
            undo->withdraw();
        } else {
            const QString oldName = lastEntryName(encodedFileName(entryPath));
            // Undo renames from the new path back to the old last name; that rename makes its own
            // undo entry, which is the redo.
            undo->action = [global = run.window(), path = *renamed, oldName, archive] {
                FileOperation::performOnNewOperation(global, [path, oldName, archive](FileOperation& fresh) {
                    fresh.renameArchiveEntry(path, oldName, archive);
                });
            };
            fireFolderChanges({localFileURL(QFileInfo(localFilePath(archive)).path())});
        }
        // Called after success and failure alike, so the caller gets an answer in either case.
        if (done)
            done(renamed);
    });
}

// Undo and redo -----------------------------------------------------------------------------------

void ArchiveWork::trashArchiveResults(const QList<QUrl>& items, const QString& undoName)
{
    // The name of the original action is handed on, so that undo and redo alternate under one
    // label.
    auto undo = UndoAction::create(undoName, m_run.window());
    m_run.startWork([&run = m_run, items, undoName, undo]() mutable {
        ArchiveWork(run).runTrashArchiveResults(items, undoName, std::move(undo));
    });
}

void ArchiveWork::runTrashArchiveResults(
    const QList<QUrl>& items, const QString& undoName, std::shared_ptr<UndoAction> undo)
{
    QList<QPair<QUrl, QUrl>> placed;
    std::exception_ptr failure;
    try {
        // Items move one by one and are noted as they go. A failure stops the loop, but those
        // already in the Trash can be brought back by undo.
        for (const QUrl& item : items) {
            QUrl trashed;
            // A refusal comes back as false, not as an exception, and is turned into one here to
            // end the loop with a message.
            if (!TrashWork(m_run).trashItem(item, &trashed, true, true))
                throw MyError(operationText("“%1” could not be moved to the Trash and was kept.")
                                  .arg(archiveItemName(item)));
            // Trash place first, then original place; the restore unpacks the pair in this order.
            placed.append({trashed, item});
        }
    } catch (const std::exception&) {
        failure = std::current_exception();
    }
    m_run.finishOnMain([&run = m_run, failure, items, placed, undoName, undo = std::move(undo)] {
        if (failure && !isCancelError(failure))
            showError(failure);
        if (placed.isEmpty()) {
            undo->withdraw();
            return;
        }
        undo->action = [global = run.window(), placed, undoName] {
            FileOperation::performOnNewOperation(global, [placed, undoName](FileOperation& fresh) {
                ArchiveWork(fresh).restoreArchiveResults(placed, undoName);
            });
        };
        fireFolderChanges({localFileURL(QFileInfo(localFilePath(items.first())).path())});
        playDeleteSound();
    });
}

void ArchiveWork::restoreArchiveResults(
    const QList<QPair<QUrl, QUrl>>& trashedAndPlaces, const QString& undoName)
{
    auto undo = UndoAction::create(undoName, m_run.window());
    m_run.startWork([&run = m_run, trashedAndPlaces, undoName, undo]() mutable {
        ArchiveWork(run).runRestoreArchiveResults(trashedAndPlaces, undoName, std::move(undo));
    });
}

void ArchiveWork::runRestoreArchiveResults(const QList<QPair<QUrl, QUrl>>& trashedAndPlaces,
    const QString& undoName, std::shared_ptr<UndoAction> undo)
{
    QList<QUrl> restored;
    std::exception_ptr failure;
    try {
        for (const auto& [trashed, item] : trashedAndPlaces) {
            // The old place may be taken by now; the item then returns under a free name, rather
            // than replacing what is there.
            const QUrl target = uniqueDestinationURL(false, item);
            // The path that putBack returns is kept, not the old one, because redo has to find the
            // item where it really is.
            restored.append(localFileURL(Trash::putBack(localFilePath(trashed), localFilePath(target))));
        }
    } catch (const std::exception&) {
        failure = std::current_exception();
    }
    // Items restored before a failure stay restored, so a message and a redo entry can both
    // result.
    m_run.finishOnMain([&run = m_run, failure, restored, undoName, undo = std::move(undo)] {
        if (failure)
            showError(failure);
        if (restored.isEmpty()) {
            undo->withdraw();
            return;
        }
        undo->action = [global = run.window(), restored, undoName] {
            FileOperation::performOnNewOperation(global, [restored, undoName](FileOperation& fresh) {
                ArchiveWork(fresh).trashArchiveResults(restored, undoName);
            });
        };
        fireFolderChanges({localFileURL(QFileInfo(localFilePath(restored.first())).path())});
        run.selectResultItems(restored, false);
    });
}
