#include "FilesViewFixture.h"

#include "model/files/FileItem.h"
#include "model/files/TagVocabulary.h"
#include "platform/ExtendedAttributes.h"
#include "platform/PropertyList.h"

#include <QScopeGuard>

namespace {

void storeAttribute(const QString& path, const QString& name, const QVariant& value)
{
    ExtendedAttributes::set(path, name, *PropertyList::serialize(value));
}

} // namespace

// After a listing, the tags of every item are read in the background and drawn; the rating and the
// comment are read once their columns show.
TEST_F(FilesViewFixture, tagsRatingsAndCommentsArriveAfterTheListing)
{
    const QString green = temp.write(QStringLiteral("green.txt"), "g");
    temp.write(QStringLiteral("plain.txt"), "p");
    storeAttribute(
        green, userTagsAttributeName, QVariantList {QStringLiteral("Green\n2"), QStringLiteral("Work")});
    storeAttribute(green, starRatingAttributeName, qint64(4));
    storeAttribute(green, finderCommentAttributeName, QStringLiteral("kept"));
    showFolder(temp.path());
    const auto item = [&](const QString& name) { return model()->itemAtRow(rowOf(name)); };

    ASSERT_TRUE(waitUntil([&] { return item(QStringLiteral("green.txt"))->tags().size() == 2; }));
    EXPECT_EQ(item(QStringLiteral("green.txt"))->colorTags().size(), 1);
    EXPECT_TRUE(item(QStringLiteral("plain.txt"))->tags().isEmpty());
    // The rating column is hidden: its value is not read.
    EXPECT_EQ(item(QStringLiteral("green.txt"))->starRating, 0);

    ColumnSettingsMap columns = states->applied.tableSettings;
    for (const char* id : {"rating", "finderComment"})
        columns[QLatin1String(id)] = ColumnSettings {100, false, qint64(columns.size())};
    states->setTableColumnOptions(columns);
    states->setTableSettingsChanged(true);
    ASSERT_TRUE(waitUntil([&] { return item(QStringLiteral("green.txt"))->starRating == 4; }));
    EXPECT_TRUE(waitUntil([&] { return item(QStringLiteral("green.txt"))->finderComment() == u"kept"; }));
}

// A selection made while the folder is read again stays when the read is published, instead of the
// one saved when the read started.
TEST_F(FilesViewFixture, aSelectionMadeDuringAReloadIsKept)
{
    temp.write(QStringLiteral("a.txt"), "a");
    temp.write(QStringLiteral("b.txt"), "b");
    showFolder(temp.path());
    const auto record = [&](const QString& name) { return model()->itemAtRow(rowOf(name)); };
    states->setSelection({record(QStringLiteral("a.txt"))});
    states->setRefreshFolder(true);
    ASSERT_TRUE(view->isLoading());
    // Before the read can come back (it comes back through the event loop).
    states->setSelection({record(QStringLiteral("b.txt"))});
    ASSERT_TRUE(waitForLoad());
    ASSERT_EQ(states->selection().size(), 1);
    EXPECT_EQ(states->selection().first()->fullFileName, QStringLiteral("b.txt"));
}

// A window that opens in another view type reads the values of the table's shown columns once the
// table is shown.
TEST_F(FilesViewFixture, theTableShownAfterAnotherViewTypeGetsItsColumnValues)
{
    const QString rated = temp.write(QStringLiteral("rated.txt"), "r");
    storeAttribute(rated, starRatingAttributeName, qint64(3));
    states = std::make_unique<States>(Preferences::shared());
    startAt(*states, folderNode(temp.path()));
    const auto forget = qScopeGuard([] {
        for (const char* key : {"fileView", "tableSettings"})
            Preferences::shared().storage().remove(QString::fromLatin1(key));
    });
    ColumnSettingsMap columns = states->applied.tableSettings;
    columns[QStringLiteral("rating")] = ColumnSettings {100, false, qint64(columns.size())};
    states->setTableColumnOptions(columns);
    states->setViewType(FileViewType::Gallery);
    view = std::make_unique<FilesView>(states.get());
    view->resize(800, 500);
    view->show();
    ASSERT_TRUE(waitUntil([&] { return !view->isLoading() && view->fileList()->count() == 1; }));
    states->setViewType(FileViewType::Table);
    EXPECT_TRUE(waitUntil([&] { return view->fileList()->filtered().first()->starRating == 3; }));
}
