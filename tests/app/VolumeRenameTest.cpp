#include "WindowFixture.h"

#include "SessionBus.h"
#include "model/operations/FileOperation.h"
#include "platform/Volumes.h"
#include "views/sidebar/MyOutlineView.h"
#include "views/sidebar/MyTextField2.h"
#include "views/sidebar/TreeViewController.h"
#include "views/sidebar/TreeViewDataSource.h"

#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVirtualObject>

#include <memory>
#include <vector>

namespace {

using UDisksInterfaces = QMap<QString, QVariantMap>;
using UDisksObjects = QMap<QDBusObjectPath, UDisksInterfaces>;

const QString blockPath = QStringLiteral("/org/freedesktop/UDisks2/block_devices/sdb1");
const QString drivePath = QStringLiteral("/org/freedesktop/UDisks2/drives/Stick");

// UDisks2 as far as a volume's label goes: one USB stick's partition mounted at `mountPoint`, the
// object manager that lists it, and Filesystem.SetLabel, which records each call and takes the label
// unless told to refuse.
class FakeUDisks : public QDBusVirtualObject
{
public:
    struct Call
    {
        QString path;
        QString signature;
        QString label;
        QVariantMap options;
    };

    QString mountPoint;
    QString label = QStringLiteral("USB STICK");
    QString type = QStringLiteral("ext4");
    bool readOnly = false;
    QString refusal;
    QList<Call> calls;

    QString introspect(const QString&) const override { return {}; }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        if (message.interface() == QLatin1String("org.freedesktop.DBus.ObjectManager")
            && message.member() == QLatin1String("GetManagedObjects")) {
            connection.send(message.createReply(QVariant::fromValue(objects())));
            return true;
        }
        if (message.interface() == QLatin1String("org.freedesktop.UDisks2.Filesystem")
            && message.member() == QLatin1String("SetLabel")) {
            const QVariantList arguments = message.arguments();
            calls.append({message.path(), message.signature(), arguments.value(0).toString(),
                qdbus_cast<QVariantMap>(arguments.value(1))});
            if (!refusal.isEmpty()) {
                connection.send(message.createErrorReply(
                    QStringLiteral("org.freedesktop.UDisks2.Error.Failed"), refusal));
                return true;
            }
            label = arguments.value(0).toString();
            connection.send(message.createReply());
            return true;
        }
        return false;
    }

private:
    UDisksObjects objects() const
    {
        const QVariantMap block {{QStringLiteral("IdLabel"), label}, {QStringLiteral("IdType"), type},
            {QStringLiteral("ReadOnly"), readOnly},
            {QStringLiteral("Drive"), QVariant::fromValue(QDBusObjectPath(drivePath))}};
        const QVariantMap filesystem {{QStringLiteral("MountPoints"),
            QVariant::fromValue(QList<QByteArray> {QFile::encodeName(mountPoint) + '\0'})}};
        const QVariantMap drive {{QStringLiteral("Removable"), true}, {QStringLiteral("Ejectable"), true}};
        return {{QDBusObjectPath(blockPath),
                    {{QStringLiteral("org.freedesktop.UDisks2.Block"), block},
                        {QStringLiteral("org.freedesktop.UDisks2.Filesystem"), filesystem}}},
            {QDBusObjectPath(drivePath), {{QStringLiteral("org.freedesktop.UDisks2.Drive"), drive}}}};
    }
};

// A window whose sidebar shows one external volume, a folder of the temporary folder mounted by the
// test's own mount table, with UDisks2 answering on a private bus.
class VolumeRenameTest : public WindowFixture
{
protected:
    void SetUp() override
    {
        WindowFixture::SetUp();
        qDBusRegisterMetaType<QList<QByteArray>>();
        qDBusRegisterMetaType<UDisksInterfaces>();
        qDBusRegisterMetaType<UDisksObjects>();
        ASSERT_TRUE(bus.isRunning());
        mountPoint = temp.mkdir(QStringLiteral("media/stick"));
        udisks.mountPoint = mountPoint;
        const QString table = temp.write(QStringLiteral("mountinfo"),
            QStringLiteral("1 0 8:1 / / rw - ext4 /dev/sda1 rw\n"
                           "100 1 8:17 / %1 rw - ext4 /dev/sdb1 rw\n")
                .arg(mountPoint)
                .toUtf8());
        volumes = std::make_unique<Volumes>(table, std::chrono::hours(1));
        Volumes::setShared(volumes.get());
    }

