/*
 * Changes an item's comment in three stages: the undo step is created on the calling thread, the
 * attributes are read and written on a background queue, and the main queue then settles the step
 * according to the outcome. Undoing runs the same path with the earlier comment, which creates the
 * opposite step. Going from "a" to "b" keeps "a"; undoing that finds "b" in place and keeps it for
 * the redo.
 */
#include "model/files/FinderComments.h"

#include "model/files/FileItem.h"
#include "model/files/TagVocabulary.h"
#include "model/prefs/States.h"
#include "model/prefs/UndoAction.h"
#include "model/utilities/Localization.h"
#include "platform/Diagnostics.h"
#include "platform/DispatchQueue.h"
#include "platform/ExtendedAttributes.h"
#include "platform/FileSystem.h"
#include "platform/PropertyList.h"
#include "platform/SystemError.h"

#include <QPointer>

namespace {

enum class Outcome { changed, unchanged, failed };

// Reads the old comment and writes the new one; the old one in `old`.
Outcome writeComment(const QString& path, const QString& comment, QString& old, QString& failure)
{
    // Read as the table reads it.
    FileItem record(localFileURL(path));
    record.readFinderComment();
    old = record.finderComment();
    try {
        // Compared before any write, so an equal comment leaves both attributes untouched.
        if (old == comment)
            return Outcome::unchanged;
        if (comment.isEmpty()) {
            ExtendedAttributes::remove(path, finderCommentAttributeName);
            ExtendedAttributes::remove(path, desktopCommentAttributeName);
        } else {
            // Serialized before either attribute is set, so a failure here leaves the old comment
            // in place; the throw ends in the catch below like a failed write.
            const std::optional<QByteArray> bytes = PropertyList::serialize(comment);
            if (!bytes)
                throw SystemError::file(EINVAL, path, false);
            ExtendedAttributes::set(path, finderCommentAttributeName, *bytes);
            ExtendedAttributes::set(path, desktopCommentAttributeName, comment.toUtf8());
        }
        return Outcome::changed;
    } catch (const SystemError& error) {
        failure = error.description();
        return Outcome::failed;
    }
}

} // namespace

void setFinderComment(const QUrl& url, const QString& comment, States* global, std::function<void(bool)> done)
{
    // Registered now, so that a comment set while undoing is the redo step; withdrawn when nothing changed.
    auto undo = UndoAction::create(
        localizedString("Change Comment 1", QStringLiteral("Change Comment"), "Standalone"), global);
    // The window's state may go while the write runs, hence the guarded pointer, tested again
    // before use on the main queue.
    DispatchQueue::global().async([url, comment, global = QPointer<States>(global), done = std::move(done),
                                      undo]() mutable {
        QString old;
        QString failure;
        // A URL that is not local fails with no failure text, so the diagnostic names the URL
        // instead.
        const Outcome outcome
            = url.isLocalFile() ? writeComment(localFilePath(url), comment, old, failure) : Outcome::failed;
        DispatchQueue::main().async(
            [url, global, done = std::move(done), undo = std::move(undo), outcome, old, failure] {
                if (outcome != Outcome::changed) {
                    undo->withdraw();
                    if (outcome == Outcome::failed)
                        writeDiagnostic(QStringLiteral("setFinderComment: ")
                            + (failure.isEmpty() ? url.toDisplayString() : failure));
                } else {
                    // The action is filled in only now because the earlier comment is known only
                    // after the background read.
                    undo->action = [url, old, global] { setFinderComment(url, old, global); };
                    if (global)
                        global->setSelectionNeedsUpdate(true);
                }
                if (done)
                    done(outcome != Outcome::failed);
            });
    });
}
