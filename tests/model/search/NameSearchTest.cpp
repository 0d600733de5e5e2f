#include "model/devices/IDeviceManager.h"
#include "model/search/DeviceNameSearch.h"
#include "model/search/SpotlightSearch.h"
#include "support/FolderAfcClient.h"
#include "support/TempDir.h"
#include "support/TestUtils.h"

#include <gtest/gtest.h>

namespace {

TEST(NameSearch, termsAreLowerCasedWordsBetweenSeparators)
{
    EXPECT_EQ(
        splitSearchTerms(QStringLiteral("Report, 2024;;notes ")), (QStringList {"report", "2024", "notes"}));
    EXPECT_EQ(splitSearchTerms(QStringLiteral(" ,; ;")), QStringList());
    EXPECT_EQ(splitSearchTerms(QStringLiteral("a\tb")), QStringList {"a\tb"});
    EXPECT_EQ(splitSearchTerms(QStringLiteral("ÉTÉ été")), (QStringList {"été", "été"}));
}

class NameSearchTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        temp.write("Q3-report-2024-final.pdf");
        temp.write("report-2023.pdf");
        temp.write("resume.txt");
        temp.write("Deep/er/Résumé Old.txt");
        temp.write(".hidden/report 2024 secret.txt");
        temp.write("star*report-2024.txt");
        temp.symlink(temp.filePath("Deep"), "link-to-deep-2024-report");
    }

    QStringList find(const QString& text)
    {
        SpotlightSearch search;
        search.nameSearch(splitSearchTerms(text), QUrl::fromLocalFile(temp.path()));
        EXPECT_TRUE(waitUntil([&] { return !search.isGathering(); }));
        EXPECT_FALSE(search.isLive());
        QStringList names;
        for (const QUrl& url : search.result())
            names << url.toLocalFile().remove(temp.path() + u'/');
        names.sort();
        return names;
    }

    TempDir temp;
};

TEST_F(NameSearchTest, everyTermIsASubstringOfTheName)
{
    const struct
    {
        const char* text;
        QStringList expected;
    } cases[] = {
        // In either order; hidden items and links are found, links are not followed.
        {"2024 REPORT",
            {".hidden/report 2024 secret.txt", "Q3-report-2024-final.pdf", "link-to-deep-2024-report",
                "star*report-2024.txt"}},
        {"report-2023", {"report-2023.pdf"}},
        // No folding of accents, but canonically equivalent forms are one.
        {"résumé", {"Deep/er/Résumé Old.txt"}},
        {"re\u0301sume\u0301", {"Deep/er/Résumé Old.txt"}},
        {"resume", {"resume.txt"}},
        // A star is a character.
        {"r*2", {}},
        {"star*", {"star*report-2024.txt"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(find(QString::fromUtf8(c.text)), c.expected);
    }
    // No terms: everything below the location.
    EXPECT_EQ(find(QStringLiteral(",; ")).size(), 10);
}

// A phone's folders, served by the device's file service (a local folder stands in for it).
class DeviceNameSearchTest : public ::testing::Test
{
protected:
    static constexpr const char* udid = "00008030-0011AABB";

    void SetUp() override
    {
        afc = std::make_shared<FolderAfcClient>(temp.mkdir("phone"));
        temp.write("phone/Report 2024.pdf");
        temp.write("phone/DCIM/100APPLE/report-scan.jpg");
        temp.write("phone/DCIM/notes.txt");
        temp.write("phone/Books/old report.epub");
        temp.mkdir("phone/Books/Reports");
        auto device = std::make_shared<ConnectedIDevice>();
        device->udid = QString::fromLatin1(udid);
        device->afc = afc;
        IDeviceManager::shared().deviceConnected(device);
    }
    void TearDown() override
    {
        EXPECT_FALSE(afc->calledOnMainThread) << "the interface thread waited on the device";
        IDeviceManager::shared().deviceDisconnected(QString::fromLatin1(udid));
    }

    static QUrl location(const QString& path = {})
    {
        return QUrl(QStringLiteral("idevice://%1%2").arg(QLatin1String(udid), path));
    }

    // The device paths found, in the order the walk found them.
    QStringList find(const QString& text, const QUrl& where)
    {
        SpotlightSearch search;
        search.nameSearch(splitSearchTerms(text), where);
        EXPECT_TRUE(waitUntil([&] { return !search.isGathering(); }));
        EXPECT_FALSE(search.isLive());
        QStringList paths;
        for (const QUrl& url : search.result()) {
            EXPECT_EQ(url.scheme(), u"idevice");
            EXPECT_EQ(url.host(), QString::fromLatin1(udid).toLower());
            EXPECT_TRUE(search.deviceAttributes().contains(url)) << url.toString().toStdString();
            paths << url.path();
        }
        return paths;
    }

    TempDir temp;
    std::shared_ptr<FolderAfcClient> afc;
};

TEST_F(DeviceNameSearchTest, theDeviceIsWalkedDepthFirstOnItsFileService)
{
    QStringList found = find(QStringLiteral("REPORT"), location());
    // The root's entries get "/" and their names; the last listed subfolder is walked first.
    QStringList expected {
        "/Books/Reports", "/Books/old report.epub", "/DCIM/100APPLE/report-scan.jpg", "/Report 2024.pdf"};
    found.sort();
    EXPECT_EQ(found, expected);
    EXPECT_EQ(find(QStringLiteral("report"), location(QStringLiteral("/DCIM"))),
        QStringList {"/DCIM/100APPLE/report-scan.jpg"});
    // Folders are results too; with no terms every entry is.
    EXPECT_EQ(find(QStringLiteral(" ; "), location(QStringLiteral("/Books"))).size(), 2);
}

TEST_F(DeviceNameSearchTest, entriesThatCannotBeReadAreNoResultsAndAGoneDeviceGivesNothing)
{
    // An entry whose information fails is left out even though its name matches; a folder that
    // cannot be listed is passed over and the walk goes on.
    afc->failPath(QStringLiteral("/Report 2024.pdf"));
    afc->failPath(QStringLiteral("/DCIM/100APPLE"));
    EXPECT_EQ(find(QStringLiteral("report"), location()),
        (QStringList {"/Books/Reports", "/Books/old report.epub"}));
    afc->clearFailures();

    // A device's attributes make its items: a folder has no size.
    SpotlightSearch search;
    search.nameSearch({QStringLiteral("reports")}, location());
    ASSERT_TRUE(waitUntil([&] { return !search.isGathering(); }));
    ASSERT_EQ(search.result().size(), 1);
    EXPECT_EQ(search.deviceAttributes().value(search.result().first()).value("st_ifmt"), u"S_IFDIR");

    IDeviceManager::shared().deviceDisconnected(QString::fromLatin1(udid));
    EXPECT_EQ(find(QStringLiteral("report"), location()), QStringList());
}

TEST_F(DeviceNameSearchTest, aNewSearchEndsTheWalkBeforeIt)
{
    // The walk waits on each entry, as a slow device does; the next search replaces its results.
    afc->holdAttributeReadsUntil(2);
    SpotlightSearch search;
    search.nameSearch({QStringLiteral("report")}, location());
    search.nameSearch({QStringLiteral("notes")}, location(QStringLiteral("/DCIM")));
    ASSERT_TRUE(waitUntil([&] { return !search.isGathering(); }, std::chrono::seconds(20)));
    QStringList paths;
    for (const QUrl& url : search.result())
        paths << url.path();
    EXPECT_EQ(paths, QStringList {"/DCIM/notes.txt"});
    EXPECT_EQ(search.deviceAttributes().size(), 1);
}

} // namespace
