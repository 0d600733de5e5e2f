/*
 * Opens search-backed locations in the window's table and checks which rows they bring. The
 * fixture tags three files at different folder depths, leaves a fourth untagged and narrows the
 * search to the temporary folder. A test then makes a location current and polls until the
 * expected names appear, because results arrive while the event loop runs. Changes to a shown
 * search are made only once it is live and watching.
 */
#include "FilesViewFixture.h"

#include "model/files/TagVocabulary.h"
#include "platform/ExtendedAttributes.h"
#include "platform/PropertyList.h"
#include "search/SpotlightSearch.h"

#include <QDir>

namespace {

// Writes a picture only when the environment variable names a folder, so an ordinary run leaves no
// files behind. The folder is created first because saving an image does not create missing
// directories.
void keepSearchPicture(QWidget& widget, const QString& name)
{
    const QString folder = qEnvironmentVariable("ARVENZO_SCREENSHOT_DIR");
    if (folder.isEmpty())
        return;
    QDir().mkpath(folder);
    widget.grab().save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
}

} // namespace

// The sidebar's tag, rating and recent locations shown in the window's table.
class FilesViewSearchTest : public FilesViewFixture
{
protected:
    void SetUp() override
    {
        // Rows carry only the last part of a path, so "Notes/Old/Draft.txt" is expected later as
        // "Draft.txt".
        for (const char* name : {"Budget.ods", "Notes/Plan.md", "Notes/Old/Draft.txt"})
            ExtendedAttributes::set(temp.write(QString::fromUtf8(name)), userTagsAttributeName,
                userTagsAttributeData({6}, {QStringLiteral("Work")}));
        temp.write(QStringLiteral("Untagged.txt"));
        showFolder(temp.path());
        // Keeps tagged files elsewhere on the machine out of the results, which the tests compare
        // as exact lists.
        view->spotlightSearch()->setComputerScopes({temp.path()});
    }

    // The node gets a prefix and no path, so the prefix alone says what to list.
    void openLocation(const QString& prefix)
    {
        DirItemPtr node = DirItem::create({.prefix = prefix});
        node->isNonEnumerable = true;
        setCurrentFolder(*states, node);
    }

    // Compares without regard to display order, but duplicates count: a name listed twice does not
    // equal the same name listed once. The list is taken by value because it is sorted here.
    bool rowsAre(QStringList names) const
    {
        names.sort();
        QStringList rows = rowNames();
        rows.sort();
        return rows == names;
    }
};

TEST_F(FilesViewSearchTest, aColourTagListsItsItemsFromEveryFolder)
{
    openLocation(QStringLiteral("tag6:"));
    ASSERT_TRUE(waitUntil([&] { return !view->spotlightSearch()->isGathering() && !view->isLoading(); }));
    ASSERT_TRUE(waitUntil([&] {
        return rowsAre({"Budget.ods", "Plan.md", "Draft.txt"});
    })) << rowNames().join(u',').toStdString();
    EXPECT_EQ(states->itemCount(), 3);
    EXPECT_TRUE(model()->isConsistent());
    keepSearchPicture(*view, QStringLiteral("files-view-colour-tag"));

    // Back to a folder: its own entries, and the search is stopped.
    navigate(temp.path());
    ASSERT_TRUE(waitForLoad());
    ASSERT_TRUE(waitUntil([&] { return rowsAre({"Budget.ods", "Notes", "Untagged.txt"}); }));
    EXPECT_FALSE(view->spotlightSearch()->isGathering());
}

