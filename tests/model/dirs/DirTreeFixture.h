#pragma once

#include "model/utilities/SharedObjects.h"
#include "RecordingTreeView.h"

#include "model/dirs/DirTree.h"
#include "model/dirs/TagTables.h"
#include "model/prefs/Preferences.h"
#include "model/utilities/PathHelpers.h"
#include "platform/DispatchQueue.h"
#include "platform/ExtendedAttributes.h"
#include "support/TempDir.h"
#include "support/TestUtils.h"

#include <gtest/gtest.h>

#include <QFile>

#include <plist/plist.h>

#include <cstdlib>
#include <memory>

// A fresh shared tree over a temporary home folder, with one recording sidebar registered.
class DirTreeFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        resetTreeSettings();
        Preferences::shared().setHomePath(temp.path());
        workingFolders().setFavoritesFolderURL(std::nullopt);
        DirTree::resetShared();
        view = std::make_unique<RecordingTreeView>();
        DirTree::shared().addOutlineView(*view);
    }

    void TearDown() override
    {
        // Let queued main-thread work of this test run before the next test's tree exists.
        waitUntil([] { return !DirTree::shared().reconnectablesScanInFlight; });
        spinEventLoop(std::chrono::milliseconds(20));
        view.reset();
        DirTree::resetShared();
        resetTreeSettings();
    }

    // The settings the tree reads, back at their defaults.
    static void resetTreeSettings()
    {
        Preferences& preferences = Preferences::shared();
        for (const char* key : {"homePath", "containersInICloud", "showFavorites", "showHome", "showICloud",
                 "showCS", "foldersInheritColor", "showFolderIcon", "reorderFavorites"})
            preferences.storage().remove(QString::fromLatin1(key));
        // An empty order places the favourites as no order does.
        preferences.setFavoritesOrder(QList<QUrl>());
        preferences.setTreeOrder(defaultTreeOrder());
        preferences.setHideAccessWarningForever(false);
    }

    // A plain folder node at `path` below no section.
    static DirItemPtr folderNode(const QString& path, const QString& prefix = QStringLiteral("home:"),
        const DirItemPtr& parent = nullptr)
    {
        return DirItem::create({.path = path, .prefix = prefix, .children = DirItemList(), .parent = parent});
    }

    // Writes the tag attribute as the system does: a binary property list of strings.
    static void writeTags(const QString& path, const QStringList& tags)
    {
        plist_t array = plist_new_array();
        for (const QString& tag : tags)
            plist_array_append_item(array, plist_new_string(tag.toUtf8().constData()));
        char* data = nullptr;
        uint32_t length = 0;
        plist_to_bin(array, &data, &length);
        ExtendedAttributes::set(path, TagTables::userTagsAttributeName, QByteArray(data, int(length)));
        std::free(data);
        plist_free(array);
    }

    static bool waitForIdle(const DirItemPtr& node)
    {
        return waitUntil([&] { return !node->isPopulating(); });
    }

    TempDir temp;
    std::unique_ptr<RecordingTreeView> view;
};
