#include "views/network/NetworkSheet.h"

#include "model/dirs/DirItem.h"
#include "model/dirs/DirTree.h"
#include "model/dirs/TreePaths.h"
#include "model/dirs/WindowNavigation.h"
#include "model/network/ConnectedShares.h"
#include "model/network/SambaShares.h"
#include "model/network/ServiceDiscovery.h"
#include "model/prefs/Preferences.h"
#include "model/prefs/States.h"
#include "platform/FileSystem.h"
#include "platform/NetworkMount.h"
#include "views/common/FileCommands.h"
#include "views/pathbar/PathComponents.h"
#include "views/sidebar/DirsView.h"
#include "views/sidebar/MyOutlineView.h"
#include "views/sidebar/TreeViewController.h"
#include "views/sidebar/TreeViewDataSource.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QTcpServer>
#include <QTest>

namespace {

// Shares of the test's own Samba server mounted through gvfs by another program (`gio mount`, as a
// file chooser or a terminal does), before the tree is made and while it runs.
class MountedShares : public SambaShares
{
protected:
    void SetUp() override
    {
        SambaShares::SetUp();
        if (HasFatalFailure())
            return;
        Preferences::shared().setNetHistory({});
        DirTree::resetShared();
        lastKeyWindowStates() = &states;
    }
    void TearDown() override
    {
        gio({"mount", "-u", share("guest").toString()});
        waitUntil([] { return !guestFolder(); }, std::chrono::seconds(20));
        lastKeyWindowStates() = nullptr;
        DirTree::resetShared();
        Preferences::shared().setNetHistory({});
    }

    // Runs the desktop's own gio command on the server's bus; whether it succeeded.
    static bool gio(const QStringList& arguments)
    {
        QProcess gio;
        gio.start(QStringLiteral("gio"), arguments);
        gio.closeWriteChannel();
        const bool ended = gio.waitForFinished(60000);
        return ended && gio.exitStatus() == QProcess::NormalExit && gio.exitCode() == 0;
    }

    // The guest share's folder in gvfs's FUSE mount, when it is mounted.
    static std::optional<QString> guestFolder()
    {
        const QString bridge = qEnvironmentVariable("XDG_RUNTIME_DIR") + QStringLiteral("/gvfs");
        for (const QString& name : QDir(bridge).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            if (name.contains(QStringLiteral("share=guest")))
                return bridge + u'/' + name;
        }
        return std::nullopt;
    }

    static bool mountGuestElsewhere()
    {
        // gvfs's FUSE folder names a new share a moment before its files can be read.
        return gio({"mount", "-a", share("guest").toString()})
            && waitUntil(
                [] {
                    const std::optional<QString> folder = guestFolder();
                    return folder && QFile::exists(*folder + QStringLiteral("/hello.txt"));
                },
                std::chrono::seconds(20));
    }

    static DirItemPtr guestRoot()
    {
        for (const DirItemPtr& root : DirTree::shared().allData) {
            if (!root->isUnmounted && root->path.contains(QStringLiteral("share=guest")))
                return root;
        }
        return nullptr;
    }

