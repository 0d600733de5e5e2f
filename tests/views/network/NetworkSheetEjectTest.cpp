#include "views/network/NetworkSheet.h"

#include "model/prefs/Preferences.h"
#include "model/prefs/States.h"
#include "model/network/ConnectedShares.h"
#include "model/network/SambaShares.h"
#include "platform/NetworkMount.h"

#include <QToolButton>

namespace {

// Eject in the connect sheet's history, against the test's own Samba server mounted through gvfs.
class NetworkSheetEject : public SambaShares
{
protected:
    void SetUp() override
    {
        SambaShares::SetUp();
        if (HasFatalFailure())
            return;
        NetworkMount::shared().setAskers(
            [](const QUrl&, const MountCredentialRequest&, std::function<void(MountCredentials)> reply) {
                MountCredentials answer;
                answer.anonymous = true;
                reply(answer);
            },
            {});
        entry = NetworkEntry2 {"Guest", share("guest"), false, std::nullopt, std::nullopt};
        Preferences::shared().setNetHistory({entry});
        lastKeyWindowStates() = &states;
    }
    void TearDown() override
    {
        NetworkMount::shared().setAskers({}, {});
        Preferences::shared().setNetHistory({});
        lastKeyWindowStates() = nullptr;
    }

    // Mounts the guest share and answers its folder.
    QString mountGuest()
    {
        const std::optional<MountOutcome> outcome = mountAndWait(share("guest"));
        EXPECT_TRUE(outcome && outcome->kind == MountOutcome::Kind::mounted);
        if (!outcome)
            return {};
        const QString folder = QDir::cleanPath(outcome->mountPoints.value(0));
        // The desktop's list of mounts may tell of a new one a moment after the mount ends.
        EXPECT_TRUE(waitUntil([&] {
            const std::vector<ConnectedShare> connected = scanMountedShares().connected;
            return std::any_of(connected.begin(), connected.end(),
                [&](const ConnectedShare& s) { return QDir::cleanPath(s.volume.toLocalFile()) == folder; });
        }));
        return folder;
    }

    static bool unmount(const QString& folder)
    {
        std::optional<std::optional<MyError>> ended;
        NetworkMounter::shared().unmount(
            QUrl::fromLocalFile(folder), [&](const std::optional<MyError>& error) { ended = error; });
        return waitUntil([&] { return ended.has_value(); }, std::chrono::seconds(30)) && !*ended;
    }

    // An open sheet whose scan of the mounted volumes is done.
    std::unique_ptr<NetworkSheet> openSheet()
    {
        auto sheet = std::make_unique<NetworkSheet>(&states, nullptr);
        sheet->show();
        EXPECT_TRUE(waitUntil([&] { return sheet->hasScannedVolumes(); }, std::chrono::seconds(30)));
        return sheet;
    }

    // A sheet that offers Eject for the guest share, which is then unmounted behind its back
    // before Eject is chosen; null when the share could not be set up so.
    std::unique_ptr<NetworkSheet> ejectAfterTheShareWent()
    {
        const QString folder = mountGuest();
        if (folder.isEmpty())
            return nullptr;
        std::unique_ptr<NetworkSheet> sheet = openSheet();
        if (rowButtons(*sheet, "eject") != 1 || !unmount(folder))
            return nullptr;
        sheet->eject(entry);
        return sheet;
    }

    static int rowButtons(const NetworkSheet& sheet, const char* name)
    {
        return int(sheet.historyPanel()->findChildren<QToolButton*>(QString::fromLatin1(name)).size());
    }

    States states {Preferences::shared()};
    NetworkEntry2 entry;
};

TEST_F(NetworkSheetEject, aMountedShareIsEjectedFromItsRow)
{
    const QString folder = mountGuest();
    ASSERT_FALSE(folder.isEmpty());
    std::unique_ptr<NetworkSheet> sheet = openSheet();
    ASSERT_EQ(rowButtons(*sheet, "eject"), 1);
    sheet->historyPanel()->findChild<QToolButton*>("eject")->click();
    // The row offers Connect at once; the share goes.
    EXPECT_TRUE(waitUntil([&] { return rowButtons(*sheet, "connect") == 1; }));
    EXPECT_TRUE(waitUntil([&] { return !QFileInfo::exists(folder); }, std::chrono::seconds(30)));
    spinEventLoop(std::chrono::milliseconds(1500));
    EXPECT_EQ(rowButtons(*sheet, "connect"), 1);
    EXPECT_FALSE(states.showError()) << states.errorText.toStdString();
}

// The share went behind the sheet's back: both tries fail, the row offers Eject again and the
// window shows why.
TEST_F(NetworkSheetEject, anEjectThatFailsTwiceGivesTheRowBackAndSaysWhy)
{
    std::unique_ptr<NetworkSheet> sheet = ejectAfterTheShareWent();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(rowButtons(*sheet, "connect"), 1);
    ASSERT_TRUE(waitUntil([&] { return states.showError(); }, std::chrono::seconds(30)));
    EXPECT_FALSE(states.errorText.isEmpty());
    EXPECT_EQ(rowButtons(*sheet, "eject"), 1);
    // Only this server's shares: other programs (another run of these tests, the user's own
    // mounts) may have shares of their own mounted through gvfs meanwhile.
    const auto ours = [](const std::vector<ConnectedShare>& shares) {
        return std::count_if(shares.begin(), shares.end(),
            [](const ConnectedShare& s) { return s.remountUrl.port() == share("guest").port(); });
    };
    EXPECT_EQ(ours(sheet->connectedShares()) + ours(sheet->deadShares()), 1);
}

// The sheet closes while the tries still run: they end without it and the failure is still shown.
TEST_F(NetworkSheetEject, triesThatOutliveTheSheetStillReportTheirFailure)
{
    std::unique_ptr<NetworkSheet> sheet = ejectAfterTheShareWent();
    ASSERT_TRUE(sheet);
    sheet.reset();
    EXPECT_TRUE(waitUntil([&] { return states.showError(); }, std::chrono::seconds(30)));
}

} // namespace
