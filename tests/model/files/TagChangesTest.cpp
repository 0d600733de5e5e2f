#include "model/files/FileItem.h"
#include "PlistTestSupport.h"
#include "model/files/TagChanges.h"
#include "model/files/TagVocabulary.h"

#include "model/dirs/DirMonitor2.h"
#include "model/prefs/States.h"
#include "platform/ExtendedAttributes.h"
#include "platform/PropertyList.h"
#include "support/TempDir.h"
#include "support/TestUtils.h"

#include <QDir>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

QStringList storedTags(const QString& path)
{
    const std::optional<QByteArray> bytes = ExtendedAttributes::get(path, userTagsAttributeName);
    return bytes ? plistStrings(*bytes).value_or(QStringList {QStringLiteral("<bad>")})
                 : QStringList {QStringLiteral("<missing>")};
}

void storeTags(const QString& path, const QStringList& tags)
{
    ExtendedAttributes::set(path, userTagsAttributeName, plistBytes(tags));
}

std::optional<qint64> storedRating(const QString& path)
{
    const std::optional<QByteArray> bytes = ExtendedAttributes::get(path, starRatingAttributeName);
    return bytes ? plistInteger(*bytes) : std::nullopt;
}

QUrl url(const QString& path)
{
    return QUrl::fromLocalFile(path);
}

// Undo and redo act on whole event groups: close the group the change opened first.
void endEvent()
{
    spinEventLoop(1ms);
}

TEST(TagChanges, colourChangesKeepUntouchedTagsExactlyAndUndoAndRedo)
{
    TempDir dir;
    const QString file = dir.write(QStringLiteral("a.txt"));
    // A colour under another language's name and a user tag with a number stay as they were read.
    const QStringList original {QStringLiteral("Rot\n6"), QStringLiteral("Work\n3"), QStringLiteral("Project")};
    storeTags(file, original);
    States window;

    EXPECT_TRUE(FileItem::changeColorTag({{url(file), true, {}}}, 2, window));
    EXPECT_EQ(storedTags(file),
        (QStringList {QStringLiteral("Rot\n6"), QStringLiteral("Green\n2"), QStringLiteral("Work\n3"),
            QStringLiteral("Project")}));
    EXPECT_TRUE(window.selectionNeedsUpdate());
    EXPECT_EQ(window.undoManager.undoActionName(), QStringLiteral("Change Color Tag"));

    endEvent();
    window.undoManager.undo();
    EXPECT_EQ(storedTags(file), original);
    ASSERT_TRUE(window.undoManager.canRedo());
    EXPECT_EQ(window.undoManager.redoActionName(), QStringLiteral("Change Color Tag"));
    window.undoManager.redo();
    EXPECT_EQ(storedTags(file).mid(0, 2), (QStringList {QStringLiteral("Rot\n6"), QStringLiteral("Green\n2")}));

    // Removing the colour read under another name removes that text; the rest stays.
    EXPECT_TRUE(FileItem::changeColorTag({{url(file), false, {}}}, 6, window));
    EXPECT_EQ(storedTags(file),
        (QStringList {QStringLiteral("Green\n2"), QStringLiteral("Work\n3"), QStringLiteral("Project")}));
}

TEST(TagChanges, colourAddedInTheLabelOrderAndRemovingTheLastColourLeavesAnEmptyList)
{
    TempDir dir;
    const QString file = dir.write(QStringLiteral("a.txt"));
    storeTags(file, {QStringLiteral("Green\n2"), QStringLiteral("Project")});
    States window;

    EXPECT_TRUE(FileItem::changeColorTag({{url(file), true, {}}}, 6, window));
    EXPECT_EQ(storedTags(file),
        (QStringList {QStringLiteral("Green\n2"), QStringLiteral("Red\n6"), QStringLiteral("Project")}));
    const FileItemPtr item = FileItem::fromLocalUrl(url(file));
    item->readTags();
    EXPECT_EQ(item->colorTagNumbers(), (QList<int> {2, 6}));

    const QString only = dir.write(QStringLiteral("b.txt"));
    storeTags(only, {QStringLiteral("Blue\n4")});
    EXPECT_TRUE(FileItem::changeColorTag({{url(only), false, {}}}, 4, window));
    EXPECT_EQ(storedTags(only), QStringList());
}

TEST(TagChanges, nothingChangedRegistersNoStepButRewritesTheAttribute)
{
    TempDir dir;
    const QString file = dir.write(QStringLiteral("a.txt"));
    // An XML property list: the rewrite gives the binary form.
    ExtendedAttributes::set(file, userTagsAttributeName,
        *PropertyList::serialize(QVariantList {QStringLiteral("Red\n6")}, PropertyList::Format::Xml));
    States window;

    EXPECT_FALSE(FileItem::changeColorTag({{url(file), true, {}}}, 6, window));
    EXPECT_TRUE(ExtendedAttributes::get(file, userTagsAttributeName)->startsWith("bplist00"));
    EXPECT_FALSE(FileItem::changeTextTag({{url(file), false}}, QStringLiteral("Absent"), window));
    EXPECT_EQ(storedTags(file), QStringList {QStringLiteral("Red\n6")});
    // A tag text the decoder would read back as something else is refused.
    EXPECT_FALSE(FileItem::changeTextTag({{url(file), true}}, QStringLiteral("Two\nLines"), window));
    EXPECT_FALSE(FileItem::changeTextTag({{url(file), true}}, QString(), window));
    EXPECT_EQ(storedTags(file), QStringList {QStringLiteral("Red\n6")});

    endEvent();
    EXPECT_FALSE(window.undoManager.canUndo());
    EXPECT_FALSE(window.selectionNeedsUpdate());
}

