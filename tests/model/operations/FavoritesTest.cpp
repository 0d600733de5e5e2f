/*
 * Runs the favourites commands against a real folder of symbolic links and checks both what lands
 * on disk and what the undo manager offers afterwards. Commands start through a FileOperation or
 * through the free functions that pick the links themselves, and the tests then poll with
 * waitUntil, because results arrive through the event loop. Preferences and the shared
 * FavoriteLinks reading outlive a single test, so tests reset the first and refresh or wait for
 * the second. The rules that choose a command are checked on plain data without a disk. The last
 * test checks undo and redo of the default and home folder settings.
 */
#include "model/operations/FavoriteLinks.h"

#include "model/operations/FileOperation.h"
#include "model/prefs/Preferences.h"
#include "model/prefs/States.h"
#include "model/utilities/PathHelpers.h"
#include "model/utilities/SharedObjects.h"
#include "platform/FileSystem.h"
#include "support/OwnFavorites.h"
#include "support/TempDir.h"
#include "support/TestUtils.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace std::chrono_literals;

namespace { } // namespace

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// FavoriteLink, outside the unnamed one. It prints the entry first and its target second, the
// reverse of the order in which the braces below fill the struct.
void PrintTo(const FavoriteLink& link, std::ostream* out)
{
    *out << link.linkPath.toStdString() << " -> " << link.resolvedPath.toStdString();
}

namespace {

// Gives an empty string for a path that does not exist, so the item must be made first. Canonical
// paths keep comparisons valid when the temporary folder is itself reached through a link.
QString canonicalOf(const QString& path)
{
    return QFileInfo(path).canonicalFilePath();
}

// Keeps the order of the list, so a comparison with it also checks the order of the favourites.
QStringList urlPathsOf(const QList<QUrl>& urls)
{
    QStringList paths;
    for (const QUrl& url : urls)
        paths.append(urlPath(url));
    return paths;
}

// Compares the target as text, and a dangling link counts as a link too. Pass the absolute path
// the link is expected to hold.
bool isLinkTo(const QString& link, const QString& target)
{
    return QFileInfo(link).isSymLink() && QFileInfo(link).symLinkTarget() == target;
}

// A window, a favourites folder and a few folders to make favourites of, in a temporary folder.
class FavoritesTest : public ::testing::Test
{
protected:
    // Both settings live in the shared Preferences, so a manual order left behind would reach the
    // next test.
    void TearDown() override
    {
        Preferences::shared().storage().remove(QStringLiteral("reorderFavorites"));
        Preferences::shared().storage().remove(QStringLiteral("favoritesOrder"));
    }

    // Runs a favourites command of a new operation of the window to its end.
    bool runFavorites(const std::function<void(FileOperation&)>& command)
    {
        auto operation = FileOperation::create(&window);
        bool finished = false;
        // Declared after `finished` and so destroyed before it: the connection ends on return, and
        // a signal that comes after a timeout cannot write to a dead variable.
        QObject context;
        QObject::connect(operation.get(), &FileOperation::finished, &context, [&] { finished = true; });
        // Started only after the connection is made, so a command that finishes at once is still
        // noticed.
        command(*operation);
        return waitUntil([&] { return finished; }, 30s);
    }

    // Undo or redo of a favourites step, finished once the folder holds `entries` and the step's end
    // has run: the shared reading of the folder, asked for at the end, shows them too (the reading
    // the step before asked for must have arrived first).
    bool stepFavorites(bool redo, qsizetype entries)
    {
        if (redo)
            window.undoManager.redo();
        else
            window.undoManager.undo();
        return waitUntil(
            [&] {
                // Only sizes are compared, so the step must change the number of entries. Going
                // from 3 to 1 really waits; a step that kept the count could pass before it had
                // run.
                return folderEntries(favorites).size() == entries
                    && FavoriteLinks::shared().links().size() == entries;
            },
            30s);
    }

    // Makes the folder, parents included, as in "other/Projects", and returns its canonical path,
    // the form in which resolved links are compared.
    QString folder(const char* name) const { return canonicalOf(dir.mkdir(QString::fromLatin1(name))); }
    // Only names a path in the favourites folder; nothing is created there.
    QString entry(const char* name) const { return own.entry(QString::fromLatin1(name)); }

