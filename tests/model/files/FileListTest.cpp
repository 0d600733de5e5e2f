#include "model/files/FileList.h"
#include "model/files/ThumbnailStore.h"

#include <gtest/gtest.h>

namespace {

FileItemPtr item(const QString& name, bool hidden)
{
    auto record = std::make_shared<FileItem>(QUrl::fromLocalFile(QStringLiteral("/tmp/list/") + name));
    record->isHidden = hidden;
    return record;
}

TEST(FileList, newListIsEmpty)
{
    FileList list;
    EXPECT_TRUE(list.data.isEmpty());
    EXPECT_TRUE(list.filtered.isEmpty());
    EXPECT_EQ(list.sortSignature, 0);
    EXPECT_FALSE(list.thumbnailOwner);
    EXPECT_TRUE(list.thumbnailNames.isEmpty());
}

TEST(FileList, collectItemsKeepsTheVisibleItemsInOrder)
{
    FileList list;
    list.data = {item("a", true), item("b", false), item("c", true), item("d", false)};
    list.collectItems();
    ASSERT_EQ(list.filtered.size(), 2);
    EXPECT_EQ(list.filtered[0]->url.fileName(), QStringLiteral("b"));
    EXPECT_EQ(list.filtered[1]->url.fileName(), QStringLiteral("d"));
    list.data = {item("x", true)};
    list.collectItems();
    EXPECT_TRUE(list.filtered.isEmpty());
    EXPECT_EQ(list.data.size(), 1);
}

TEST(FileList, thumbnailClaimsAreTakenOnceAndGivenBackWithTheOwner)
{
    ThumbnailStore store;
    {
        FileList list(&store);
        list.setThumbnailOwner(QStringLiteral("file:///a"));
        list.recordThumbnailName(QStringLiteral("n1"));
        list.recordThumbnailName(QStringLiteral("n1"));
        list.recordThumbnailName(QStringLiteral("n2"));
        EXPECT_EQ(store.referenceCount(QStringLiteral("n1")), 1);

        list.setThumbnailOwner(QStringLiteral("file:///a"));
        EXPECT_EQ(store.referenceCount(QStringLiteral("n1")), 1);

        list.setThumbnailOwner(QStringLiteral("search:1"));
        EXPECT_EQ(store.referenceCount(QStringLiteral("n1")), 0);
        EXPECT_TRUE(list.thumbnailNames.isEmpty());

        list.recordThumbnailName(QStringLiteral("n3"));
        FileList other(&store);
        other.recordThumbnailName(QStringLiteral("n3"));
        EXPECT_EQ(store.referenceCount(QStringLiteral("n3")), 2);
    }
    EXPECT_EQ(store.referenceCount(QStringLiteral("n3")), 0);
}

} // namespace
