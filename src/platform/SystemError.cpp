/*
 * Turns errno values into exceptions that carry a domain, a code, a readable text and the errno
 * itself, and sorts such errors into a few kinds. One factory keeps the errno as the code; the
 * other maps it to a Cocoa file code first, and that code then picks the sentence. Both also store
 * the errno beneath, so that the later sorting into kinds can use it instead of the coarser Cocoa
 * code.
 */
#include "platform/SystemError.h"

#include <QFileInfo>

#include <cerrno>
#include <cstring>

// `m_what` is built from the member `m_description`, because the parameter has already been moved
// from. This relies on `m_description` being declared before `m_what` in the class.
SystemError::SystemError(QString domain, int code, QString description, QString path, int posixCode)
    : m_domain(std::move(domain))
    , m_code(code)
    , m_description(std::move(description))
    , m_path(std::move(path))
    , m_posixCode(posixCode)
    , m_what(m_description.toStdString())
{ }

SystemError SystemError::posix(int errnoValue, const QString& operation, const QString& path)
{
    QString text = QString::fromLocal8Bit(std::strerror(errnoValue));
    // With ENOENT, "open" and "/a" the text becomes "open: No such file or directory (/a)"; an
    // empty operation or path leaves out its part along with the punctuation.
    if (!operation.isEmpty())
        text = operation + QStringLiteral(": ") + text;
    if (!path.isEmpty())
        text += QStringLiteral(" (") + path + QLatin1Char(')');
    return SystemError(posixDomain, errnoValue, text, path, errnoValue);
}

int SystemError::cocoaCodeForErrno(int errnoValue, bool writing)
{
    // `writing` matters only where reading and writing have separate codes: EEXIST, ENOSPC and
    // EROFS give a write code even for a read.
    switch (errnoValue) {
    case ENOENT:
    case ENOTDIR:
        return writing ? FileNoSuchFile : FileReadNoSuchFile;
    case EACCES:
    case EPERM:
        return writing ? FileWriteNoPermission : FileReadNoPermission;
    case EEXIST:
    case ENOTEMPTY:
        return FileWriteFileExists;
    case ENOSPC:
    case EDQUOT:
        return FileWriteOutOfSpace;
    case EROFS:
        return FileWriteVolumeReadOnly;
    case ENAMETOOLONG:
    case EILSEQ:
        return writing ? FileWriteInvalidFileName : FileReadInvalidFileName;
    case EFBIG:
        return FileReadTooLarge;
    case ECANCELED:
        return UserCancelled;
    default:
        return writing ? FileWriteUnknown : FileReadUnknown;
    }
}

SystemError SystemError::file(int errnoValue, const QString& path, bool writing)
{
    const int code = cocoaCodeForErrno(errnoValue, writing);
    // The sentences show only the last part of the path; the whole path stays available through
    // `path()`.
    const QString name = QFileInfo(path).fileName();
    QString text;
    switch (code) {
    case FileNoSuchFile:
    case FileReadNoSuchFile:
        text = QStringLiteral("The file “%1” couldn’t be opened because there is no such file.").arg(name);
        break;
    case FileReadNoPermission:
        text
            = QStringLiteral("The file “%1” couldn’t be opened because you don’t have permission to view it.")
                  .arg(name);
        break;
    case FileWriteNoPermission:
        text = QStringLiteral("You don’t have permission to save the file “%1”.").arg(name);
        break;
    case FileWriteFileExists:
        text = QStringLiteral(
            "The file “%1” couldn’t be saved because a file with the same name already exists.")
                   .arg(name);
        break;
    case FileWriteOutOfSpace:
        text = QStringLiteral("The file “%1” couldn’t be saved because there isn’t enough space.").arg(name);
        break;
    case FileWriteVolumeReadOnly:
        text = QStringLiteral("The file “%1” couldn’t be saved because the volume is read only.").arg(name);
        break;
    default:
        // Codes without a sentence of their own, such as FileReadUnknown for EIO, show the
        // system's text. Both values go into one `arg` call, so a file name containing "%2" is not
        // itself filled in.
        text = QStringLiteral("The operation on “%1” couldn’t be completed. (%2)")
                   .arg(name, QString::fromLocal8Bit(std::strerror(errnoValue)));
        break;
    }
    return SystemError(cocoaDomain, code, text, path, errnoValue);
}

SystemError::Kind SystemError::kindForErrno(int errnoValue)
{
    switch (errnoValue) {
    case ECANCELED:
        return Kind::Cancelled;
    case EEXIST:
    case ENOTEMPTY:
        return Kind::Exists;
    case ENOENT:
        return Kind::NotFound;
    case EACCES:
    case EPERM:
    case EROFS:
        return Kind::NoPermission;
    case ENOSPC:
    case EDQUOT:
        return Kind::NoSpace;
    case EOPNOTSUPP:
    case ENOSYS:
    case EXDEV:
        return Kind::Unsupported;
    case ENODATA:
        return Kind::MissingAttribute;
    default:
        return Kind::Other;
    }
}

SystemError::Kind SystemError::kind() const
{
    // Checked before the errno, so that a cancellation stays one whatever errno came with it.
    if (m_domain == cocoaDomain && m_code == UserCancelled)
        return Kind::Cancelled;
    // The errno tells more than the code: EXDEV while writing has the code FileWriteUnknown, which
    // the switch below would call Other, but its errno gives Unsupported.
    if (m_posixCode != 0)
        return kindForErrno(m_posixCode);
    // An error built directly in the POSIX domain may have no separate errno; its code is one.
    if (m_domain == posixDomain)
        return kindForErrno(m_code);
    switch (m_code) {
    case FileWriteFileExists:
        return Kind::Exists;
    case FileNoSuchFile:
    case FileReadNoSuchFile:
        return Kind::NotFound;
    case FileReadNoPermission:
    case FileWriteNoPermission:
    case FileWriteVolumeReadOnly:
        return Kind::NoPermission;
    case FileWriteOutOfSpace:
        return Kind::NoSpace;
    default:
        return Kind::Other;
    }
}
