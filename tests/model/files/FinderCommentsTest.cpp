#include "model/files/FinderComments.h"

#include "model/files/FileItem.h"
#include "model/files/TagVocabulary.h"
#include "model/prefs/States.h"
#include "platform/ExtendedAttributes.h"
#include "platform/PropertyList.h"
#include "support/TempDir.h"
#include "support/TestUtils.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// The stored comment as the table reads it; "<none>" without the attribute.
QString storedComment(const QString& path)
{
    if (!ExtendedAttributes::get(path, finderCommentAttributeName))
        return QStringLiteral("<none>");
    FileItem item(QUrl::fromLocalFile(path));
    item.readFinderComment();
    return item.finderComment;
}

std::optional<bool> setAndWait(const QString& path, const QString& comment, States& window)
{
    std::optional<bool> result;
    setFinderComment(QUrl::fromLocalFile(path), comment, &window, [&](bool written) { result = written; });
    waitUntil([&] { return result.has_value(); }, 10s);
    return result;
}

} // namespace

TEST(FinderComments, aCommentIsStoredAndItsUndoAndRedoSwapItWithTheEarlierOne)
{
    TempDir dir;
    const QString path = dir.write(QStringLiteral("notes.txt"), "n");
    States window;
    window.undoManager.setGroupsByEvent(false);

    EXPECT_EQ(setAndWait(path, QStringLiteral("Quarterly figures, “draft”"), window), true);
    EXPECT_EQ(storedComment(path), QStringLiteral("Quarterly figures, “draft”"));
    EXPECT_EQ(window.undoManager.undoActionName(), QStringLiteral("Change Comment"));
    EXPECT_TRUE(window.selectionNeedsUpdate());

    // The same comment again changes nothing and adds no step.
    EXPECT_EQ(setAndWait(path, QStringLiteral("Quarterly figures, “draft”"), window), true);
    ASSERT_TRUE(waitUntil([&] { return window.undoManager.canUndo(); }));
    window.undoManager.undo();
    ASSERT_TRUE(waitUntil([&] { return storedComment(path) == u"<none>"; }));
    ASSERT_TRUE(waitUntil([&] { return window.undoManager.canRedo(); }));
    EXPECT_FALSE(window.undoManager.canUndo());
    window.undoManager.redo();
    ASSERT_TRUE(waitUntil([&] { return storedComment(path) == u"Quarterly figures, “draft”"; }));
}

TEST(FinderComments, anItemThatCannotTakeTheCommentLeavesNoStep)
{
    TempDir dir;
    States window;
    EXPECT_EQ(setAndWait(dir.filePath(QStringLiteral("missing.txt")), QStringLiteral("x"), window), false);
    EXPECT_FALSE(window.undoManager.canUndo());
    EXPECT_FALSE(window.selectionNeedsUpdate());
}
