#include "WindowFixture.h"

#include "views/network/NetworkSheet.h"

#include "model/prefs/Preferences.h"
#include "model/network/NetworkMounter.h"
#include "views/sidebar/MyOutlineView.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QToolButton>

namespace {

class NetworkSheetTest : public WindowFixture
{
protected:
    NetworkSheet* openSheet(BrowserWindow* window)
    {
        activate(window);
        statesOf(window)->setShowNetwork(true);
        NetworkSheet* sheet = nullptr;
        EXPECT_TRUE(waitUntil([&] {
            sheet = window->findChild<NetworkSheet*>();
            return sheet && sheet->isVisible();
        }));
        return sheet;
    }
};

// Connect is offered only for an address with a host; it asks for the mount, closes the sheet at
// once, and a share that cannot be reached is reported in the window afterwards.
TEST_F(NetworkSheetTest, anAddressWithAHostIsMountedAndAFailureIsShownAfterwards)
{
    BrowserWindow* window = openWindow();
    States* states = statesOf(window);
    NetworkSheet* sheet = openSheet(window);
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->schemePicker()->currentText(), QStringLiteral("smb://"));
    EXPECT_FALSE(sheet->connectButton()->isEnabled());
    // Nothing is chosen at first; choosing the manual entry shows the address row.
    EXPECT_FALSE(sheet->manualAddressRow()->isVisible());
    sheet->selectService(MountableService {});
    EXPECT_TRUE(sheet->manualAddressRow()->isVisible());
    const struct
    {
        const char* address;
        bool usable;
    } cases[] = {{"", false}, {"/share", false}, {"server/share", true}, {"user@server:445/share", true},
        {"smb://server", true}, {"bad host/share", false}};
    for (const auto& c : cases) {
        sheet->addressField()->setText(QString::fromUtf8(c.address));
        EXPECT_EQ(sheet->connectButton()->isEnabled(), c.usable) << c.address;
    }
    sheet->addressField()->setText(QStringLiteral("server/share"));
    EXPECT_EQ(sheet->shareURL(), QUrl(QStringLiteral("smb://server/share")));
    keepScreenshot(sheet->grab().toImage(), QStringLiteral("network-sheet"));

    QTest::keyClick(sheet->addressField(), Qt::Key_Escape);
    EXPECT_TRUE(waitUntil([&] { return !window->findChild<NetworkSheet*>() && !states->showNetwork(); }));
    EXPECT_FALSE(states->didRequestMount);

    sheet = openSheet(window);
    ASSERT_TRUE(sheet);
    sheet->selectService(MountableService {});
    sheet->addressField()->setText(QStringLiteral("arvenzo-test.invalid/share"));
    QTest::mouseClick(sheet->connectButton(), Qt::LeftButton);
    // Set before the mount starts; the failure clears it again.
    EXPECT_TRUE(states->didRequestMount);
    EXPECT_TRUE(waitUntil([&] { return !window->findChild<NetworkSheet*>() && !states->showNetwork(); }));
    ASSERT_TRUE(waitUntil([&] { return states->showError(); }, std::chrono::seconds(60)));
    EXPECT_FALSE(states->didRequestMount);
    EXPECT_TRUE(states->errorText.contains(QStringLiteral("arvenzo-test.invalid")))
        << states->errorText.toStdString();
    QTest::keyClick(window->findChild<QMessageBox*>(), Qt::Key_Return);
    EXPECT_TRUE(waitUntil([&] { return !states->showError(); }));
}

// Servers found on the network are listed before the manual entry and connected to as found.
TEST_F(NetworkSheetTest, aServerFoundOnTheNetworkIsListedAndConnectedTo)
{
    BrowserWindow* window = openWindow();
    States* states = statesOf(window);
    NetworkSheet* sheet = openSheet(window);
    ASSERT_TRUE(sheet);
    // Opening the sheet started looking afresh: only the manual entry so far.
    EXPECT_EQ(states->networkList(), QSet<MountableService> {MountableService {}});
    const MountableService filer {"Filer", "smb", "arvenzo-test.invalid:4450"};
    const MountableService archive {"Archive", "nfs", "192.0.2.1"};
    states->setNetworkList({MountableService {}, filer, archive});
    QStringList rows;
    for (int i = 0; i < sheet->serviceList()->count(); ++i)
        rows << sheet->serviceList()->item(i)->text();
    EXPECT_EQ(rows, (QStringList {"Archive [nfs]", "Filer [smb]", "Enter address manually"}));
    sheet->selectService(filer);
    EXPECT_FALSE(sheet->manualAddressRow()->isVisible());
    EXPECT_EQ(sheet->serviceList()->height(), 257);
    EXPECT_TRUE(sheet->connectButton()->isEnabled());
    // A server that comes meanwhile keeps the choice.
    states->setNetworkList({MountableService {}, filer, archive, {"Backup", "smb", "192.0.2.2"}});
    EXPECT_EQ(sheet->selection(), filer);
    keepScreenshot(sheet->grab().toImage(), QStringLiteral("network-sheet-services"));
    // A server without a share goes to the desktop's handler of its scheme, which offers its shares.
    QList<QUrl> handedOn;
    const auto previous = NetworkMounter::shared().handOff;
    NetworkMounter::shared().handOff = [&](const QUrl& url) { handedOn << url; };
    QTest::mouseClick(sheet->connectButton(), Qt::LeftButton);
    NetworkMounter::shared().handOff = previous;
    EXPECT_EQ(handedOn, QList<QUrl> {QUrl("smb://arvenzo-test.invalid:4450")});
    EXPECT_TRUE(waitUntil([&] { return !window->findChild<NetworkSheet*>() && !states->showNetwork(); }));
}

