/*
 * Runs the file area against a pretend device: files written under the temporary "phone" folder
 * are served by one file client, which a registered device hands to the view. The device has to be
 * registered before a node is shown, and it is unregistered before the base fixture destroys the
 * view. Listings, selections, renames and previews finish through the event loop, so the tests
 * wait on a condition before they check a result or take the next step that depends on it.
 */
#include "FilesViewFixture.h"

#include "model/devices/AFCQuickLook.h"
#include "model/devices/IDeviceManager.h"
#include "model/utilities/SharedObjects.h"
#include "support/FolderAfcClient.h"
#include "views/grid/FilesGrid.h"
#include "views/grid/MyCollectionView.h"
#include "views/common/MyTextField.h"
#include "views/list/FilesList.h"
#include "views/gallery/FilesGalleryView.h"
#include "views/gallery/GalleryStripe.h"
#include "views/quicklook/PreviewPanel.h"

#include <QDir>

// The file area on a folder of an iOS device, whose file service is a local folder here.
class FilesViewDeviceTest : public FilesViewFixture
{
protected:
    // The capitals matter: QUrl lowercases a host, so URL texts expected below read 0011aabb,
    // while the node prefix and the device manager get this spelling.
    static constexpr const char* udid = "00008030-0011AABB";

    void SetUp() override
    {
        afc = std::make_shared<FolderAfcClient>(temp.mkdir("phone"));
        connect();
    }
    void TearDown() override
    {
        // EXPECT, not ASSERT, so that a failure here still lets the device be removed and the base
        // teardown run. The device manager is shared by the whole process, and a device left in it
        // would reach the next test.
        EXPECT_FALSE(afc->calledOnMainThread) << "the interface thread waited on the device";
        IDeviceManager::shared().deviceDisconnected(QString::fromLatin1(udid));
        FilesViewFixture::TearDown();
    }

    // Makes a new device record around the same client, so a device that is disconnected and
    // connected again keeps its files and any failures set on the client.
    void connect()
    {
        auto device = std::make_shared<ConnectedIDevice>();
        device->udid = QString::fromLatin1(udid);
        device->afc = afc;
        IDeviceManager::shared().deviceConnected(device);
    }

    // The sidebar node of a device folder ("" for the device's root).
    static DirItemPtr deviceNode(
        const QString& path, const QString& prefix = QStringLiteral("idevice-%1:").arg(udid))
    {
        DirItemPtr node
            = DirItem::create({.path = path, .prefix = prefix, .name = path, .children = DirItemList()});
        node->destinationUrl = QUrl(QStringLiteral("idevice://%1%2").arg(QLatin1String(udid), path));
        return node;
    }

    // The path starts with a slash because it is appended to "phone". The file gets exactly `size`
    // bytes, which the size checks add up.
    QString put(const QString& devicePath, qsizetype size = 0)
    {
        return temp.write(QStringLiteral("phone") + devicePath, QByteArray(size, 'x'));
    }

    // F5, as the user reads the folder again.
    void reload()
    {
        // Setting the flag starts the load at once, so the wait below can't end on the old
        // listing. A failed ASSERT leaves only this helper; the calling test goes on.
        states->setRefreshFolder(true);
        ASSERT_TRUE(waitForLoad());
    }

    std::shared_ptr<FolderAfcClient> afc;
};

TEST_F(FilesViewDeviceTest, aDeviceFolderIsListedSortedWithItsCountsAndURLs)
{
    struct Case
    {
        QString folder;
        QStringList rows;
        QString firstURL;
        // The size reported while nothing is selected: the total of the folder's own files, hidden
        // ones included. /DCIM gives 20 + 10 + 5 = 35 though .hidden has no row, and the root
        // gives 1, as subfolders add nothing.
        qint64 selectedSize;
    };
    put("/DCIM/b photo.JPG", 20);
    put("/DCIM/a.txt", 10);
    put("/DCIM/.hidden", 5);
    temp.mkdir("phone/DCIM/100APPLE");
    put("/Top.txt", 1);
    temp.mkdir("phone/Empty");
    const Case cases[] = {
        {"/DCIM", {"100APPLE", "a.txt", "b photo.JPG"}, "idevice://00008030-0011aabb/DCIM/100APPLE", 35},
        {"", {"DCIM", "Empty", "Top.txt"}, "idevice://00008030-0011aabb/DCIM", 1},
        {"/Empty", {}, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder.toStdString());
        showNode(deviceNode(c.folder));
        QStringList rows = rowNames();
        // Sets leave the order out, which is checked for /DCIM at the end; the item count below
        // catches a duplicate row that a set would hide.
        EXPECT_EQ(QSet<QString>(rows.begin(), rows.end()), QSet<QString>(c.rows.begin(), c.rows.end()));
        EXPECT_EQ(states->itemCount(), c.rows.size());
        EXPECT_EQ(states->selectedSize(), c.selectedSize);
        EXPECT_EQ(states->selectedCount(), 0);
        EXPECT_FALSE(states->accessDenied());
        // An empty folder has no first URL, and first() on an empty list is not allowed.
        if (!c.rows.isEmpty()) {
            const QStringList urls = [&] {
                QStringList all;
                for (const FileItemPtr& item : model()->items())
                    all << item->url.toString(QUrl::FullyEncoded);
                // Plain text order, independent of the view's sorting: digits come before letters,
                // so 100APPLE is first in /DCIM.
                all.sort();
                return all;
            }();
            EXPECT_EQ(urls.first(), c.firstURL);
        }
        EXPECT_EQ(view->folderMonitor()->url, deviceNode(c.folder)->destinationUrl);
    }
    // Sorted by the folder's options like any folder: by name here, ascending.
    showNode(deviceNode("/DCIM"));
    // The two rows must be neighbours in this order. Were both missing, 0 would be compared with
    // -1 and the check would still fail.
    EXPECT_EQ(rowNames().indexOf("a.txt") + 1, rowNames().indexOf("b photo.JPG"));
    // As the user sees it (kept for a look with ARVENZO_SCREENSHOT_DIR set).
    if (const QString folder = qEnvironmentVariable("ARVENZO_SCREENSHOT_DIR"); !folder.isEmpty())
        EXPECT_TRUE(view->grab().save(folder + "/device-folder.png"));
}