TEST(TagChanges, failedItemsAreLeftOutAndTheRestFormOneStep)
{
    TempDir dir;
    const QString a = dir.write(QStringLiteral("a.txt"));
    const QString b = dir.write(QStringLiteral("b.txt"));
    const QString missing = dir.filePath(QStringLiteral("gone.txt"));
    storeTags(b, {QStringLiteral("Keep")});
    States window;

    const QList<TextTagChange> requests {{url(a), true}, {url(missing), true},
        {QUrl(QStringLiteral("idevice://0000/a.txt")), true}, {url(b), true}};
    EXPECT_TRUE(FileItem::changeTextTag(requests, QStringLiteral("Project"), window));
    EXPECT_EQ(storedTags(a), QStringList {QStringLiteral("Project")});
    EXPECT_EQ(storedTags(b), (QStringList {QStringLiteral("Keep"), QStringLiteral("Project")}));
    EXPECT_FALSE(QFileInfo::exists(missing));
    EXPECT_EQ(window.undoManager.undoActionName(), QStringLiteral("Change Text Tag"));

    endEvent();
    window.undoManager.undo();
    EXPECT_EQ(storedTags(a), QStringList());
    EXPECT_EQ(storedTags(b), QStringList {QStringLiteral("Keep")});
    EXPECT_FALSE(window.undoManager.canUndo());
    window.undoManager.redo();
    EXPECT_EQ(storedTags(a), QStringList {QStringLiteral("Project")});
}

TEST(TagChanges, textTagRemovalKeepsColoursAndNumberedUserTags)
{
    TempDir dir;
    const QString file = dir.write(QStringLiteral("a.txt"));
    storeTags(file, {QStringLiteral("Rouge\n6"), QStringLiteral("Work\n3"), QStringLiteral("Project")});
    States window;

    EXPECT_TRUE(FileItem::changeTextTag({{url(file), false}}, QStringLiteral("Project"), window));
    EXPECT_EQ(storedTags(file), (QStringList {QStringLiteral("Rouge\n6"), QStringLiteral("Work\n3")}));
    endEvent();
    window.undoManager.undo();
    EXPECT_EQ(storedTags(file),
        (QStringList {QStringLiteral("Rouge\n6"), QStringLiteral("Work\n3"), QStringLiteral("Project")}));
}

TEST(TagChanges, starRatingsWithUndoAndTheSelectionFlagForOneItemOnly)
{
    TempDir dir;
    const QString a = dir.write(QStringLiteral("a.txt"));
    const QString b = dir.write(QStringLiteral("b.txt"));
    States window;

    // Clearing a rating the item does not have fails: no step.
    EXPECT_FALSE(FileItem::changeStarRating({{url(a), 0}}, window));

    EXPECT_TRUE(FileItem::changeStarRating({{url(a), 4}, {url(b), 2}}, window));
    EXPECT_EQ(storedRating(a), 4);
    EXPECT_EQ(storedRating(b), 2);
    EXPECT_FALSE(window.selectionNeedsUpdate());
    EXPECT_EQ(window.undoManager.undoActionName(), QStringLiteral("Change Star Rating"));

    endEvent();
    // The same rating again still makes a step, whose undo sets that rating.
    EXPECT_TRUE(FileItem::changeStarRating({{url(a), 4}}, window));
    EXPECT_TRUE(window.selectionNeedsUpdate());
    endEvent();
    window.undoManager.undo();
    EXPECT_EQ(storedRating(a), 4);
    window.undoManager.undo();
    EXPECT_FALSE(ExtendedAttributes::get(a, starRatingAttributeName));
    EXPECT_FALSE(ExtendedAttributes::get(b, starRatingAttributeName));
    window.undoManager.redo();
    EXPECT_EQ(storedRating(a), 4);
    EXPECT_EQ(storedRating(b), 2);
}

TEST(TagChanges, changesOfLinksNotifyTheLinksFolder)
{
    TempDir dir;
    const QString target = dir.write(QStringLiteral("target.txt"));
    const QString folder = dir.mkdir(QStringLiteral("links"));
    const QString link = dir.symlink(target, QStringLiteral("links/link.txt"));
    const QString plain = dir.write(QStringLiteral("links/plain.txt"));

    DirMonitor2::destroySharedForTesting();
    DirMonitor2& monitor = DirMonitor2::makeShared(QUrl::fromLocalFile(QStringLiteral("/")));
    QList<QUrl> notices;
    QObject::connect(&monitor, &DirMonitor2::noticeHandled, [&](const QUrl& url) { notices.append(url); });
    States window;

    EXPECT_TRUE(FileItem::changeStarRating({{url(plain), 1}}, window));
    spinEventLoop(200ms);
    EXPECT_TRUE(notices.isEmpty());

    EXPECT_TRUE(FileItem::changeStarRating({{url(link), 3}}, window));
    EXPECT_EQ(storedRating(target), 3); // written on the link's target
    EXPECT_TRUE(waitUntil([&] {
        return std::any_of(notices.begin(), notices.end(),
            [&](const QUrl& u) { return QDir::cleanPath(u.toLocalFile()) == folder; });
    }));
    DirMonitor2::destroySharedForTesting();
}

} // namespace
