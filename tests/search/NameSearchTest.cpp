/*
 * Checks the search by file name on a small tree of real files. The splitting of typed text into
 * terms is tested alone first; the fixture then feeds those same terms to a search below its
 * temporary folder and returns the paths found, relative to that folder and sorted.
 */
#include "search/SpotlightSearch.h"
#include "support/TempDir.h"
#include "support/TestUtils.h"

#include <gtest/gtest.h>

namespace {

TEST(NameSearch, termsAreLowerCasedWordsBetweenSeparators)
{
    EXPECT_EQ(
        splitSearchTerms(QStringLiteral("Report, 2024;;notes ")), (QStringList {"report", "2024", "notes"}));
    EXPECT_EQ(splitSearchTerms(QStringLiteral(" ,; ;")), QStringList());
    // A tab is no separator, so it stays inside its term.
    EXPECT_EQ(splitSearchTerms(QStringLiteral("a\tb")), QStringList {"a\tb"});
    // Lower-casing reaches past ASCII, and a repeated term is kept.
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
        // The link's own name holds both "2024" and "report", so it can match while what lies
        // behind it must not be listed a second time.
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
        // Sorted by code unit, so expected lists put ".hidden" before "Q3", and "Q3" before
        // "link".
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
    // "r*2" would match "report-2024" if the star were a wildcard; taken literally, it is in no
    // name.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(find(QString::fromUtf8(c.text)), c.expected);
    }
    // No terms: everything below the location.
    EXPECT_EQ(find(QStringLiteral(",; ")).size(), 10);
}

} // namespace