TEST_F(FilesViewDeviceTest, aReloadKeepsTheSelectedItemsThatAreStillThere)
{
    // Sizes 1, 2 and 4 give each combination its own sum, so a selected size of 1 can only mean
    // a.txt.
    put("/Docs/a.txt", 1);
    put("/Docs/b.txt", 2);
    put("/Docs/c.txt", 4);
    showNode(deviceNode("/Docs"));
    clickRow(rowOf("a.txt"));
    clickRow(rowOf("b.txt"), Qt::ControlModifier);
    ASSERT_TRUE(waitUntil([&] { return selectedNames() == QStringList {"a.txt", "b.txt"}; }));

    // Removed straight from the folder behind the client, not by a command of the view.
    QFile::remove(afc->localPath("/Docs/b.txt"));
    reload();
    EXPECT_EQ(selectedNames(), QStringList {"a.txt"});
    EXPECT_EQ(states->selectedSize(), 1);
    EXPECT_EQ(states->selectedCount(), 1);
    EXPECT_EQ(rowNames().size(), 2);
}

TEST_F(FilesViewDeviceTest, aFailedListingOrAGoneDeviceEmptiesTheAreaWithoutAnError)
{
    put("/Docs/a.txt", 3);
    put("/Docs/b.txt", 4);
    showNode(deviceNode("/Docs"));
    clickRow(rowOf("a.txt"));
    ASSERT_TRUE(waitUntil([&] { return selectedNames() == QStringList {"a.txt"}; }));

    // The listing fails: the list goes, the line on standard output says why, the selection stays.
    afc->failPath("/Docs");
    testing::internal::CaptureStdout();
    reload();
    // Reached even if the reload's ASSERT fails, so the capture always ends before the checks.
    const std::string output = testing::internal::GetCapturedStdout();
    EXPECT_NE(output.find("updateIDeviceFiles: "), std::string::npos) << output;
    EXPECT_TRUE(rowNames().isEmpty());
    EXPECT_EQ(states->itemCount(), 0);
    EXPECT_FALSE(states->accessDenied());
    EXPECT_EQ(states->selectedCount(), 1);

    // The device is gone: the counts and the selection are reset too.
    IDeviceManager::shared().deviceDisconnected(QString::fromLatin1(udid));
    // The failure set for /Docs is still in force, so the different outcome comes from the missing
    // device alone.
    reload();
    EXPECT_TRUE(rowNames().isEmpty());
    EXPECT_EQ(states->itemCount(), 0);
    EXPECT_EQ(states->selectedCount(), 0);
    EXPECT_EQ(states->selectedSize(), 0);
    EXPECT_TRUE(states->selection().isEmpty());
    EXPECT_FALSE(states->accessDenied());
    EXPECT_TRUE(model()->isConsistent());

    // Back again: the folder is listed as before.
    afc->clearFailures();
    connect();
    reload();
    EXPECT_EQ(rowNames().size(), 2);
}

TEST_F(FilesViewDeviceTest, onlyAWellFormedDevicePrefixIsListed)
{
    showNode(deviceNode("/Docs"));
    // The first prefix lacks the closing colon, the second has the colon but no device id. Both
    // are refused by the return value, without a listing to wait for.
    for (const QString& prefix : {QStringLiteral("idevice-%1").arg(udid), QStringLiteral("idevice-:")})
        EXPECT_FALSE(view->updateFiles(deviceNode("/Docs", prefix), false)) << prefix.toStdString();
    EXPECT_TRUE(view->updateFiles(deviceNode("/Docs"), false));
    EXPECT_TRUE(waitForLoad());
}

