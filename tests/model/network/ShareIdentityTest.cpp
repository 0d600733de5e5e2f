#include "model/prefs/Preferences.h"
#include "model/network/ConnectedShares.h"
#include "model/network/ShareID.h"

#include <gtest/gtest.h>

namespace {

QUrl shareUrl(const char* text)
{
    return QUrl(QString::fromUtf8(text));
}

TEST(ShareIdentity, urlsOfOneShareHaveOneIdentity)
{
    const struct
    {
        const char* url;
        std::optional<ShareID> expected;
    } cases[] = {
        {"smb://NAS._smb._tcp.local./Media/Films", ShareID {"smb", "nas.local", "media"}},
        {"afp://nas.local/media", ShareID {"smb", "nas.local", "media"}},
        {"nfs://Filer/Export/Home/", ShareID {"nfs", "filer", "/export/home"}},
        {"https://Filer/Dav/", ShareID {"webdav", "filer", "/dav"}},
        {"http://filer/dav", ShareID {"webdav", "filer", "/dav"}},
        {"https://filer/", ShareID {"webdav", "filer", ""}},
        {"https://filer", ShareID {"webdav", "filer", ""}},
        {"smb://filer", ShareID {"smb", "filer", ""}},
        {"SMB://Server/Share", ShareID {"smb", "server", "share"}},
        {"afp://server/share/", ShareID {"smb", "server", "share"}},
        {"cifs://server/SHARE", ShareID {"smb", "server", "share"}},
        {"smb://server/share/sub", ShareID {"smb", "server", "share"}},
        // QUrl holds no host with two dots in a row; one trailing dot goes.
        {"smb://Server.local./x", ShareID {"smb", "server.local", "x"}},
        {"afp://Disk._afpovertcp._tcp.local/x", ShareID {"smb", "disk.local", "x"}},
        {"smb://server/My%20Share/x", ShareID {"smb", "server", "my share"}},
        {"ftp://Server/Pub", ShareID {"ftp", "server", "pub"}},
        {"file:///home/user", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(shareIDForURL(shareUrl(c.url)), c.expected);
    }
}

TEST(ShareIdentity, typedAddressesBecomeShareUrls)
{
    const struct
    {
        const char* typed;
        const char* expected;
    } cases[] = {
        {"Server.local../x", "smb://server.local/x"},
        {"  nas/media ", "smb://nas/media"},
        {"smb://nas/media", "smb://nas/media"},
        {"afp://nas/media", "afp://nas/media"},
        {"bob@Server.local.:445/x", "smb://bob@server.local:445/x"},
        {"[::1]/x", "smb://[::1]/x"},
        {"nas?x", "smb://nas?x"},
        {"", ""},
        {"/share", ""},
        {"smb://", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(shareAddressURL("smb", QString::fromUtf8(c.typed)).toString(), QString::fromUtf8(c.expected));
    }
    EXPECT_EQ(shareIDForURL(shareAddressURL("smb", "Server.local../x")), (ShareID {"smb", "server.local", "x"}));
}

class ShareHistoryTest : public ::testing::Test
{
protected:
    void SetUp() override { Preferences::shared().setNetHistory({}); }
    void TearDown() override { Preferences::shared().setNetHistory({}); }

    static ConnectedShare share(const char* remount, std::optional<QDateTime> created = {})
    {
        return {
            *shareIDForURL(shareUrl(remount)), created, QUrl::fromLocalFile("/run/mnt"), shareUrl(remount)};
    }
    const QDateTime created = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
};

TEST_F(ShareHistoryTest, anEntryFindsItsShareByIdentityThenByCreationDate)
{
    const std::vector<ConnectedShare> mounted {share("smb://nas.local/media", created)};
    const NetworkEntry2 byAddress {"NAS", shareUrl("smb://192.168.1.9/media"), false, {}, created};
    EXPECT_TRUE(matchConnectedShare(byAddress, mounted));
    NetworkEntry2 undated = byAddress;
    undated.rootCreated.reset();
    EXPECT_FALSE(matchConnectedShare(undated, mounted));
    EXPECT_FALSE(matchConnectedShare(byAddress, {share("smb://nas.local/media")}));
    const NetworkEntry2 fileEntry {"Home", shareUrl("file:///home"), false, {}, created};
    EXPECT_FALSE(matchConnectedShare(fileEntry, mounted));
}

TEST_F(ShareHistoryTest, theHistoryIndexPrefersTheUrlThenTheShareThenTheDate)
{
    Preferences::shared().setNetHistory({
        {"by date", shareUrl("smb://10.0.0.9/media"), false, {}, created},
        {"by share", shareUrl("afp://NAS.local/media"), false, {}, {}},
        {"exact", shareUrl("smb://nas.local/media"), false, {}, {}},
    });
    EXPECT_EQ(networkHistoryIndex(shareUrl("smb://nas.local/media"), created), 2);
    EXPECT_EQ(networkHistoryIndex(shareUrl("smb://nas.local/media/"), created), 1);
    EXPECT_EQ(networkHistoryIndex(shareUrl("smb://other/media"), created), 0);
    EXPECT_EQ(networkHistoryIndex(shareUrl("smb://other/media"), std::nullopt), std::nullopt);
    EXPECT_EQ(networkHistoryIndex(std::nullopt, created), std::nullopt);
}

TEST_F(ShareHistoryTest, mergingFoldsDuplicatesIntoOneEntry)
{
    const QDateTime older = created.addDays(-1);
    Preferences::shared().setNetHistory({
        {"first", shareUrl("smb://nas/media"), false, true, older},
        {"other", shareUrl("smb://nas/music"), false, {}, {}},
        {"pinned", shareUrl("afp://nas/media"), true, {}, {}},
        {"third", shareUrl("cifs://NAS/media/"), false, {}, {}},
    });
    const NetworkEntry2 merged = updateNetworkHistory(share("smb://nas/media", created), "ignored");
    const NetworkEntry2 expected {"pinned", shareUrl("afp://nas/media"), true, false, created};
    EXPECT_EQ(merged, expected);
    EXPECT_EQ(Preferences::shared().netHistory(),
        (QList<NetworkEntry2> {{"other", shareUrl("smb://nas/music"), false, {}, {}}, expected}));

    // Unpinned duplicates: the first survives, hidden when any was.
    Preferences::shared().setNetHistory({
        {"a", shareUrl("smb://nas/media"), false, {}, {}},
        {"b", shareUrl("smb://nas/media"), false, true, {}},
    });
    EXPECT_EQ(updateNetworkHistory(share("smb://nas/media"), "x"),
        (NetworkEntry2 {"a", shareUrl("smb://nas/media"), false, true, {}}));
    // A single entry gets `hidden` written even when it was absent.
    EXPECT_EQ(updateNetworkHistory(share("smb://nas/media"), "x").hidden, true);
    Preferences::shared().setNetHistory({{"a", shareUrl("smb://nas/media"), false, {}, {}}});
    EXPECT_EQ(updateNetworkHistory(share("smb://nas/media"), "x").hidden, false);
}

TEST_F(ShareHistoryTest, aNewShareIsAppendedWithoutItsPassword)
{
    Preferences::shared().setNetHistory({{"old", shareUrl("smb://nas/media"), true, {}, {}}});
    const NetworkEntry2 added = updateNetworkHistory(share("smb://joe:secret@nas/music", created), "music");
    EXPECT_EQ(added, (NetworkEntry2 {"music", shareUrl("smb://joe@nas/music"), false, {}, created}));
    EXPECT_EQ(Preferences::shared().netHistory().size(), 2);
    EXPECT_EQ(Preferences::shared().netHistory().last(), added);
    EXPECT_FALSE(Preferences::shared().netHistory().last().url.toString().contains("secret"));
}

} // namespace