// The history lists the stored shares; its rows pin, hide, forget and connect.
TEST_F(NetworkSheetTest, theHistoryRowsPinHideForgetAndConnect)
{
    Preferences& preferences = Preferences::shared();
    const NetworkEntry2 media {"Media", QUrl("smb://nas/media"), false, true, std::nullopt};
    const NetworkEntry2 music {"Music", QUrl("smb://127.0.0.1:9/music"), true, std::nullopt, std::nullopt};
    preferences.setNetHistory({media, music, media});
    BrowserWindow* window = openWindow();
    States* states = statesOf(window);
    NetworkSheet* sheet = openSheet(window);
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->history().size(), 3);
    EXPECT_EQ(sheet->historyPanel()->findChildren<QWidget*>("historyRow").size(), 3);
    keepScreenshot(sheet->grab().toImage(), QStringLiteral("network-sheet-history"));

    // The scan of the mounted volumes finds none of these: every row offers Connect.
    ASSERT_TRUE(waitUntil([&] { return sheet->hasScannedVolumes(); }));
    EXPECT_EQ(sheet->historyPanel()->findChildren<QToolButton*>("connect").size(), 3);
    EXPECT_TRUE(sheet->historyPanel()->findChildren<QToolButton*>("eject").isEmpty());

    // Pinning a hidden entry shows it too; a share pinned while not mounted gets a placeholder in
    // the sidebar, which connects when clicked.
    const auto placeholder = [](const QString& url) {
        const DirItemList& roots = DirTree::shared().allData;
        const auto found = std::find_if(roots.begin(), roots.end(),
            [&](const DirItemPtr& root) { return root->path == url && root->isUnmounted; });
        return found == roots.end() ? DirItemPtr() : *found;
    };
    const auto sidebarShows = [&](const QString& name) {
        QAbstractItemModel* rows = window->findChild<MyOutlineView*>()->model();
        return !rows->match(rows->index(0, 0), Qt::DisplayRole, name, 1, Qt::MatchExactly).isEmpty();
    };
    sheet->togglePin(media);
    EXPECT_EQ(preferences.netHistory().first(),
        (NetworkEntry2 {"Media", QUrl("smb://nas/media"), true, false, std::nullopt}));
    const DirItemPtr mediaNode = placeholder(QStringLiteral("smb://nas/media"));
    ASSERT_TRUE(mediaNode);
    EXPECT_EQ(mediaNode->nodeType, QStringLiteral("nd"));
    EXPECT_EQ(mediaNode->name, QStringLiteral("Media"));
    EXPECT_TRUE(waitUntil([&] { return sidebarShows(QStringLiteral("Media")); }));
    // Hiding a pinned one unpins it and takes its node away.
    sheet->toggleVisibility(music);
    EXPECT_EQ(preferences.netHistory().at(1),
        (NetworkEntry2 {"Music", QUrl("smb://127.0.0.1:9/music"), false, true, std::nullopt}));
    EXPECT_FALSE(placeholder(QStringLiteral("smb://127.0.0.1:9/music")));
    // Unpinning takes the placeholder away again.
    sheet->togglePin(preferences.netHistory().first());
    EXPECT_FALSE(preferences.netHistory().first().pinned);
    EXPECT_FALSE(placeholder(QStringLiteral("smb://nas/media")));
    EXPECT_TRUE(waitUntil([&] { return !sidebarShows(QStringLiteral("Media")); }));
    sheet->togglePin(preferences.netHistory().first());
    ASSERT_TRUE(placeholder(QStringLiteral("smb://nas/media")));
    // Forget takes every equal entry.
    sheet->forget(media);
    EXPECT_EQ(preferences.netHistory().size(), 2);
    // Forget leaves the tree as it is.
    EXPECT_TRUE(DirTree::shared().removeSharePlaceholder(QUrl("smb://nas/media")));
    sheet->forget(preferences.netHistory().first());
    sheet->forget(preferences.netHistory().first());
    EXPECT_TRUE(sheet->history().isEmpty());
    EXPECT_TRUE(waitUntil([&] {
        const QList<QLabel*> labels = sheet->historyPanel()->findChildren<QLabel*>();
        return labels.size() == 1 && labels.first()->text() == QStringLiteral("No recent network shares");
    }));

    // A row's connect asks for the mount and closes the sheet at once.
    preferences.setNetHistory({music});
    QTest::keyClick(sheet->addressField(), Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return !window->findChild<NetworkSheet*>(); }));
    sheet = openSheet(window);
    ASSERT_TRUE(sheet);
    QToolButton* connect = sheet->historyPanel()->findChild<QToolButton*>("connect");
    ASSERT_TRUE(connect);
    QTest::mouseClick(connect, Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return !window->findChild<NetworkSheet*>() && !states->showNetwork(); }));
    preferences.setNetHistory({});
}

} // namespace
