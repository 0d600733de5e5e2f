/*
 * Checks ExtendedAttributes on real files in a temporary directory, reached by path, by open
 * descriptor and through symbolic links. Some results are compared with raw system calls, which
 * show the full attribute name that the class leaves out of its own interface. Failures are
 * expected as SystemError, with its domain, code, errno and path checked. The directory's file
 * system must support user attributes and access control lists.
 */
#include "platform/ExtendedAttributes.h"

#include "platform/SystemError.h"
#include "support/TempDir.h"

#include <QFile>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <functional>
#include <sys/xattr.h>
#include <thread>
#include <unistd.h>

namespace {

const QString tagsName = QStringLiteral("com.apple.metadata:_kMDItemUserTags");

// Takes the full name, namespace included. A value over 8192 bytes makes the call fail and so
// looks like an absent one; an empty value has length 0 and comes back as an empty array.
std::optional<QByteArray> rawGet(const QString& path, const char* name)
{
    char buffer[8192];
    const ssize_t length = ::getxattr(QFile::encodeName(path).constData(), name, buffer, sizeof buffer);
    if (length < 0)
        return std::nullopt;
    return QByteArray(buffer, length);
}

// Gives the file an access control list with a named entry, which the kernel keeps as the
// "system.posix_acl_access" attribute: an attribute outside the user namespace that an owner may set.
void addAccessControlList(const QString& path)
{
    // Laid out as the kernel reads it: a 4-byte version, then entries of 2 + 2 + 4 = 8 bytes
    // without padding, 44 bytes in all.
    struct Entry
    {
        uint16_t tag, permissions;
        uint32_t id;
    };
    struct
    {
        uint32_t version = 2;
        Entry entries[5];
    } acl {2,
        {{0x01, 6, 0xffffffff}, {0x02, 4, uint32_t(::getuid())}, {0x04, 4, 0xffffffff}, {0x10, 4, 0xffffffff},
            {0x20, 4, 0xffffffff}}};
    ASSERT_EQ(
        ::setxattr(QFile::encodeName(path).constData(), "system.posix_acl_access", &acl, sizeof acl, 0), 0)
        << std::strerror(errno);
}

// Owns the descriptor and closes it at the end of the scope. A failed open leaves -1 in fd, which
// the user has to check.
struct OpenedFile
{
    int fd;
    explicit OpenedFile(const QString& path, int flags)
        : fd(::open(QFile::encodeName(path).constData(), flags | O_CLOEXEC))
    { }
    ~OpenedFile() { ::close(fd); }
};

} // namespace

TEST(ExtendedAttributes, storesNamesInTheUserNamespaceAndListsOnlyThose)
{
    TempDir dir;
    const QString file = dir.write(QStringLiteral("a.txt"), "x");
    // Puts an attribute on the file that list must leave out, as the exact comparison at the end
    // requires.
    addAccessControlList(file);
    // The explicit length keeps the bytes from the NUL on: 8 + 1 + 3 = 12. Without it the array
    // would stop after "bplist00".
    const QByteArray binary("bplist00\0\x01\x02\xff", 12);

    ExtendedAttributes::set(file, tagsName, binary);
    ExtendedAttributes::set(file, QStringLiteral("empty"), {});

    EXPECT_EQ(rawGet(file, "user.com.apple.metadata:_kMDItemUserTags"), binary);
    EXPECT_EQ(ExtendedAttributes::get(file, tagsName), binary);
    const std::optional<QByteArray> empty = ExtendedAttributes::get(file, QStringLiteral("empty"));
    // An attribute with an empty value is present, and must not be confused with the missing one
    // that gives no value.
    ASSERT_TRUE(empty.has_value());
    EXPECT_TRUE(empty->isEmpty());
    QStringList names = ExtendedAttributes::list(file);
    // The kernel promises no order for the names, so they are sorted before the comparison.
    names.sort();
    EXPECT_EQ(names, (QStringList {tagsName, QStringLiteral("empty")}));
}

TEST(ExtendedAttributes, absentAttributesAreNoValueAndRemovalSaysWhetherOneWasThere)
{
    TempDir dir;
    const QString file = dir.write(QStringLiteral("a.txt"));
    EXPECT_EQ(ExtendedAttributes::get(file, QStringLiteral("missing")), std::nullopt);
    EXPECT_FALSE(ExtendedAttributes::remove(file, QStringLiteral("missing")));
    EXPECT_TRUE(ExtendedAttributes::list(file).isEmpty());

    ExtendedAttributes::set(file, QStringLiteral("x"), "1");
    ExtendedAttributes::set(file, QStringLiteral("x"), "replaced");
    EXPECT_EQ(ExtendedAttributes::get(file, QStringLiteral("x")), QByteArray("replaced"));
    EXPECT_TRUE(ExtendedAttributes::remove(file, QStringLiteral("x")));
    EXPECT_EQ(ExtendedAttributes::get(file, QStringLiteral("x")), std::nullopt);
    EXPECT_FALSE(ExtendedAttributes::remove(file, QStringLiteral("x")));
}

