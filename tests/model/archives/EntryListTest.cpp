#include "model/archives/EntryList.h"
#include "model/utilities/SharedObjects.h"
#include "platform/FileSystem.h"
#include "platform/ThemeIcons.h"
#include "support/TempDir.h"
#include "support/TestArchives.h"

#include <QScopeGuard>

#include <functional>

#include <gtest/gtest.h>

namespace {

const QUrl archiveURL = QUrl::fromLocalFile(QStringLiteral("/data/a.zip"));

MutableArchiveItemPtr item(
    const QString& path, uint64_t size = 0, std::optional<QDateTime> date = std::nullopt)
{
    SomeArchiveEntry entry;
    entry.path = path;
    entry.type = path.endsWith(u'/') ? archiveDirectoryType(path) : ArchiveEntryType::file;
    entry.uncompressedSize = size;
    entry.compressedSize = size / 2;
    entry.modificationDate = date;
    return std::make_shared<ArchiveItem>(archiveURL, entry);
}

// The tree as text: "path(size)" with children in brackets, hidden items marked "~".
QString shape(const ArchiveItemList& items)
{
    QStringList parts;
    for (const MutableArchiveItemPtr& element : items) {
        QString text = (element->isHidden ? QStringLiteral("~") : QString()) + element->path + u'('
            + QString::number(element->originalSize) + u')';
        if (element->children)
            text += u'[' + shape(*element->children) + u']';
        parts << text;
    }
    return parts.join(u' ');
}

ArchiveItemList built(const QStringList& paths, QStringList* refused = nullptr)
{
    EntryList list;
    for (const QString& path : paths)
        list.data.append(item(path, path.endsWith(u'/') ? 0 : 10));
    const QStringList out = list.buildTree(archiveURL);
    if (refused)
        *refused = out;
    sortArchiveItemsRecursively(
        list.data, [](const ArchiveItem& a, const ArchiveItem& b) { return a.path < b.path; });
    return list.data;
}

// Flat listings become trees whose folders all exist, with summed sizes and hidden bundles; paths are
// cleaned, and entries that climb out of their folder or nest absurdly deep are refused before any
// path is derived.
TEST(EntryList, buildTreeNestsCleansAndRefusesClimbingPaths)
{
    struct Case
    {
        QStringList paths;
        QString tree;
        QStringList refused;
    };
    const QList<Case> cases {
        {{"./a.txt", "/a.txt", "a.txt"}, "a.txt(10)", {}},
        {{"a/b/c.txt"}, "a(10)[a/b(10)[a/b/c.txt(10)]]", {}},
        {{".", "/", "./"}, "", {}},
        {{"docs/"}, "docs(0)", {}},
        {{"x/./y.txt", "x//z.txt"}, "x(20)[x/y.txt(10) x/z.txt(10)]", {}},
        {{"../evil.txt", "a/../../b.txt", "ok.txt", "/etc/passwd"}, "etc(10)[etc/passwd(10)] ok.txt(10)",
            {"../evil.txt", "a/../../b.txt"}},
        {{"__MACOSX/photos/x.jpg", "photos/x.jpg"},
            "~__MACOSX(10)[~__MACOSX/photos(10)[~__MACOSX/photos/x.jpg(10)]] photos(10)[photos/x.jpg(10)]",
            {}},
        {{"a", "a/b"}, "a(10)[a/b(10)]", {}},
        {{QStringLiteral("d/").repeated(513) + u'x', "ok.txt"}, "ok.txt(10)",
            {QStringLiteral("d/").repeated(513) + u'x'}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.paths.join(u", ").toStdString());
        QStringList refused;
        EXPECT_EQ(shape(built(c.paths, &refused)).toStdString(), c.tree.toStdString());
        EXPECT_EQ(refused, c.refused);
    }
}

// Entries whose names are not UTF-8 are copied out, for a preview or an opening, to a place named by
// their own bytes, not by the look-alike a conversion to text and back names.
TEST(EntryList, theCopyOfAnEntryWhoseNameIsNotUtf8KeepsItsBytes)
{
    struct Case
    {
        QByteArray path;
        QByteArray copyEnding;
    };
    const Case cases[] = {
        {"caf\xe9.txt", "/caf\xe9.txt"},
        {"dossier\xe9/note\xe9", "/note\xe9"},
        {"dossier\xe9/", "/dossier\xe9/"},
    };
    // The work folder's own name is not UTF-8 either.
    TempDir temp;
    const std::optional<QUrl> savedWork = workingFolders().appWorkFolderURL();
    const auto setWork = [](const std::optional<QUrl>& url) {
        workingFolders().set(
            workingFolders().privateTrashFolderURL(), url, workingFolders().favoritesFolderURL());
    };
    const QString work = temp.mkdir(decodedFileName("travail\xe9"));
    setWork(localFileURL(work));
    const auto restore = qScopeGuard([&] { setWork(savedWork); });
    EntryList list;
    for (const Case& c : cases)
        list.data.append(item(decodedFileName(c.path)));
    list.buildTree(archiveURL);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        QString path = decodedFileName(c.path);
        if (path.endsWith(u'/'))
            path.chop(1);
        const MutableArchiveItemPtr entry = archiveItemInTree(list.data, path);
        ASSERT_TRUE(entry);
        const std::optional<QUrl> copy = entry->tmpFileUrl();
        ASSERT_TRUE(copy);
        const QByteArray place = encodedFileName(localFilePath(*copy));
        EXPECT_TRUE(place.startsWith(encodedFileName(work) + '/') && place.endsWith(c.copyEnding))
            << place.toStdString();
    }
}

