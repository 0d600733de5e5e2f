/*
 * Decides which sidebar menu entries are enabled and swaps some of them while Alt is held. The
 * rules are one ordered chain of tests over a set of facts, and the first test that returns gives
 * the answer, so the special places are handled before the general rules. The menu class holds
 * none of these rules: whenever it is about to show, it passes its entries, submenus included, to
 * the validator set on it. The Alt swap works apart from that and changes only visibility, not the
 * enabled state.
 */
#include "views/sidebar/SidebarMenus.h"

#include "model/prefs/Preferences.h"
#include "model/utilities/Localization.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPixmap>
#include <QSet>

// Tests by tag and by action are interleaved, so moving one can change answers. Paste on a
// category, for example, ends at the category test and never gets to look at the pasteboard.
bool validateSidebarAction(std::optional<Command> action, int tag, const SidebarValidationFacts& f)
{
    static const QList<Command> sectionActions {Command::toggleTreeItem, Command::toggleArchives,
        Command::togglePackages, Command::toggleHiddenDirs, Command::openTreeSettings};
    // A click beside the rows leaves only the tree-wide switches; an entry without an action is
    // refused here whatever its tag.
    if (!f.hasNode)
        return action && sectionActions.contains(*action);

    const bool ratingTag = tag >= 10 && tag <= 15;
    // This block only refuses. What it lets through still has to pass the rules below: rm in the
    // Trash, for example, also needs a level other than 0, no favorite and no edit in progress.
    if (f.isInTrash) {
        static const QList<Command> refused {Command::trash, Command::rename, Command::duplicate,
            Command::compress, Command::compressTo, Command::pwdCompressTo, Command::unarchive,
            Command::paste, Command::moveItemHere, Command::pasteAsAliases, Command::pasteAsSymlinks,
            Command::addToFav, Command::removeFromFav, Command::makeDefault, Command::makeHome,
            Command::newDir, Command::newFile, Command::newClipboardFile, Command::newDoc, Command::terminal};
        if ((action && refused.contains(*action)) || tag == 1 || tag == 3 || tag == 4 || tag == 5 || tag == 6
            || tag == 7 || ratingTag)
            return false;
    }
    if (f.isConnectedDevice) {
        static const QList<Command> refused {Command::compress, Command::compressTo, Command::pwdCompressTo,
            Command::unarchive, Command::pasteAsAliases, Command::pasteAsSymlinks, Command::addToFav,
            Command::removeFromFav, Command::makeDefault, Command::makeHome, Command::newDoc,
            Command::terminal, Command::copyAsPath, Command::eject, Command::newTextTag, Command::setRating};
        static const QList<Command> belowRoot {
            Command::trash, Command::rm, Command::rename, Command::duplicate, Command::cut, Command::copy};
        if ((action && refused.contains(*action)) || (tag >= 1 && tag <= 6) || ratingTag)
            return false;
        // Unlike the refusals above, this answer is final both ways: copy is refused at level 0
        // and allowed at level 1 without reaching the tests further down.
        if (action && belowRoot.contains(*action))
            return f.level != 0;
    }
    if (tag == 1)
        return !f.isCategory && !f.isNonEnumerable;
    if (f.isCategory || f.isNonEnumerable)
        return false;
    if (tag == 3)
        return false; // no sharing services on this desktop
    if (tag == 4 || tag == 7)
        return !f.isSearchNode;
    if ((tag == 5 || ratingTag) && f.isSearchNode)
        return false;

    // Level 0 is a top row of the tree. Such rows and favorites stand for a place, so actions on
    // the item itself are withheld from them.
    const bool belowRootNotFav = f.level != 0 && !f.isFavorite;
    if (action == Command::addToFav || action == Command::removeFromFav)
        return f.hasFavoritesFolder && f.level != 0 && !f.isArchive && !f.isSearchNode;
    if (action == Command::deselAll)
        return false;
    if (action == Command::emptyTrash)
        return !f.trashEmpty;
    if (action == Command::openNewWin)
        return f.hasKeyWindow && !f.isFullScreen;
    if (action == Command::copyAsPath || action == Command::copy || action == Command::cut)
        return belowRootNotFav;
    if (action == Command::rm || action == Command::trash)
        return belowRootNotFav && !f.isEditing;
    if (action == Command::paste || action == Command::moveItemHere)
        return !f.isReadOnlyArchive && !f.isSearchNode && f.filesOnPasteboard;
    if (action == Command::pasteAsAliases || action == Command::pasteAsSymlinks)
        return !f.isArchive && !f.isSearchNode && !f.cutPending && f.filesOnPasteboard;
    if (action == Command::newClipboardFile)
        return !f.isSearchNode && f.clipboardCanBecomeFile;
    // A top row depends on canRename, while a deeper row is refused only when it is a document
    // container.
    if (action == Command::rename)
        return f.level == 0 ? f.canRename : !f.isDocumentContainer;
    if (action == Command::duplicate)
        return belowRootNotFav && !f.isSearchNode;
    if (action == Command::pwdCompressTo || action == Command::compress || action == Command::compressTo
        || tag == 6)
        return belowRootNotFav && !f.isArchive && !f.isSearchNode;
    if (action == Command::unarchive)
        return belowRootNotFav && f.isArchive;
    if (action == Command::eject)
        return f.isVolume && !f.isEjecting && f.isEjectable;
    const bool share = f.nodeType == QLatin1String("nd") || f.nodeType == QLatin1String("remote");
    if (action == Command::pin || action == Command::hideShare || action == Command::unpin)
        return f.level == 0 && share;
    if (action == Command::mount)
        return f.level == 0 && share && f.isUnmounted;
    // Whatever no rule names is enabled for an ordinary node, including the tree-wide switches
    // accepted above without a node.
    return true;
}

SidebarMenu::SidebarMenu(QWidget* parent)
    : QMenu(parent)
{
    // Validating on aboutToShow makes each opening use current facts, not those from when the menu
    // was built.
    connect(this, &QMenu::aboutToShow, this, &SidebarMenu::validate);
}

void SidebarMenu::addAlternate(QAction* primary, QAction* alternate)
{
    // The alternate starts hidden so that only one of the pair shows. The pair is held by
    // QPointer, so an action deleted later reads as null and is skipped.
    alternate->setVisible(false);
    m_alternates.append(qMakePair(QPointer<QAction>(primary), QPointer<QAction>(alternate)));
}

void SidebarMenu::validate()
{
    validateMenu(this);
}

void SidebarMenu::validateMenu(QMenu* menu)
{
    // Without a validator the entries keep the enabled state they already have.
    if (!m_validator)
        return;
    for (QAction* action : menu->actions()) {
        if (action->isSeparator())
            continue;
        action->setEnabled(m_validator(action));
        // The holder of a submenu is judged like any entry, and its children are judged even when
        // the holder ends up disabled.
        if (QMenu* sub = action->menu())
            validateMenu(sub);
    }
}

void SidebarMenu::showAlternates(bool shown)
{
    for (const auto& [primary, alternate] : m_alternates) {
        if (!primary || !alternate)
            continue;
        primary->setVisible(!shown);
        alternate->setVisible(shown);
    }
}

void SidebarMenu::keyPressEvent(QKeyEvent* event)
{
    // The event still goes on to QMenu, so the swap does not take the key away from normal menu
    // handling.
    if (event->key() == Qt::Key_Alt)
        showAlternates(true);
    QMenu::keyPressEvent(event);
}

void SidebarMenu::keyReleaseEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Alt)
        showAlternates(false);
    QMenu::keyReleaseEvent(event);
}
