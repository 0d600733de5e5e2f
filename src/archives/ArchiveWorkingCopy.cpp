/*
 * Lends a callback a temporary copy of an archive, made with its volumes in a fresh folder.
 * withPrivateWorkFolder creates the folder, runs the work and removes the folder afterwards, also
 * when the work throws; withArchiveWorkingCopy builds on it. The URL given to the opener is
 * therefore good only until the opener returns.
 */
#include "archives/ArchiveWorkingCopy.h"

#include "archives/ArchiveFormat.h"
#include "archives/LibarchiveReader.h"
#include "archives/SomeArchive.h"
#include "model/utilities/MyError.h"
#include "model/utilities/SharedObjects.h"
#include "platform/Diagnostics.h"
#include "platform/FileRoutines.h"
#include "platform/FileSystem.h"
#include "platform/SystemError.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <cerrno>
#include <cstdlib>

namespace {

[[noreturn]] void throwNoTemporaryFolder()
{
    throw MyError(QCoreApplication::translate("ArchiveWorkingCopy", "Could not access temporary directory."));
}

// Removes the copy's folder however the opener ends.
class WorkingCopyFolder
{
public:
    explicit WorkingCopyFolder(QString path)
        : m_path(std::move(path))
    { }
    ~WorkingCopyFolder()
    {
        // An exception leaving a destructor during unwinding would end the program, so a failed
        // removal is only written to the diagnostics.
        try {
            FileRoutines::removeTree(m_path);
        } catch (const std::exception& error) {
            writeDiagnostic(QStringLiteral("withPrivateWorkFolder: ") + QString::fromUtf8(error.what()));
        }
    }
    const QString& path() const { return m_path; }

private:
    QString m_path;
};

} // namespace

void withPrivateWorkFolder(const std::function<void(const QString& folder)>& work)
{
    const std::optional<QUrl> appWork = workingFolders().appWorkFolderURL();
    if (!appWork)
        throwNoTemporaryFolder();
    // mkdtemp replaces the six X in this buffer and creates the folder for its owner alone, so
    // afterwards `pattern` holds the real path.
    QByteArray pattern = encodedFileName(localFilePath(*appWork)) + "/ArchiveWork-XXXXXX";
    if (!::mkdtemp(pattern.data()))
        throwNoTemporaryFolder();
    const WorkingCopyFolder folder(decodedFileName(pattern));
    work(folder.path());
}

void withArchiveWorkingCopy(const QUrl& url, const std::function<void(const QUrl&)>& opener)
{
    withPrivateWorkFolder([&](const QString& folder) {
        const QString source = localFilePath(url);
        // The file a link names; a dangling link or a folder is not an archive that can be read.
        const FileAttributes attributes = statAttributes(source, true);
        if (!attributes.isRegularFile())
            throw SystemError::file(attributes.isDirectory() ? EISDIR : EINVAL, source, false);
        // Volumes are worked out from the real file, so a link kept in another folder leads to the
        // right names. The format still comes from the URL as given.
        const QString resolved = QFileInfo(source).canonicalFilePath();
        if (resolved.isEmpty())
            throw SystemError::file(ENOENT, source, false);
        const QStringList volumes = archiveVolumePaths(resolved, ArchiveFormats::fromUrl(url));

        FileRoutines::CopyOptions options;
        options.copyAttributes = false;
        options.sync = FileRoutines::SyncMode::Never;
        QString first;
        for (const QString& volume : volumes) {
            // The file names are kept, so the volumes still match one another in the new folder.
            // The opener gets the first one copied.
            const QString copy = folder + u'/' + QFileInfo(volume).fileName();
            FileRoutines::copyItem(volume, copy, options);
            if (first.isEmpty())
                first = copy;
        }
        opener(localFileURL(first));
    });
}