    TempDir dir;
    States window;
    OwnFavorites own;
    // Initialised from `own`, which must therefore be declared before it.
    const QString favorites = own.path;
};

} // namespace

TEST_F(FavoritesTest, entriesAreReadWithTheirLinksResolved)
{
    const QString projects = folder("Projects");
    const QString shortcut = canonicalOf(dir.path()) + QStringLiteral("/shortcut");
    QFile::link(projects, shortcut);
    QFile::link(projects, entry("Projects"));
    // A link to a link leads where the last one leads.
    QFile::link(shortcut, entry("Via Shortcut"));
    // Nothing can be resolved here, yet the entry is still listed, with the path written in the
    // link as its target.
    QFile::link(QStringLiteral("/nonexistent/Gone"), entry("Gone"));
    // A real folder among the links is listed as leading to itself.
    QDir().mkpath(entry("Plain"));

    QList<FavoriteLink> links = readFavoriteLinks(favorites);
    // The order of reading is not part of what is checked; sorting by entry path gives Gone,
    // Plain, Projects, Via Shortcut.
    std::sort(links.begin(), links.end(),
        [](const FavoriteLink& a, const FavoriteLink& b) { return a.linkPath < b.linkPath; });
    const QList<FavoriteLink> expected {
        {QStringLiteral("/nonexistent/Gone"), entry("Gone")},
        {entry("Plain"), entry("Plain")},
        {projects, entry("Projects")},
        {projects, entry("Via Shortcut")},
    };
    EXPECT_EQ(links, expected);
    // An unreadable folder counts as empty.
    EXPECT_TRUE(readFavoriteLinks(dir.filePath(QStringLiteral("missing"))).isEmpty());
}

TEST(FavoritesRules, theItemOffersAddRemoveOrNothing)
{
    // In each pair the first path is where the favourite leads and the second is the entry itself.
    const QList<FavoriteLink> links {{QStringLiteral("/data/Projects"), QStringLiteral("/fav/Projects")},
        {QStringLiteral("/data/Music"), QStringLiteral("/fav/Music")}};
    const FavoriteCandidate projects {QStringLiteral("/data/Projects"), true};
    const FavoriteCandidate music {QStringLiteral("/data/Music/"), true};
    const FavoriteCandidate photos {QStringLiteral("/data/Photos"), true};
    const FavoriteCandidate notes {QStringLiteral("/data/notes.txt"), false};
    struct Case
    {
        const char* what;
        QList<FavoriteCandidate> affected;
        bool hasFolder;
        FavoritesCommand expected;
    };
    // Removal is offered only when every item is a favourite already; one new folder turns the
    // command into add. A single file, an empty selection or a lacking favourites folder makes it
    // unavailable.
    const QList<Case> cases {
        {"a new folder", {photos}, true, FavoritesCommand::add},
        {"a favourite", {projects}, true, FavoritesCommand::remove},
        {"favourites only, one written with a trailing slash", {projects, music}, true,
            FavoritesCommand::remove},
        {"a favourite and a new folder", {projects, photos}, true, FavoritesCommand::add},
        {"a file among folders", {photos, notes}, true, FavoritesCommand::unavailable},
        {"nothing", {}, true, FavoritesCommand::unavailable},
        {"no favourites folder", {photos}, false, FavoritesCommand::unavailable},
    };
    for (const Case& c : cases)
        EXPECT_EQ(favoritesCommandFor(c.affected, links, c.hasFolder), c.expected) << c.what;

    // The sidebar's lookup: by where an entry leads, or the node being the entry itself.
    EXPECT_EQ(matchingFavoriteLinks(links, QStringLiteral("/data/Music"), QStringLiteral("/home/al/Music")),
        QList<FavoriteLink> {links[1]});
    // No entry leads to "/elsewhere", so the match can come only from the second path being the
    // entry of links[0].
    EXPECT_EQ(matchingFavoriteLinks(links, QStringLiteral("/elsewhere"), QStringLiteral("/fav/Projects")),
        QList<FavoriteLink> {links[0]});
    EXPECT_TRUE(matchingFavoriteLinks(links, QStringLiteral("/data/Photos"), QStringLiteral("/data/Photos"))
                    .isEmpty());
}