TEST(ExtendedAttributes, readsValuesAndNameListsLargerThanTheFirstBuffer)
{
    TempDir dir;
    const QString file = dir.write(QStringLiteral("a.txt"));
    // Steps of 7 modulo 256 reach every byte value, NUL included, so a value that was cut, shifted
    // or treated as text would not compare equal.
    QByteArray big(1500, Qt::Uninitialized);
    for (int i = 0; i < big.size(); ++i)
        big[i] = char(i * 7);
    ExtendedAttributes::set(file, QStringLiteral("big"), big);
    QStringList expected {QStringLiteral("big")};
    // With the "user." prefix and a closing NUL, these names take 43 or 44 bytes each; together
    // with "big" the kernel's list is 879 bytes long.
    for (int i = 0; i < 20; ++i) {
        expected << QStringLiteral("a-rather-long-attribute-name-number-%1").arg(i);
        ExtendedAttributes::set(file, expected.last(), QByteArray::number(i));
    }

    EXPECT_EQ(ExtendedAttributes::get(file, QStringLiteral("big")), big);
    QStringList names = ExtendedAttributes::list(file);
    names.sort();
    // Text order puts number 10 ahead of number 2, so both lists have to be sorted the same way.
    expected.sort();
    EXPECT_EQ(names, expected);
}

TEST(ExtendedAttributes, workOnOpenDescriptors)
{
    TempDir dir;
    const QString file = dir.write(QStringLiteral("a.txt"));
    // Reading mode is enough even for set and remove: the kernel checks the right to write to the
    // file, not the mode of the descriptor.
    OpenedFile open(file, O_RDONLY);
    ASSERT_GE(open.fd, 0);

    ExtendedAttributes::set(open.fd, tagsName, "value");
    EXPECT_EQ(rawGet(file, "user.com.apple.metadata:_kMDItemUserTags"), QByteArray("value"));
    EXPECT_EQ(ExtendedAttributes::get(open.fd, tagsName), QByteArray("value"));
    EXPECT_EQ(ExtendedAttributes::list(open.fd), QStringList {tagsName});
    EXPECT_EQ(ExtendedAttributes::get(open.fd, QStringLiteral("other")), std::nullopt);
    EXPECT_TRUE(ExtendedAttributes::remove(open.fd, tagsName));
    EXPECT_FALSE(ExtendedAttributes::remove(open.fd, tagsName));
    EXPECT_TRUE(ExtendedAttributes::list(open.fd).isEmpty());
}

TEST(ExtendedAttributes, followsSymbolicLinksOnlyWhenAsked)
{
    TempDir dir;
    const QString file = dir.write(QStringLiteral("target.txt"));
    const QString link = dir.symlink(file, QStringLiteral("link"));
    ExtendedAttributes::set(link, QStringLiteral("x"), "on target");

    EXPECT_EQ(ExtendedAttributes::get(file, QStringLiteral("x")), QByteArray("on target"));
    EXPECT_EQ(ExtendedAttributes::get(link, QStringLiteral("x")), QByteArray("on target"));
    // With false the link itself is asked. It has no such attribute, and that counts as no value
    // rather than as an error.
    EXPECT_EQ(ExtendedAttributes::get(link, QStringLiteral("x"), false), std::nullopt);
    EXPECT_TRUE(ExtendedAttributes::list(link, false).isEmpty());
    // Linux keeps no user attributes on the link itself, and refuses to change them there.
    for (const auto& change : std::initializer_list<std::function<void()>> {
             [&] { ExtendedAttributes::set(link, QStringLiteral("y"), "1", false); },
             [&] { ExtendedAttributes::remove(link, QStringLiteral("x"), false); }}) {
        try {
            change();
            ADD_FAILURE() << "changed an attribute of a link";
        } catch (const SystemError& error) {
            EXPECT_EQ(error.posixCode(), EPERM);
            EXPECT_EQ(error.code(), SystemError::FileWriteNoPermission);
        }
    }
    // Neither refused call may have fallen through to the target: x is still there and y was never
    // made.
    EXPECT_EQ(ExtendedAttributes::get(file, QStringLiteral("x")), QByteArray("on target"));
    EXPECT_EQ(ExtendedAttributes::get(file, QStringLiteral("y")), std::nullopt);
}

