#pragma once

#include "model/operations/OperationRun.h"
#include "platform/FileSystem.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

class UndoAction;

// New folders (also with the selection), duplicates, links and aliases, new files, touch and changed
// contents over an operation's run, each with its undo, as FileOperation's creation entries say.
// Main thread.
class CreateWork
{
public:
    explicit CreateWork(OperationRun& run);

    void createFolder(const QUrl& url);
    void createFolderAtPath(const QString& path);
    void undoCreateFolder(const QUrl& url);
    void undoCreateFolderAtPath(const QString& path);
    void createFolderWithSelection(const QList<QUrl>& urls, const QString& path);
    void undoCreateFolderWithSelection(const PairList& pairs, const QString& path);
    void duplicate(const QList<QUrl>& urls);
    void undoDuplicate(const PairList& pairs);
    void createSymlinks(const PairList& pairs);
    void removeSymlinks(const PairList& pairs);
    void createAliases(const PairList& pairs);
    void removeAliases(const PairList& pairs);
    void createDeviceFile(const QUrl& url, const std::optional<QByteArray>& data);
    void undoCreateDeviceFile(const QUrl& url, const std::optional<QByteArray>& data, const QString& made);
    void createFileFromTemplate(const QUrl& url);
    void createFileFromTemplateAtPath(const QString& path);
    void createEmptyFile(const QString& path);
    void createFileFromClipboard(const QUrl& url, const QByteArray& data);
    void createFileFromClipboardAtPath(const QString& path, const QByteArray& data);
    bool createImageFileFromClipboard(const QUrl& url, const QString& formatName);
    void undoCreateFileAtPath(const QString& path, const std::optional<QByteArray>& data, uint64_t device,
        uint64_t inode, uint64_t size, FileTime modified);

    // The same list as FileOperation::ModificationDates.
    using ModificationDates = QList<QPair<QUrl, FileTime>>;
    void touch(const QList<QUrl>& urls);
    void restoreModificationDates(const ModificationDates& record);

    void changeFileContents(const QUrl& url, const QString& text, const QByteArray& encoding,
        std::function<void(std::exception_ptr)> done);
    void swapWithStagedCopy(const QUrl& url, const QUrl& staged);

private:
    enum class LinkCommand { createSymlinks, removeSymlinks, createAliases, removeAliases };
    void runLinkCommand(const PairList& pairs, LinkCommand command);
    std::shared_ptr<UndoAction> startFolderWithSelection(int count);
    // Worker thread.
    void moveSequentially(Queue& queue, const QString& title, bool refuseTemporary);
    // `documentTemplate`: a New Document, which starts from the desktop's template of its format.
    void createFileAtPath(
        const QString& path, const std::optional<QByteArray>& data, bool documentTemplate = false);

    OperationRun& m_run;
};

// The text in an encoding (an ICU converter name), stopping at a character it cannot hold: throws
// MyError "Could not encode text in the selected encoding.".
QByteArray encodeTextStrictly(const QString& text, const QByteArray& encoding);
// The template New File starts from for this extension, if the application has one ("Untitled.ext"
// among its own templates); the desktop's templates are New Document's.
std::optional<QString> newFileTemplatePath(const QString& extension);
// "Create File" when a template exists for the extension, else "Create Empty File".
QString newFileUndoName(const QString& extension);