TEST_F(FavoritesTest, addingMakesLinksUnderFreeNamesAndUndoRemovesOnlyTheLinks)
{
    const QString projects = folder("Projects");
    const QString other = folder("other/Projects");
    // A dangling link holds the first name: it is never replaced.
    QFile::link(QStringLiteral("/nonexistent/Projects"), entry("Projects"));
    Preferences::shared().setReorderFavorites(true);
    // The order starts with one known entry, so the check below can tell appending from inserting.
    Preferences::shared().setFavoritesOrder(QList<QUrl> {QUrl::fromLocalFile(entry("Projects"))});

    ASSERT_TRUE(runFavorites([&](FileOperation& operation) {
        // Both folders ask for the name "Projects". The dangling link holds it, so the first gets
        // "Projects copy" and the second, finding that taken too, "Projects copy 2".
        operation.addToFavorites({{QUrl::fromLocalFile(projects), QUrl::fromLocalFile(entry("Projects"))},
                                     {QUrl::fromLocalFile(other), QUrl::fromLocalFile(entry("Projects"))}},
            false);
    }));
    EXPECT_EQ(folderEntries(favorites), (QStringList {"Projects", "Projects copy", "Projects copy 2"}));
    EXPECT_TRUE(isLinkTo(entry("Projects copy"), projects));
    EXPECT_TRUE(isLinkTo(entry("Projects copy 2"), other));
    EXPECT_EQ(QFileInfo(entry("Projects")).symLinkTarget(), QStringLiteral("/nonexistent/Projects"));
    EXPECT_EQ(window.undoManager.undoActionName(), QStringLiteral("Add to Favorites"));
    // The reading of three entries must arrive before the undo below, or stepFavorites could meet
    // a late one.
    ASSERT_TRUE(waitUntil([] { return FavoriteLinks::shared().links().size() == 3; }));
    // With manual ordering the new favourites go to the end of the order.
    ASSERT_TRUE(waitUntil([&] { return Preferences::shared().favoritesOrder()->size() == 3; }));
    EXPECT_EQ(urlPathsOf(*Preferences::shared().favoritesOrder()),
        (QStringList {entry("Projects"), entry("Projects copy"), entry("Projects copy 2")}));

    // One undo takes back both links, as they were added by one command; the entry left is the
    // dangling link that was there before.
    ASSERT_TRUE(stepFavorites(false, 1));
    EXPECT_EQ(folderEntries(favorites), QStringList {"Projects"});
    EXPECT_TRUE(QFileInfo(projects).isDir());
    EXPECT_TRUE(QFileInfo(other).isDir());
    EXPECT_EQ(window.undoManager.redoActionName(), QStringLiteral("Add to Favorites"));
    ASSERT_TRUE(stepFavorites(true, 3));
    EXPECT_TRUE(isLinkTo(entry("Projects copy"), projects));
}

TEST_F(FavoritesTest, removingTakesOnlyLinksAndUndoPutsThemBack)
{
    const QString music = folder("Music");
    dir.write(QStringLiteral("Music/song.ogg"), "la");
    QFile::link(music, entry("Music"));
    // Something that is no link took a favourite's place: it stays.
    const QString plain = entry("Plain");
    QDir().mkpath(plain);

    ASSERT_TRUE(runFavorites([&](FileOperation& operation) {
        // The second pair names a real folder as the entry to remove, which the command must pass
        // over while still removing the first.
        operation.removeFromFavorites({{QUrl::fromLocalFile(music), QUrl::fromLocalFile(entry("Music"))},
                                          {QUrl::fromLocalFile(plain), QUrl::fromLocalFile(plain)}},
            true);
    }));
    EXPECT_EQ(folderEntries(favorites), QStringList {"Plain"});
    // Removing the favourite must not reach through the link into the folder.
    EXPECT_TRUE(QFile::exists(music + QStringLiteral("/song.ogg")));
    EXPECT_EQ(window.undoManager.undoActionName(), QStringLiteral("Remove from Favorites"));
    ASSERT_TRUE(waitUntil([] { return FavoriteLinks::shared().links().size() == 1; }));

    ASSERT_TRUE(stepFavorites(false, 2));
    EXPECT_TRUE(isLinkTo(entry("Music"), music));
    EXPECT_EQ(window.undoManager.redoActionName(), QStringLiteral("Remove from Favorites"));
}