// Sizes are the archive's word: two entries of the largest size make a folder of that size, not a
// negative one (a fuzzer found the overflow).
TEST(EntryList, folderSizesStopAtTheLargestSize)
{
    constexpr uint64_t largest = uint64_t(std::numeric_limits<qint64>::max());
    EntryList list;
    for (const char* path : {"big/a", "big/b", "big/c"})
        list.data.append(item(QString::fromLatin1(path), largest));
    list.buildTree(archiveURL);
    ASSERT_EQ(list.data.size(), 1);
    EXPECT_EQ(list.data[0]->originalSize, std::numeric_limits<qint64>::max());
    EXPECT_EQ(list.data[0]->compressedSize, std::numeric_limits<qint64>::max());
}

// The visible tree leaves out hidden items with their contents, shares no item with the full tree,
// and a folder whose contents are all hidden shows none.
TEST(EntryList, visibleItemsAreCopiesWithoutHiddenSubtrees)
{
    const ArchiveItemList tree = built({"a/.hidden", "b/c.txt", ".git/config", "__MACOSX/._c.txt"});
    const ArchiveItemList visible = EntryList::visibleItems(tree);
    EXPECT_EQ(shape(visible).toStdString(), "a(10) b(10)[b/c.txt(10)]");
    EXPECT_NE(visible[1].get(), tree[3].get());
    EXPECT_FALSE(visible[0]->children);
    EXPECT_TRUE(archiveItemTreeContains(visible, *item(QStringLiteral("b/c.txt"))));
    EXPECT_FALSE(archiveItemTreeContains(visible, *item(QStringLiteral("a/.hidden"))));
    EXPECT_TRUE(archiveItemTreeContains(tree, *item(QStringLiteral("a/.hidden"))));
    EXPECT_EQ(archiveItemInTree(tree, QStringLiteral("b/c.txt")).get(), tree[3]->children->at(0).get());
}