    void TearDown() override
    {
        WindowFixture::TearDown();
        Volumes::setShared(nullptr);
        // A sidebar read still running on a worker may be reading this table: it lives on with the
        // process, as the real one does.
        static std::vector<std::unique_ptr<Volumes>> retired;
        retired.push_back(std::move(volumes));
        if (service.isConnected()) {
            service.unregisterObject(
                QStringLiteral("/org/freedesktop/UDisks2"), QDBusConnection::UnregisterTree);
            service.unregisterService(QStringLiteral("org.freedesktop.UDisks2"));
        }
    }

    // Starts the service (unless the machine is to have none) and reads its facts.
    void startUDisks(bool running = true)
    {
        if (running) {
            service = bus.connect();
            ASSERT_TRUE(service.registerVirtualObject(
                QStringLiteral("/org/freedesktop/UDisks2"), &udisks, QDBusConnection::SubPath));
            ASSERT_TRUE(service.registerService(QStringLiteral("org.freedesktop.UDisks2")));
        }
        volumes->setBus(bus.connect());
        if (running)
            ASSERT_TRUE(waitUntil([&] { return volumes->deviceInfo(mountPoint).has_value(); }));
        else
            spinEventLoop(std::chrono::milliseconds(100));
    }

    // The window with the volume's row in its sidebar.
    void openWithVolume()
    {
        DirTree::shared().volumePlaces = {temp.filePath(QStringLiteral("media"))};
        DirTree::shared().addMountedVolumes();
        window = openWindow();
        activate(window);
        outline = window->currentContent()->findChild<MyOutlineView*>();
        ASSERT_TRUE(outline);
        ASSERT_TRUE(waitUntil([&] { return row().isValid(); }));
    }

    DirItemPtr volumeNode() const
    {
        for (const DirItemPtr& node : DirTree::shared().allData) {
            if (node->isVolume && node->path == mountPoint)
                return node;
        }
        return nullptr;
    }

    QModelIndex row() const
    {
        const DirItemPtr node = volumeNode();
        TreeViewDataSource* source = outline ? outline->dataSource() : nullptr;
        return node && source ? source->indexOf(node) : QModelIndex();
    }

    // The "Rename" item of the volume's context menu as a right click shows it; null when absent.
    // `choose` chooses it when it is there and enabled.
    bool menuOffersRename(bool choose = false)
    {
        std::unique_ptr<QMenu> menu(outline->menuForPosition(outline->visualRect(row()).center()));
        if (!menu)
            return false;
        // Open, as a right click leaves it, while its items are validated and chosen.
        outline->setIsShowingMenu(true);
        emit menu->aboutToShow();
        QAction* rename = nullptr;
        for (QAction* item : menu->actions()) {
            if (item->text().remove(QLatin1Char('&')) == QLatin1String("Rename") && item->isVisible())
                rename = item;
        }
        const bool enabled = rename && rename->isEnabled();
        if (choose && enabled)
            rename->trigger();
        outline->setIsShowingMenu(false);
        return enabled;
    }

    // The name of the volume's row.
    QString shownName() const { return row().data().toString(); }

    SessionBus bus;
    QDBusConnection service {QString()};
    FakeUDisks udisks;
    std::unique_ptr<Volumes> volumes;
    QString mountPoint;
    BrowserWindow* window = nullptr;
    MyOutlineView* outline = nullptr;
};

} // namespace