// A name edited in the table renames the item on the device, and undo gives the old name back.
TEST_F(FilesViewDeviceTest, aNameEditedInTheTableRenamesTheItemOnTheDevice)
{
    put("/DCIM/IMG_1.JPG", 3);
    showNode(deviceNode("/DCIM"));
    // A raw pointer to this test's states, set back to null at the end because the teardown
    // destroys them.
    keyWindowStates() = states.get();
    table()->setFocus();
    clickRow(rowOf("IMG_1.JPG"));
    QTest::keyClick(table(), Qt::Key_F2);
    MyTextField* editor = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        // The field appears some time after F2, so the search is repeated until a visible one
        // turns up; hidden fields are passed over.
        for (MyTextField* field : table()->findChildren<MyTextField*>())
            editor = field->isVisible() ? field : editor;
        return editor != nullptr;
    }));
    // Typing must replace the whole name with its extension, whatever part was selected when
    // editing began.
    editor->selectAll();
    QTest::keyClicks(editor, "Beach.JPG");
    QTest::keyClick(editor, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(afc->localPath("/DCIM/Beach.JPG")); }));
    EXPECT_FALSE(QFileInfo::exists(afc->localPath("/DCIM/IMG_1.JPG")));
    // The renamed file can exist before the undo step is registered, so this needs a wait of its
    // own.
    ASSERT_TRUE(waitUntil([&] { return states->undoManager.canUndo(); }));
    states->undoManager.undo();
    EXPECT_TRUE(waitUntil([&] { return QFileInfo::exists(afc->localPath("/DCIM/IMG_1.JPG")); }));
    keyWindowStates() = nullptr;
}

// Space in each view brings the Quick Look panel up on a device file: it shows the file's local copy
// once that is made, knows it as the device item, and the copies go when the panel closes.
TEST_F(FilesViewDeviceTest, quickLookShowsADeviceFileFromEveryViewThroughItsCopy)
{
    temp.write("phone/notes.txt", "written on the phone");
    put("/other.txt", 3);
    TempDir workFolder;
    WorkingFolders& working = workingFolders();
    const auto saved = working.appWorkFolderURL();
    working.set(working.privateTrashFolderURL(), QUrl::fromLocalFile(workFolder.path()),
        working.favoritesFolderURL());
    // Declared after the work folder, so it runs first on leaving, even after a failed ASSERT: the
    // panel closes and the old folder is set again while the temporary one still exists. The view
    // type is removed from the shared preferences because the base teardown doesn't clear that
    // key.
    const auto restore = qScopeGuard([&] {
        if (PreviewPanel::sharedExists())
            PreviewPanel::shared()->close();
        working.set(working.privateTrashFolderURL(), saved, working.favoritesFolderURL());
        Preferences::shared().storage().remove(QStringLiteral("fileView"));
    });
    showNode(deviceNode(""));
    const QUrl deviceFile(QStringLiteral("idevice://%1/notes.txt").arg(QLatin1String(udid)));
    const struct
    {
        FileViewType type;
        // A function, so the widget is looked up only after the window has switched to its view
        // type.
        std::function<QWidget*()> widget;
    } views[] = {
        {FileViewType::Table, [&] { return static_cast<QWidget*>(table()); }},
        {FileViewType::List, [&] { return static_cast<QWidget*>(view->listView()); }},
        {FileViewType::Icons, [&] { return static_cast<QWidget*>(view->gridHost()->collectionView()); }},
        {FileViewType::Gallery, [&] { return static_cast<QWidget*>(view->galleryHost()->strip()); }},
    };
    for (const auto& shown : views) {
        SCOPED_TRACE(int(shown.type));
        states->setViewType(shown.type);
        QWidget* widget = shown.widget();
        ASSERT_TRUE(waitUntil([&] { return widget->isVisible(); }));
        const QModelIndex index = model()->index(rowOf(QStringLiteral("notes.txt")), 0);
        // Selecting through the model's own selection model works the same for all four views,
        // with no click position to work out.
        model()->selectionModel()->select(
            index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        ASSERT_TRUE(waitUntil([&] { return selectedNames() == QStringList {QStringLiteral("notes.txt")}; }));
        widget->setFocus();
        QTest::keyClick(widget, Qt::Key_Space);
        PreviewPanel* panel = PreviewPanel::shared();
        // The panel can be visible before the copy is ready, so the wait also asks for a local URL
        // and the file's text.
        ASSERT_TRUE(waitUntil([&] {
            return panel->isVisible() && panel->currentPreviewItem().isLocalFile()
                && panel->shownContent().text == QStringLiteral("written on the phone");
        }));
        EXPECT_TRUE(panel->currentPreviewItem().toLocalFile().startsWith(workFolder.path()));
        // The copy's local URL must lead back to the device item it was made from.
        EXPECT_EQ(AFCQuickLook::shared().localURL(panel->currentPreviewItem()), deviceFile);
        panel->close();
        // Waiting for the folder to empty also means the next view can't pass on a copy left by
        // this one.
        EXPECT_TRUE(waitUntil([&] {
            return QDir(workFolder.filePath("DeviceCopies")).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot);
        }));
    }
}