TEST_F(FavoritesTest, aCommandThatChangesNothingLeavesNoUndoStep)
{
    // The folder to add does not exist. The operation still reports its end, so the wait succeeds,
    // but there is no link and nothing to undo.
    ASSERT_TRUE(runFavorites([&](FileOperation& operation) {
        operation.addToFavorites({{QUrl::fromLocalFile(dir.filePath(QStringLiteral("missing"))),
                                     QUrl::fromLocalFile(entry("missing"))}},
            false);
    }));
    EXPECT_TRUE(folderEntries(favorites).isEmpty());
    EXPECT_FALSE(window.undoManager.canUndo());
}

TEST_F(FavoritesTest, addToFavoritesLinksEachNewFolderOnce)
{
    const QString projects = folder("Projects");
    const QString music = folder("Music");
    const QString photos = folder("Photos");
    const QString notes = dir.write(QStringLiteral("notes.txt"), "n");
    // Music is a favourite already, and the item below only leads to it.
    QFile::link(music, entry("Music"));
    const QString musicShortcut = canonicalOf(dir.path()) + QStringLiteral("/Music Shortcut");
    QFile::link(music, musicShortcut);

    // Of the seven items only Projects and Photos give new links: Music and its shortcut lead to a
    // present favourite, the notes are a file, "Projects/" repeats the first item and the last
    // does not exist.
    addFoldersToFavorites(&window,
        {QUrl::fromLocalFile(projects), QUrl::fromLocalFile(music), QUrl::fromLocalFile(musicShortcut),
            QUrl::fromLocalFile(notes), QUrl::fromLocalFile(photos), QUrl::fromLocalFile(projects + "/"),
            QUrl::fromLocalFile(dir.filePath(QStringLiteral("vanished")))});
    ASSERT_TRUE(waitUntil([&] { return folderEntries(favorites).size() == 3; }, 30s));
    // The wait above ends as soon as three entries exist; this pause gives a wrong fourth one time
    // to appear.
    spinEventLoop(100ms);
    EXPECT_EQ(folderEntries(favorites), (QStringList {"Music", "Photos", "Projects"}));
    EXPECT_TRUE(isLinkTo(entry("Projects"), projects));
    EXPECT_TRUE(isLinkTo(entry("Photos"), photos));
    EXPECT_EQ(window.undoManager.undoActionName(), QStringLiteral("Add to Favorites"));

    // Asked again, nothing is added twice; the favourites folder never holds a link to itself.
    addFoldersToFavorites(&window,
        {QUrl::fromLocalFile(photos), QUrl::fromLocalFile(favorites), QUrl::fromLocalFile(entry("Photos"))});
    // No change is expected, so there is no condition to wait for and a fixed pause has to do.
    spinEventLoop(300ms);
    EXPECT_EQ(folderEntries(favorites), (QStringList {"Music", "Photos", "Projects"}));
}

// A folder whose name is not UTF-8 is linked under its own name and to itself, whether the look-alike
// a conversion to text and back names is beside it or not.
TEST_F(FavoritesTest, aFolderWhoseNameIsNotUtf8IsLinkedToItself)
{
    // A lone byte 0xE9 at the end of a name is not valid UTF-8, so plain text conversion would
    // lose it.
    const QString name = decodedFileName("dossier\xe9");
    for (const bool lookAlike : {false, true}) {
        SCOPED_TRACE(lookAlike);
        TempDir place;
        const QString target = canonicalFilePath(place.mkdir(name));
        if (lookAlike)
            place.mkdir(displayedFileName(name));
        addFoldersToFavorites(&window, {localFileURL(target)});
        const QString link = own.entry(name);
        ASSERT_TRUE(waitUntil([&] { return statAttributesIfAny(link, false).has_value(); }));
        EXPECT_EQ(readSymbolicLink(link), target);
        EXPECT_FALSE(statAttributesIfAny(own.entry(displayedFileName(name)), false));
        // The next pass uses the same entry name, and a link left here would satisfy its wait at
        // once while leading to the old folder.
        ASSERT_EQ(::unlink(encodedFileName(link).constData()), 0);
    }
}

