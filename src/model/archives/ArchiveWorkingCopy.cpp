/*
 * Picks the file an archive is read from, and makes and removes private folders for work on
 * archives. A PrivateFolder owns its path: its destructor deletes the tree, and moving the object
 * hands that duty on. withPrivateWorkFolder relies on this to clean up when the work throws.
 */
#include "model/archives/ArchiveWorkingCopy.h"

#include "model/utilities/MyError.h"
#include "model/utilities/SharedObjects.h"
#include "platform/Diagnostics.h"
#include "platform/FileRoutines.h"
#include "platform/FileSystem.h"
#include "platform/SystemError.h"

#include <QCoreApplication>

#include <cerrno>
#include <cstdlib>

namespace {

[[noreturn]] void throwNoTemporaryFolder()
{
    throw MyError(QCoreApplication::translate("ArchiveWorkingCopy", "Could not access temporary directory."));
}

} // namespace

PrivateFolder::~PrivateFolder()
{
    // A moved-from object holds an empty path and has nothing to remove.
    if (m_path.isEmpty())
        return;
    // An exception leaving a destructor would end the program, so a failed removal is only written
    // to the diagnostics.
    try {
        FileRoutines::removeTree(m_path);
    } catch (const std::exception& error) {
        writeDiagnostic(QStringLiteral("PrivateFolder: ") + QString::fromUtf8(error.what()));
    }
}

PrivateFolder PrivateFolder::beside(const QString& path)
{
    const QString folder = FileRoutines::temporarySiblingPath(path);
    FileRoutines::makeFolder(folder, 0700);
    return PrivateFolder(folder);
}

PrivateFolder PrivateFolder::inWorkingFolder()
{
    const std::optional<QUrl> appWork = workingFolders().appWorkFolderURL();
    if (!appWork)
        throwNoTemporaryFolder();
    // mkdtemp needs the six X's last and overwrites them in this buffer, so the name of the folder
    // made is read back from pattern.
    QByteArray pattern = encodedFileName(localFilePath(*appWork)) + "/ArchiveWork-XXXXXX";
    if (!::mkdtemp(pattern.data()))
        throwNoTemporaryFolder();
    return PrivateFolder(decodedFileName(pattern));
}

void withPrivateWorkFolder(const std::function<void(const QString& folder)>& work)
{
    const PrivateFolder folder = PrivateFolder::inWorkingFolder();
    work(folder.path());
}

QUrl archiveFileToRead(const QUrl& url)
{
    const QString source = localFilePath(url);
    // The file a link names; a dangling link or a folder is not an archive that can be read.
    const FileAttributes attributes = statAttributes(source, true);
    if (!attributes.isRegularFile())
        throw SystemError::file(attributes.isDirectory() ? EISDIR : EINVAL, source, false);
    const QString resolved = canonicalFilePath(source);
    if (resolved.isEmpty())
        throw SystemError::file(ENOENT, source, false);
    // A file that may not be read is refused here, as it would be by its back end.
    FileRoutines::openFileForReading(resolved);
    return localFileURL(resolved);
}