    States states {Preferences::shared()};
};

// A share another program mounted before the start is in the sidebar as the share: named as the
// desktop names it, a volume that ejects as a drive does (its row's menu, File › Eject), its own
// section for its folders, and a path bar that begins at it; the folder gvfs keeps shares in is no
// drive. Ejected from the sidebar, it leaves the server and the tree.
TEST_F(MountedShares, aShareMountedBeforeTheStartIsListedAsAShareAndEjectsAsADrive)
{
    ASSERT_TRUE(mountGuestElsewhere());
    const QString folder = *guestFolder();
    DirTree& tree = DirTree::shared();
    tree.addMountedVolumes();
    ASSERT_TRUE(waitUntil([] { return guestRoot() != nullptr; }, std::chrono::seconds(20)));
    const DirItemPtr root = guestRoot();
    EXPECT_EQ(root->path, folder);
    EXPECT_EQ(root->name, std::optional<QString>(QStringLiteral("guest on 127.0.0.1")));
    EXPECT_EQ(root->nodeType, QStringLiteral("nd"));
    EXPECT_TRUE(root->isVolume);
    EXPECT_TRUE(root->isEjectable);
    EXPECT_EQ(root->remountUrl, std::optional<QUrl>(share("guest")));
    // File › Eject finds it.
    EXPECT_EQ(ejectableVolumeAt(root->destinationUrl), root);
    // The history learns it, as it learns the shares this program mounts.
    EXPECT_TRUE(networkHistoryIndex(share("guest"), std::nullopt).has_value());

    // The folder that holds the shares is no drive.
    const QString bridge = QFileInfo(folder).path();
    const DirItemPtr holder = DirItem::create({.path = bridge, .prefix = QString()});
    EXPECT_FALSE(holder->isVolume);
    EXPECT_FALSE(holder->isEjectable);

    // The window's folders in it are found under its item, not under the computer's folders.
    const std::optional<TreePathChoice> choice
        = chooseTreeSection(tree.allData, tree.prefixes, folder, false);
    ASSERT_TRUE(choice);
    EXPECT_EQ(choice->prefix, root->prefix);
    const QList<PathComp> comps = buildPathComps(localFileURL(folder + QStringLiteral("/hello.txt")));
    ASSERT_EQ(comps.size(), 2);
    EXPECT_EQ(comps[0].title, QStringLiteral("guest on 127.0.0.1"));
    EXPECT_EQ(comps[1].title, QStringLiteral("hello.txt"));

    // Chosen in the sidebar, File › Eject ejects it.
    WindowNavigation navigation(&states);
    DirsView sidebar(&states, &navigation);
    sidebar.resize(300, 600);
    sidebar.show();
    MyOutlineView* outline = sidebar.outlineView();
    ASSERT_TRUE(waitUntil([&] { return outline->dataSource()->indexOf(root).isValid(); }));
    outline->setCurrentIndex(outline->dataSource()->indexOf(root));
    ASSERT_TRUE(sidebar.respondsToAction(Command::eject));
    EXPECT_TRUE(sidebar.validateAction(Command::eject));
    sidebar.performAction(Command::eject, {});
    EXPECT_TRUE(waitUntil([] { return !guestFolder() && !guestRoot(); }, std::chrono::seconds(30)));
}

// Shares another program mounts and unmounts while the program runs come and go in the sidebar.
TEST_F(MountedShares, sharesMountedElsewhereComeAndGoInTheSidebar)
{
    DirTree& tree = DirTree::shared();
    tree.addMountedVolumes();
    ASSERT_TRUE(waitUntil([&] { return tree.pendingVolumeEvents() == 0; }, std::chrono::seconds(20)));
    EXPECT_FALSE(guestRoot());
    ASSERT_TRUE(mountGuestElsewhere());
    EXPECT_TRUE(waitUntil([] { return guestRoot() != nullptr; }, std::chrono::seconds(20)));
    ASSERT_TRUE(gio({"mount", "-u", share("guest").toString()}));
    EXPECT_TRUE(waitUntil([] { return guestRoot() == nullptr; }, std::chrono::seconds(20)));
}

// A share mounted already opens from the connect sheet's list: chosen with a click, Connect shows
// it in the window; a double click does the same.
TEST_F(MountedShares, aMountedShareInTheSheetsListOpens)
{
    ASSERT_TRUE(mountGuestElsewhere());
    const QString folder = *guestFolder();
    const NetworkEntry2 entry {"Guest", share("guest"), false, std::nullopt, std::nullopt};
    Preferences::shared().setNetHistory({entry});
    for (const bool twice : {false, true}) {
        SCOPED_TRACE(twice ? "double click" : "click, then Connect");
        states.setReplacePath(QString());
        NetworkSheet sheet(&states, nullptr);
        sheet.show();
        ASSERT_TRUE(waitUntil([&] { return sheet.hasScannedVolumes(); }, std::chrono::seconds(30)));
        QWidget* row = sheet.historyPanel()->findChild<QWidget*>(QStringLiteral("historyRow"));
        ASSERT_TRUE(row);
        if (twice) {
            QTest::mouseDClick(row, Qt::LeftButton, {}, QPoint(row->width() / 2, row->height() / 2));
        } else {
            QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(row->width() / 2, row->height() / 2));
            ASSERT_TRUE(waitUntil([&] { return sheet.selectedEntry().has_value(); }));
            EXPECT_TRUE(sheet.connectButton()->isEnabled());
            sheet.connectButton()->click();
        }
        EXPECT_TRUE(waitUntil([&] { return !states.replacePath().isEmpty(); }, std::chrono::seconds(20)));
        EXPECT_EQ(QDir::cleanPath(states.replacePath()), folder);
        EXPECT_FALSE(sheet.isVisible());
    }
}

