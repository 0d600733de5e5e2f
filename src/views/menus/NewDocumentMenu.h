#pragma once

#include <QList>
#include <QString>

#include <functional>
#include <optional>

#include "model/dirs/DirItem.h"

class QMenu;
class States;
class ValidatingMenu;

// The new-document entries every "New File" menu ends with: "New RTF File..." (our own template),
// then one entry per template of the desktop's templates folder. The folder is read off the interface
// thread, at start and again each time a menu shows the entries, so a menu shows the last reading.
namespace NewDocumentMenu {

struct Entry
{
    QString title;
    // The extension of the documents it makes, without the dot; the "newDoc:" command's argument.
    QString format;
    // The display name of the desktop's default application for that type, when it has one.
    std::optional<QString> application;
    bool separatorAfter = false;

    friend bool operator==(const Entry&, const Entry&) = default;
};

// The entries as last read. Main thread.
QList<Entry> entries();
// Reads the templates folder again in the background; `done` runs on the main thread after. Main thread.
void refresh(std::function<void()> done = {});

// Opens the window's new-document sheet for `format`, in `folder` (the shown folder when none).
void request(States& states, const DirItemPtr& folder, const QString& format);

// Adds the entries to a menu as "newDoc:" commands (argument: the format), and asks for a fresh reading.
void addCommands(ValidatingMenu& menu);
// Keeps the entries at the end of `menu` current: they are replaced by the last reading each time the
// menu opens.
void followEntries(ValidatingMenu& menu);
// The same as items running `chosen` with the entry, for menus outside the responder chain.
void addItems(QMenu& menu, const std::function<void(const Entry&)>& chosen);

} // namespace NewDocumentMenu
