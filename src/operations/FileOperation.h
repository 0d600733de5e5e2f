#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QUrl>

class States;

// One user-level file operation bound to a window.
//
// So far only the request to fetch cloud items; copying, moving, renaming and the rest follow with
// the operations engine. Main thread.
class FileOperation : public QObject
{
public:
    explicit FileOperation(States* global);

    // Asks the cloud drive for every item whose contents are not on this computer; a refused request
    // writes "downloadNow: " and the error. When a download started, registers the undo step
    // "Download Now". Does not throw.
    void downloadNow(const QList<QUrl>& urls);

    // Renames a local item by path, never over an existing one. On success the changed folders are
    // announced, remembered folders follow the new path, an undo step "Rename" is registered and,
    // with `select`, the renamed item is asked to be selected. Failures are shown, never thrown.
    void performRename(const QString& oldPath, const QString& newPath, bool select);

private:
    QPointer<States> m_global;
};