TEST(ExtendedAttributes, failuresAreClearErrors)
{
    TempDir dir;
    const QString missing = dir.filePath(QStringLiteral("missing"));
    const QString file = dir.write(QStringLiteral("a.txt"));
    // /proc keeps no user attributes: the kernel answers ENOTSUP.
    const QString procFile = QStringLiteral("/proc/self/status");

    // One failing call and the error it must throw. posixCode holds the errno even where the cocoa
    // domain gives code a value of its own; in the posix domain the two are equal.
    struct Case
    {
        const char* what;
        std::function<void()> call;
        QString domain;
        int code;
        int posixCode;
        QString path;
    };
    const QString posix = SystemError::posixDomain, cocoa = SystemError::cocoaDomain;
    // A missing file gives ENOENT throughout, but reading and changing it have different cocoa
    // codes. The bad names are EINVAL: a NUL would end the name early in a C string, and 300
    // characters exceed Linux's limit of 255 bytes.
    const Case cases[] = {
        {"get missing", [&] { ExtendedAttributes::get(missing, "x"); }, cocoa,
            SystemError::FileReadNoSuchFile, ENOENT, missing},
        {"list missing", [&] { ExtendedAttributes::list(missing); }, cocoa, SystemError::FileReadNoSuchFile,
            ENOENT, missing},
        {"set missing", [&] { ExtendedAttributes::set(missing, "x", "1"); }, cocoa,
            SystemError::FileNoSuchFile, ENOENT, missing},
        {"remove missing", [&] { ExtendedAttributes::remove(missing, "x"); }, cocoa,
            SystemError::FileNoSuchFile, ENOENT, missing},
        {"get unsupported", [&] { ExtendedAttributes::get(procFile, "x"); }, posix, ENOTSUP, ENOTSUP,
            procFile},
        {"set unsupported", [&] { ExtendedAttributes::set(procFile, "x", "1"); }, posix, ENOTSUP, ENOTSUP,
            procFile},
        {"set unsupported by fd",
            [&] {
                // The expected path has the process id in place of "self", because /proc/self is a
                // link that was resolved on opening. The descriptor is closed as the exception
                // leaves this scope.
                OpenedFile open(procFile, O_RDONLY);
                ExtendedAttributes::set(open.fd, "x", "1");
            },
            posix, ENOTSUP, ENOTSUP, QStringLiteral("/proc/%1/status").arg(::getpid())},
        {"empty name", [&] { ExtendedAttributes::set(file, "", "1"); }, posix, EINVAL, EINVAL, file},
        {"name with NUL", [&] { ExtendedAttributes::get(file, QString(QChar(0))); }, posix, EINVAL, EINVAL,
            file},
        {"name too long", [&] { ExtendedAttributes::set(file, QString(300, QLatin1Char('n')), "1"); }, posix,
            EINVAL, EINVAL, file},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            c.call();
            // Reached only when the call returned without throwing.
            ADD_FAILURE() << "no error";
        } catch (const SystemError& error) {
            EXPECT_EQ(error.domain(), c.domain);
            EXPECT_EQ(error.code(), c.code);
            EXPECT_EQ(error.posixCode(), c.posixCode);
            EXPECT_EQ(error.path(), c.path);
            EXPECT_FALSE(error.description().isEmpty());
        }
    }
}

TEST(ExtendedAttributes, aValueChangingSizeWhileReadIsReadWhole)
{
    TempDir dir;
    const QString file = dir.write(QStringLiteral("a.txt"));
    const QByteArray small(10, 's');
    // Far larger than the other value, so a buffer sized for the small one is too short if the
    // writer switches between the size query and the read.
    const QByteArray large(5000, 'L');
    ExtendedAttributes::set(file, QStringLiteral("v"), small);

    std::atomic<bool> stop = false;
    std::thread writer([&] {
        const QByteArray path = QFile::encodeName(file);
        for (int i = 0; !stop; ++i) {
            // Even rounds write the small value and odd rounds the large one, through the raw call
            // and thus under the full name.
            const QByteArray& value = i % 2 ? large : small;
            ::setxattr(path.constData(), "user.v", value.constData(), size_t(value.size()), 0);
        }
    });
    int smallReads = 0, largeReads = 0, other = 0;
    for (int i = 0; i < 3000; ++i) {
        const std::optional<QByteArray> value = ExtendedAttributes::get(file, QStringLiteral("v"));
        // A missing value equals neither array, so it lands in other, as does a torn one such as
        // ten bytes of 'L'.
        if (value == small)
            ++smallReads;
        else if (value == large)
            ++largeReads;
        else
            ++other;
    }
    // Has to be set before the join, as the writer loops until it sees it.
    stop = true;
    writer.join();
    EXPECT_EQ(other, 0);
    // Does not ask for both sizes, since the scheduler decides which of them the reads meet.
    EXPECT_GT(smallReads + largeReads, 0);
}
