#include "model/archives/ArchiveWorkingCopy.h"

#include "model/archives/ArchiveFormat.h"
#include "model/archives/LibarchiveReader.h"
#include "model/archives/SomeArchive.h"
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

} // namespace

PrivateFolder::~PrivateFolder()
{
    if (m_path.isEmpty())
        return;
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

void withArchiveWorkingCopy(const QUrl& url, const std::function<void(const QUrl&)>& opener)
{
    withPrivateWorkFolder([&](const QString& folder) {
        const QString source = localFilePath(url);
        // The file a link names; a dangling link or a folder is not an archive that can be read.
        const FileAttributes attributes = statAttributes(source, true);
        if (!attributes.isRegularFile())
            throw SystemError::file(attributes.isDirectory() ? EISDIR : EINVAL, source, false);
        const QString resolved = canonicalFilePath(source);
        if (resolved.isEmpty())
            throw SystemError::file(ENOENT, source, false);
        const QStringList volumes = archiveVolumePaths(resolved, ArchiveFormats::fromUrl(url));

        FileRoutines::CopyOptions options;
        options.copyAttributes = false;
        options.sync = FileRoutines::SyncMode::Never;
        QString first;
        for (const QString& volume : volumes) {
            const QString copy = folder + u'/' + QFileInfo(volume).fileName();
            FileRoutines::copyItem(volume, copy, options);
            if (first.isEmpty())
                first = copy;
        }
        opener(localFileURL(first));
    });
}