// Rename on an external volume edits its name in place; the new name becomes the file system's label
// through UDisks2, the row shows it, and Undo puts the old label back.
TEST_F(VolumeRenameTest, renamingAVolumeSetsItsLabelThroughUDisksAndUndoSetsItBack)
{
    startUDisks();
    openWithVolume();
    EXPECT_EQ(shownName(), QStringLiteral("USB STICK"));
    ASSERT_TRUE(menuOffersRename(true));
    auto* field = outline->viewport()->findChild<MyTextField2*>();
    ASSERT_TRUE(field);
    EXPECT_EQ(field->text(), QStringLiteral("USB STICK"));
    // The field hides the row's name under it.
    EXPECT_EQ(field->palette().color(QPalette::Base).alpha(), 255);
    EXPECT_TRUE(waitUntil([&] { return field->selectedText() == QLatin1String("USB STICK"); }));
    QTest::keyClicks(field, QStringLiteral("Backup"));
    keepScreenshot(window->grab().toImage(), QStringLiteral("volume-rename-editing"));
    QTest::keyClick(field, Qt::Key_Return);

    ASSERT_TRUE(waitUntil([&] { return udisks.calls.size() == 1; }));
    EXPECT_EQ(udisks.calls.first().path, blockPath);
    EXPECT_EQ(udisks.calls.first().signature, QStringLiteral("sa{sv}"));
    EXPECT_EQ(udisks.calls.first().label, QStringLiteral("Backup"));
    EXPECT_TRUE(udisks.calls.first().options.isEmpty());
    EXPECT_TRUE(waitUntil([&] { return shownName() == QLatin1String("Backup"); }))
        << shownName().toStdString();
    keepScreenshot(window->grab().toImage(), QStringLiteral("volume-renamed"));

    States* states = statesOf(window);
    ASSERT_TRUE(waitUntil([&] { return states->undoManager.canUndo(); }));
    states->undoManager.undo();
    ASSERT_TRUE(waitUntil([&] { return udisks.calls.size() == 2; }));
    EXPECT_EQ(udisks.calls.last().label, QStringLiteral("USB STICK"));
    EXPECT_TRUE(waitUntil([&] { return shownName() == QLatin1String("USB STICK"); }));

    // Redo is the undone rename's own step.
    ASSERT_TRUE(waitUntil([&] { return states->undoManager.canRedo(); }));
    states->undoManager.redo();
    ASSERT_TRUE(waitUntil([&] { return udisks.calls.size() == 3; }));
    EXPECT_EQ(udisks.calls.last().label, QStringLiteral("Backup"));
}

// A refused label is said and leaves nothing to undo.
TEST_F(VolumeRenameTest, aRefusedLabelIsReportedAndNotUndoable)
{
    udisks.refusal = QStringLiteral("Not authorized to change the label");
    startUDisks();
    openWithVolume();
    States* states = statesOf(window);
    FileOperation(states).renameVolumeOrItem(QUrl::fromLocalFile(mountPoint), QStringLiteral("Backup"));
    ASSERT_TRUE(waitUntil([&] { return states->showError(); }));
    EXPECT_TRUE(states->errorText.contains(udisks.refusal)) << states->errorText.toStdString();
    EXPECT_TRUE(waitUntil([&] { return !states->undoManager.canUndo(); }));
    EXPECT_EQ(udisks.calls.size(), 1);
    EXPECT_EQ(shownName(), QStringLiteral("USB STICK"));
}

// Rename is offered only where the label can be written: not without UDisks2, not on a read-only
// device, not on a file system without a label.
TEST_F(VolumeRenameTest, renameIsOfferedOnlyWhereTheLabelCanBeSet)
{
    const struct
    {
        const char* name;
        bool running;
        const char* type;
        bool readOnly;
        bool offered;
    } cases[] = {
        {"writable ext4", true, "ext4", false, true},
        {"writable vfat", true, "vfat", false, true},
        {"read-only device", true, "ext4", true, false},
        {"CD file system", true, "iso9660", false, false},
        {"no UDisks2", false, "ext4", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        udisks.type = QString::fromLatin1(c.type);
        udisks.readOnly = c.readOnly;
        startUDisks(c.running);
        openWithVolume();
        EXPECT_EQ(menuOffersRename(), c.offered);
        EXPECT_EQ(volumeNode()->canRename(), c.offered);
        window->close();
        spinEventLoop(std::chrono::milliseconds(30));
        if (service.isConnected()) {
            service.unregisterObject(
                QStringLiteral("/org/freedesktop/UDisks2"), QDBusConnection::UnregisterTree);
            service.unregisterService(QStringLiteral("org.freedesktop.UDisks2"));
        }
        DirTree::resetShared();
    }
}

// Undo after the volume went away labels nothing: another device may be mounted there by then.
TEST_F(VolumeRenameTest, undoAfterTheVolumeWentAwayDoesNothing)
{
    startUDisks();
    openWithVolume();
    States* states = statesOf(window);
    bool renamed = false;
    FileOperation(states).renameVolumeOrItem(
        QUrl::fromLocalFile(mountPoint), QStringLiteral("Backup"), [&](bool done) { renamed = done; });
    ASSERT_TRUE(waitUntil([&] { return renamed; }));

    udisks.mountPoint.clear();
    temp.write(QStringLiteral("mountinfo"), "1 0 8:1 / / rw - ext4 /dev/sda1 rw\n");
    volumes->refresh();
    ASSERT_TRUE(waitUntil([&] { return !volumes->deviceInfo(mountPoint); }));
    ASSERT_TRUE(states->undoManager.canUndo());
    states->undoManager.undo();
    spinEventLoop(std::chrono::milliseconds(200));
    EXPECT_EQ(udisks.calls.size(), 1);
}