TEST_F(FilesViewSearchTest, leavingASearchLocationAtOnceKeepsTheFolderShown)
{
    // Adds 30 × 30 = 900 tagged files, so the search has plenty to deliver when it is left
    // straight away.
    for (int folder = 0; folder < 30; ++folder)
        for (int file = 0; file < 30; ++file)
            ExtendedAttributes::set(temp.write(QStringLiteral("Many/%1/%2.txt").arg(folder).arg(file)),
                userTagsAttributeName, userTagsAttributeData({6}, {}));
    openLocation(QStringLiteral("tag6:"));
    const QString notes = temp.filePath(QStringLiteral("Notes"));
    navigate(notes);
    // Checked before the test waits for anything, so the search must already be stopped when
    // navigate() returns.
    EXPECT_FALSE(view->spotlightSearch()->isGathering());
    ASSERT_TRUE(waitForLoad());
    ASSERT_TRUE(waitUntil([&] { return rowsAre({"Old", "Plan.md"}); }));
    // Whatever the stopped search still handed on does not replace the folder's rows.
    for (int round = 0; round < 20; ++round)
        QCoreApplication::processEvents();
    EXPECT_TRUE(rowsAre({"Old", "Plan.md"})) << rowNames().join(u',').toStdString();
    EXPECT_TRUE(view->spotlightSearch()->result().isEmpty());
}

TEST_F(FilesViewSearchTest, aTextTagAndARatingListTheirItems)
{
    // A text tag also needs its flag and name set on the node, which openLocation() does not do.
    DirItemPtr work = DirItem::create({.prefix = QStringLiteral("tag-Work:")});
    work->isNonEnumerable = true;
    work->isTextTagNode = true;
    work->tagName = QStringLiteral("Work");
    setCurrentFolder(*states, work);
    ASSERT_TRUE(waitUntil([&] { return rowsAre({"Budget.ods", "Plan.md", "Draft.txt"}); }));

    openLocation(QStringLiteral("rating4:"));
    ASSERT_TRUE(waitUntil([&] { return !view->spotlightSearch()->isGathering() && !view->isLoading(); }));
    // No file here was given a rating, so the three rows of the tag shown before must go.
    ASSERT_TRUE(waitUntil([&] { return rowNames().isEmpty() && states->itemCount() == 0; }));
}

TEST_F(FilesViewSearchTest, aShownTagFollowsTaggingAndASavedSearchListsItsMatches)
{
    openLocation(QStringLiteral("tag6:"));
    ASSERT_TRUE(waitUntil([&] { return rowsAre({"Budget.ods", "Plan.md", "Draft.txt"}); }));
    ASSERT_TRUE(waitUntil([&] { return view->spotlightSearch()->isLive(); }));
    view->spotlightSearch()->waitUntilWatching();
    ExtendedAttributes::set(
        temp.filePath(QStringLiteral("Untagged.txt")), userTagsAttributeName, userTagsAttributeData({6}, {}));
    // One file gains the tag and another loses it, so the count stays at three and only the names
    // reveal the update.
    ExtendedAttributes::remove(temp.filePath(QStringLiteral("Budget.ods")), userTagsAttributeName);
    ASSERT_TRUE(waitUntil([&] {
        return rowsAre({"Untagged.txt", "Plan.md", "Draft.txt"});
    })) << rowNames().join(u',').toStdString();

    const QString file = temp.write(QStringLiteral("Searches/Plans.savedSearch"),
        *PropertyList::serialize(
            QVariantMap {{QStringLiteral("RawQuery"), QStringLiteral("kMDItemFSName == 'P*'")}},
            PropertyList::Format::Xml));
    // The node passes just the file's path, so the query checked below has to come from the
    // property list.
    setCurrentFolder(*states,
        DirItem::create({.path = file, .prefix = QStringLiteral("searches:"), .isSearchNode = true}));
    // The saved search's own file is named like a plan too.
    ASSERT_TRUE(waitUntil([&] {
        return rowsAre({"Plan.md", "Plans.savedSearch"});
    })) << rowNames().join(u',').toStdString();
    EXPECT_EQ(states->queryString(), QStringLiteral("kMDItemFSName == 'P*'"));
    EXPECT_EQ(states->itemCount(), 2);
}
