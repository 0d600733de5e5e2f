/*
 * Decides by two questions to the kernel: first the type of the file system, then, for types not
 * settled by that, the folder's own case-folding flag.
 */
#include "model/rename/VolumeCase.h"

#include "platform/FileSystem.h"

#include <QFile>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace {

constexpr unsigned long msdosMagic = 0x4d44;
constexpr unsigned long exfatMagic = 0x2011BAB0;
constexpr unsigned long cifsMagic = 0xFF534D42;
constexpr unsigned long smb2Magic = 0xFE534D42;
constexpr unsigned long smbMagic = 0x517B;
#ifndef FS_CASEFOLD_FL
constexpr long FS_CASEFOLD_FL = 0x40000000;
#endif

} // namespace

bool volumeHasCaseSensitiveNames(const QString& folder)
{
    const QByteArray path = encodedFileName(folder);
    struct statfs info
    {
    };
    if (statfs(path.constData(), &info) != 0)
        return true;
    // Two of the SMB numbers have their top bit set. Where f_type is a signed 32-bit field,
    // widening would fill the upper half with ones; the mask makes the comparison work.
    const unsigned long type = static_cast<unsigned long>(info.f_type) & 0xFFFFFFFFUL;
    if (type == msdosMagic || type == exfatMagic || type == cifsMagic || type == smb2Magic
        || type == smbMagic)
        return false;
    const int descriptor = open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK);
    if (descriptor < 0)
        return true;
    int flags = 0;
    // A file system that does not support this request makes the call fail, which counts as not
    // folded.
    const bool folded = ioctl(descriptor, FS_IOC_GETFLAGS, &flags) == 0 && (flags & FS_CASEFOLD_FL);
    close(descriptor);
    return !folded;
}
