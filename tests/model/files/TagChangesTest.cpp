/*
 * Changes colour tags, text tags and star ratings on real files in a temporary folder through the
 * batch functions of FileItem, then reads the raw extended attributes back to see what was stored.
 * A request pairs a URL with what to do, and one call takes a list of them and a States, whose
 * undo manager and selection flag the tests inspect. Undo needs an order of calls: make the
 * change, let the event loop turn with endEvent(), then undo or redo. The last two tests also
 * follow a change outwards, to the directory monitor and to the sidebar tree.
 */
#include "model/files/TagChanges.h"
#include "PlistTestSupport.h"
#include "model/files/FileItem.h"
#include "model/files/TagVocabulary.h"

#include "model/dirs/DirMonitor2.h"
#include "model/dirs/DirTreeFixture.h"
#include "model/prefs/States.h"
#include "platform/ExtendedAttributes.h"
#include "platform/PropertyList.h"
#include "support/TempDir.h"
#include "support/TestUtils.h"

#include <QDir>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// Reads the attribute itself and not an item's fields. The two marker texts keep three outcomes
// apart: no attribute gives "<missing>", bytes that are no string list give "<bad>", and a stored
// empty list gives an empty result.
QStringList storedTags(const QString& path)
{
    const std::optional<QByteArray> bytes = ExtendedAttributes::get(path, userTagsAttributeName);
    return bytes ? plistStrings(*bytes).value_or(QStringList {QStringLiteral("<bad>")})
                 : QStringList {QStringLiteral("<missing>")};
}

// Writes the texts as they are, past the code under test, so a test can start from lists another
// program might have left.
void storeTags(const QString& path, const QStringList& tags)
{
    ExtendedAttributes::set(path, userTagsAttributeName, plistBytes(tags));
}

// Gives nullopt when the attribute is absent, so a test comparing with a number also fails if
// nothing was stored.
std::optional<qint64> storedRating(const QString& path)
{
    const std::optional<QByteArray> bytes = ExtendedAttributes::get(path, starRatingAttributeName);
    return bytes ? plistInteger(*bytes) : std::nullopt;
}

QUrl url(const QString& path)
{
    return QUrl::fromLocalFile(path);
}

// Colour changes reach the shared sidebar tree, which must go before the process's other shared objects.
class TagChanges : public ::testing::Test
{
protected:
    void TearDown() override
    {
        // Events still queued by the test are handled while the tree exists; resetting first would
        // leave them to run after it has gone.
        spinEventLoop(std::chrono::milliseconds(20));
        DirTree::resetShared();
    }
};

// Undo and redo act on whole event groups: close the group the change opened first.
void endEvent()
{
    // A test body does not return to the event loop by itself, so without this turn two changes in
    // a row would share one undo group.
    spinEventLoop(1ms);
}

TEST_F(TagChanges, colourChangesKeepUntouchedTagsExactlyAndUndoAndRedo)
{
    TempDir dir;
    const QString file = dir.write(QStringLiteral("a.txt"));
    // A colour under another language's name and a user tag with a number stay as they were read.
    const QStringList original {
        QStringLiteral("Rot\n6"), QStringLiteral("Work\n3"), QStringLiteral("Project")};
    storeTags(file, original);
    States window;

    // The flag true adds the colour. Green goes behind the colour already there and ahead of
    // "Work\n3", which counts as a user tag despite its number because its name is not one of that
    // colour's names.
    EXPECT_TRUE(FileItem::changeColorTag({{url(file), true, {}}}, 2, window));
    EXPECT_EQ(storedTags(file),
        (QStringList {QStringLiteral("Rot\n6"), QStringLiteral("Green\n2"), QStringLiteral("Work\n3"),
            QStringLiteral("Project")}));
    EXPECT_TRUE(window.selectionNeedsUpdate());
    EXPECT_EQ(window.undoManager.undoActionName(), QStringLiteral("Change Color Tag"));

    endEvent();
    window.undoManager.undo();
    // Undo brings back the stored texts themselves, not a fresh encoding of them, which would turn
    // "Rot" into "Red".
    EXPECT_EQ(storedTags(file), original);
    ASSERT_TRUE(window.undoManager.canRedo());
    EXPECT_EQ(window.undoManager.redoActionName(), QStringLiteral("Change Color Tag"));
    window.undoManager.redo();
    EXPECT_EQ(
        storedTags(file).mid(0, 2), (QStringList {QStringLiteral("Rot\n6"), QStringLiteral("Green\n2")}));

    // Removing the colour read under another name removes that text; the rest stays.
    EXPECT_TRUE(FileItem::changeColorTag({{url(file), false, {}}}, 6, window));
    EXPECT_EQ(storedTags(file),
        (QStringList {QStringLiteral("Green\n2"), QStringLiteral("Work\n3"), QStringLiteral("Project")}));
}

