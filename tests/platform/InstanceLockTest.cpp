#include "platform/InstanceLock.h"

#include "platform/FileSystem.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray lockPathIn(const TempDir& runtime, const char* address = "unix:path=/run/user/1000/bus")
{
    char path[4096];
    if (!InstanceLock::lockPath(encodedFileName(runtime.path()).constData(), address, path, sizeof path))
        return {};
    return path;
}

} // namespace

// Each bus has a lock of its own in the runtime folder; without a runtime folder there is none.
TEST(InstanceLock, eachBusHasALockInThePrivateFolderOfTheRuntimeFolder)
{
    TempDir runtime;
    const QByteArray path = lockPathIn(runtime);
    EXPECT_TRUE(path.startsWith(encodedFileName(runtime.path()) + "/com.quenlith.arvenzo-pro/instance-"))
        << path.constData();
    EXPECT_TRUE(path.endsWith(".lock")) << path.constData();
    EXPECT_NE(lockPathIn(runtime, "unix:path=/tmp/other-bus"), path);
    EXPECT_NE(lockPathIn(runtime, nullptr), path);
    EXPECT_EQ(lockPathIn(runtime), path);

    char room[4096];
    EXPECT_FALSE(InstanceLock::lockPath(nullptr, "unix:path=/bus", room, sizeof room));
    EXPECT_FALSE(InstanceLock::lockPath("relative/run", "unix:path=/bus", room, sizeof room));
    char small[8];
    EXPECT_FALSE(InstanceLock::lockPath("/run/user/1000", "unix:path=/bus", small, sizeof small));
}

// The lock is held only while the descriptor that took it is open: the file an instance that ended
// leaves behind does not make a later start think it still runs.
TEST(InstanceLock, heldOnlyWhileItsHolderKeepsItOpen)
{
    TempDir runtime;
    const QByteArray path = lockPathIn(runtime);
    EXPECT_FALSE(InstanceLock::isHeld(path.constData()));

    FileDescriptor holder(InstanceLock::take(path.constData()));
    ASSERT_TRUE(holder.isValid());
    EXPECT_TRUE(InstanceLock::isHeld(path.constData()));
    // A second instance cannot take it meanwhile.
    const FileDescriptor second(InstanceLock::take(path.constData()));
    EXPECT_FALSE(second.isValid());
    // Not passed on to the programs the instance starts.
    EXPECT_TRUE(::fcntl(holder.get(), F_GETFD) & FD_CLOEXEC);

    struct stat folder
    {
    };
    ASSERT_EQ(::stat(path.left(path.lastIndexOf('/')).constData(), &folder), 0);
    EXPECT_EQ(folder.st_mode & 0777, 0700u);

    holder.reset();
    EXPECT_EQ(::access(path.constData(), F_OK), 0);
    EXPECT_FALSE(InstanceLock::isHeld(path.constData()));
    const FileDescriptor again(InstanceLock::take(path.constData()));
    EXPECT_TRUE(again.isValid());
}

// The lock is opened only as a regular file of the user's private folder: a folder others may enter
// or a symbolic link at the lock's name is refused, and the link's target is neither made nor locked.
TEST(InstanceLock, refusesAFolderOthersMayEnterAndALinkAtItsName)
{
    struct Case
    {
        const char* name;
        mode_t folderMode;
        bool linkAtName;
    };
    for (const Case& c : {
             Case {"open folder", 0755, false},
             Case {"group folder", 0770, false},
             Case {"link at the name", 0700, true},
         }) {
        SCOPED_TRACE(c.name);
        TempDir runtime;
        const QByteArray path = lockPathIn(runtime);
        const QByteArray folder = path.left(path.lastIndexOf('/'));
        ASSERT_EQ(::mkdir(folder.constData(), c.folderMode), 0);
        ASSERT_EQ(::chmod(folder.constData(), c.folderMode), 0);
        const QByteArray target = encodedFileName(runtime.filePath("elsewhere"));
        if (c.linkAtName)
            ASSERT_EQ(::symlink(target.constData(), path.constData()), 0);

        const FileDescriptor taken(InstanceLock::take(path.constData()));
        EXPECT_FALSE(taken.isValid());
        EXPECT_NE(::access(target.constData(), F_OK), 0);
        if (c.linkAtName) {
            // Nor does a link to a file someone holds a lock on pass for the lock.
            const FileDescriptor file(::open(target.constData(), O_CREAT | O_RDWR | O_CLOEXEC, 0600));
            struct flock lock
            {
            };
            lock.l_type = F_WRLCK;
            lock.l_whence = SEEK_SET;
            ASSERT_EQ(::fcntl(file.get(), F_OFD_SETLK, &lock), 0);
            EXPECT_FALSE(InstanceLock::isHeld(path.constData()));
        }
    }
}
