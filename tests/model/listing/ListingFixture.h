#pragma once

#include "model/dirs/DirItem.h"
#include "model/dirs/WindowFolders.h"
#include "model/files/FileList.h"
#include "model/listing/FolderListing.h"
#include "model/prefs/Preferences.h"
#include "model/prefs/States.h"
#include "support/TempDir.h"
#include "support/TestUtils.h"

#include <gtest/gtest.h>

#include <memory>

// A window's listing over a temporary folder, with no widget at all.
class ListingFixture : public ::testing::Test
{
protected:
    void TearDown() override
    {
        listing.reset();
        states.reset();
        for (const char* key : {"sorting", "sortOrder", "foldersFirst", "grouping", "showHiddenFiles1", "folderSorting",
                 "fileView", "tableSettings"})
            Preferences::shared().storage().remove(QString::fromLatin1(key));
    }

    static DirItemPtr folderNode(const QString& path)
    {
        DirItem::Init init;
        init.path = path;
        return DirItem::create(init);
    }

    // The listing of a window on `path`, started and loaded.
    void showFolder(const QString& path)
    {
        states = std::make_unique<States>(Preferences::shared());
        startAt(*states, folderNode(path));
        states->setIsKeyWindow(true);
        listing = std::make_unique<FolderListing>(states.get());
        listing->start();
        ASSERT_TRUE(waitForLoad());
    }

    bool waitForLoad() const
    {
        return waitUntil([&] { return !listing->isLoading(); });
    }

    // Moves the window to another folder, as the sidebar does.
    void navigate(const QString& path) { setCurrentFolder(*states, folderNode(path)); }

    // The displayed items' names, in order.
    QStringList rowNames() const
    {
        QStringList names;
        for (const FileItemPtr& item : listing->fileList()->filtered())
            names << item->fullFileName;
        return names;
    }
    int rowOf(const QString& name) const { return int(rowNames().indexOf(name)); }
    // The displayed record of `name`; none when it is not listed.
    FileItemPtr record(const QString& name) const
    {
        const int row = rowOf(name);
        return row < 0 ? nullptr : listing->fileList()->filtered().at(row);
    }

    TempDir temp;
    std::unique_ptr<States> states;
    std::unique_ptr<FolderListing> listing;
};
