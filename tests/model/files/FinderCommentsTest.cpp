/*
 * Checks that setting a file's comment reaches its extended attributes, the undo manager and the
 * selection state of a window, and that comments and star ratings agree with the desktop's own
 * attributes. The comment tests go through a helper that starts the change and polls until its
 * callback reports success or failure. Results are then read back through a new FileItem or
 * straight from the attributes, each test working in its own temporary folder.
 */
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
    return item.finderComment();
}

// Empty if no callback came within 10 seconds, so a timeout matches neither the expected true nor
// the expected false.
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
    // Polled, because the undo may still be writing when undo() returns. The redo step is waited
    // for on its own: the changed attribute does not show that it is registered yet.
    ASSERT_TRUE(waitUntil([&] { return storedComment(path) == u"<none>"; }));
    ASSERT_TRUE(waitUntil([&] { return window.undoManager.canRedo(); }));
    // The comment was set twice but one undo used up all steps, so the repeated set registered
    // none.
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

// Comments and ratings are shared with the desktop's other programs through the freedesktop comment
// and desktop search's rating, read and written beside ours.
TEST(FinderComments, commentsAndRatingsAreSharedWithOtherProgramsBothWays)
{
    TempDir dir;
    States window;
    const QString ours = dir.write(QStringLiteral("ours.txt"), "o");
    ASSERT_EQ(setAndWait(ours, QStringLiteral("für später"), window), true);
    EXPECT_EQ(ExtendedAttributes::get(ours, desktopCommentAttributeName), QByteArray("für später"));
    FileItem rated(QUrl::fromLocalFile(ours));
    ASSERT_TRUE(rated.setStarRating(3));
    // The desktop's scale has two points to a star, written as plain text: 3 stars become "6".
    EXPECT_EQ(ExtendedAttributes::get(ours, desktopRatingAttributeName), QByteArray("6"));
    // A null comment, like a rating of 0 below, removes the desktop's attribute instead of leaving
    // an empty or "0" value behind.
    ASSERT_EQ(setAndWait(ours, QString(), window), true);
    ASSERT_TRUE(rated.setStarRating(0));
    EXPECT_FALSE(ExtendedAttributes::get(ours, desktopCommentAttributeName));
    EXPECT_FALSE(ExtendedAttributes::get(ours, desktopRatingAttributeName));

    // What another program wrote: its value is in force, alone or beside a different one of ours.
    const struct
    {
        const char* rating;
        std::optional<qint64> ownRating;
        // Half the desktop's rating, rounded up: "7" gives 4 and "1" gives 1. A valid "0" still
        // overrides our 3, while text that is no number or lies above 10 is ignored and our 2
        // stays.
        int stars;
    } ratings[] = {
        {"7", std::nullopt, 4}, {"10", 2, 5}, {"1", std::nullopt, 1}, {"0", 3, 0}, {"eleven", 2, 2}, {"11", 2, 2},
    };
    for (const auto& r : ratings) {
        const QString path = dir.write(QStringLiteral("theirs-%1.txt").arg(QLatin1String(r.rating)), "t");
        ExtendedAttributes::set(path, desktopRatingAttributeName, r.rating);
        // Ours is stored as a serialized property list, unlike the desktop's plain digits.
        if (r.ownRating)
            ExtendedAttributes::set(path, starRatingAttributeName, *PropertyList::serialize(*r.ownRating));
        FileItem item(QUrl::fromLocalFile(path));
        item.readStarRating();
        EXPECT_EQ(item.starRating, r.stars) << r.rating;
    }
    const QString theirs = dir.write(QStringLiteral("commented.txt"), "c");
    ExtendedAttributes::set(theirs, desktopCommentAttributeName, "from Dolphin");
    EXPECT_EQ(storedComment(theirs), "<none>");
    FileItem item(QUrl::fromLocalFile(theirs));
    item.readFinderComment();
    EXPECT_EQ(item.finderComment(), "from Dolphin");
    // With both attributes present and different, the desktop's comment wins. A new item does the
    // reading, so the value cannot be left over from the earlier read.
    ExtendedAttributes::set(theirs, finderCommentAttributeName, *PropertyList::serialize(QStringLiteral("older")));
    FileItem again(QUrl::fromLocalFile(theirs));
    again.readFinderComment();
    EXPECT_EQ(again.finderComment(), "from Dolphin");
}
