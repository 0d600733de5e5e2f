#include "ListingFixture.h"

// The search field's search lists the items below the shown folder whose names hold the text, in any
// case; a new text searches again, and ending the search lists the folder again.
TEST_F(ListingFixture, theSearchFieldListsMatchingNamesBelowTheShownFolder)
{
    temp.write(QStringLiteral("a/Note1.txt"), "1");
    temp.write(QStringLiteral("b/sub/notes.md"), "2");
    temp.write(QStringLiteral("other.txt"), "3");
    showFolder(temp.path());
    const QStringList folder {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("other.txt")};
    ASSERT_EQ(rowNames(), folder);
    const auto sorted = [&] {
        QStringList names = rowNames();
        names.sort();
        return names;
    };

    states->setSearchString(QStringLiteral("note"));
    states->setIsSearching(true);
    ASSERT_TRUE(waitUntil([&] {
        return sorted() == QStringList {"Note1.txt", "notes.md"};
    })) << rowNames().join(u',').toStdString();

    states->setSearchString(QStringLiteral("other"));
    ASSERT_TRUE(waitUntil([&] { return sorted() == QStringList {"other.txt"}; }))
        << rowNames().join(u',').toStdString();

    states->setIsSearching(false);
    ASSERT_TRUE(waitUntil([&] { return rowNames() == folder; })) << rowNames().join(u',').toStdString();
}
