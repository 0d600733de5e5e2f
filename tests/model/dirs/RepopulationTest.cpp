/*
 * Checks how a folder that is already loaded in the tree takes over changes made on disk. Two
 * tests feed the pure helpers for list differences and rename pairs with tables or hand-made
 * nodes. The others run on a fixture that loads the home node and then its Work folder, change the
 * disk, request a new listing and wait for it. They compare the resulting child objects and the
 * calls recorded by the view, so they show both what was updated and what was left alone.
 */
#include "DirTreeFixture.h"

#include "model/dirs/DirPopulation.h"
#include "model/dirs/Repopulation.h"

#include <QDir>

using RepopulationTest = DirTreeFixture;

namespace {

// The comparison below relies on one key giving the same UUID each time, so "b" before and "b"
// after count as the same item.
std::vector<QUuid> ids(std::initializer_list<const char*> keys)
{
    std::vector<QUuid> result;
    for (const char* key : keys)
        result.push_back(stableUUIDForString(QString::fromLatin1(key)));
    return result;
}

// A node without a child list also gives an empty result, so a test that must tell the two apart
// checks has_value() itself.
QStringList repopulatedChildNames(const DirItemPtr& node)
{
    QStringList result;
    if (node->children) {
        for (const DirItemPtr& child : *node->children)
            result << child->originalName;
    }
    return result;
}

} // namespace

TEST(ChildDifference, isTheShortestEditByIdentity)
{
    struct Case
    {
        std::vector<QUuid> before, after;
        // Removals index the old list from the highest down, insertions the new list from the
        // lowest up, so they can be applied in turn without shifting later positions. For a,b,c to
        // c,a,b: removing index 2 leaves a,b, and inserting c at 0 gives the result with one move
        // instead of two.
        std::vector<size_t> removals, insertions;
    } cases[] = {
        {ids({"a", "b", "c"}), ids({"a", "b", "c"}), {}, {}},
        {ids({"a", "c"}), ids({"a", "b", "c"}), {}, {1}},
        {ids({"a", "b", "c"}), ids({"a", "c"}), {1}, {}},
        {ids({"a", "b", "c"}), ids({"c", "a", "b"}), {2}, {0}},
        {ids({"a", "b"}), ids({"x", "y"}), {1, 0}, {0, 1}},
    };
    for (const Case& c : cases) {
        const ChildDifference difference = childDifference(c.before, c.after);
        EXPECT_EQ(difference.removals, c.removals);
        EXPECT_EQ(difference.insertions, c.insertions);
    }
}

TEST(ChildDifference, renamesPairByFileIdentifierUnlessShared)
{
    auto node = [](const QString& path, std::optional<quint64> fileID) {
        DirItemPtr made = DirItem::create({.prefix = "x:", .name = path});
        made->path = path;
        made->fileID = fileID;
        return made;
    };
    // Only identifier 7 occurs on both sides; 8 and 9 have no partner and stay unpaired.
    const auto pairs
        = matchRenamedNodes({node("/old", 7), node("/gone", 8)}, {node("/new", 7), node("/other", 9)});
    ASSERT_EQ(pairs.size(), 1u);
    EXPECT_EQ(pairs[0].first->path, QString("/old"));
    EXPECT_EQ(pairs[0].second->path, QString("/new"));
    // Two old nodes carry identifier 1, so neither can be called the source of /c and no pair is
    // made.
    EXPECT_TRUE(matchRenamedNodes({node("/a", 1), node("/b", 1)}, {node("/c", 1)}).empty());
    EXPECT_TRUE(matchRenamedNodes({}, {node("/c", 1)}).empty());
}

class RepopulatedFolder : public DirTreeFixture
{
protected:
    void SetUp() override
    {
        DirTreeFixture::SetUp();
        temp.mkdir("Work/Alpha/deep");
        temp.mkdir("Work/Gamma");
        DirTree& tree = DirTree::shared();
        home = tree.allData[0];
        // Home has to be loaded first, because Work is taken from its children.
        tree.populateNode(tree.allData, home->key(), false, false, false);
        ASSERT_TRUE(waitForIdle(home));
        work = (*home->children)[0];
        tree.populateNode(tree.allData, work->key(), false, false, false);
        ASSERT_TRUE(waitForIdle(work));
        ASSERT_EQ(repopulatedChildNames(work), QStringList({"Alpha", "Gamma"}));
        // Drops the calls made while loading, so that the counts in the tests cover the
        // repopulation alone.
        view->calls.clear();
    }

    void repopulate()
    {
        DirTree::shared().repopulateNode(DirTree::shared().allData, work->key(), true);
        // The request must return with the listing still running. A failed ASSERT here leaves only
        // this helper, and the calling test goes on to its own checks.
        ASSERT_TRUE(work->isPopulating());
        ASSERT_TRUE(waitForIdle(work));
    }