// Only a server's name typed in the connect sheet lists that server's shares to choose from, and the
// share chosen is mounted; where no server answers, the sheet says so and stays open.
TEST_F(MountedShares, aServerTypedAloneListsItsSharesOrSaysWhyNot)
{
    NetworkMount::shared().setAskers(
        [](const QUrl&, const MountCredentialRequest&, std::function<void(MountCredentials)> reply) {
            MountCredentials answer;
            answer.anonymous = true;
            reply(answer);
        },
        {});
    std::vector<QUrl> handedOn;
    NetworkMounter::shared().handOff = [&handedOn](const QUrl& url) { handedOn.push_back(url); };
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    const quint16 nobody = probe.serverPort();
    probe.close();

    NetworkSheet sheet(&states, nullptr);
    sheet.show();
    sheet.selectService(manualEntryService());
    const auto asked = [&](quint16 port) {
        sheet.addressField()->setText(QStringLiteral("127.0.0.1:%1").arg(port));
        sheet.connectButton()->click();
        return waitUntil(
            [&] {
                return !sheet.isVisible() || sheet.serverShares()->isVisible()
                    || (sheet.serverProblem()->isVisible()
                        && !sheet.serverProblem()->text().startsWith(QStringLiteral("Looking")));
            },
            std::chrono::seconds(30));
    };
    ASSERT_TRUE(asked(nobody));
    EXPECT_TRUE(sheet.isVisible());
    EXPECT_FALSE(sheet.serverShares()->isVisible());
    EXPECT_TRUE(sheet.serverProblem()->text().contains(QStringLiteral("127.0.0.1")))
        << sheet.serverProblem()->text().toStdString();

    ASSERT_TRUE(asked(SambaServer::port));
    ASSERT_TRUE(sheet.isVisible());
    ASSERT_TRUE(sheet.serverShares()->isVisible()) << sheet.serverProblem()->text().toStdString();
    QStringList listed;
    for (int row = 0; row < sheet.serverShares()->count(); ++row)
        listed << sheet.serverShares()->item(row)->text();
    listed.sort();
    EXPECT_EQ(listed, QStringList({"guest", "public", "secret"}));
    sheet.serverShares()->setCurrentItem(sheet.serverShares()->findItems("guest", Qt::MatchExactly).value(0));
    sheet.connectButton()->click();
    EXPECT_FALSE(sheet.isVisible());
    ASSERT_TRUE(waitUntil([&] { return !states.replacePath().isEmpty(); }, std::chrono::seconds(30)))
        << states.errorText.toStdString() << " " << guestFolder().value_or(QString()).toStdString();
    EXPECT_EQ(QDir::cleanPath(states.replacePath()), guestFolder().value_or(QString()));
    EXPECT_TRUE(handedOn.empty());
    NetworkMounter::shared().handOff = {};
    NetworkMount::shared().setAskers({}, {});
}

} // namespace
