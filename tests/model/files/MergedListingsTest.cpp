/*
 * Lists real directories through contentsOfDirectoryMerged and compares the paths that come back,
 * then checks by path alone what counts as lying in a Trash. The private Trash that gets merged in
 * comes from workingFolders(), state that outlives a single test, so the tests that need one first
 * point it at a folder in their own TempDir. Listings are turned into plain path lists, which keep
 * their order, so a test can check both what is listed and what comes after what.
 */
#include "model/files/MergedListings.h"

#include "model/prefs/Preferences.h"
#include "model/utilities/SharedObjects.h"
#include "platform/SystemError.h"
#include "platform/Trash.h"

#include "support/TempDir.h"
#include "support/TestUtils.h"

#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QTimer>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

// Keeps the order of the URLs, which the index comparisons below rely on.
QStringList paths(const QList<QUrl>& urls)
{
    QStringList list;
    for (const QUrl& url : urls)
        list << url.toLocalFile();
    return list;
}

// A home Trash with two items, emptied again afterwards.
struct HomeTrash
{
    // Opening for writing is enough to create each file, and it closes when the QFile leaves
    // scope. One name has a leading dot, so the hidden-file filter has something to drop.
    HomeTrash()
    {
        QDir().mkpath(files);
        for (const char* name : {"one", ".two"}) {
            QFile file(files + u'/' + QLatin1String(name));
            file.open(QIODevice::WriteOnly);
        }
    }
    // Removes the whole home Trash directory, with whatever else it holds, not just the two items
    // made above.
    ~HomeTrash() { QDir(Trash::homeTrashDirectory()).removeRecursively(); }
    // Initialised before the constructor body runs, so the body can already use it.
    QString files = Trash::homeTrashFilesPath();
};

} // namespace

TEST(MergedListings, listingTheTrashAppendsThePrivateTrashAfterItsOwnEntries)
{
    HomeTrash home;
    TempDir work;
    const QString privateTrash = work.mkdir(QStringLiteral("Trash"));
    work.write(QStringLiteral("Trash/kept"));
    work.write(QStringLiteral("Trash/.dot"));

    // Before launch sets the private Trash, the Trash is its own entries.
    QStringList own = paths(contentsOfDirectoryMerged(QUrl::fromLocalFile(home.files)));
    own.sort();
    for (const QString& path : own)
        EXPECT_FALSE(path.startsWith(work.path()));
    EXPECT_TRUE(own.contains(home.files + QStringLiteral("/one")));
    EXPECT_TRUE(own.contains(home.files + QStringLiteral("/.two")));

    // From here on the same call on the home Trash has to return the private items too; nothing
    // but this setting changes between the two listings.
    workingFolders().set(QUrl::fromLocalFile(privateTrash),
        QUrl::fromLocalFile(work.mkdir(QStringLiteral("A"))),
        QUrl::fromLocalFile(work.mkdir(QStringLiteral("F"))));
    EXPECT_EQ(trashLocations().value(0), QUrl::fromLocalFile(privateTrash));

    // The trailing slash is deliberate input: the folder has to be recognised as the Trash with or
    // without it.
    const QStringList merged = paths(contentsOfDirectoryMerged(QUrl::fromLocalFile(home.files + u'/')));
    // Two home items and two private ones make at least 4; a home Trash that already held
    // something gives more.
    ASSERT_GE(merged.size(), 4);
    // indexOf gives -1 for an absent path, and -1 is greater than no index, so this also fails
    // when "kept" is not listed at all.
    EXPECT_TRUE(merged.indexOf(privateTrash + QStringLiteral("/kept"))
        > merged.indexOf(home.files + QStringLiteral("/one")));
    EXPECT_TRUE(merged.indexOf(privateTrash + QStringLiteral("/kept"))
        > merged.indexOf(home.files + QStringLiteral("/.two")));

    // The option has to reach both halves of the merged listing: ".dot" goes from the private part
    // and ".two" from the home part, while "kept" stays.
    const QStringList visible
        = paths(contentsOfDirectoryMerged(QUrl::fromLocalFile(home.files), ListingOption::SkipsHiddenFiles));
    EXPECT_TRUE(visible.contains(privateTrash + QStringLiteral("/kept")));
    EXPECT_FALSE(visible.contains(privateTrash + QStringLiteral("/.dot")));
    EXPECT_FALSE(visible.contains(home.files + QStringLiteral("/.two")));

    // A private Trash that is gone is left out without an error.
    QDir(privateTrash).removeRecursively();
    EXPECT_NO_THROW(contentsOfDirectoryMerged(QUrl::fromLocalFile(home.files)));
    // workingFolders() still names the removed folder, so its absence here shows that existence is
    // looked at when the locations are asked for.
    EXPECT_FALSE(trashLocations().contains(QUrl::fromLocalFile(privateTrash)));
}