    DirItemPtr home;
    DirItemPtr work;
};

TEST_F(RepopulatedFolder, newFolderIsInsertedAndSiblingsKeepTheirObjects)
{
    const DirItemPtr alpha = (*work->children)[0];
    // Alpha gets a loaded child by hand. If the new listing replaced Alpha by a fresh node, this
    // child would be gone.
    alpha->children = DirItemList {folderNode(temp.filePath("Work/Alpha/deep"), "home:", alpha)};
    alpha->populated = true;
    temp.mkdir("Work/Beta");
    repopulate();
    EXPECT_EQ(repopulatedChildNames(work), QStringList({"Alpha", "Beta", "Gamma"}));
    EXPECT_EQ((*work->children)[0], alpha);
    EXPECT_EQ(alpha->children->size(), 1u);
    EXPECT_EQ((*work->children)[1]->parentNode(), work);
    EXPECT_EQ(view->count("reloadItem(" + work->key()), 1);
}

TEST_F(RepopulatedFolder, deletedSelectedFolderMakesTheOutlineExpandTowardsIt)
{
    const DirItemPtr gamma = (*work->children)[1];
    view->selected = gamma;
    ASSERT_TRUE(QDir(temp.filePath("Work/Gamma")).removeRecursively());
    repopulate();
    EXPECT_EQ(repopulatedChildNames(work), QStringList({"Alpha"}));
    EXPECT_TRUE(view->calls.contains("expandPath(" + gamma->key() + ")"));
}

TEST_F(RepopulatedFolder, renamedSelectedFolderStaysSelected)
{
    const DirItemPtr gamma = (*work->children)[1];
    view->selected = gamma;
    // A rename keeps the file identifier, which lets the vanished Gamma and the new Delta be
    // paired, so the selection follows instead of being lost.
    ASSERT_TRUE(QDir(temp.path()).rename("Work/Gamma", "Work/Delta"));
    repopulate();
    EXPECT_EQ(repopulatedChildNames(work), QStringList({"Alpha", "Delta"}));
    EXPECT_EQ(view->selected->originalName, QString("Delta"));
    EXPECT_FALSE(view->pendingSelectionIdString.has_value());
}

TEST_F(RepopulatedFolder, unchangedFolderReloadsNothing)
{
    // A copy of the list, so the later comparison is between the node pointers from before and
    // after.
    const DirItemList before = *work->children;
    repopulate();
    EXPECT_EQ(*work->children, before);
    EXPECT_EQ(view->count("reloadItem"), 0);
    EXPECT_TRUE(work->populated);
}

TEST_F(RepopulatedFolder, colourTagChangeIsCopiedIntoTheKeptNode)
{
    ASSERT_TRUE(TempDir::supportsUserAttributes(temp.path()));
    const DirItemPtr alpha = (*work->children)[0];
    // The number after the line break is the colour: "Blue\n4" has to arrive as tag number 4 and
    // label 4.
    writeTags(temp.filePath("Work/Alpha"), {"Blue\n4"});
    repopulate();
    EXPECT_EQ((*work->children)[0], alpha);
    EXPECT_EQ(alpha->colorTagNumbers, QList<qint64>({4}));
    EXPECT_EQ(alpha->labelNumber, 4);
}

TEST_F(RepopulatedFolder, emptiedFolderLosesItsChildren)
{
    ASSERT_TRUE(QDir(temp.filePath("Work/Alpha")).removeRecursively());
    ASSERT_TRUE(QDir(temp.filePath("Work/Gamma")).removeRecursively());
    repopulate();
    // An emptied folder ends with no list at all, not with a list of size zero; the next pass must
    // then build one from nothing.
    EXPECT_FALSE(work->children.has_value());
    temp.mkdir("Work/New");
    repopulate();
    EXPECT_EQ(repopulatedChildNames(work), QStringList({"New"}));
}

TEST_F(RepopulatedFolder, childrenAddedMeanwhileAreComparedAsTheyAreNow)
{
    temp.mkdir("Work/Beta");
    // Called directly and not through repopulate(), because the list has to change between the
    // request and its answer.
    DirTree::shared().repopulateNode(DirTree::shared().allData, work->key(), true);
    // The main thread adds the new folder before the listing's answer arrives.
    const DirItemPtr beta = folderNode(temp.filePath("Work/Beta"), "home:", work);
    work->children->insert(work->children->begin() + 1, beta);
    ASSERT_TRUE(waitForIdle(work));
    EXPECT_EQ(repopulatedChildNames(work), QStringList({"Alpha", "Beta", "Gamma"}));
    // A difference taken against the list as it was at the request would insert Beta a second
    // time.
    EXPECT_EQ((*work->children)[1], beta);
}
