/*
 * Sends each line to the log's descriptor, or to standard output while there is none.
 * writeDiagnosticsTo opens and checks the new file first, then swaps it in atomically and closes
 * the old descriptor, so a failed call leaves the previous target in use.
 */
#include "platform/Diagnostics.h"

#include "platform/FileSystem.h"

#include <QDir>
#include <QFileInfo>

#include <atomic>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The log's descriptor once the program named one; lines are single appends, whole whatever thread
// writes them.
std::atomic<int> logDescriptor {-1};

constexpr off_t largestLog = 1024 * 1024;

} // namespace

void writeDiagnostic(const QString& line)
{
    const QByteArray text = line.toUtf8() + '\n';
    const int fd = logDescriptor.load();
    // A failed or partial write falls through, and the whole line goes to standard output.
    if (fd >= 0 && ::write(fd, text.constData(), size_t(text.size())) == ssize_t(text.size()))
        return;
    std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
    std::fflush(stdout);
}

bool writeDiagnosticsTo(const QString& path)
{
    if (path.isEmpty()) {
        const int old = logDescriptor.exchange(-1);
        if (old >= 0)
            ::close(old);
        return true;
    }
    const QByteArray file = encodedFileName(path);
    const QByteArray folder = encodedFileName(QFileInfo(path).path());
    ::mkdir(folder.constData(), 0700);
    struct stat st
    {
    };
    if (::lstat(file.constData(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > largestLog)
        ::rename(file.constData(), (file + ".1").constData());
    // O_NONBLOCK keeps the open from waiting on a FIFO. The fstat below then judges the file
    // actually opened, not whatever the name means by then.
    const int fd = ::open(file.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    if (fd < 0)
        return false;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return false;
    }
    const int old = logDescriptor.exchange(fd);
    if (old >= 0)
        ::close(old);
    return true;
}
