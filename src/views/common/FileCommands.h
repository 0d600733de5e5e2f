#pragma once

#include "model/dirs/DirItem.h"
#include "model/files/FileItem.h"
#include "model/operations/DropRules.h"
#include "model/operations/FavoriteLinks.h"
#include "model/commands/Commands.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <Qt>

#include <optional>

class States;
class QMimeData;

// The command vocabulary of the file views and the rules that enable each command, decided from
// facts gathered on the interface thread without touching the file system.

// What the enabling of a file-view command depends on.
struct FileCommandFacts
{
    int count = 0;
    bool anyDirectory = false;
    bool allDirectories = false;
    bool anyNotSymlink = false;
    bool singleIsSymlinkOrAlias = false;
    bool singleIsDocumentContainer = false;
    bool singleIsArchive = false;
    bool singleIsAppOrPackage = false;
    // The one item is the mount point of a volume the sidebar shows and can eject.
    bool singleIsEjectableVolume = false;
    bool searching = false;
    bool querying = false;
    bool inTrash = false;
    // Every item lies directly in a Trash and its former place is known.
    bool allCanPutBack = false;
    bool onDevice = false;
    bool editing = false;
    bool pasteboardHasFiles = false;
    // The clipboard holds something New File from Clipboard can save.
    bool clipboardCanBecomeFile = false;
    // Items wait to be pasted after a Cut (plain, or via the Trash).
    bool cutPending = false;
    // The setting that offers Cut via Trash beside the plain Cut.
    bool offersCutViaTrash = false;
    bool canUndo = false;
    bool canRedo = false;
    bool hasKeyWindow = true;
    bool fullScreen = false;
    // What Add to Favorites offers for the items (from the last reading of the favourites folder).
    FavoritesCommand favorites = FavoritesCommand::unavailable;

    // The facts of `items` shown in the window of `states` (none: no window).
    static FileCommandFacts of(const QList<FileItemPtr>& items, const States* states, bool editing);
};

// The sidebar root of the ejectable volume mounted at `url`, none for anything else (and while it
// is being ejected). Main thread.
DirItemPtr ejectableVolumeAt(const QUrl& url);

// Whether a file-view command is enabled for the facts.
bool validateFileCommand(Command action, const FileCommandFacts& facts);