TEST_F(TagChanges, colourAddedInTheLabelOrderAndRemovingTheLastColourLeavesAnEmptyList)
{
    TempDir dir;
    const QString file = dir.write(QStringLiteral("a.txt"));
    storeTags(file, {QStringLiteral("Green\n2"), QStringLiteral("Project")});
    States window;

    // The new colour is placed between the colours and the plain tags, not at the end of the list:
    // Green 2, Red 6, then Project.
    EXPECT_TRUE(FileItem::changeColorTag({{url(file), true, {}}}, 6, window));
    EXPECT_EQ(storedTags(file),
        (QStringList {QStringLiteral("Green\n2"), QStringLiteral("Red\n6"), QStringLiteral("Project")}));
    const FileItemPtr item = FileItem::fromLocalUrl(url(file));
    // The number list is filled by reading the attribute, so this also shows that the written
    // texts decode to the colours 2 and 6.
    item->readTags();
    EXPECT_EQ(item->colorTagNumbers(), (QList<int> {2, 6}));

    const QString only = dir.write(QStringLiteral("b.txt"));
    storeTags(only, {QStringLiteral("Blue\n4")});
    EXPECT_TRUE(FileItem::changeColorTag({{url(only), false, {}}}, 4, window));
    // An empty list is expected and not "<missing>": the attribute stays in place after its last
    // tag has gone.
    EXPECT_EQ(storedTags(only), QStringList());
}

TEST_F(TagChanges, nothingChangedRegistersNoStepButRewritesTheAttribute)
{
    TempDir dir;
    const QString file = dir.write(QStringLiteral("a.txt"));
    // An XML property list: the rewrite gives the binary form.
    ExtendedAttributes::set(file, userTagsAttributeName,
        *PropertyList::serialize(QVariantList {QStringLiteral("Red\n6")}, PropertyList::Format::Xml));
    States window;

    // Red is already there, so the call reports no change. The attribute is written all the same,
    // which the change from XML to the binary header "bplist00" makes visible.
    EXPECT_FALSE(FileItem::changeColorTag({{url(file), true, {}}}, 6, window));
    EXPECT_TRUE(ExtendedAttributes::get(file, userTagsAttributeName)->startsWith("bplist00"));
    EXPECT_FALSE(FileItem::changeTextTag({{url(file), false}}, QStringLiteral("Absent"), window));
    EXPECT_EQ(storedTags(file), QStringList {QStringLiteral("Red\n6")});
    // A tag text the decoder would read back as something else is refused.
    EXPECT_FALSE(FileItem::changeTextTag({{url(file), true}}, QStringLiteral("Two\nLines"), window));
    EXPECT_FALSE(FileItem::changeTextTag({{url(file), true}}, QString(), window));
    EXPECT_EQ(storedTags(file), QStringList {QStringLiteral("Red\n6")});

    // With the event over, a step registered by one of the calls above would show in canUndo().
    endEvent();
    EXPECT_FALSE(window.undoManager.canUndo());
    EXPECT_FALSE(window.selectionNeedsUpdate());
}

