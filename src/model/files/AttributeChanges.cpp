// Changes of an item's hidden and locked flags and of its permissions, with their undo steps.
#include "model/files/AttributeChanges.h"

#include "model/files/FileResourceValues.h"
#include "model/prefs/ErrorReporting.h"
#include "model/prefs/States.h"
#include "model/prefs/UndoAction.h"
#include "model/utilities/MyError.h"
#include "platform/Diagnostics.h"
#include "platform/FileModes.h"
#include "platform/FileSystem.h"
#include "platform/SmallFiles.h"
#include "platform/SystemError.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QPointer>

#include <cerrno>
#include <cstdio>

#include <unistd.h>

namespace {

QString parentPath(const QString& path)
{
    const QString parent = QFileInfo(path).path();
    // With an empty parent, appending "/.hidden" would name a list in the root folder, so "."
    // stands for the current folder.
    return parent.isEmpty() ? QStringLiteral(".") : parent;
}

bool isHidden(const QString& path)
{
    const QString name = QFileInfo(path).fileName();
    // The dot test comes first, so a name such as ".profile" is answered without consulting the
    // folder's list.
    return name.startsWith(u'.') || hiddenNamesOfFolder(parentPath(path)).contains(name);
}

// Hiding writes the name into the folder's ".hidden" list; other lines stay exactly as they were.
void setHidden(const QString& path, bool hidden)
{
    const QString name = QFileInfo(path).fileName();
    // A caller that first compares with isHidden gets here only when showing such an item, since
    // hiding it is already in force.
    if (name.startsWith(u'.')) {
        throw MyError(QCoreApplication::translate(
            "Localizable", "“%1” is always hidden because its name begins with a dot.")
                          .arg(name));
    }
    // The list holds one name per line, so a name such as "a\nb" would be read back as two
    // entries, "a" and "b".
    if (name.contains(u'\n')) {
        throw MyError(QCoreApplication::translate(
            "Localizable", "“%1” cannot be hidden because its name contains a line break.")
                          .arg(name));
    }
    statAttributes(path, false); // the item must exist
    const QString listPath = parentPath(path) + QStringLiteral("/.hidden");
    SmallFileLimits limits;
    limits.maxSize = 16 * 1024 * 1024;
    const SmallFileRead existing = readSmallFile(listPath, limits);
    // Stop before anything is written: going on with empty contents would replace the entries that
    // could not be read.
    if (existing.outcome == SmallFileRead::Outcome::Unreadable)
        throw SystemError::file(EACCES, listPath, false);
    const QByteArray& contents = existing.bytes;
    const QByteArray encoded = encodedFileName(name);
    QList<QByteArray> lines = contents.split('\n');
    // The final line break yields an empty last element: "a\nb\n" splits into "a", "b" and "".
    // Dropping it keeps a blank line from building up, as the write below adds the break again.
    // Empty contents leave no lines at all.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    if (hidden) {
        lines.append(encoded);
    } else {
        // Removes repeated entries too, since a single one left behind would keep the item hidden.
        lines.removeAll(encoded);
    }
    // Showing the last listed item deletes the list instead of leaving an empty file. When no list
    // was read there is nothing to delete, and the call ends without an error.
    if (lines.isEmpty()) {
        if (existing.outcome == SmallFileRead::Outcome::Read
            && ::unlink(encodedFileName(listPath).constData()) != 0)
            throw SystemError::file(errno, listPath, true);
        return;
    }
    if (const std::optional<QString> failure = replaceFileContents(listPath, lines.join('\n') + '\n', false))
        throw MyError(QCoreApplication::translate("Localizable", "“%1” could not be written: %2")
                          .arg(displayedFileName(listPath), *failure));
}

bool currentValue(const QString& path, FileAttributeKey key)
{
    switch (key) {
    case FileAttributeKey::isHidden:
        return isHidden(path);
    case FileAttributeKey::isUserImmutable:
        return statAttributes(path, false).isImmutable();
    }
    return false;
}

void writeValue(const QString& path, FileAttributeKey key, bool value)
{
    switch (key) {
    case FileAttributeKey::isHidden:
        setHidden(path, value);
        return;
    case FileAttributeKey::isUserImmutable:
        try {
            setImmutable(path, value);
        } catch (const SystemError& error) {
            // Only EPERM gets the explanation about administrators; other errors go on unchanged
            // with their own code and text.
            if (error.posixCode() != EPERM)
                throw;
            throw MyError(QCoreApplication::translate("Localizable",
                "“%1” could not be locked or unlocked: on this system only an administrator can change the "
                "locked flag.")
                              .arg(QFileInfo(path).fileName()));
        }
        return;
    }
}

} // namespace

void changeFileAttribute(const QUrl& url, FileAttributeKey key, bool value, States* global)
{
    const QString path = localFilePath(url);
    bool previous = false;
    try {
        // Read inside the try block, so a failure to read the old value is reported just like a
        // failed write.
        previous = currentValue(path, key);
        // Nothing to change: no write, and no undo step that would do nothing.
        if (previous == value)
            return;
        writeValue(path, key, value);
    } catch (const std::exception& error) {
        writeDiagnostic(QStringLiteral("setResourceValues: ") + bridgedError(error).localizedDescription);
        showError(std::current_exception());
        return;
    }
    // Without a States the change stands, but there is no undo step.
    if (!global)
        return;
    global->setSelectionNeedsUpdate(true);
    QPointer<States> weak(global);
    // The step runs this same function, which registers the opposite step in its turn: after false
    // to true, undoing writes false and registers a step for true. Should the States be gone by
    // then, the weak pointer gives null and the value is written without a further step.
    global->undoManager.registerUndo(
        global, [url, key, previous, weak] { changeFileAttribute(url, key, previous, weak.data()); });
    global->undoManager.setActionName(undoActionName("Change File Attribute"));
}

void changeFilePermissions(const QUrl& url, unsigned permissions, States* global)
{
    const QString path = localFilePath(url);
    // Keeps the permission, set-id and sticky bits and drops the file type: 0100644 becomes 0644.
    const unsigned previous = statAttributes(path, false).mode & 07777;
    if (previous == (permissions & 07777))
        return;
    // A failure leaves by exception here, before the undo step is registered, so no step exists
    // for a change that did not happen.
    setPermissions(path, permissions);
    if (!global)
        return;
    global->setSelectionNeedsUpdate(true);
    QPointer<States> weak(global);
    global->undoManager.registerUndo(global, [url, previous, weak] {
        // The direct call hands its errors to the caller; the undo step catches them itself and
        // writes them as a diagnostic.
        try {
            changeFilePermissions(url, previous, weak.data());
        } catch (const std::exception& error) {
            writeDiagnostic(QStringLiteral("changeFileMod: ") + bridgedError(error).localizedDescription);
        }
    });
    global->undoManager.setActionName(undoActionName("Change File Permissions"));
}