// Trees match by their paths and nesting alone: order does not count, one item more or one level
// moved does. A tree nesting 512 levels deep is summed and hidden without recursion.
TEST(EntryList, treesMatchByPathsAndNestingAlone)
{
    struct Case
    {
        QStringList first, second;
        bool match;
    };
    const QList<Case> cases {
        {{"a/b.txt", "c.txt"}, {"c.txt", "a/b.txt"}, true},
        {{"a/b.txt", "c.txt"}, {"a/b.txt", "c.txt", "a/d.txt"}, false},
        {{"a/b.txt"}, {"a/", "b.txt"}, false},
        {{"a/"}, {"a/x"}, false},
        {{"a/x/y"}, {"a/x/z"}, false},
        {{}, {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.first.join(u", ").toStdString() + " | " + c.second.join(u", ").toStdString());
        EXPECT_EQ(archiveItemTreesMatch(built(c.first), built(c.second)), c.match);
        EXPECT_EQ(archiveItemTreesMatch(built(c.second), built(c.first)), c.match);
    }
    const QString deep = QStringLiteral("d/").repeated(510) + QStringLiteral(".git/x");
    ArchiveItemList tree = built({deep});
    ASSERT_EQ(tree.size(), 1);
    EXPECT_EQ(tree[0]->originalSize, 10);
    const MutableArchiveItemPtr hidden = archiveItemInTree(tree, deep.chopped(2));
    ASSERT_TRUE(hidden && hidden->children);
    EXPECT_TRUE(hidden->isHidden);
    EXPECT_TRUE(hidden->children->at(0)->isHidden);
    EXPECT_FALSE(archiveItemInTree(tree, deep.chopped(7))->isHidden);
}

QStringList sortedNames(ArchiveItemList items, const ArchiveSortOptions& options)
{
    sortArchiveItemsRecursively(items,
        [&](const ArchiveItem& a, const ArchiveItem& b) { return compareArchiveItems(a, b, options); });
    QStringList names;
    for (const MutableArchiveItemPtr& element : items)
        names << element->fileName;
    return names;
}

// Names by their numbers and without case, dotted names after plain ones, folders first or last in
// both directions, sizes and dates with names breaking ties, and keys without an order keep it.
TEST(EntryList, itemsSortByTheChosenKeyWithFoldersFirstOrLast)
{
    const QDateTime day(QDate(2024, 5, 1), QTime(10, 0));
    const ArchiveItemList items {item("a10", 5, day), item("a2", 7, day.addSecs(3600)),
        item("Beta", 7, day.addDays(-1)), item("alpha", 1), item(".hidden", 9, day),
        item("dir/", 0, day.addDays(2))};
    using K = ArchiveSortKey;
    struct Case
    {
        ArchiveSortOptions options;
        QStringList expected;
    };
    const QList<Case> cases {
        {{K::name, true}, {"a2", "a10", "alpha", "Beta", "dir", ".hidden"}},
        {{K::name, false}, {".hidden", "dir", "Beta", "alpha", "a10", "a2"}},
        {{K::name, true, true}, {"dir", "a2", "a10", "alpha", "Beta", ".hidden"}},
        {{K::name, false, true}, {"dir", ".hidden", "Beta", "alpha", "a10", "a2"}},
        {{K::name, true, false, true}, {"a2", "a10", "alpha", "Beta", ".hidden", "dir"}},
        {{K::originalSize, true}, {"dir", "alpha", "a10", "a2", "Beta", ".hidden"}},
        {{K::originalSize, false}, {".hidden", "Beta", "a2", "a10", "alpha", "dir"}},
        {{K::dateModified, true}, {"alpha", "Beta", "a10", ".hidden", "a2", "dir"}},
        {{K::dateModified, true, false, false, true}, {"alpha", "Beta", "a2", "a10", ".hidden", "dir"}},
        {{K::dateModified, false}, {"dir", "a2", ".hidden", "a10", "Beta", "alpha"}},
        {{K::none, true, true}, {"a10", "a2", "Beta", "alpha", ".hidden", "dir"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected.join(u' ').toStdString());
        EXPECT_EQ(
            sortedNames(items, c.options).join(u' ').toStdString(), c.expected.join(u' ').toStdString());
    }
}

// Children are sorted too, and the kind orders by its text with names breaking ties.
TEST(EntryList, sortingReachesEveryChildrenList)
{
    ArchiveItemList tree = built({"z/b.txt", "z/a.png", "z/c.txt", "y.txt"});
    sortArchiveItemsRecursively(tree, [](const ArchiveItem& a, const ArchiveItem& b) {
        return compareArchiveItems(a, b, {ArchiveSortKey::kind, true});
    });
    QStringList inside;
    for (const MutableArchiveItemPtr& child : *archiveItemInTree(tree, QStringLiteral("z"))->children)
        inside << child->fileName;
    // "Plain text document" before "PNG image"; the two texts by name.
    EXPECT_EQ(inside.join(u' ').toStdString(), "b.txt c.txt a.png");
    EXPECT_EQ(tree.first()->fileName, QStringLiteral("z"));
}

} // namespace

// Every entry shows a picture, also one whose name tells nothing of its kind.
TEST(EntryList, everyEntryHasAPicture)
{
    ThemeIcons::ensureIconTheme();
    for (const QString& path : {QStringLiteral("copyright"), QStringLiteral("notes.txt"),
             QStringLiteral("data.unknownkind"), QStringLiteral("folder/")}) {
        const MutableArchiveItemPtr entry = item(path);
        EXPECT_FALSE(entry->icon.isNull()) << path.toStdString();
    }
}

namespace {

// The tree as text with every field a listing shows from its entry, children in brackets.
QString fullShape(const ArchiveItemList& items)
{
    QStringList parts;
    for (const MutableArchiveItemPtr& element : items) {
        QString text = (element->isHidden ? QStringLiteral("~") : QString()) + element->path + u' '
            + element->fileType + u' ' + QString::number(element->originalSize) + u'/'
            + QString::number(element->compressedSize) + u' '
            + (element->contentModificationDate ? element->contentModificationDate->toString(Qt::ISODate)
                                                : QStringLiteral("-"))
            + u' ' + element->tmpDirUrl.value_or(QUrl()).toString();
        if (element->children)
            text += u'[' + fullShape(*element->children) + u']';
        parts << text;
    }
    return parts.join(u' ');
}

} // namespace

// Read from the archive while its entries are still being read, the tree is the one its whole list of
// entries makes: entries past the first batches, a path repeated far apart (the later entry wins, in
// the earlier place), climbing names refused, a name in an old code page read in the code page all
// of the names choose, compressed sizes estimated; a damaged archive fails in the same words.
TEST(EntryList, theTreeReadAsEntriesComeIsTheTreeOfTheWholeListing)
{
    TempDir temp;
    const QUrl work = localFileURL(temp.mkdir(QStringLiteral("work")));
    workingFolders().set(std::nullopt, work, std::nullopt);
    const auto restore = qScopeGuard([] { workingFolders().set(std::nullopt, std::nullopt, std::nullopt); });
    QList<TestArchiveEntry> many;
    for (int i = 0; i < 1300; ++i) {
        if (i == 40)
            many.append(TestArchiveEntry {"tree/repeated.txt", "first"});
        if (i == 900)
            many.append(TestArchiveEntry {"../outside.txt", "climbs"});
        if (i == 1100)
            many.append(TestArchiveEntry {"tree/repeated.txt", "the later one"});
        many.append({QStringLiteral("tree/folder %1/file %2.txt").arg(i / 100).arg(i).toUtf8(),
            QByteArray("text of a small file ").repeated(1 + i % 5), false, false, 1'600'000'000 + i});
    }
    QList<TestArchiveEntry> legacy = many;
    // "Привет" in CP866, far past the first batch.
    const QByteArray russian = "tree/\x8f\xe0\xa8\xa2\xa5\xe2";
    legacy.insert(700, {russian + ".txt", "old"});
    legacy.insert(710, {russian + "/", {}, true});
    LegacyNames::recordChoice(LegacyCodePage::cp866, {russian + ".txt", russian + "/"});
    const auto forget = qScopeGuard([&] { LegacyNames::recordChoice(std::nullopt, {russian + ".txt"}); });
    const QString manyTarGz = temp.filePath(QStringLiteral("many.tar.gz"));
    writeTestArchive(manyTarGz, ARCHIVE_FORMAT_TAR_PAX_RESTRICTED, ARCHIVE_FILTER_GZIP, many);
    const QString legacyTar = temp.filePath(QStringLiteral("legacy.tar"));
    writeTestArchive(legacyTar, ARCHIVE_FORMAT_TAR_USTAR, ARCHIVE_FILTER_NONE, legacy);
    const QString zip = temp.filePath(QStringLiteral("many.zip"));
    writeTestZip(zip, many.mid(0, 600));
    const QByteArray whole = fileContents(manyTarGz);
    const QString cut = temp.write(QStringLiteral("cut.tar.gz"), whole.left(whole.size() * 2 / 3));
    for (const QString& path : {manyTarGz, legacyTar, zip, cut}) {
        SCOPED_TRACE(path.toStdString());
        const QUrl url = localFileURL(path);
        ArchiveItemList expected;
        QStringList expectedRefused;
        QString expectedError;
        try {
            SomeArchive archive(url, SomeArchive::AccessMode::read, std::nullopt, url);
            expected = archiveItemsOf(url, archive.entries());
            expectedRefused = EntryList::buildTree(expected, url);
        } catch (const MyError& error) {
            expectedError = error.text();
        }
        ArchiveItemList read;
        QStringList refused;
        QString error;
        std::shared_ptr<const LegacyNames> legacyNames;
        try {
            SomeArchive archive(url, SomeArchive::AccessMode::read, std::nullopt, url);
            refused = EntryList::readTree(archive, url, read);
            legacyNames = archive.legacyNames();
        } catch (const MyError& failure) {
            error = failure.text();
        }
        EXPECT_EQ(error, expectedError);
        EXPECT_EQ(refused, expectedRefused);
        EXPECT_EQ(fullShape(read), fullShape(expected));
        if (path == cut) {
            EXPECT_TRUE(error.endsWith(QStringLiteral("the archive is damaged."))) << error.toStdString();
            continue;
        }
        EXPECT_TRUE(error.isEmpty()) << error.toStdString();
        EXPECT_EQ(refused, path == zip ? QStringList() : QStringList {QStringLiteral("../outside.txt")});
        // Every entry written is there with its own size, the later of a repeated path.
        QHash<QString, qint64> sizes;
        const std::function<void(const ArchiveItemList&)> collect = [&](const ArchiveItemList& level) {
            for (const MutableArchiveItemPtr& element : level) {
                sizes.insert(element->path, element->originalSize);
                if (element->children)
                    collect(*element->children);
            }
        };
        collect(read);
        const QList<TestArchiveEntry>& written = path == legacyTar ? legacy
            : path == zip                                          ? many.mid(0, 600)
                                                                   : many;
        QHash<QString, qint64> expectedSizes;
        for (const TestArchiveEntry& entry : written) {
            const QString name = QString::fromUtf8(entry.path);
            if (!name.startsWith(u'.') && !entry.path.startsWith(russian))
                expectedSizes.insert(name, entry.data.size());
        }
        for (auto entry = expectedSizes.cbegin(); entry != expectedSizes.cend(); ++entry)
            EXPECT_EQ(sizes.value(entry.key(), -1), entry.value()) << entry.key().toStdString();
        EXPECT_EQ(sizes.value(QStringLiteral("tree/repeated.txt")), path == zip ? 5 : 13);
        const MutableArchiveItemPtr repeated = archiveItemInTree(read, QStringLiteral("tree/repeated.txt"));
        ASSERT_TRUE(repeated);
        EXPECT_GT(repeated->compressedSize, 0);
        EXPECT_EQ(legacyNames != nullptr, path == legacyTar);
        if (path == legacyTar) {
            EXPECT_EQ(sizes.value(QStringLiteral("tree/Привет.txt"), -1), 3);
            EXPECT_TRUE(sizes.contains(QStringLiteral("tree/Привет")));
        }
    }
}