TEST_F(TagChanges, failedItemsAreLeftOutAndTheRestFormOneStep)
{
    TempDir dir;
    const QString a = dir.write(QStringLiteral("a.txt"));
    const QString b = dir.write(QStringLiteral("b.txt"));
    const QString missing = dir.filePath(QStringLiteral("gone.txt"));
    storeTags(b, {QStringLiteral("Keep")});
    States window;

    // The two requests that must fail, a file that does not exist and a URL that is not a local
    // file, stand before b, so b's new tag shows that the batch goes on after a failure.
    const QList<TextTagChange> requests {{url(a), true}, {url(missing), true},
        {QUrl(QStringLiteral("idevice://0000/a.txt")), true}, {url(b), true}};
    // The result is true as soon as part of the batch changed something; it does not mean that all
    // four requests worked.
    EXPECT_TRUE(FileItem::changeTextTag(requests, QStringLiteral("Project"), window));
    EXPECT_EQ(storedTags(a), QStringList {QStringLiteral("Project")});
    EXPECT_EQ(storedTags(b), (QStringList {QStringLiteral("Keep"), QStringLiteral("Project")}));
    EXPECT_FALSE(QFileInfo::exists(missing));
    EXPECT_EQ(window.undoManager.undoActionName(), QStringLiteral("Change Text Tag"));

    endEvent();
    window.undoManager.undo();
    // File a had no tag attribute before the change, yet undo leaves an empty list and does not
    // remove the attribute.
    EXPECT_EQ(storedTags(a), QStringList());
    EXPECT_EQ(storedTags(b), QStringList {QStringLiteral("Keep")});
    // One undo restored both files and emptied the stack, so the two successful changes were a
    // single step.
    EXPECT_FALSE(window.undoManager.canUndo());
    window.undoManager.redo();
    EXPECT_EQ(storedTags(a), QStringList {QStringLiteral("Project")});
}

TEST_F(TagChanges, textTagRemovalKeepsColoursAndNumberedUserTags)
{
    TempDir dir;
    const QString file = dir.write(QStringLiteral("a.txt"));
    storeTags(file, {QStringLiteral("Rouge\n6"), QStringLiteral("Work\n3"), QStringLiteral("Project")});
    States window;

    // Removing a plain tag rewrites the whole list. "Rouge\n6" and "Work\n3" must come through
    // with their own name and number and not be normalised.
    EXPECT_TRUE(FileItem::changeTextTag({{url(file), false}}, QStringLiteral("Project"), window));
    EXPECT_EQ(storedTags(file), (QStringList {QStringLiteral("Rouge\n6"), QStringLiteral("Work\n3")}));
    endEvent();
    window.undoManager.undo();
    EXPECT_EQ(storedTags(file),
        (QStringList {QStringLiteral("Rouge\n6"), QStringLiteral("Work\n3"), QStringLiteral("Project")}));
}

TEST_F(TagChanges, starRatingsWithUndoAndTheSelectionFlagForOneItemOnly)
{
    TempDir dir;
    const QString a = dir.write(QStringLiteral("a.txt"));
    const QString b = dir.write(QStringLiteral("b.txt"));
    States window;

    // Clearing a rating the item does not have fails: no step.
    EXPECT_FALSE(FileItem::changeStarRating({{url(a), 0}}, window));

    // Two items in one call leave the selection flag unset; the call with a single item further
    // down sets it.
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
    // Two steps are on the stack. The first undo goes from 4 back to the earlier 4, and the second
    // takes both files back to having no rating.
    window.undoManager.undo();
    EXPECT_EQ(storedRating(a), 4);
    window.undoManager.undo();
    // The attribute is looked up directly because undoing a first rating must remove it, not store
    // a zero.
    EXPECT_FALSE(ExtendedAttributes::get(a, starRatingAttributeName));
    EXPECT_FALSE(ExtendedAttributes::get(b, starRatingAttributeName));
    window.undoManager.redo();
    EXPECT_EQ(storedRating(a), 4);
    EXPECT_EQ(storedRating(b), 2);
}

