/*
 * Copies, moves, exchanges and removes real files and compares the outcome byte by byte and
 * through direct system calls: mode, owner, times, attributes and access lists. The two fixtures
 * give each test a temporary folder and reset FileFaults afterwards, through which tests force a
 * copy method or make a block, a path, a ring wait or a close fail. Failure tests compare the
 * names in the folder before and after, so a leftover temporary file is caught as well as a wrong
 * result. Tests of the batch copier depend on io_uring; where no copier is made, they check that
 * the kernel refuses a ring and end there.
 */
#include "platform/FileRoutines.h"

#include "platform/ExtendedAttributes.h"
#include "platform/FileSystem.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QUuid>

#include <gtest/gtest.h>

#include <acl/libacl.h>
#include <fcntl.h>
#include <linux/io_uring.h>
#include <sys/acl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

using namespace FileRoutines;
using Kind = SystemError::Kind;

namespace {

// Where no batch copier is made, the kernel must really refuse a ring (a container's filter, an old
// kernel), not merely the copier be off.
void expectTheKernelRefusesRings()
{
    // Zeroed because the kernel rejects a setup call with unknown bits in this structure, and such
    // a refusal would pass for the one that is looked for.
    io_uring_params params {};
    const long ring = ::syscall(__NR_io_uring_setup, 4, &params);
    EXPECT_LT(ring, 0) << "the kernel gives rings here, yet the copier is off";
    // The check above does not end the function, so a ring that was given after all is closed
    // here.
    if (ring >= 0)
        ::close(int(ring));
}

constexpr qsizetype mebibyte = 1 << 20;

// The values repeat after 251 bytes, which is no divisor of a block size. Data that lands one
// 4096-byte block off differs, as 4096 % 251 is 80 and each byte is then 80 steps away from the
// expected one.
QByteArray pattern(qsizetype size, char seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char(seed + i % 251);
    return bytes;
}

// An unreadable file gives a marker text, so a missing copy is not taken for an empty one.
QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// Looks at the item itself and not at a link's target. If the call fails the structure stays
// zeroed, so a missing item has mode 0 and passes for no file type.
struct stat lstatOf(const QString& path)
{
    struct stat info
    {
    };
    ::lstat(encodedFileName(path).constData(), &info);
    return info;
}

// Every name in a folder, hidden ones too: what a failed copy must leave as it found it.
QStringList namesIn(const QString& folder)
{
    // System brings in pipes and broken links, Hidden brings in dot names. Sorting by name makes
    // two lists comparable whatever order the folder returns.
    return QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// The two times differ in their nanoseconds, 5 for access and 123456789 for modification. Swapped
// times show up, and so does a copy that keeps only microseconds, which would give 123456000.
void setTimes(const QString& path, time_t seconds)
{
    const struct timespec times[2] = {{seconds, 5}, {seconds, 123456789}};
    ::utimensat(AT_FDCWD, encodedFileName(path).constData(), times, AT_SYMLINK_NOFOLLOW);
}

// A file with data at its start and end and a hole of several blocks between.
QString writeSparse(const TempDir& dir, const QString& name)
{
    const QString path = dir.write(name, pattern(mebibyte / 2, 'a'));
    QFile file(path);
    // ReadWrite keeps the bytes already there, where WriteOnly would empty the file. Writing after
    // a seek beyond the end leaves the hole: data up to 0.5 MiB, nothing up to 7 MiB, and a length
    // of 7.5 MiB.
    file.open(QIODevice::ReadWrite);
    file.seek(7 * mebibyte);
    file.write(pattern(mebibyte / 2, 'z'));
    return path;
}

class FileRoutinesTest : public ::testing::Test
{
protected:
    // The faults live outside the fixture object, so without the reset a forced method would also
    // rule the tests that follow.
    void TearDown() override { FileFaults::reset(); }
    TempDir dir;
};

} // namespace

// Copies the same source three ways: with the method left open, through the read and write loop,
// and into a folder declared private. Each must give the same bytes and metadata.
TEST_F(FileRoutinesTest, fileCopyKeepsBytesModeTimesAndUserAttributes)
{
    // The odd 17 bytes make the last piece shorter than a full block, so the end of the copy is
    // tested too.
    const QString source = dir.write("a.txt", pattern(3 * mebibyte + 17, 'x'));
    ::chmod(encodedFileName(source).constData(), 0640);
    ExtendedAttributes::set(source, "com.apple.metadata:_kMDItemUserTags", "tags");
    // Set after the bytes are written, because a write would move the modification time to the
    // present. Changing mode or attributes does not touch it.
    setTimes(source, 1'000'000'000);

    struct Way
    {
        std::optional<CopyMethod> method;
        bool privateFolder;
        const char* name;
    };
    for (const Way& way : {Way {std::nullopt, false, "b.txt"}, Way {CopyMethod::ReadWrite, false, "loop.txt"},
             Way {std::nullopt, true, "private.txt"}}) {
        const std::optional<CopyMethod> method = way.method;
        // Called in every round, with an empty value too, so the loop method forced in the second
        // round does not stay in force for the third.
        FileFaults::forceMethod(method);
        const QString destination = dir.filePath(way.name);
        uint64_t reported = 0;
        CopyOptions options;
        options.privateFolder = way.privateFolder;
        // Progress brings the bytes added since the last call and not a running total, so the
        // calls are summed and must come to the file's size.
        options.progress = [&](uint64_t bytes) { reported += bytes; };
        const CopyResult result = copyItem(source, destination, options);
        EXPECT_EQ(contents(destination), contents(source));
        EXPECT_EQ(reported, uint64_t(3 * mebibyte + 17));
        EXPECT_EQ(result.bytes, reported);
        EXPECT_EQ(lstatOf(destination).st_mode & 07777, 0640u);
        EXPECT_EQ(lstatOf(destination).st_mtim.tv_nsec, 123456789);
        EXPECT_EQ(lstatOf(destination).st_mtim.tv_sec, 1'000'000'000);
        EXPECT_EQ(
            ExtendedAttributes::get(destination, "com.apple.metadata:_kMDItemUserTags"), QByteArray("tags"));
        ASSERT_TRUE(result.method);
        // With no method forced the choice depends on the file system, so only the forced round
        // has a known answer.
        if (method) {
            EXPECT_EQ(*result.method, CopyMethod::ReadWrite);
        }
    }
}

TEST_F(FileRoutinesTest, holesStayHolesWithEveryMethod)
{
    const QString source = writeSparse(dir, "sparse");
    for (const CopyMethod method : {CopyMethod::CopyFileRange, CopyMethod::ReadWrite}) {
        FileFaults::forceMethod(method);
        // The method's number keeps the two destinations apart, as a copy refuses a name that is
        // taken.
        const QString destination = dir.filePath(QStringLiteral("copy%1").arg(int(method)));
        copyItem(source, destination);
        EXPECT_EQ(contents(destination), contents(source));
        // st_blocks counts units of 512 bytes whatever the file system's block size. The source
        // holds 1 MiB of data in 7.5 MiB of length, so 2 MiB leaves room for rounding while a copy
        // with its hole filled in would exceed it.
        EXPECT_LT(lstatOf(destination).st_blocks * 512, 2 * mebibyte) << "method " << int(method);
    }
}

// The copy's new file starts with the owner, group and mode the system gives it (umask, a set-group
// folder, the user copying); every case must still end with the source's own.
TEST_F(FileRoutinesTest, ownerGroupAndModeEndAsTheSourcesWhateverTheNewFileStartsWith)
{
    // Giving a file another owner, or a folder a group of someone else's, needs root; the other cases
    // run as whoever runs the tests, with that user's own ids.
    const bool root = ::geteuid() == 0;
    // Root gets 0 for both ids in the usual case, other users their own, so the chown to these
    // values below changes nothing and is allowed to anyone.
    const uid_t self = ::geteuid();
    const gid_t group = ::getegid();
    // Mode, uid and gid are given to the source and expected of the copies. The umask and the two
    // folder settings only shape how a new file starts out.
    struct OwnerCase
    {
        const char* name;
        mode_t mode;
        uid_t uid;
        gid_t gid;
        mode_t umask;
        bool setGroupFolder;
        bool needsRoot;
        // A default access list on the folder that leaves new files to their owner alone.
        bool privateDefaultAcl = false;
    };
    // In bitsTheUmaskTakes, for instance, the source has 0777 and the umask 077, so a new file can
    // start with 0700 at most. The copy has to reach 0777 by setting the mode itself.
    const OwnerCase allCases[] = {
        {"plain", 0644, self, group, 022, false, false},
        {"bitsTheUmaskTakes", 0777, self, group, 077, false, false},
        // Without read permission only root can copy the file at all.
        {"noBitsAtAll", 0000, self, group, 022, false, true},
        {"setUserAndGroupIds", 06755, self, group, 022, false, false},
        {"sticky", 01644, self, group, 022, false, false},
        {"anotherOwner", 0640, 65534, 65534, 022, false, true},
        {"anotherOwnerWithSetUserId", 04750, 65534, 0, 022, false, true},
        {"folderGivesItsGroup", 0644, self, group, 022, true, true},
        {"folderWithDefaultAccessList", 0644, self, group, 022, false, false, true},
    };
    std::vector<OwnerCase> cases;
    for (const OwnerCase& testCase : allCases) {
        if (root || !testCase.needsRoot)
            cases.push_back(testCase);
    }
    for (const OwnerCase& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const QString source = dir.write(QString::fromLatin1(testCase.name) + "/source", "data");
        const QByteArray encoded = encodedFileName(source);
        ASSERT_EQ(::chown(encoded.constData(), testCase.uid, testCase.gid), 0);
        // After chown and not before it, because a change of owner clears the set-user and
        // set-group bits of an executable: 06755 would be left as 0755.
        ASSERT_EQ(::chmod(encoded.constData(), testCase.mode), 0);
        const QString into = dir.mkdir(QString::fromLatin1(testCase.name) + "/into");
        if (testCase.setGroupFolder) {
            // New files in a set-group folder take the folder's group, here 65534, while the copy
            // must end with the source's.
            ASSERT_EQ(::chown(encodedFileName(into).constData(), 0, 65534), 0);
            ASSERT_EQ(::chmod(encodedFileName(into).constData(), 02775), 0);
        }
        if (testCase.privateDefaultAcl) {
            // With a default access list the umask no longer counts. A new file would start
            // without rights for group and others, although the source has 0644.
            acl_t acl = acl_from_text("u::rwx,g::---,o::---");
            ASSERT_EQ(acl_set_file(encodedFileName(into).constData(), ACL_TYPE_DEFAULT, acl), 0);
            acl_free(acl);
        }
        // The umask belongs to the whole process, so it is changed only around the two copies and
        // put back before the results are read.
        const mode_t previous = ::umask(testCase.umask);
        copyItem(source, into + "/copy");
        // Between open folders, with what the folder says of new files in place of a look at each.
        FileDescriptor from(
            ::open(encodedFileName(source.section('/', 0, -2)).constData(), O_PATH | O_CLOEXEC));
        FileDescriptor to(::open(encodedFileName(into).constData(), O_PATH | O_CLOEXEC));
        CopyOptions options;
        options.privateFolder = true;
        // Asked for while the case's umask is in force, since the rule records it for the copy
        // that follows.
        options.creation = creationRuleOf(to.get());
        // Only a folder whose new files start as the umask says has a rule.
        EXPECT_EQ(options.creation.has_value(), !testCase.setGroupFolder && !testCase.privateDefaultAcl);
        if (options.creation)
            EXPECT_EQ(options.creation->umask, testCase.umask);
        copyItemAt({from.get(), "source", source}, {to.get(), "atCopy", into + "/atCopy"}, options);
        ::umask(previous);
        // The copy by path and the copy between open folders must be alike in mode, owner, group
        // and contents.
        for (const QString name : {"copy", "atCopy"}) {
            SCOPED_TRACE(name.toStdString());
            const struct stat copied = lstatOf(into + "/" + name);
            EXPECT_EQ(copied.st_mode & 07777, testCase.mode);
            EXPECT_EQ(copied.st_uid, testCase.uid);
            EXPECT_EQ(copied.st_gid, testCase.gid);
            EXPECT_EQ(contents(into + "/" + name), "data");
        }
        // Exactly the two copies: a temporary file left behind by either way would show here.
        EXPECT_EQ(namesIn(into), (QStringList {"atCopy", "copy"}));
    }
}

// Only a file's holes are looked for; a hole at its end must still give the copy its full length.
TEST_F(FileRoutinesTest, denseFilesAndATrailingHoleCopyWholeWithEveryMethod)
{
    const QString dense = dir.write("dense", pattern(mebibyte + 3, 'd'));
    const QString trailing = dir.write("trailing", pattern(mebibyte / 2, 't'));
    // Lengthening the file from 0.5 MiB to 5 MiB writes no data, so the last 4.5 MiB are a hole.
    ASSERT_EQ(::truncate(encodedFileName(trailing).constData(), 5 * mebibyte), 0);
    const QString empty = dir.write("empty", {});
    for (const CopyMethod method : {CopyMethod::CopyFileRange, CopyMethod::ReadWrite}) {
        FileFaults::forceMethod(method);
        for (const QString& source : {dense, trailing, empty}) {
            const QString destination = source + QStringLiteral("-copy%1").arg(int(method));
            const CopyResult result = copyItem(source, destination);
            SCOPED_TRACE(destination.toStdString());
            // Copying just the data would end the trailing file at 0.5 MiB; the length has to be
            // set on its own.
            EXPECT_EQ(lstatOf(destination).st_size, lstatOf(source).st_size);
            EXPECT_EQ(contents(destination), contents(source));
            // Only data counts as copied. The largest amount is the dense file's 1 MiB and 3
            // bytes, so counting the trailing file's hole, with 5 MiB in sum, would fail.
            EXPECT_LE(result.bytes, uint64_t(mebibyte + 3));
        }
        EXPECT_LT(lstatOf(trailing + QStringLiteral("-copy%1").arg(int(method))).st_blocks * 512, 2 * mebibyte);
    }
}

// Items copied between two folders opened once: each reports its size before anything is written
// or refused, and a taken name is refused with the item there untouched. The same holds when the
// caller's listing says each is a regular file: what is not one there (a link, a pipe) is found out
// before it is read or waited on, and copied as what it is.
TEST_F(FileRoutinesTest, itemsCopyBetweenOpenFoldersAndTellTheirSizeFirst)
{
    const QString from = dir.mkdir("from");
    dir.write("from/file", "12345");
    setTimes(dir.filePath("from/file"), 1'300'000'000);
    dir.write("from/taken", "new contents");
    dir.symlink("file", "from/link");
    ASSERT_EQ(::mkfifo(encodedFileName(dir.filePath("from/pipe")).constData(), 0600), 0);
    // The byte 0xff is no UTF-8, so this file is created and later looked up by its raw bytes and
    // not through a QString path.
    const QByteArray oddName = "odd\xff";
    ::close(::open((encodedFileName(from) + "/" + oddName).constData(), O_CREAT | O_WRONLY, 0644));
    // A path-only descriptor cannot list or read the folder; it serves as the starting point for
    // calls relative to it.
    FileDescriptor source(::open(encodedFileName(from).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    ASSERT_TRUE(source.isValid());

    // The size is the one expected from sizeKnown. It is 0 for links and pipes, and it is reported
    // for a refused item too.
    struct ItemCase
    {
        QByteArray name;
        uint64_t size;
        bool refused;
    };
    // The source of "taken" holds "new contents", 12 bytes, and the size told must be these 12 and
    // not the 3 of the file in the way.
    const ItemCase cases[] = {
        {"file", 5, false},
        {"link", 0, false},
        {"pipe", 0, false},
        {oddName, 0, false},
        {"taken", 12, true},
    };
    for (const bool listedAsRegularFile : {false, true}) {
        SCOPED_TRACE(listedAsRegularFile ? "listed as regular files" : "looked at first");
        // Each round needs its own destination folder, as the names of the first round would be
        // taken in the second.
        const QString into = dir.mkdir(listedAsRegularFile ? "into-listed" : "into");
        dir.write(QFileInfo(into).fileName() + "/taken", "old");
        FileDescriptor destination(
            ::open(encodedFileName(into).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        ASSERT_TRUE(destination.isValid());
        for (const ItemCase& item : cases) {
            SCOPED_TRACE(item.name.toStdString());
            // Kept outside the try block so that it can be checked after a refusal as well.
            // Comparing with a list of one element also catches a size reported twice.
            std::vector<uint64_t> sizes;
            CopyOptions options;
            options.sizeKnown = [&](uint64_t size) { sizes.push_back(size); };
            options.recordEntries = true;
            options.listedAsRegularFile = listedAsRegularFile;
            const QString name = decodedFileName(item.name);
            try {
                const CopyResult result = copyItemAt({source.get(), item.name, from + "/" + name},
                    {destination.get(), item.name, into + "/" + name}, options);
                EXPECT_FALSE(item.refused);
                ASSERT_EQ(result.entries.size(), 1u);
                EXPECT_EQ(result.entries.front().destination, into + "/" + name);
            } catch (const SystemError& error) {
                // Reached for a refusal only; an item that should have been copied fails here with
                // the error's own text.
                EXPECT_TRUE(item.refused) << error.what();
                EXPECT_EQ(error.kind(), Kind::Exists);
            }
            EXPECT_EQ(sizes, std::vector<uint64_t> {item.size});
        }
        EXPECT_EQ(contents(into + "/file"), "12345");
        EXPECT_EQ(lstatOf(into + "/file").st_mtim.tv_sec, 1'300'000'000);
        EXPECT_EQ(readSymbolicLink(into + "/link"), "file");
        EXPECT_TRUE(S_ISFIFO(lstatOf(into + "/pipe").st_mode));
        struct stat odd;
        EXPECT_EQ(::lstat((encodedFileName(into) + "/" + oddName).constData(), &odd), 0);
        EXPECT_EQ(contents(into + "/taken"), "old");
        // The same five names on both sides, so nothing was skipped and no temporary name stayed
        // behind.
        EXPECT_EQ(namesIn(into), namesIn(from));
    }
}

TEST_F(FileRoutinesTest, accessControlListIsCopied)
{
    const QString source = dir.write("shared", "x");
    // An entry for a named user makes the mask entry mandatory. The user's right and the mask are
    // both read only, which an ordinary mode could not express for one single user.
    acl_t acl = acl_from_text("u::rw-,u:nobody:r--,g::r--,m::r--,o::---");
    ASSERT_EQ(acl_set_file(encodedFileName(source).constData(), ACL_TYPE_ACCESS, acl), 0);
    acl_free(acl);
    copyItem(source, dir.filePath("copy"));
    acl_t copied = acl_get_file(encodedFileName(dir.filePath("copy")).constData(), ACL_TYPE_ACCESS);
    // Options of 0 print the long form, so "u:nobody" comes out as "user:nobody". The text belongs
    // to the library and is released with acl_free like the list itself.
    char* text = acl_to_any_text(copied, nullptr, ',', 0);
    EXPECT_STREQ(text, "user::rw-,user:nobody:r--,group::r--,mask::r--,other::---");
    acl_free(text);
    acl_free(copied);
}

// Builds a tree of awkward entries: links to a folder outside, to themselves and upwards, a pipe,
// a name of full length, a name that is no UTF-8 and a read-only folder. Links must be copied by
// their text, and the pipe must be made anew, since opening it would wait for a writer.
TEST_F(FileRoutinesTest, treeCopyKeepsLinksAsLinksAndSpecialFilesUnopened)
{
    const QString outside = dir.mkdir("outside");
    dir.write("outside/secret", "s");
    dir.write("src/sub/deep/file", "deep");
    dir.symlink(outside, "src/linkToFolder");
    dir.symlink("loop", "src/loop");
    dir.symlink("../sub", "src/sub/up");
    ASSERT_EQ(::mkfifo(encodedFileName(dir.filePath("src/fifo")).constData(), 0600), 0);
    // 255 bytes is the longest name Linux file systems commonly take. A temporary name made by
    // adding to the item's own would be too long, so the copy cannot work that way.
    dir.write(QString::fromLatin1(QByteArray(255, 'n')), "long");
    ::rename(encodedFileName(dir.filePath(QString(255, 'n'))).constData(),
        encodedFileName(dir.filePath("src/" + QString(255, 'n'))).constData());
    const QByteArray notUtf8 = encodedFileName(dir.filePath("src/")) + "bad\xff\xfe";
    ::close(::open(notUtf8.constData(), O_CREAT | O_WRONLY, 0644));
    ::chmod(encodedFileName(dir.filePath("src/sub")).constData(), 0555);
    // The folder sub is read-only by now. The copy has to fill its own folder before taking over
    // the mode 0555 and the time, because a new entry needs write permission and moves the
    // modification time.
    setTimes(dir.filePath("src/sub"), 1'200'000'000);

    std::vector<QString> items;
    CopyOptions options;
    options.itemCopied = [&](const QString&, const QString& destination) { items.push_back(destination); };
    options.recordEntries = true;
    const CopyResult result = copyTree(dir.filePath("src"), dir.filePath("dst"), options);

    // The stored text of each link is compared and not where it leads: "../sub" must stay
    // relative, even though it would resolve differently from another place.
    EXPECT_EQ(readSymbolicLink(dir.filePath("dst/linkToFolder")), outside);
    EXPECT_EQ(readSymbolicLink(dir.filePath("dst/loop")), "loop");
    EXPECT_EQ(readSymbolicLink(dir.filePath("dst/sub/up")), "../sub");
    EXPECT_TRUE(S_ISFIFO(lstatOf(dir.filePath("dst/fifo")).st_mode));
    EXPECT_EQ(contents(dir.filePath("dst/sub/deep/file")), "deep");
    EXPECT_EQ(contents(dir.filePath("dst/" + QString(255, 'n'))), "long");
    struct stat raw;
    EXPECT_EQ(::lstat((encodedFileName(dir.filePath("dst/")) + "bad\xff\xfe").constData(), &raw), 0);
    EXPECT_EQ(lstatOf(dir.filePath("dst/sub")).st_mode & 07777, 0555u);
    EXPECT_EQ(lstatOf(dir.filePath("dst/sub")).st_mtim.tv_sec, 1'200'000'000);
    // A copy that followed linkToFolder for writing would have left something in this folder.
    EXPECT_EQ(namesIn(dir.filePath("outside")), QStringList {"secret"});
    EXPECT_EQ(items.size(), result.entries.size());
    // A folder is announced once it is finished, so the root comes last here. The recorded entries
    // run the other way and start with the root.
    EXPECT_EQ(items.back(), dir.filePath("dst"));
    EXPECT_EQ(result.entries.front().destination, dir.filePath("dst"));
    EXPECT_EQ(namesIn(dir.path()), (QStringList {"dst", "outside", "src"}));
}

namespace {

// What is prepared before the copy, or when its cancel check starts to say yes. The three cancel
// values are told apart by the blocks and items counted up to then.
enum class Setup { None, ExistingDestination, CancelBeforeFirstBlock, CancelMidFile, CancelInWalk };

// One way for a copy to fail, with the kind of error expected. Blocks are numbered from 1, so 0
// means that none fails, and a null path means that none is denied. The denied path is relative to
// the test's folder.
struct FailureCase
{
    const char* name;
    bool tree;
    Setup setup;
    int failBlock = 0;
    int blockErrno = 0;
    const char* denied = nullptr;
    Kind kind = Kind::Other;
    // Written under its own name in a folder private to the copy, not as an unnamed file.
    bool privateFolder = false;
};

// Each case names just what differs from a plain copy. The last three repeat earlier ones with
// privateFolder set, where the file is written under its own name and a failure must therefore
// remove it.
const FailureCase failureCases[] = {
    {"existingFile", false, Setup::ExistingDestination, 0, 0, nullptr, Kind::Exists},
    {"existingFolder", true, Setup::ExistingDestination, 0, 0, nullptr, Kind::Exists},
    {"diskFullMidFile", false, Setup::None, 2, ENOSPC, nullptr, Kind::NoSpace},
    {"diskFullInTree", true, Setup::None, 4, ENOSPC, nullptr, Kind::NoSpace},
    {"readErrorFirstBlock", false, Setup::None, 1, EIO, nullptr, Kind::Other},
    {"sourceDenied", false, Setup::None, 0, 0, "src", Kind::NoPermission},
    {"childDenied", true, Setup::None, 0, 0, "src/b/inner", Kind::NoPermission},
    {"destinationDenied", false, Setup::None, 0, 0, "dst", Kind::NoPermission},
    {"cancelBeforeFirstBlock", false, Setup::CancelBeforeFirstBlock, 0, 0, nullptr, Kind::Cancelled},
    {"cancelMidFile", false, Setup::CancelMidFile, 0, 0, nullptr, Kind::Cancelled},
    {"cancelInFolderWalk", true, Setup::CancelInWalk, 0, 0, nullptr, Kind::Cancelled},
    {"existingFileInPrivateFolder", false, Setup::ExistingDestination, 0, 0, nullptr, Kind::Exists, true},
    {"diskFullMidFileInPrivateFolder", false, Setup::None, 2, ENOSPC, nullptr, Kind::NoSpace, true},
    {"cancelMidFileInPrivateFolder", false, Setup::CancelMidFile, 0, 0, nullptr, Kind::Cancelled, true},
};

// Resets the faults after each case, so a block or path that fails in one case does not fail in
// the next.
class CopyFailureTest : public ::testing::TestWithParam<FailureCase>
{
protected:
    void TearDown() override { FileFaults::reset(); }
    TempDir dir;
};

} // namespace

// Whatever the cause, the copy must throw the expected kind and leave the folder's names as they
// were, including an item that already stood at the destination.
TEST_P(CopyFailureTest, leavesNothingUnderTheFinalNameAndOldItemsUntouched)
{
    const FailureCase& test = GetParam();
    const QString source = test.tree ? dir.mkdir("src") : dir.write("src", pattern(3 * mebibyte, 's'));
    if (test.tree) {
        dir.write("src/a", pattern(2 * mebibyte, 'a'));
        dir.write("src/b/inner", pattern(2 * mebibyte, 'b'));
        dir.write("src/c", "c");
    }
    const QString destination = dir.filePath("dst");
    // For a tree the item in the way is a folder holding one file, so a merge into it would be
    // noticed as well as a replacement.
    if (test.setup == Setup::ExistingDestination)
        dir.write(test.tree ? "dst/old" : "dst", "old");
    // Taken after the old item is in place, so in those cases "dst" is part of the list that has
    // to come back.
    const QStringList before = namesIn(dir.path());
    // The faults are set after the source is written, so they meet the copy and not the
    // preparation.
    if (test.failBlock)
        FileFaults::failBlock(test.failBlock, test.blockErrno);
    if (test.denied)
        FileFaults::deny(dir.filePath(test.denied));

    int blocks = 0;
    int items = 0;
    CopyOptions options;
    options.privateFolder = test.privateFolder;
    options.progress = [&](uint64_t) { ++blocks; };
    options.itemCopied = [&](const QString&, const QString&) { ++items; };
    // The answer changes with the counters that the two callbacks above keep: mid-file after the
    // first reported block, in a tree after the second finished item.
    options.isCancelled = [&] {
        switch (test.setup) {
        case Setup::CancelBeforeFirstBlock:
            return true;
        case Setup::CancelMidFile:
            return blocks >= 1;
        case Setup::CancelInWalk:
            return items >= 2;
        default:
            return false;
        }
    };
    try {
        if (test.tree)
            copyTree(source, destination, options);
        else
            copyItem(source, destination, options);
        // FAIL records the failure and returns without throwing, so the catch below cannot hide a
        // copy that went through.
        FAIL() << "the copy succeeded";
    } catch (const SystemError& error) {
        EXPECT_EQ(error.kind(), test.kind) << error.what();
    }
    EXPECT_EQ(namesIn(dir.path()), before);
    if (test.setup == Setup::ExistingDestination) {
        EXPECT_EQ(contents(test.tree ? dir.filePath("dst/old") : destination), "old");
    }
    if (test.setup == Setup::CancelMidFile) {
        // The check has to come between blocks: a second block means that the cancellation was
        // noticed too late.
        EXPECT_EQ(blocks, 1);
    }
}

// Takes the case's own name as the test's name, which must be unique and may contain letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, CopyFailureTest, ::testing::ValuesIn(failureCases),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FileRoutinesTest, sourceTruncatedWhileCopiedFailsWithoutAPartialCopy)
{
    const QString source = dir.write("src", pattern(4 * mebibyte, 't'));
    CopyOptions options;
    // After the first piece is reported, the source shrinks from 4 MiB to 1 MiB and 10 bytes. The
    // copy then meets the end early and must not pass the shorter file off as complete. Later
    // calls would repeat the cut without effect.
    options.progress = [&](uint64_t) { ::truncate(encodedFileName(source).constData(), mebibyte + 10); };
    EXPECT_THROW(copyItem(source, dir.filePath("dst"), options), SystemError);
    EXPECT_EQ(namesIn(dir.path()), QStringList {"src"});

    // A file of one block is read in one call; cut short before it, the copy fails all the same.
    for (const CopyMethod method : {CopyMethod::CopyFileRange, CopyMethod::ReadWrite}) {
        FileFaults::forceMethod(method);
        // Written anew for each method, since the round before cut the file down to 10 bytes.
        const QString small = dir.write("small", pattern(100 * 1024, 's'));
        // The hook runs at the first block, when the size has already been looked up, so the one
        // read returns 10 bytes where 102400 are expected.
        FileFaults::atBlock(1, [&] { ::truncate(encodedFileName(small).constData(), 10); });
        EXPECT_THROW(copyItem(small, dir.filePath("small copy")), SystemError) << "method " << int(method);
        EXPECT_EQ(namesIn(dir.path()), (QStringList {"small", "src"}));
    }
}

// Tries a target directly below the source and one a level deeper. Without the check a copy would
// meet its own output while walking and go on without end. EINVAL is also what the rename call
// gives for such a move.
TEST_F(FileRoutinesTest, folderIsNotCopiedIntoItself)
{
    dir.write("src/inner/f", "f");
    for (const QString& target : {dir.filePath("src/inner/copy"), dir.filePath("src/copy")}) {
        try {
            copyTree(dir.filePath("src"), target);
            // ADD_FAILURE and not FAIL, so the move is still tried after a copy that wrongly
            // succeeded.
            ADD_FAILURE() << "copied into itself";
        } catch (const SystemError& error) {
            EXPECT_EQ(error.posixCode(), EINVAL);
        }
        try {
            moveItem(dir.filePath("src"), target);
            ADD_FAILURE() << "moved into itself";
        } catch (const SystemError& error) {
            EXPECT_EQ(error.posixCode(), EINVAL);
        }
    }
    EXPECT_EQ(namesIn(dir.filePath("src")), QStringList {"inner"});
    EXPECT_EQ(namesIn(dir.filePath("src/inner")), QStringList {"f"});
}

TEST_F(FileRoutinesTest, badNamesAreRefused)
{
    dir.write("a", "a");
    // The empty name gives a path ending in a slash, which stands for the folder itself just as
    // "." does, and ".." stands for its parent.
    for (const QString& name : {QString("."), QString(".."), QString("")}) {
        EXPECT_THROW(copyItem(dir.filePath("a"), dir.path() + "/" + name), SystemError) << name.toStdString();
        EXPECT_THROW(renameNoReplace(dir.filePath("a"), dir.path() + "/" + name), SystemError);
    }
    // One character above the limit of 255, so the error comes from the system's own rule on
    // names.
    EXPECT_THROW(copyItem(dir.filePath("a"), dir.filePath(QString(256, 'x'))), SystemError);
    EXPECT_EQ(namesIn(dir.path()), QStringList {"a"});
}

TEST_F(FileRoutinesTest, moveWithinAVolumeRenamesAndNeverReplaces)
{
    dir.write("a/x", "x");
    dir.write("b", "b");
    const ino_t inode = lstatOf(dir.filePath("a")).st_ino;
    const MoveResult moved = moveItem(dir.filePath("a"), dir.filePath("c"));
    EXPECT_FALSE(moved.acrossVolumes);
    // The same inode shows that the folder was renamed and not copied and removed.
    EXPECT_EQ(lstatOf(dir.filePath("c")).st_ino, inode);
    try {
        // A plain rename of a folder onto a file fails as well, but with ENOTDIR. The kind Exists
        // shows that the taken name itself was the reason.
        moveItem(dir.filePath("c"), dir.filePath("b"));
        FAIL();
    } catch (const SystemError& error) {
        EXPECT_EQ(error.kind(), Kind::Exists);
    }
    EXPECT_EQ(contents(dir.filePath("b")), "b");
    EXPECT_EQ(contents(dir.filePath("c/x")), "x");
}

TEST_F(FileRoutinesTest, moveAcrossVolumesRemovesOnlyEmptiedSources)
{
    // The random part keeps runs at the same time out of each other's folder, as /dev/shm is
    // shared by the whole system.
    const QString otherVolume
        = QStringLiteral("/dev/shm/arvenzo-move-") + QUuid::createUuid().toString(QUuid::Id128);
    // /dev/shm is a memory file system on every Linux system, apart from the build tree's disk.
    ASSERT_TRUE(QDir().mkpath(otherVolume));
    // On one file system the move would be a mere rename and the copying and removing below would
    // go untested.
    ASSERT_NE(lstatOf(otherVolume).st_dev, lstatOf(dir.path()).st_dev) << "/dev/shm shares the test folder's file system";
    // Removes the folder on the other volume however the test ends, also when an ASSERT returns
    // early. It is outside the temporary folder, which therefore does not clean it up.
    struct Cleanup
    {
        QString path;
        ~Cleanup() { QDir(path).removeRecursively(); }
    } cleanup {otherVolume};

    dir.write("src/keep/file", "k");
    dir.write("src/gone/file", "g");
    dir.write("src/top", "t");
    const QByteArray notUtf8 = encodedFileName(dir.filePath("src/gone/")) + "bad\xff";
    ::close(::open(notUtf8.constData(), O_CREAT | O_WRONLY, 0644));
    ExtendedAttributes::set(dir.filePath("src/top"), "tag", "v");
    CopyOptions options;
    // A folder that gains an entry after it was copied must stay, with that entry.
    options.itemCopied = [&](const QString& source, const QString&) {
        // Adds the late file as soon as its neighbour has been copied. Whether the source may be
        // removed must then be decided from what was copied and not from what the folder holds
        // now.
        if (source.endsWith("keep/file"))
            dir.write("src/keep/late", "late");
    };
    const MoveResult moved = moveItem(dir.filePath("src"), otherVolume + "/dst", options);
    EXPECT_TRUE(moved.acrossVolumes);
    // The attribute on "top" is lost exactly where the other volume cannot hold user attributes,
    // and the move has to say so instead of failing.
    EXPECT_EQ(moved.copy.attributesDropped, !TempDir::supportsUserAttributes(otherVolume));
    EXPECT_EQ(contents(otherVolume + "/dst/gone/file"), "g");
    EXPECT_EQ(contents(otherVolume + "/dst/top"), "t");
    // Deepest first: "keep" stays because of the late file, and "src" stays because "keep" is
    // still in it.
    EXPECT_EQ(moved.keptSources, (QStringList {dir.filePath("src/keep"), dir.filePath("src")}));
    EXPECT_EQ(namesIn(dir.filePath("src")), QStringList {"keep"});
    // The file that was copied is gone from the source; just the one nobody copied is left.
    EXPECT_EQ(namesIn(dir.filePath("src/keep")), QStringList {"late"});
}

// Covers a link inside the removed tree and a link given as the item itself. In both cases the
// link goes and the folder behind it keeps its file.
TEST_F(FileRoutinesTest, removeTreeNeverFollowsLinks)
{
    dir.write("outside/keep", "k");
    dir.write("tree/sub/f", "f");
    dir.symlink(dir.filePath("outside"), "tree/link");
    dir.symlink(dir.filePath("outside"), "top-link");
    removeTree(dir.filePath("tree"));
    removeTree(dir.filePath("top-link"));
    EXPECT_EQ(namesIn(dir.path()), QStringList {"outside"});
    EXPECT_EQ(namesIn(dir.filePath("outside")), QStringList {"keep"});
}

TEST_F(FileRoutinesTest, exchangeAndFolderCreation)
{
    dir.write("new", "new");
    dir.write("old", "old");
    // Both names exist before and after, with their contents swapped, so neither file is lost on
    // the way.
    exchange(dir.filePath("new"), dir.filePath("old"));
    EXPECT_EQ(contents(dir.filePath("old")), "new");
    makeFolder(dir.filePath("made"));
    EXPECT_TRUE(S_ISDIR(lstatOf(dir.filePath("made")).st_mode));
    try {
        // The name belongs to a file and not to a folder, and that too must count as taken.
        makeFolder(dir.filePath("old"));
        FAIL();
    } catch (const SystemError& error) {
        EXPECT_EQ(error.kind(), Kind::Exists);
    }
}

TEST(SystemErrorKind, kindsFollowTheErrnoBeneath)
{
    // Several codes share a kind: a full disk and a used-up quota are both NoSpace, and ENOTEMPTY
    // counts as Exists. EIO stands for the codes without a kind of their own.
    const std::pair<int, Kind> table[] = {
        {ECANCELED, Kind::Cancelled},
        {EEXIST, Kind::Exists},
        {ENOTEMPTY, Kind::Exists},
        {EACCES, Kind::NoPermission},
        {EPERM, Kind::NoPermission},
        {ENOSPC, Kind::NoSpace},
        {EDQUOT, Kind::NoSpace},
        {EOPNOTSUPP, Kind::Unsupported},
        {ENODATA, Kind::MissingAttribute},
        {ENOENT, Kind::NotFound},
        {EIO, Kind::Other},
    };
    // The same code has to give the same kind whether the error was made for a path or for an
    // operation.
    for (const auto& [error, kind] : table) {
        EXPECT_EQ(SystemError::file(error, "/x", true).kind(), kind) << error;
        EXPECT_EQ(SystemError::posix(error, "op").kind(), kind) << error;
    }
    // A cancellation can also come with a code of the other domain, where no errno is involved.
    EXPECT_EQ(SystemError(SystemError::cocoaDomain, SystemError::UserCancelled, "c").kind(), Kind::Cancelled);
}

TEST_F(FileRoutinesTest, aFolderFilledLaterTakesItsModeAndTimesAtTheEnd)
{
    const QString source = dir.mkdir("locked");
    dir.write("locked/inside.txt", "x");
    // Access and modification time differ, so a mix-up would show in the check at the end.
    struct timespec times[2] = {{1'000'000'000, 0}, {1'100'000'000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, encodedFileName(source).constData(), times, 0), 0);
    ASSERT_EQ(::chmod(encodedFileName(source).constData(), 0555), 0);
    const QString destination = dir.filePath("copy");
    CopyOptions deferred;
    deferred.deferFolderMetadata = true;
    // Copies the folder without its contents; the file inside is copied on its own below, which
    // would be refused if it were already there.
    copyItem(source, destination, deferred);
    EXPECT_EQ(lstatOf(destination).st_mode & 07777, 0700u) << "writable while it is filled";
    copyItem(dir.filePath("locked/inside.txt"), destination + "/inside.txt");
    // Has to come last: the mode 0555 would keep other users than root from adding entries, and
    // each added entry moves the folder's modification time.
    copyFolderMetadata(source, destination);
    EXPECT_EQ(lstatOf(destination).st_mode & 07777, 0555u);
    EXPECT_EQ(lstatOf(destination).st_mtim.tv_sec, 1'100'000'000);
    ::chmod(encodedFileName(source).constData(), 0755);
    ::chmod(encodedFileName(destination).constData(), 0755);
}

TEST_F(FileRoutinesTest, copiedSourcesGoOnlyWhenUnchangedAndEmptied)
{
    dir.write("tree/same.txt", "same");
    dir.write("tree/changed.txt", "before");
    CopyOptions recording;
    // The record describes the items as they were when copied, and removeCopiedSources needs it to
    // notice later changes.
    recording.recordEntries = true;
    const CopyResult result = copyTree(dir.filePath("tree"), dir.filePath("copy"), recording);
    QFile changed(dir.filePath("tree/changed.txt"));
    ASSERT_TRUE(changed.open(QIODevice::Append));
    // The append changes both size and modification time, so the file no longer matches its record
    // and the bytes added since exist nowhere else.
    changed.write(" and after");
    changed.close();
    const QStringList kept = removeCopiedSources(result.entries);
    // "same.txt" matches its record and goes. The changed file stays, and so does its folder,
    // which is listed after it because it is not empty.
    EXPECT_EQ(kept, (QStringList {dir.filePath("tree/changed.txt"), dir.filePath("tree")}));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("tree/same.txt")));
    EXPECT_EQ(contents(dir.filePath("tree/changed.txt")), "before and after");
}

// The batch copier takes the plain regular files and leaves everything else, with nothing under its
// name, to the usual way, which then meets the same cause and reports it.
TEST_F(FileRoutinesTest, smallFilesCopyInBatchesAndLeaveTheRestUntouched)
{
    SmallFileBatchCopier* copier = SmallFileBatchCopier::forThisThread();
    // There may be no copier for this thread, and then callers copy one file at a time. The test
    // accepts that only if the kernel really gives no ring.
    if (!copier) {
        expectTheKernelRefusesRings();
        return;
    }
    const QString from = dir.mkdir("from");
    const QString into = dir.mkdir("into");
    const qsizetype threshold = qsizetype(SmallFileBatchCopier::maximumSize);
    // One entry of the source folder and whether the batch should take it. A false here means left
    // to the usual way and not that the item cannot be copied.
    struct BatchCase
    {
        QByteArray name;
        // Bytes of a regular file to make; negative for none.
        qsizetype size;
        mode_t mode;
        bool copied;
    };
    // The two threshold cases differ by one byte and fix that the maximum size itself still
    // belongs in a batch. Of the others left out, the pipe and the link are no regular files, one
    // is missing and one has its name taken.
    const BatchCase cases[] = {
        {"plain", 5000, 0640, true},
        {"empty", 0, 0600, true},
        {"read-only", 17, 0444, true},
        {"at-threshold", threshold, 0755, true},
        {"above-threshold", threshold + 1, 0644, false},
        {"pipe", -1, 0600, false},
        {"link", -1, 0777, false},
        // Listed, then removed before the copy came to it.
        {"gone", -1, 0644, false},
        {"taken", 3, 0644, false},
        {"odd\xff", 1, 0604, true},
    };
    std::vector<QByteArray> names;
    for (const BatchCase& item : cases) {
        const QByteArray path = encodedFileName(from) + '/' + item.name;
        names.push_back(item.name);
        // Entries with a negative size are not made here: the pipe and the link follow after the
        // loop and "gone" is never created.
        if (item.size >= 0) {
            // Opened with 0600 and given its mode afterwards, because the umask would take bits
            // from a mode passed to open.
            const int fd = ::open(path.constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
            const QByteArray bytes = pattern(item.size, item.name[0]);
            ASSERT_EQ(::write(fd, bytes.constData(), size_t(bytes.size())), ssize_t(bytes.size()));
            ::close(fd);
            ::chmod(path.constData(), item.mode);
            ::setxattr(path.constData(), "user.tag", item.name.constData(), size_t(item.name.size()), 0);
            // The times come last, since writing the bytes would move the modification time again.
            const struct timespec times[2] = {{1'000'000'000, 5}, {1'100'000'000, 123456789}};
            ::utimensat(AT_FDCWD, path.constData(), times, 0);
        }
    }
    ASSERT_EQ(::mkfifo(encodedFileName(from + "/pipe").constData(), 0600), 0);
    dir.symlink("plain", "from/link");
    dir.write("into/taken", "old");
    FileDescriptor source(::open(encodedFileName(from).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    FileDescriptor destination(::open(encodedFileName(into).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    const std::optional<CreationRule> rule = creationRuleOf(destination.get());
    // The copier needs the rule as an argument, so the test cannot go on without one.
    ASSERT_TRUE(rule);

    // Read by the name's bytes, which need not be UTF-8.
    const auto bytesOf = [](const QByteArray& path) {
        // One byte larger than the largest file in a batch, so a copy that came out too long is
        // read as too long and fails the comparison.
        QByteArray bytes(int(SmallFileBatchCopier::maximumSize) + 1, Qt::Uninitialized);
        const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
        const ssize_t got = fd < 0 ? -1 : ::read(fd, bytes.data(), size_t(bytes.size()));
        ::close(fd);
        return got < 0 ? QByteArray("<unreadable>") : bytes.left(got);
    };
    const std::vector<std::optional<uint64_t>> copied
        = copier->copy(source.get(), destination.get(), names, *rule);

    // The answer has one element per name in the same order, which lets cases, names and results
    // share an index below.
    ASSERT_EQ(copied.size(), names.size());
    for (size_t i = 0; i < names.size(); ++i) {
        const BatchCase& item = cases[i];
        SCOPED_TRACE(item.name.toStdString());
        const QString name = decodedFileName(item.name);
        const QString copy = into + "/" + name;
        EXPECT_EQ(copied[i].has_value(), item.copied);
        if (!item.copied) {
            // Of the entries left out, only "taken" may exist in the destination, and that is the
            // old file from before. An empty or partial file under the other names would get in
            // the way of the usual copy.
            EXPECT_EQ(QFileInfo::exists(copy), item.name == "taken");
            continue;
        }
        EXPECT_EQ(*copied[i], uint64_t(item.size));
        EXPECT_EQ(bytesOf(encodedFileName(into) + '/' + item.name), pattern(item.size, item.name[0]));
        struct stat made
        {
        };
        ::lstat((encodedFileName(into) + '/' + item.name).constData(), &made);
        EXPECT_EQ(made.st_mode & 07777, item.mode);
        EXPECT_EQ(made.st_mtim.tv_sec, 1'100'000'000);
        EXPECT_EQ(made.st_mtim.tv_nsec, 123456789);
        char tag[64] = {};
        const ssize_t length = ::getxattr(
            (encodedFileName(into) + '/' + item.name).constData(), "user.tag", tag, sizeof tag);
        // A failed read gives -1, which becomes an empty tag here and so fails against the file's
        // name.
        EXPECT_EQ(QByteArray(tag, int(std::max<ssize_t>(length, 0))), item.name);
    }
    EXPECT_EQ(contents(into + "/taken"), "old");

    // The tests' and a refusing kernel's way: no copier, every file goes the usual way.
    qputenv("ARVENZO_NO_IO_URING", "1");
    // The variable is looked at on each request and not just when the copier is made, as this
    // thread already has one.
    EXPECT_EQ(SmallFileBatchCopier::forThisThread(), nullptr);
    qunsetenv("ARVENZO_NO_IO_URING");
    // The same copier comes back afterwards: being switched off for a while did not destroy it.
    EXPECT_EQ(SmallFileBatchCopier::forThisThread(), copier);
}

namespace {

// Descriptors this process holds: what a batch must leave as it found it.
int openDescriptors()
{
    // The descriptor that reads the folder may be counted as well. That does not matter as long as
    // two counts taken in the same way are compared.
    return int(QDir("/proc/self/fd").entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size());
}

// What a batch copy needs to know of its two folders. The copier gets the bare descriptor numbers,
// so this object has to live until the copy returns.
struct BatchFolders
{
    FileDescriptor source;
    FileDescriptor destination;
    CreationRule rule;
};

// Folders `from` and `into` of `dir`, opened for the batch copier, `from` holding `names`.
BatchFolders batchFolders(TempDir& dir, const std::vector<QByteArray>& names)
{
    const QString from = dir.mkdir("from");
    const QString into = dir.mkdir("into");
    // 300 bytes each, with a pattern that starts from the name's first character, so a test can
    // work out the expected contents from the name.
    for (const QByteArray& name : names)
        dir.write("from/" + QString::fromLatin1(name), pattern(300, name[0]));
    BatchFolders folders;
    folders.source.reset(::open(encodedFileName(from).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    folders.destination.reset(::open(encodedFileName(into).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    // Falls back to a default rule, because a helper that returns a value cannot use ASSERT.
    folders.rule = creationRuleOf(folders.destination.get()).value_or(CreationRule {});
    return folders;
}

} // namespace

// A ring that stops answering mid-batch, or a close that fails, leaves no descriptor open and
// nothing under the name of a file it did not finish: that file goes the usual way.
TEST_F(FileRoutinesTest, smallFileBatchesAccountForEveryDescriptorWhenTheRingOrACloseFails)
{
    if (!SmallFileBatchCopier::forThisThread()) {
        expectTheKernelRefusesRings();
        return;
    }
    constexpr int files = 8;
    // Which wait or close fails, counted from 1 with 0 for none, and how many files must still
    // come out as copied.
    struct RingCase
    {
        const char* what;
        int failedWait;
        int failedClose;
        int copied;
    };
    // The first `files` waits take the opens, the rest the closes.
    const RingCase cases[] = {
        {"before any open is seen", 1, 0, 0},
        {"after some opens were seen", 4, 0, 0},
        {"while the closes are seen", files + 3, 0, files},
        {"a destination's close fails", 0, 3, files - 1},
    };
    for (const RingCase& test : cases) {
        SCOPED_TRACE(test.what);
        // Hides the fixture's folder of the same name, so each case starts with empty folders and
        // the names of the case before are not in the way.
        TempDir dir;
        std::vector<QByteArray> names;
        for (int i = 0; i < files; ++i)
            names.push_back("file " + QByteArray::number(i));
        const BatchFolders folders = batchFolders(dir, names);
        // Counted after the two folders are open and after this thread's copier was made above, so
        // neither looks like a leak later.
        const int descriptorsBefore = openDescriptors();
        if (test.failedWait)
            FileFaults::failRingWait(test.failedWait);
        if (test.failedClose)
            FileFaults::failBatchClose(test.failedClose, EIO);
        SmallFileBatchCopier* copier = SmallFileBatchCopier::forThisThread();
        ASSERT_TRUE(copier);
        const std::vector<std::optional<uint64_t>> copied
            = copier->copy(folders.source.get(), folders.destination.get(), names, folders.rule);
        // Reset before the results are read, so the next case counts its waits and closes from the
        // start.
        FileFaults::reset();

        EXPECT_EQ(openDescriptors(), descriptorsBefore);
        ASSERT_EQ(copied.size(), names.size());
        int copiedCount = 0;
        for (size_t i = 0; i < names.size(); ++i) {
            const QString copy = dir.filePath("into/" + QString::fromLatin1(names[i]));
            // A file exists in the destination exactly when it was reported as copied. A leftover
            // would block the usual copy, and a missing one would be lost without notice.
            EXPECT_EQ(QFileInfo::exists(copy), copied[i].has_value()) << names[i].constData();
            if (copied[i]) {
                ++copiedCount;
                EXPECT_EQ(contents(copy), pattern(300, names[i][0]));
            }
        }
        EXPECT_EQ(copiedCount, test.copied);
        // The ring took every entry and answered for each: it goes on for the next batch.
        EXPECT_EQ(SmallFileBatchCopier::forThisThread(), copier);
    }
}

// The batch copier sets what a single copy with the same options sets: owner, mode, times, user
// attributes and access lists only when asked for.
TEST_F(FileRoutinesTest, smallFileBatchesKeepWhatASingleCopyKeeps)
{
    if (!SmallFileBatchCopier::forThisThread()) {
        expectTheKernelRefusesRings();
        return;
    }
    // A volume without user attributes keeps the rest to compare.
    const bool keepsAttributes = TempDir::supportsUserAttributes(dir.path());
    // Mode, owner and times must be kept in both rounds; the user attribute and the access list
    // only in the first.
    for (const bool copyAttributes : {true, false}) {
        SCOPED_TRACE(copyAttributes ? "with attributes" : "without attributes");
        TempDir here;
        // "c" for the single copy, read by nothing before it.
        const std::vector<QByteArray> names {"a", "b"};
        const BatchFolders folders = batchFolders(here, {"a", "b", "c"});
        for (const QByteArray& name : {"a", "b", "c"}) {
            const QByteArray path = encodedFileName(here.filePath("from/" + QString::fromLatin1(name)));
            if (keepsAttributes)
                ASSERT_EQ(::setxattr(path.constData(), "user.tag", "kept", 4, 0), 0);
            // The user is given by number, so no such account has to exist on the machine.
            acl_t acl = acl_from_text("u::rw-,u:12345:r--,g::r--,m::r--,o::---");
            ASSERT_EQ(acl_set_file(path.constData(), ACL_TYPE_ACCESS, acl), 0);
            acl_free(acl);
            // Giving a file to another user and group needs root, so this test does too.
            ASSERT_EQ(::chown(path.constData(), 4321, 8765), 0);
            // Set last, so that nothing done to the file before changes the times again.
            setTimes(here.filePath("from/" + QString::fromLatin1(name)), 1'200'000'000);
        }
        const std::vector<std::optional<uint64_t>> copied = SmallFileBatchCopier::forThisThread()->copy(
            folders.source.get(), folders.destination.get(), names, folders.rule, copyAttributes);
        ASSERT_TRUE(copied[0] && copied[1]);
        CopyOptions options;
        // The same switch as the one given to the batch, as the comparison is fair only with equal
        // options.
        options.copyAttributes = copyAttributes;
        const QString single = here.filePath("single");
        copyItem(here.filePath("from/c"), single, options);

        for (const QString& copy : {here.filePath("into/a"), here.filePath("into/b"), single}) {
            SCOPED_TRACE(copy.toStdString());
            const QByteArray path = encodedFileName(copy);
            const struct stat made = lstatOf(copy);
            // The three sources were prepared alike, so "a" can stand for each of them.
            const struct stat source = lstatOf(here.filePath("from/a"));
            EXPECT_EQ(made.st_mode, source.st_mode);
            EXPECT_EQ(made.st_uid, 4321u);
            EXPECT_EQ(made.st_gid, 8765u);
            EXPECT_EQ(made.st_mtim.tv_sec, source.st_mtim.tv_sec);
            EXPECT_EQ(made.st_mtim.tv_nsec, source.st_mtim.tv_nsec);
            // As the source was before the copy read it.
            EXPECT_EQ(made.st_atim.tv_nsec, 5);
            char tag[8] = {};
            // The call returns the length of the value, 4 for "kept", or -1 where the attribute is
            // missing.
            EXPECT_EQ(::getxattr(path.constData(), "user.tag", tag, sizeof tag),
                copyAttributes && keepsAttributes ? 4 : -1);
            acl_t acl = acl_get_file(path.constData(), ACL_TYPE_ACCESS);
            ASSERT_TRUE(acl);
            // An access list with a named user is more than the mode says.
            EXPECT_EQ(acl_equiv_mode(acl, nullptr), copyAttributes ? 1 : 0);
            acl_free(acl);
        }
    }
}

// Which mounts keep the modes they report: gvfs's bridge only for its sftp and nfs shares, CIFS only
// with unix or POSIX extensions or modes kept in its access lists; every other volume does.
TEST(FileRoutinesVolumes, modesAreKeptWhereTheMountSaysSo)
{
    // One mount as the mount table describes it, and the path of the item below the mount point,
    // which for the gvfs bridge begins with the name of the share.
    const struct
    {
        const char* type;
        const char* options;
        const char* below;
        bool keeps;
    } cases[] = {
        {"ext4", "rw,relatime", "home/joe", true},
        {"fuse.sshfs", "rw,user_id=0,group_id=0", "docs", true},
        {"fuse.gvfsd-fuse", "rw,user_id=1000,group_id=1000", "smb-share:server=nas,share=public/a.txt",
            false},
        {"fuse.gvfsd-fuse", "rw,user_id=1000,group_id=1000", "smb-share:server=nas,share=public", false},
        {"fuse.gvfsd-fuse", "rw,user_id=1000,group_id=1000", "dav:host=filer,ssl=true/x", false},
        {"fuse.gvfsd-fuse", "rw,user_id=1000,group_id=1000", "sftp:host=box,user=joe/notes", true},
        {"fuse.gvfsd-fuse", "rw,user_id=1000,group_id=1000", "nfs:host=filer,volume=%2Fexport/a", true},
        {"fuse.gvfsd-fuse", "rw,user_id=1000,group_id=1000", "", false},
        {"cifs", "rw,relatime,vers=3.1.1,cache=strict,uid=0,noforceuid,nounix,file_mode=0755", "a", false},
        {"cifs", "rw,relatime,vers=1.0,cache=strict,unix,file_mode=0755", "a", true},
        {"cifs", "rw,relatime,vers=3.1.1,posix,file_mode=0755", "a", true},
        {"cifs", "rw,relatime,vers=3.1.1,cifsacl,nounix", "a", true},
        {"smb3", "rw,relatime,vers=3.1.1,modefromsid,nounix", "a", true},
        {"smb3", "rw,relatime,vers=3.1.1,nounix", "a", false},
    };
    for (const auto& c : cases) {
        // The options have to be compared as whole words: "nounix" contains "unix" but means the
        // opposite, so a search for the bare text would get the first CIFS case wrong. With
        // "cifsacl" present the answer is yes in spite of "nounix".
        EXPECT_EQ(FileRoutines::mountKeepsModes(
                      QString::fromUtf8(c.type), QString::fromUtf8(c.options), QString::fromUtf8(c.below)),
            c.keeps)
            << c.type << " " << c.options << " " << c.below;
    }
    // A folder on a local volume is asked nothing of the mount table.
    TempDir dir;
    // A path-only descriptor is enough here, as the question concerns the volume and not the
    // folder's contents.
    const FileDescriptor folder(::open(encodedFileName(dir.path()).constData(), O_PATH | O_DIRECTORY));
    EXPECT_TRUE(FileRoutines::keepsModes(folder.get()));
}