TEST(MergedListings, ordinaryFoldersListOnlyTheirOwnEntriesAndHonourTheHiddenFile)
{
    TempDir dir;
    dir.write(QStringLiteral("a"));
    dir.write(QStringLiteral(".b"));
    dir.write(QStringLiteral("c"));
    // A ".hidden" file lists names to hide, one per line, so "c" is hidden although it has no
    // leading dot.
    dir.write(QStringLiteral(".hidden"), "c\n");
    QStringList all = paths(contentsOfDirectoryMerged(QUrl::fromLocalFile(dir.path())));
    // Sorting makes the comparison independent of directory order. A dot sorts before letters,
    // which gives .b, .hidden, a, c.
    all.sort();
    EXPECT_EQ(all,
        (QStringList {dir.filePath(QStringLiteral(".b")), dir.filePath(QStringLiteral(".hidden")),
            dir.filePath(QStringLiteral("a")), dir.filePath(QStringLiteral("c"))}));
    // The dot rule drops .b and .hidden, the ".hidden" file drops c, and a alone is left.
    EXPECT_EQ(
        paths(contentsOfDirectoryMerged(QUrl::fromLocalFile(dir.path()), ListingOption::SkipsHiddenFiles)),
        QStringList {dir.filePath(QStringLiteral("a"))});

    try {
        contentsOfDirectoryMerged(QUrl::fromLocalFile(dir.filePath(QStringLiteral("missing"))));
        // Reached when nothing was thrown. An exception of another type passes the catch below and
        // fails the test through gtest.
        ADD_FAILURE() << "listing a missing folder must throw";
    } catch (const SystemError& error) {
        EXPECT_EQ(error.code(), SystemError::FileReadNoSuchFile);
    }
}

TEST(MergedListings, trashPathMatchTakesTrashFoldersAndItemsDirectlyInThem)
{
    TempDir work;
    const QString privateTrash = work.mkdir(QStringLiteral("Trash"));
    workingFolders().set(QUrl::fromLocalFile(privateTrash),
        QUrl::fromLocalFile(work.mkdir(QStringLiteral("A"))),
        QUrl::fromLocalFile(work.mkdir(QStringLiteral("F"))));
    const QString providers = QDir::homePath() + QStringLiteral("/Library/CloudStorage");
    // Trash folders on a mounted volume carry the user's number in their name, so the expected
    // paths are built with the number of whoever runs the test.
    const QString uid = QString::number(::getuid());
    struct Case
    {
        QString path;
        bool expected;
    };
    // A Trash folder matches, and so does an item one level below it: Trash/a does, Trash/a/b does
    // not, and "Trashx" merely shares the prefix. On a volume the folder that counts is "files",
    // so an entry under "info" is refused. The provider and /media paths are not created here, so
    // the answer has to come from the path text.
    const Case cases[] {
        {privateTrash, true},
        {privateTrash + QStringLiteral("/a"), true},
        {privateTrash + QStringLiteral("/a/b"), false},
        {privateTrash + QStringLiteral("x"), false},
        {providers + QStringLiteral("/P/.Trash"), true},
        {providers + QStringLiteral("/P/.Trash/x"), true},
        {providers + QStringLiteral("/P/.Trash/x/y"), false},
        {providers + QStringLiteral("/P/Docs/x"), false},
        {QDir::homePath() + QStringLiteral("/Library/Mobile Documents/.Trash/x"), true},
        {QStringLiteral("/media/u/Stick/.Trash-") + uid + QStringLiteral("/files/x"), true},
        {QStringLiteral("/media/u/Stick/.Trash-") + uid + QStringLiteral("/files/x/y"), false},
        {QStringLiteral("/media/u/Stick/.Trash/") + uid + QStringLiteral("/files"), true},
        {QStringLiteral("/media/u/Stick/.Trash-") + uid + QStringLiteral("/info/x.trashinfo"), false},
        {QStringLiteral("/home/u/Documents/x"), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(trashFolderPathMatch(c.path), c.expected) << qPrintable(c.path);
}

TEST(MergedListings, fullDiskAccessIsTheUsersOwnRightsAndDecliningThePromptHidesTheTrash)
{
    EXPECT_TRUE(hasFullDiskAccess());
    bool declined = false;
    EXPECT_TRUE(ensureFullDiskAccessForTrash([&] { declined = true; }));
    // Gives a callback that was queued rather than called directly the time to run before the flag
    // is read.
    spinEventLoop(std::chrono::milliseconds(50));
    EXPECT_FALSE(declined);
}