TEST_F(TagChanges, changesOfLinksNotifyTheLinksFolder)
{
    TempDir dir;
    const QString target = dir.write(QStringLiteral("target.txt"));
    const QString folder = dir.mkdir(QStringLiteral("links"));
    const QString link = dir.symlink(target, QStringLiteral("links/link.txt"));
    const QString plain = dir.write(QStringLiteral("links/plain.txt"));

    // The shared monitor is replaced by one rooted at "/", so that the temporary folder lies below
    // it wherever that is.
    DirMonitor2::destroySharedForTesting();
    DirMonitor2& monitor = DirMonitor2::makeShared(QUrl::fromLocalFile(QStringLiteral("/")));
    QList<QUrl> notices;
    QObject::connect(&monitor, &DirMonitor2::noticeHandled, [&](const QUrl& url) { notices.append(url); });
    States window;

    EXPECT_TRUE(FileItem::changeStarRating({{url(plain), 1}}, window));
    // The absence of a notice cannot be waited for, so the test allows a fixed time. A change to a
    // plain file must bring none from this path.
    spinEventLoop(200ms);
    EXPECT_TRUE(notices.isEmpty());

    EXPECT_TRUE(FileItem::changeStarRating({{url(link), 3}}, window));
    EXPECT_EQ(storedRating(target), 3); // written on the link's target
    // cleanPath() drops a trailing slash, so the folder matches whether or not the notice's URL
    // ends in one.
    EXPECT_TRUE(waitUntil([&] {
        return std::any_of(notices.begin(), notices.end(),
            [&](const QUrl& u) { return QDir::cleanPath(u.toLocalFile()) == folder; });
    }));
    // The connected lambda refers to the local list, so the monitor has to go before the test
    // returns.
    DirMonitor2::destroySharedForTesting();
}

// Adds nothing to the base fixture, which supplies temp and view; it gives the sidebar test a
// suite of its own.
class SidebarTagChanges : public DirTreeFixture
{
};

TEST_F(SidebarTagChanges, colourChangesOfFoldersReachTheirNodesAndRefreshTheSidebarsOnce)
{
    const QString work = temp.mkdir("Work");
    const QString file = temp.write("notes.txt");
    DirTree& tree = DirTree::shared();
    const DirItemPtr home = tree.allData[0];
    tree.populateNode(tree.allData, home->key(), false, false, false);
    ASSERT_TRUE(waitForIdle(home));
    // One child is expected although the folder holds two entries: notes.txt is not a folder and
    // gets no node.
    ASSERT_TRUE(home->children && home->children->size() == 1);
    const DirItemPtr node = (*home->children)[0];
    // Drops the calls recorded while the tree was filled, so the counts below start from zero.
    view->calls.clear();
    States window;

    // The folder's URL ends in a slash and must still find its node. The file has no node, and the
    // two requests together bring one refresh, not two.
    EXPECT_TRUE(FileItem::changeColorTag(
        {{QUrl::fromLocalFile(work + '/'), true, {}}, {QUrl::fromLocalFile(file), true, {}}}, 6, window));
    EXPECT_EQ(node->colorTagNumbers, QList<qint64> {6});
    // The label colours are indexed by tag number, so entry 6 belongs to tag 6.
    EXPECT_EQ(node->colorTags, QList<QColor> {TagVocabulary::labelColors()[6]});
    EXPECT_EQ(view->count("refresh(false)"), 1);

    EXPECT_TRUE(
        FileItem::changeTextTag({{QUrl::fromLocalFile(work), true}}, QStringLiteral("Plain"), window));
    // The count is still the 1 left by the colour change: a text tag on the same folder reaches
    // the disk without refreshing the sidebar.
    EXPECT_EQ(view->count("refresh("), 1);
    EXPECT_EQ(storedTags(work), (QStringList {QStringLiteral("Red\n6"), QStringLiteral("Plain")}));
}

} // namespace
