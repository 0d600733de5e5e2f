// Adding and removing favourites (symbolic links in the favourites folder), and the default and home
// folders.

#include "model/operations/FileOperation.h"

#include "model/dirs/DirTree.h"
#include "model/dirs/FavoritesOrder.h"
#include "model/files/CopyNames.h"
#include "model/operations/FavoriteLinks.h"
#include "model/operations/OperationErrors.h"
#include "model/prefs/ErrorReporting.h"
#include "model/prefs/Preferences.h"
#include "model/prefs/States.h"
#include "model/prefs/UndoAction.h"
#include "model/utilities/PathHelpers.h"
#include "platform/DispatchQueue.h"
#include "platform/NotificationCenter.h"

// The pairs are (target, link place). Undoing an add hands the pairs that succeeded to
// removeFromFavorites, and undoing a removal hands them back here, so the two entries are each
// other's reverse.
void FileOperation::addToFavorites(const PairList& pairs, bool removal)
{
    runFavoritesCommand(pairs, true, removal);
}

void FileOperation::removeFromFavorites(const PairList& pairs, bool removal)
{
    runFavoritesCommand(pairs, false, removal);
}

// `adding` picks the work and `removal` only the name of the undo step. They are separate because
// undo flips `adding` but passes `removal` on: undoing an add runs with adding false and removal
// false, so the step it registers is still called "Add to Favorites".
void FileOperation::runFavoritesCommand(const PairList& pairs, bool adding, bool removal)
{
    // Created here rather than in the worker, so that the step exists before the call returns; it
    // gets its action, or is withdrawn, once the outcome is known.
    auto undo = UndoAction::create(
        undoActionName(removal ? "Remove from Favorites" : "Add to Favorites"), m_global);
    // The order is kept only while the user arranges the favourites by hand.
    const bool keepOrder = Preferences::shared().reorderFavorites();
    // The references move on to the main queue: the operation and its undo step end there.
    DispatchQueue::global().async([self = shared_from_this(), pairs, adding, removal, keepOrder,
                                      undo]() mutable {
        const QString errorTitle
            = operationText(adding ? "Error while creating a symlink" : "Error while removing a symlink");
        PairList done;
        for (const Pair& pair : pairs) {
            // A cancel stops before the next pair. Links already handled stay in `done`, so they
            // are still announced and can be undone.
            if (self->isCancelled)
                break;
            // Both sides are required even for a removal, since undo needs the target to make the
            // link again. The closing block also dereferences each destination in `done`
            // unchecked.
            if (!pair.source || !pair.destination)
                continue;
            QUrl link = *pair.destination;
            try {
                if (adding) {
                    link = uniqueDestinationURL(true, link);
                    self->makeLink(*pair.source, link, false);
                } else {
                    self->removeLink(link, false);
                }
            } catch (const std::exception& error) {
                // There is no progress display to ask in: the failure is shown and the pair left out.
                printDiagnostic(QStringLiteral("FileOperation.favorites: ") + errorTitle
                    + QStringLiteral(": ") + bridgedError(error).localizedDescription);
                showErrorText(errorTitle + QStringLiteral("\n") + bridgedError(error).localizedDescription);
                continue;
            }
            // Records the link actually made, which may differ from the place asked for: if "Docs"
            // was taken and the link got another name, undo must remove that one and leave "Docs"
            // alone.
            done.append(Pair {pair.source, link});
            if (keepOrder) {
                // Posted before the closing block below, so on the main queue the order list is up
                // to date by the time the section is refreshed.
                DispatchQueue::main().async([link, adding] {
                    if (adding)
                        appendToFavoritesOrder(fileURL(urlPath(link), true));
                    else
                        removeFromFavoritesOrder(link);
                });
            }
        }
        // The moves need the enclosing lambda to be `mutable`; with const captures they would
        // silently copy and leave references on the worker thread.
        DispatchQueue::main().async([self = std::move(self), undo = std::move(undo), done, adding, removal] {
            if (done.isEmpty()) {
                undo->withdraw();
            } else {
                // Holds the window and the pairs, not `self`, so a stored undo step does not keep
                // the finished operation alive.
                undo->action = [global = self->window(), done, adding, removal] {
                    performOnNewOperation(global, [done, adding, removal](FileOperation& fresh) {
                        if (adding)
                            fresh.removeFromFavorites(done, removal);
                        else
                            fresh.addToFavorites(done, removal);
                    });
                };
            }
            // The section and the menus' reading of the folder follow, whatever happened.
            DirTree::shared().refreshFavorites();
            FavoriteLinks::shared().refresh();
            QStringList links;
            for (const Pair& pair : done) {
                links.append(urlPath(*pair.destination));
                if (!adding)
                    DirTree::shared().forgetHashPrefix(*pair.destination);
            }
            // The window that asked shows its new favourites in its sidebar.
            if (adding && !links.isEmpty() && self->window())
                NotificationCenter::defaultCenter().post(QString::fromLatin1(favoritesAddedNotification),
                    {{QStringLiteral("links"), links}}, self->window().data());
            // Reached after a cancel or when every pair failed too, so a listener cannot take it
            // as a sign of success.
            if (self->onFinished)
                self->onFinished();
            emit self->finished();
        });
    });
}

namespace {

std::function<void()>& relaunchQuestion()
{
    // One question for the whole process, empty until the interface installs it; callers must test
    // it before calling.
    static std::function<void()> ask;
    return ask;
}

} // namespace

void FileOperation::setRelaunchQuestion(std::function<void()> ask)
{
    relaunchQuestion() = std::move(ask);
}

void FileOperation::setDefaultFolder(const QString& path)
{
    storeFolderSetting(path, false);
}

void FileOperation::setHomeFolder(const QString& path)
{
    storeFolderSetting(path, true);
}

void FileOperation::storeFolderSetting(const QString& path, bool home)
{
    const Preferences& preferences = Preferences::shared();
    const QString old = home ? preferences.homePath() : preferences.defaultPath();
    // An unchanged path leaves no undo step and, for the home folder, raises no relaunch question.
    if (old == path)
        return;
    DispatchQueue::main().async([path, home] {
        if (home)
            Preferences::shared().setHomePath(path);
        else
            Preferences::shared().setDefaultPath(path);
    });
    auto undo = UndoAction::create(undoActionName(home ? "Set Home Folder" : "Set Default Folder"), m_global);
    // Undo goes through the public setter, which registers its own reverse: after a change from /a
    // to /b, undo stores /a and leaves a step that leads back to /b.
    undo->action = [global = m_global, old, home] {
        performOnNewOperation(global, [old, home](FileOperation& fresh) {
            if (home)
                fresh.setHomeFolder(old);
            else
                fresh.setDefaultFolder(old);
        });
    };
    // Asked once the setting is stored, so that a relaunch starts with it.
    if (home) {
        DispatchQueue::main().async([] {
            if (relaunchQuestion())
                relaunchQuestion()();
        });
    }
}
