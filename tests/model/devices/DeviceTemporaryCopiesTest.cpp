/*
 * Exercises copies between a device and the local disk: single files, folder trees, writes to the
 * device, copies for Quick Look and previews, and files written out for a drop. The fixture
 * registers a client over a local folder as the connected device and points the shared work folder
 * at a temporary one, where leftovers can be counted. The Quick Look and preview copies finish
 * after the call that starts them, so those tests wait for a callback, signal or URL before
 * checking. Hooks set on shared objects are cleared before a test's locals go away.
 */
#include "model/devices/DeviceTemporaryCopies.h"

#include "model/devices/AFCLocalPreview.h"
#include "model/devices/AFCQuickLook.h"
#include "model/devices/IDeviceManager.h"
#include "model/prefs/States.h"
#include "model/utilities/MyError.h"
#include "model/utilities/SharedObjects.h"
#include "platform/FileSystem.h"
#include "platform/Pasteboard.h"
#include "support/FolderAfcClient.h"
#include "support/TempDir.h"
#include "support/TestUtils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

const QString phoneUdid = QStringLiteral("00008030-00CC");

// Takes the path as URL text, so a space has to be written %20: "/DCIM/IMG%201.JPG" stands for the
// file "IMG 1.JPG".
QUrl onPhone(const QString& path)
{
    return QUrl(QStringLiteral("idevice://") + phoneUdid + path);
}

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

class DeviceTemporaryCopiesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The phone folder is the root of the device, so the device path /DCIM is the folder DCIM
        // inside it.
        afc = std::make_shared<FolderAfcClient>(phone.path());
        auto device = std::make_shared<ConnectedIDevice>();
        device->udid = phoneUdid;
        device->afc = afc;
        IDeviceManager::shared().deviceConnected(device);
        // Read before the next call replaces it, so that TearDown can put it back. That call sets
        // three folders at once, which is why the other two are handed back unchanged.
        saved = workingFolders().appWorkFolderURL();
        workingFolders().set(workingFolders().privateTrashFolderURL(), localFileURL(work.path()),
            workingFolders().favoritesFolderURL());
    }
    // Runs before the fixture's members are destroyed, so the shared settings no longer name the
    // work folder when its TempDir goes.
    void TearDown() override
    {
        IDeviceManager::shared().deviceDisconnected(phoneUdid);
        workingFolders().set(
            workingFolders().privateTrashFolderURL(), saved, workingFolders().favoritesFolderURL());
    }
    // What the working folder holds of device copies.
    QStringList copiesLeft() const
    {
        // QDir lists nothing for a folder that does not exist, so an empty result also covers
        // copies whose folder was never made.
        return QDir(work.filePath("DeviceCopies")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    }

    // Three separate roots keep the sides apart: phone is the device's storage, work the folder
    // for the copies, mac the user's own files.
    TempDir phone;
    TempDir work;
    TempDir mac;
    std::shared_ptr<FolderAfcClient> afc;
    std::optional<QUrl> saved;
};

} // namespace

