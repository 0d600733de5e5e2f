/*
 * Checks size queries, folder walks and moves on a device, with a local temporary folder in the
 * device's place. The fixture registers a client for that folder with the shared device manager,
 * and the functions under test find it through the device id in an idevice URL. Files are set up
 * and checked directly on the local disk, so a result does not depend on the code that produced
 * it.
 */
#include "model/devices/DeviceFiles.h"

#include "model/devices/IDeviceManager.h"
#include "model/utilities/MyError.h"
#include "platform/SystemError.h"
#include "support/FolderAfcClient.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

// The capital letters count: QUrl lowers the case of a host, so the device has to be found
// although the URL spells its id as 00008030-00aa.
const QString udid = QStringLiteral("00008030-00AA");

// The path is pasted into the URL text, so it must start with a slash; otherwise its first part
// would run into the host.
QUrl on(const QString& path)
{
    return QUrl(QStringLiteral("idevice://") + udid + path);
}

QByteArray contents(const QString& path)
{
    QFile file(path);
    // A file that cannot be opened gives a marker instead of empty bytes, so a missing file is not
    // taken for an empty one.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

class DeviceFilesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        afc = std::make_shared<FolderAfcClient>(temp.path());
        auto device = std::make_shared<ConnectedIDevice>();
        device->udid = udid;
        // The fixture keeps its own reference, so a test can make the client fail after the device
        // is registered.
        device->afc = afc;
        IDeviceManager::shared().deviceConnected(device);
    }
    // The manager is shared by the whole process, so a device left here would still be connected
    // in later tests. One test has already disconnected it when this runs.
    void TearDown() override { IDeviceManager::shared().deviceDisconnected(udid); }

    TempDir temp;
    std::shared_ptr<FolderAfcClient> afc;
};

} // namespace

TEST_F(DeviceFilesTest, sizesAndKindsAsTheDeviceReportsThem)
{
    temp.write("DCIM/a.jpg", QByteArray(100, 'a'));
    temp.write("DCIM/100APPLE/b.jpg", QByteArray(50, 'b'));
    temp.write("DCIM/100APPLE/deep/c.jpg", QByteArray(7, 'c'));
    temp.mkdir("DCIM/empty");
    const struct
    {
        QString path;
        bool isDirectory;
        bool exists;
        uint64_t size;
    } items[] = {
        {"/DCIM", true, true, 0},
        {"/DCIM/a.jpg", false, true, 100},
        {"/DCIM/100APPLE/deep", true, true, 0},
        {"/DCIM/missing", false, false, 0},
    };
    for (const auto& item : items) {
        SCOPED_TRACE(item.path.toStdString());
        EXPECT_EQ(deviceItemIsDirectory(on(item.path)), item.isDirectory);
        EXPECT_EQ(deviceFileInfo(on(item.path)), item.exists);
        // The size column counts only for rows that are not folders. The missing path has to give
        // 0 and not an error.
        if (!item.isDirectory)
            EXPECT_EQ(afcItemSize(on(item.path)), item.size);
    }

    // Below DCIM: a.jpg, 100APPLE, b.jpg, deep, c.jpg, empty; an entry that cannot be read is left out.
    DeviceTreeSize size = afcDirectorySize(on("/DCIM"), {});
    // The folder itself is not counted. The bytes are those of the three files: 100 + 50 + 7 =
    // 157.
    EXPECT_EQ(size.items, 6u);
    EXPECT_EQ(size.bytes, 157u);
    afc->failPath("/DCIM/a.jpg");
    size = afcDirectorySize(on("/DCIM"), {});
    // One unreadable file takes away one item and its 100 bytes, 157 - 100 = 57, and the walk
    // still ends normally.
    EXPECT_EQ(size.items, 5u);
    EXPECT_EQ(size.bytes, 57u);

    int asked = 0;
    // The callback answers false twice and true the third time, so the walk must ask at least
    // three times and then give up with an error.
    EXPECT_THROW(afcDirectorySize(on("/DCIM"), [&] { return ++asked > 2; }), SystemError);
    // An unreadable entry is skipped, but a starting folder that does not exist is an error.
    EXPECT_THROW(afcDirectorySize(on("/nothing"), {}), AfcError);

    IDeviceManager::shared().deviceDisconnected(udid);
    // With the device gone the simple queries answer false or 0, while the walk below throws, so
    // its caller cannot mistake the loss for an empty folder.
    EXPECT_FALSE(deviceItemIsDirectory(on("/DCIM")));
    EXPECT_EQ(afcItemSize(on("/DCIM/a.jpg")), 0u);
    try {
        afcDirectorySize(on("/DCIM"), {});
        ADD_FAILURE() << "a gone device was walked";
    } catch (const MyError& error) {
        EXPECT_EQ(error.text(), QStringLiteral("iOS device is not connected"));
    }
}

TEST_F(DeviceFilesTest, movesOnTheDeviceNeverReplaceUnlessAsked)
{
    struct Case
    {
        const char* what;
        QString from;
        QString to;
        bool replace;
        // Contents afterwards: of "to", and whether "from" is still there.
        QByteArray atTarget;
        // Also tells whether the move must be refused: the source stays just in the case that
        // expects EEXIST.
        bool sourceStays;
    };
    const Case cases[] = {
        {"a free name", "/D/a.txt", "/D/new.txt", false, "a", false},
        {"a taken name", "/D/a.txt", "/D/b.txt", false, "b", true},
        {"a taken name, replaced", "/D/a.txt", "/D/b.txt", true, "a", false},
        {"the same name in other case", "/D/a.txt", "/D/A.txt", false, "a", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case changes the folder, so it is built anew; otherwise the second case would find
        // a.txt already moved.
        QDir(temp.filePath("D")).removeRecursively();
        temp.write("D/a.txt", "a");
        temp.write("D/b.txt", "b");
        bool refused = false;
        try {
            deviceMoveItem(on(c.from), on(c.to), c.replace);
        } catch (const SystemError& error) {
            refused = true;
            EXPECT_EQ(error.posixCode(), EEXIST);
        }
        EXPECT_EQ(refused, c.sourceStays);
        EXPECT_EQ(contents(temp.filePath(c.to.mid(1))), c.atTarget);
        EXPECT_EQ(QFile::exists(temp.filePath(c.from.mid(1))), c.sourceStays);
        // Hidden entries are listed because the names looked for start with a dot. None may
        // remain, whether the move went through or was refused.
        EXPECT_EQ(
            QDir(temp.filePath("D")).entryList(QDir::Hidden | QDir::Files).filter(".arvenzo-").size(), 0);
    }

    // This device was never connected. b.txt is still there from the last case, so the throw does
    // not come from a missing source.
    const QUrl elsewhere(QStringLiteral("idevice://other-device/D/b.txt"));
    for (const auto& [from, to] :
        {std::pair {on("/D/b.txt"), elsewhere}, std::pair {elsewhere, on("/D/b.txt")}})
        EXPECT_THROW(deviceMoveItem(from, to), MyError);
}