TEST_F(FavoritesTest, removeFromFavoritesTakesTheLinksThatLeadToTheFolderOrTheOneAskedFor)
{
    const QString music = folder("Music");
    QFile::link(music, entry("Music"));
    QFile::link(music, entry("Music copy"));
    const QString photos = folder("Photos");
    QFile::link(photos, entry("Photos"));

    // The favourite's own entry: that one goes.
    removeFoldersFromFavorites(
        &window, {QUrl::fromLocalFile(music)}, {QUrl::fromLocalFile(entry("Music copy"))});
    ASSERT_TRUE(waitUntil([&] { return folderEntries(favorites).size() == 2; }, 30s));
    EXPECT_EQ(folderEntries(favorites), (QStringList {"Music", "Photos"}));

    // The folder itself: every favourite that leads to it goes, never the folder.
    QFile::link(music, entry("Music again"));
    // Without a list of entries the choice goes by target: "Music" and "Music again" both lead to
    // the folder and go, "Photos" stays.
    removeFoldersFromFavorites(&window, {QUrl::fromLocalFile(music)});
    ASSERT_TRUE(waitUntil([&] { return folderEntries(favorites) == QStringList {"Photos"}; }, 30s));
    EXPECT_TRUE(QFileInfo(music).isDir());
}

TEST_F(FavoritesTest, theSharedReadingFollowsTheFolder)
{
    const QString projects = folder("Projects");
    FavoriteLinks& shared = FavoriteLinks::shared();
    shared.refresh();
    ASSERT_TRUE(waitUntil([&] { return shared.isLoaded(); }));
    EXPECT_TRUE(shared.links().isEmpty());

    QFile::link(projects, entry("Projects"));
    // The new link is picked up through this explicit request; the result arrives later, hence the
    // wait.
    shared.refresh();
    ASSERT_TRUE(waitUntil([&] { return shared.links().size() == 1; }));
    EXPECT_EQ(shared.links().first(), (FavoriteLink {projects, entry("Projects")}));

    // Without a favourites folder there are none.
    workingFolders().setFavoritesFolderURL(std::nullopt);
    shared.refresh();
    // Checked without a wait: with no folder to read, the list is empty as soon as refresh
    // returns.
    EXPECT_TRUE(shared.links().isEmpty());
}

// The default and home folder settings: one undo step per change, undo and redo through new
// operations, a new home folder offering a relaunch each time it changes.
TEST(FolderSettingsTest, defaultAndHomeFolderChangeWithUndoAndTheHomeAsksToRelaunch)
{
    Preferences& preferences = Preferences::shared();
    preferences.setDefaultPath(QString());
    preferences.setHomePath(QString());
    int questions = 0;
    // The callback is shared by all operations and refers to a local counter, so it must be
    // cleared before this test returns.
    FileOperation::setRelaunchQuestion([&] { ++questions; });
    States window;

    struct Case
    {
        bool home;
        const char* undoName;
    };
    for (const Case& c : {Case {false, "Set Default Folder"}, Case {true, "Set Home Folder"}}) {
        SCOPED_TRACE(c.undoName);
        const auto value = [&] { return c.home ? preferences.homePath() : preferences.defaultPath(); };
        const auto set = [&](const QString& path) {
            auto operation = FileOperation::create(&window);
            if (c.home)
                operation->setHomeFolder(path);
            else
                operation->setDefaultFolder(path);
        };
        // Counts from here, so each pass sees only its own questions.
        const int asked = questions;
        set(QStringLiteral("/srv/work"));
        ASSERT_TRUE(waitUntil([&] { return value() == u"/srv/work"; }));
        EXPECT_EQ(window.undoManager.undoActionName(), QString::fromLatin1(c.undoName));
        // The same value again changes nothing and adds no step.
        set(QStringLiteral("/srv/work"));
        // A single undo must bring back the empty value and leave nothing to undo, which shows
        // that the repeated setting added no step.
        window.undoManager.undo();
        ASSERT_TRUE(waitUntil([&] { return value().isEmpty(); }));
        EXPECT_FALSE(window.undoManager.canUndo());
        window.undoManager.redo();
        ASSERT_TRUE(waitUntil([&] { return value() == u"/srv/work"; }));
        EXPECT_TRUE(window.undoManager.canUndo());
        spinEventLoop(20ms);
        // The home folder changes three times, by setting, undo and redo, and asks each time; the
        // repeated value does not ask. The default folder never asks.
        EXPECT_EQ(questions - asked, c.home ? 3 : 0);
        // A step left over would make the next pass find something to undo where it expects
        // nothing.
        window.undoManager.removeAllActions();
    }
    FileOperation::setRelaunchQuestion({});
    preferences.setDefaultPath(QString());
    preferences.setHomePath(QString());
}