TEST_F(DeviceTemporaryCopiesTest, aCopyHasTheBytesTheNameAndTheDateOfTheDeviceFile)
{
    const QString original = phone.write("DCIM/IMG 1.JPG", QByteArray(300'000, 'p'));
    // A date well in the past, so a copy merely stamped with the current time fails the check.
    setModificationTime(original, FileTime(std::chrono::seconds(1'600'000'000)));
    const QString copy = prepareTmpFileFromAFC(onPhone("/DCIM/IMG%201.JPG"));
    EXPECT_EQ(QFileInfo(copy).fileName(), QStringLiteral("IMG 1.JPG"));
    EXPECT_EQ(fileBytes(copy), QByteArray(300'000, 'p'));
    EXPECT_EQ(QFileInfo(copy).lastModified().toSecsSinceEpoch(), 1'600'000'000);
    // Its folder is the user's alone.
    EXPECT_EQ(QFileInfo(QFileInfo(copy).path()).permissions() & 0x0077, 0);
    // The copy sits in a folder of its own, and that folder has to go with it for the listing to
    // be empty.
    removeTemporaryCopy(copy);
    EXPECT_TRUE(copiesLeft().isEmpty());
}

TEST_F(DeviceTemporaryCopiesTest, aBodyThatThrowsLeavesNoCopyAndWrongUrlsAreTold)
{
    phone.write("a.txt", "a");
    EXPECT_THROW(withTmpFileFromAFC(
                     onPhone("/a.txt"), [](const QString&) -> int { throw std::runtime_error("body"); }),
        std::runtime_error);
    EXPECT_EQ(
        withTmpFileFromAFC(onPhone("/a.txt"), [](const QString& copy) { return fileBytes(copy); }), "a");
    // Covers both calls above: the one whose body threw and the one that handed back its result.
    EXPECT_TRUE(copiesLeft().isEmpty());
    try {
        withTmpFileFromAFC(localFileURL(phone.filePath("a.txt")), [](const QString&) {});
        ADD_FAILURE() << "ran on a local file";
    } catch (const MyError& error) {
        EXPECT_EQ(error.text(), "withTmpFileFromAFC called with non-idevice URL");
    }

    struct Case
    {
        QUrl url;
        QString text;
    };
    // The message names the function that was called, so the same local URL gives another text
    // here than above. The second URL is of the right kind but names a device that is not
    // registered.
    const Case cases[] = {
        {localFileURL(phone.filePath("a.txt")), "prepareTmpFileFromAFC called with non-idevice URL"},
        {QUrl("idevice://OTHER/a.txt"), "iOS device is not connected"},
    };
    for (const Case& c : cases) {
        try {
            prepareTmpFileFromAFC(c.url);
            ADD_FAILURE() << "copied " << c.url.toString().toStdString();
        } catch (const MyError& error) {
            EXPECT_EQ(error.text(), c.text);
        }
    }
    // A device file that vanishes: the error passes on, nothing stays behind.
    EXPECT_ANY_THROW(prepareTmpFileFromAFC(onPhone("/gone.txt")));
    EXPECT_TRUE(copiesLeft().isEmpty());
}

TEST_F(DeviceTemporaryCopiesTest, aFolderTreeCopiesOutAndANameThatWouldLeaveItsFolderStopsTheCopy)
{
    phone.write("DCIM/100APPLE/a.jpg", "a");
    phone.write("DCIM/b.jpg", "b");
    phone.mkdir("DCIM/empty");
    // The target is the full path of the new folder, not the folder to put it in.
    copyItemFromAFC(onPhone("/DCIM"), mac.filePath("DCIM"));
    EXPECT_EQ(fileBytes(mac.filePath("DCIM/100APPLE/a.jpg")), "a");
    EXPECT_EQ(fileBytes(mac.filePath("DCIM/b.jpg")), "b");
    EXPECT_TRUE(QFileInfo(mac.filePath("DCIM/empty")).isDir());

    // Adds a name to the device's listing that climbs two levels. Joined to again/DCIM it would
    // land at mac's own "escaped"; the checks look there and one level lower.
    afc->listAlso("/DCIM", {"../../escaped"});
    EXPECT_ANY_THROW(copyItemFromAFC(onPhone("/DCIM"), mac.filePath("again/DCIM")));
    EXPECT_FALSE(QFileInfo::exists(mac.filePath("escaped")));
    EXPECT_FALSE(QFileInfo::exists(mac.filePath("again/escaped")));
}

TEST_F(DeviceTemporaryCopiesTest, aWriteThatFailsLeavesTheOldFile)
{
    phone.write("Notes/n.txt", "old");
    writeDataToAFC(QByteArray(200'000, 'n'), onPhone("/Notes/n.txt"));
    EXPECT_EQ(fileBytes(phone.filePath("Notes/n.txt")), QByteArray(200'000, 'n'));
    // Empty data still has to create the file: the helper would return "<missing>" and not "" if
    // it were absent.
    writeDataToAFC({}, onPhone("/Notes/new.txt"));
    EXPECT_EQ(fileBytes(phone.filePath("Notes/new.txt")), "");

    // The device fills up halfway through the write.
    afc->writeBudget = 100'000;
    // The budget covers 100,000 of the 200,000 bytes. The old 'n' bytes must survive in full, so
    // the failed write may not have touched the file in place.
    EXPECT_ANY_THROW(writeDataToAFC(QByteArray(200'000, 'x'), onPhone("/Notes/n.txt")));
    afc->writeBudget = -1;
    EXPECT_EQ(fileBytes(phone.filePath("Notes/n.txt")), QByteArray(200'000, 'n'));
    // Hidden files are listed too, so a partial file left under a dotted name would show up here.
    EXPECT_EQ(QDir(phone.filePath("Notes")).entryList(QDir::Files | QDir::Hidden),
        (QStringList {"n.txt", "new.txt"}));
}

TEST_F(DeviceTemporaryCopiesTest, quickLookShowsADeviceFileOnceItsCopyIsThereAndMapsItBack)
{
    phone.write("DCIM/IMG_2.PNG", "png");
    AFCQuickLook& quickLook = AFCQuickLook::shared();
    int reloads = 0;
    // The object is shared and outlives this test, while the callback refers to a local counter.
    // It is therefore cleared at the end.
    quickLook.onCopyFinished = [&] { ++reloads; };
    const QUrl local = localFileURL(mac.write("x.txt", "x"));
    // A local file needs no copy and comes back as it is.
    EXPECT_EQ(quickLook.prepare(local), local);
    // The first request only starts the copy and has nothing to show. The callback tells when to
    // ask again, and the second request returns the copy.
    EXPECT_EQ(quickLook.prepare(onPhone("/DCIM/IMG_2.PNG")), std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return reloads == 1; }));
    const std::optional<QUrl> shown = quickLook.prepare(onPhone("/DCIM/IMG_2.PNG"));
    ASSERT_TRUE(shown && shown->isLocalFile());
    EXPECT_EQ(fileBytes(localFilePath(*shown)), "png");
    EXPECT_EQ(quickLook.localURL(*shown), onPhone("/DCIM/IMG_2.PNG"));

    // A copy that failed is not tried again until the panel closes.
    EXPECT_EQ(quickLook.prepare(onPhone("/DCIM/gone.png")), std::nullopt);
    // The callback runs for a failed copy as well, which brings the count to 2.
    ASSERT_TRUE(waitUntil([&] { return reloads == 2; }));
    EXPECT_EQ(quickLook.prepare(onPhone("/DCIM/gone.png")), std::nullopt);
    // No copy is running straight after the repeated request, so the failure was remembered and
    // not tried again.
    EXPECT_EQ(quickLook.copiesInFlight(), 0);
    quickLook.cleanUp();
    EXPECT_TRUE(copiesLeft().isEmpty());
    quickLook.onCopyFinished = nullptr;
}

// The copy a view plays or shows a device file from: one at a time, replaced by the next item,
// never published for an item no longer shown, removed when the view is done.
TEST_F(DeviceTemporaryCopiesTest, aViewsPreviewCopyIsPublishedReplacedAndRemoved)
{
    phone.write("DCIM/clip.mov", QByteArray(200'000, 'v'));
    phone.write("DCIM/song.m4a", "song");
    AFCLocalPreview preview;
    int changes = 0;
    int failures = 0;
    QObject::connect(&preview, &AFCLocalPreview::urlChanged, [&] { ++changes; });
    QObject::connect(&preview, &AFCLocalPreview::failed, [&] { ++failures; });

    preview.prepare(onPhone("/DCIM/clip.mov"));
    // The call returns while the copy is still under way: preparing is true and no URL is offered
    // yet.
    EXPECT_TRUE(preview.isPreparing());
    EXPECT_EQ(preview.url(), std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return preview.url().has_value(); }));
    const QString first = localFilePath(*preview.url());
    EXPECT_EQ(QFileInfo(first).fileName(), QStringLiteral("clip.mov"));
    EXPECT_EQ(fileBytes(first), QByteArray(200'000, 'v'));
    EXPECT_FALSE(afc->calledOnMainThread) << "the interface thread waited on the device";

    // The next item replaces the copy; a local file only drops it.
    preview.prepare(onPhone("/DCIM/song.m4a"));
    // The old copy is gone as soon as the call returns, before the new one is ready.
    EXPECT_FALSE(QFileInfo::exists(first));
    ASSERT_TRUE(waitUntil([&] { return preview.url().has_value(); }));
    EXPECT_EQ(fileBytes(localFilePath(*preview.url())), "song");
    preview.prepare(localFileURL(mac.write("here.mp3", "x")));
    EXPECT_EQ(preview.url(), std::nullopt);
    EXPECT_FALSE(preview.isPreparing());
    // Switching to a local file must also have removed the copy of the song.
    EXPECT_TRUE(copiesLeft().isEmpty());

    // Cancelled while the copy runs: it never shows and leaves nothing.
    preview.prepare(onPhone("/DCIM/clip.mov"));
    preview.cancel();
    // Gives a late result time to arrive. Without the pause the URL would be empty here even if
    // the cancelled copy were published afterwards.
    spinEventLoop(std::chrono::milliseconds(300));
    EXPECT_EQ(preview.url(), std::nullopt);
    EXPECT_TRUE(waitUntil([&] { return copiesLeft().isEmpty(); }));
    // Cancelling does not count as a failure.
    EXPECT_EQ(failures, 0);
    // The clip appears (1) and is dropped for the song (2), the song appears (3) and is dropped
    // for the local file (4). The cancelled copy adds nothing.
    EXPECT_EQ(changes, 4);
}

// A device unplugged in the middle of the copy: no copy is offered, the partial file goes, and the
// view hears of the failure.
TEST_F(DeviceTemporaryCopiesTest, aDeviceGoneDuringThePreviewCopyLeavesNothing)
{
    phone.write("DCIM/long.mov", QByteArray(600'000, 'l'));
    // The file has 600,000 bytes, so reading breaks off after a third of it.
    afc->readBudget = 200'000;
    AFCLocalPreview preview;
    int failures = 0;
    QObject::connect(&preview, &AFCLocalPreview::failed, [&] { ++failures; });
    preview.prepare(onPhone("/DCIM/long.mov"));
    ASSERT_TRUE(waitUntil([&] { return failures == 1; }));
    // Makes sure the failure came from the lost device and not from some other error.
    EXPECT_TRUE(afc->disconnected);
    EXPECT_EQ(preview.url(), std::nullopt);
    EXPECT_FALSE(preview.isPreparing());
    EXPECT_TRUE(copiesLeft().isEmpty());
}

// Device items dragged to another program are written out when it asks for files, off the interface
// thread, each under its own name; one that cannot be written is left out and the user is told.
TEST_F(DeviceTemporaryCopiesTest, draggedDeviceItemsAreWrittenOutForTheDropUnderTheirNames)
{
    phone.write("DCIM/100APPLE/IMG_1.JPG", "1");
    phone.write("Notes/n.txt", "n");
    States window;
    // Set before the items are written, because the error for the missing one is to appear in this
    // window. It points at a local and is reset before the test ends.
    keyWindowStates() = &window;
    Pasteboard::setPromiseWriter(writeDeviceItemsForDrop);
    std::unique_ptr<QMimeData> data(
        Pasteboard::makeDragData({onPhone("/DCIM/100APPLE"), onPhone("/gone.txt"), onPhone("/Notes/n.txt")}));
    const QList<QUrl> written = data->urls();
    // The writer may be removed only now: it has to be in place when the URLs are asked for.
    Pasteboard::setPromiseWriter(nullptr);
    EXPECT_FALSE(afc->calledOnMainThread) << "the interface thread waited on the device";
    // Three items were dragged, but gone.txt yields no URL, so index 1 is the third item, n.txt.
    // The assertion also guards the indexing below.
    ASSERT_EQ(written.size(), 2);
    EXPECT_EQ(QFileInfo(localFilePath(written[0])).fileName(), QStringLiteral("100APPLE"));
    EXPECT_EQ(fileBytes(localFilePath(written[0]) + "/IMG_1.JPG"), "1");
    EXPECT_EQ(fileBytes(localFilePath(written[1])), "n");
    EXPECT_TRUE(localFilePath(written[1]).startsWith(work.filePath("DeviceDrops/")));
    // The item that could not be written leaves no folder behind, and its error is shown.
    EXPECT_EQ(QDir(work.filePath("DeviceDrops")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 2);
    // The error may reach the window after the URLs have been returned, so the test waits for it.
    EXPECT_TRUE(waitUntil([&] { return window.showError(); }));
    EXPECT_FALSE(window.errorText.isEmpty());
    keyWindowStates() = nullptr;
}

// Links in a folder of copies, or in its place, go as links: what they lead to stays.
TEST_F(DeviceTemporaryCopiesTest, removingAFolderOfCopiesNeverFollowsALink)
{
    const QString kept = mac.write("kept/precious.txt", "mine");
    const QString folder = work.mkdir("DeviceDrops/one/Album");
    work.write("DeviceDrops/one/Album/a.jpg", "a");
    // Both links lead to a folder with a file in it, so a removal that walked through either would
    // delete precious.txt.
    ASSERT_TRUE(QFile::link(mac.filePath("kept"), folder + "/inside"));
    ASSERT_TRUE(QFile::link(mac.filePath("kept"), work.filePath("DeviceDrops/one/Album/deeper")));
    removeDeviceCopiesFolder(work.filePath("DeviceDrops/one"));
    EXPECT_FALSE(QFileInfo::exists(work.filePath("DeviceDrops/one")));
    EXPECT_EQ(fileBytes(kept), "mine");

    // Here the link stands where the folder itself would be: the link must go and its target stay.
    ASSERT_TRUE(QFile::link(mac.filePath("kept"), work.filePath("DeviceDrops/two")));
    removeDeviceCopiesFolder(work.filePath("DeviceDrops/two"));
    // isSymLink looks at the link itself, while exists() would answer for what it leads to.
    EXPECT_FALSE(QFileInfo(work.filePath("DeviceDrops/two")).isSymLink());
    EXPECT_EQ(fileBytes(kept), "mine");
    // Nothing there: nothing to do.
    removeDeviceCopiesFolder(work.filePath("DeviceDrops/none"));
    // Even the parent folder is missing here, and the call must still return without throwing.
    removeDeviceCopiesFolder(work.filePath("nowhere/none"));
}

TEST_F(DeviceTemporaryCopiesTest, aDropThatFailsRemovesItsFolderWithoutFollowingALinkInItsPlace)
{
    const QString kept = mac.write("kept/precious.txt", "mine");
    phone.write("Album/a.jpg", "a");
    bool planted = false;
    // While the album is copied its folder is moved aside for a link, then the device fails.
    afc->onOpen = [&](const QString&) {
        const QStringList drops
            = QDir(work.filePath("DeviceDrops")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        // A failed assertion leaves only this hook, not the test. planted then stays false and is
        // reported below.
        ASSERT_EQ(drops.size(), 1);
        const QString folder = work.filePath("DeviceDrops/" + drops[0]);
        // The folder has to move away first, since a link cannot be made under a taken name. Its
        // contents live on in "aside", and the cleanup meets the link instead.
        planted = QFile::rename(folder, work.filePath("aside")) && QFile::link(mac.filePath("kept"), folder);
        throw std::runtime_error("the device stopped answering");
    };
    // The result keeps one place for each requested item, so a failure is an empty value and not a
    // shorter list.
    EXPECT_EQ(writeDeviceItemsForDrop({onPhone("/Album")}), QList<std::optional<QUrl>> {std::nullopt});
    // The hook refers to the local planted, so it is dropped before the test returns.
    afc->onOpen = nullptr;
    EXPECT_TRUE(planted);
    // QDir::System adds broken links to the listing, so the planted link would be seen even if its
    // target were gone.
    EXPECT_TRUE(QDir(work.filePath("DeviceDrops"))
                    .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System)
                    .isEmpty());
    // A cleanup that followed the link would have emptied the kept folder.
    EXPECT_EQ(fileBytes(kept), "mine");
}
