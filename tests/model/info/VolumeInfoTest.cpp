/*
 * Checks the name, capacity and free space reported for the volume an item lies on. The fixture
 * registers a phone, backed by a temporary folder, with the shared device manager and keeps its
 * file client, through which tests replace the figures or cut the connection. Queries run off the
 * main thread. Unknown figures show as a capacity of 1.0 and no free space.
 */
#include "model/info/VolumeInfo.h"
#include "model/devices/IDeviceManager.h"
#include "support/FolderAfcClient.h"
#include "support/TempDir.h"
#include "support/TestUtils.h"

#include <QFile>

#include <gtest/gtest.h>

#include <sys/statvfs.h>

namespace {

const QString phoneUdid = QStringLiteral("00008030-00VOL");

// The path must begin with a slash, or it would run into the device's identifier, which is the
// URL's host.
QUrl onPhone(const QString& path)
{
    return QUrl(QStringLiteral("idevice://") + phoneUdid + path);
}

VolumeInfo readOffMainThread(const QUrl& url)
{
    VolumeInfo info;
    runOffMainThread([&] { info = deviceVolumeInfo(url, false); });
    return info;
}

class VolumeInfoTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        afc = std::make_shared<FolderAfcClient>(phone.path());
        auto device = std::make_shared<ConnectedIDevice>();
        device->udid = phoneUdid;
        device->displayName = QStringLiteral("Kim’s iPhone");
        device->afc = afc;
        IDeviceManager::shared().deviceConnected(device);
    }
    // The manager is shared by the process, so a phone left registered would still be connected in
    // later tests.
    void TearDown() override { IDeviceManager::shared().deviceDisconnected(phoneUdid); }

    TempDir phone;
    std::shared_ptr<FolderAfcClient> afc;
};

} // namespace

TEST_F(VolumeInfoTest, aDeviceItemShowsTheDevicesNameAndTheFiguresItsFileServiceTells)
{
    struct statvfs figures
    {
    };
    // The expected total is measured on the folder behind the fake phone. Blocks are counted in
    // units of f_frsize.
    ASSERT_EQ(::statvfs(QFile::encodeName(phone.path()).constData(), &figures), 0);
    const VolumeInfo info = readOffMainThread(onPhone(QStringLiteral("/DCIM/IMG_1.JPG")));
    EXPECT_EQ(info.name, u"Kim’s iPhone");
    EXPECT_EQ(info.totalCapacity, double(quint64(figures.f_blocks) * figures.f_frsize));
    // Free space can change between the two measurements, so it is held to a range and not to an
    // exact number.
    ASSERT_TRUE(info.freeSpace.has_value());
    EXPECT_GT(*info.freeSpace, 0);
    EXPECT_LE(*info.freeSpace, info.totalCapacity);
    EXPECT_FALSE(afc->calledOnMainThread);

    // Figures given as text replace the measured ones. A 0x prefix is understood: "0x10" is 16.
    afc->setDeviceInfo(AfcAttributes {{"FSTotalBytes", "127989493760"}, {"FSFreeBytes", "0x10"}});
    const VolumeInfo told = readOffMainThread(onPhone(QStringLiteral("/")));
    EXPECT_EQ(told.totalCapacity, 127989493760.0);
    EXPECT_EQ(told.freeSpace, 16.0);
}

TEST_F(VolumeInfoTest, missingOrMalformedDeviceFiguresLeaveTheCapacityUnknown)
{
    struct Case
    {
        const char* name;
        AfcAttributes facts;
    };
    // One bad figure spoils both: "1000 GB" is not cut down to 1000, and the good "10" beside it
    // is not reported either.
    const std::vector<Case> cases = {
        {"no free bytes", {{"FSTotalBytes", "1000"}}},
        {"no total bytes", {{"FSFreeBytes", "1000"}}},
        {"a unit after the number", {{"FSTotalBytes", "1000 GB"}, {"FSFreeBytes", "10"}}},
        {"leading space", {{"FSTotalBytes", " 1000"}, {"FSFreeBytes", "10"}}},
        {"empty", {{"FSTotalBytes", ""}, {"FSFreeBytes", ""}}},
        {"nothing", {}},
    };
    for (const Case& c : cases) {
        afc->setDeviceInfo(c.facts);
        const VolumeInfo info = readOffMainThread(onPhone(QStringLiteral("/DCIM")));
        EXPECT_EQ(info.name, u"Kim’s iPhone") << c.name;
        EXPECT_EQ(info.totalCapacity, 1.0) << c.name;
        EXPECT_FALSE(info.freeSpace.has_value()) << c.name;
    }
    // A request that fails, as from an unplugged device.
    afc->setDeviceInfo(std::nullopt);
    // The phone stays registered while its file client fails, so the name is still known.
    afc->disconnected = true;
    const VolumeInfo gone = readOffMainThread(onPhone(QStringLiteral("/DCIM")));
    EXPECT_EQ(gone.name, u"Kim’s iPhone");
    EXPECT_EQ(gone.totalCapacity, 1.0);
    EXPECT_FALSE(gone.freeSpace.has_value());
}

// A device that is not connected has no figures, whatever folder of this computer its item's path
// also names; a local item has its volume's.
TEST_F(VolumeInfoTest, aDeviceThatIsNotConnectedHasNoFiguresAndALocalItemHasItsVolumes)
{
    // The connected phone has valid figures, so a mix-up of devices would show 1000 instead of
    // 1.0.
    afc->setDeviceInfo(AfcAttributes {{"FSTotalBytes", "1000"}, {"FSFreeBytes", "10"}});
    // The last two paths exist on this computer; falling back to its volumes would give them real
    // figures.
    for (const QString& path : {QStringLiteral("/no/such/folder"), QStringLiteral("/"), phone.path()}) {
        SCOPED_TRACE(path.toStdString());
        QUrl item(QStringLiteral("idevice://OTHER-DEVICE"));
        item.setPath(path);
        const VolumeInfo other = readOffMainThread(item);
        EXPECT_EQ(other.totalCapacity, 1.0);
        EXPECT_FALSE(other.freeSpace.has_value());
    }

    struct statvfs figures
    {
    };
    ASSERT_EQ(::statvfs(QFile::encodeName(phone.path()).constData(), &figures), 0);
    // A file URL goes through the same function and gets the figures of the disk.
    const VolumeInfo local = readOffMainThread(QUrl::fromLocalFile(phone.path()));
    EXPECT_EQ(local.totalCapacity, double(quint64(figures.f_blocks) * figures.f_frsize));
    EXPECT_TRUE(local.freeSpace.has_value());
}
