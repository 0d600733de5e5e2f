/*
 * Runs raw queries against real files in a temporary folder and compares the names found with the
 * ones expected. A query text may first be normalised, is then parsed, and is answered for the
 * items below a folder by a SpotlightSearch that works in the background, so the tests wait for
 * isGathering to end before they read results. Saved search files take the same path through
 * startQueryForLocation, which also fills the window's query and scope texts. The remaining tests
 * call the parser, the normaliser and the scope naming directly. Searches of the whole computer
 * are confined to the temporary folder by setComputerScopes.
 */
#include "model/search/RawQuery.h"
#include "model/dirs/DirItem.h"
#include "model/files/TagVocabulary.h"
#include "model/prefs/Preferences.h"
#include "model/prefs/States.h"
#include "model/search/SpotlightSearch.h"
#include "platform/ExtendedAttributes.h"
#include "platform/FileSystem.h"
#include "platform/PropertyList.h"
#include "support/TempDir.h"
#include "support/TestUtils.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSignalSpy>

#include <sys/time.h>

namespace {

// Files with names, tags, ratings and ages that the queries below tell apart.
class RawQueryTest : public ::testing::Test
{
protected:
    // The values are chosen so that a query can separate the files: two tags that differ only in
    // case, two different colours, one rating, and one file with an old date.
    void SetUp() override
    {
        // Writes an empty-handed file by name and puts the tags on it as an extended attribute.
        // Colours and tag names are separate lists, so a file can have either one without the
        // other.
        const auto tagged = [&](const char* name, const QList<int>& colours, const QStringList& tags) {
            ExtendedAttributes::set(temp.write(QString::fromUtf8(name)), userTagsAttributeName,
                userTagsAttributeData(colours, tags));
        };
        // Together with the next file this shows the "c" modifier: 'Work' finds this one alone,
        // 'work'c finds both.
        tagged("Report.pdf", {6}, {"Work"});
        tagged("Docs/report-old.txt", {}, {"work"});
        // A colour without a tag name, for queries on kMDItemFSLabel.
        tagged("Docs/Photo.jpg", {4}, {});
        // The rating is stored as a serialised property list integer, hence the explicit qint64
        // and not a text.
        ExtendedAttributes::set(temp.write("Docs/rated.txt"), starRatingAttributeName,
            *PropertyList::serialize(QVariant(qint64(4))));
        const QString old = temp.write("ancient.txt");
        // 400 days lie before $time.today(-300) and still after the start of the year two years
        // back, which is at least 730 days ago. Both date queries below therefore find the file on
        // whatever day the tests run.
        const qint64 longAgo = QDateTime::currentSecsSinceEpoch() - 400 * 86400;
        // Access time, then modification time, each as seconds and microseconds.
        const timeval times[2] = {{longAgo, 0}, {longAgo, 0}};
        ::utimes(QFile::encodeName(old).constData(), times);
    }

    // Gives paths relative to the temporary folder, so that an item in Docs can be told from one
    // at the top.
    QStringList run(const QString& query)
    {
        SpotlightSearch search;
        // Keeps a search of the whole computer inside the temporary folder.
        search.setComputerScopes({temp.path()});
        search.rawQuery(query, QUrl::fromLocalFile(temp.path()));
        // Results arrive in the background, so reading them earlier could give a part of them.
        // EXPECT is needed here because ASSERT returns without a value, which a method with a
        // result cannot do.
        EXPECT_TRUE(waitUntil([&] { return !search.isGathering(); }));
        QStringList names;
        for (const QUrl& url : search.result())
            names << url.toLocalFile().remove(temp.path() + u'/');
        // Sorted so that the expectations do not depend on the order in which the folders are
        // read.
        names.sort();
        return names;
    }

    // Writes the dictionary as an XML property list, the form in which the tests below keep a
    // saved search, and returns the path of the file.
    QString writeSavedSearch(const QString& name, const QVariantMap& contents)
    {
        return temp.write(name, *PropertyList::serialize(contents, PropertyList::Format::Xml));
    }

    // GoogleTest makes a new fixture for each test, so files written by one test are not seen by
    // another.
    TempDir temp;
};

TEST_F(RawQueryTest, theQuerySubsetFindsWhatItSays)
{
    // Docs holds three files, which is why a node count of 3 finds it. A count of at least 0 finds
    // Docs alone too: plain files have no count, and the searched folder is not one of its own
    // results. An unknown attribute and a text that does not parse both end in an empty list here;
    // namesFound below tells them apart.
    const struct
    {
        const char* query;
        QStringList expected;
    } cases[] = {
        {"kMDItemUserTags == 'Work'", {"Report.pdf"}},
        {"kMDItemUserTags == \"work\"c", {"Docs/report-old.txt", "Report.pdf"}},
        {"(kMDItemFSName == '*report*'c) && !(kMDItemUserTags == 'Work')", {"Docs/report-old.txt"}},
        {"kMDItemFSLabel == 4 || kMDItemStarRating >= 4", {"Docs/Photo.jpg", "Docs/rated.txt"}},
        {"kMDItemDisplayName == 'Docs' || kMDItemFSName == \"*.jpg\"", {"Docs", "Docs/Photo.jpg"}},
        {"kMDItemFSContentChangeDate < $time.today(-300) && kMDItemFSName == '*.txt'", {"ancient.txt"}},
        {"InRange(kMDItemFSContentChangeDate, $time.this_year(-2), $time.now(-86400))", {"ancient.txt"}},
        // The type tree holds the type and every type it conforms to.
        {"kMDItemContentTypeTree == 'public.image'", {"Docs/Photo.jpg"}},
        // A folder counts its entries; other items have no count.
        {"kMDItemFSNodeCount == 3", {"Docs"}},
        {"kMDItemFSNodeCount >= 0", {"Docs"}},
        // An attribute the files cannot answer never matches; a text that is not a query finds nothing.
        {"kMDItemFrobnication == 'public.image'", {}},
        {"kMDItemFSName == ", {}},
        {"(kMDItemFSName == 'a'", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        EXPECT_EQ(run(QString::fromUtf8(c.query)), c.expected);
    }
    // A dangling && refuses the whole text instead of running the part before it. The next check
    // shows that a single = is taken as a comparison.
    EXPECT_FALSE(parseRawQuery(QStringLiteral("kMDItemFSName == 'a' &&"), QDateTime::currentDateTime()));
    EXPECT_TRUE(parseRawQuery(
        QStringLiteral("kMDItemFSName == 'a' && kMDItemStarRating = 3"), QDateTime::currentDateTime()));
}

// The names of what `query` finds in `folder`, sorted.
QStringList namesFound(const QString& query, const QString& folder)
{
    // No computer scopes are set because the search is given a folder of its own.
    SpotlightSearch search;
    search.rawQuery(query, QUrl::fromLocalFile(folder));
    // The search counts as running as soon as rawQuery returns, before a result has come in; the
    // matching check after the wait shows that it stops by itself.
    EXPECT_TRUE(search.isSearching());
    EXPECT_TRUE(waitUntil([&] { return !search.isGathering(); }));
    EXPECT_FALSE(search.isSearching());
    // An empty result list could also come from a refused query, so the absence of a reason is
    // checked: a case that expects no names then really means that nothing matched.
    EXPECT_TRUE(search.failure().isEmpty());
    QStringList names;
    for (const QUrl& url : search.result())
        names << url.fileName();
    names.sort();
    return names;
}

TEST_F(RawQueryTest, sizesDatesTypesTextsAndModifiersAreAnswered)
{
    // A folder of its own keeps the files of SetUp out of the answers.
    const QString more = temp.filePath(QStringLiteral("More"));
    // 5000 and 10 bytes: > 1000 finds only the first, and InRange(kMDItemFSSize, 9, 11) only the
    // second.
    temp.write(QStringLiteral("More/big.bin"), QByteArray(5000, 'x'));
    temp.write(QStringLiteral("More/small.bin"), QByteArray(10, 'x'));
    // Accents and capitals are there for the modifiers: 'cafe muller' needs both c and d to match,
    // 'café' without c does not match.
    temp.write(QStringLiteral("More/notes.txt"), "Meeting at the Café Müller\nbudget review");
    temp.write(QStringLiteral("More/Résumé.md"), QByteArray(200, 'r'));
    // Holds the same words under a name that is not a text type, so a query on the contents must
    // leave it out.
    temp.write(QStringLiteral("More/blob.dat"), "Café Müller but not text");
    // Born earlier than now by the time the queries below run; a name with a star in it.
    temp.write(QStringLiteral("More/star*name.txt"), "x");
    // An hour ahead in UTC, with the final "Z" cut off. At 10:00 UTC the text says 11:00, later
    // than the files just written. Read as local time in a zone two hours ahead it would mean
    // 09:00 UTC and match none of them.
    const QString utcNow = QDateTime::currentDateTimeUtc().addSecs(3600).toString(Qt::ISODate).chopped(1);
    // With "w" a text has to begin at the start of a word, so 'rev' finds "review" and 'eview'
    // does not. In '*\\**' the compiler leaves one backslash, which makes the middle star a plain
    // character between two wildcards. The size limit of 11 in the query for today keeps small.bin
    // (10 bytes) and the starred name (1 byte).
    const struct
    {
        QString query;
        QStringList expected;
    } cases[] = {
        {"kMDItemFSSize > 1000", {"big.bin"}},
        {"kMDItemFSSize >= 1e1 && kMDItemFSSize <= 10.0", {"small.bin"}},
        {"InRange(kMDItemFSSize, 9, 11)", {"small.bin"}},
        // The contents of text files only.
        {"kMDItemTextContent == '*cafe muller*'cd", {"notes.txt"}},
        {"kMDItemTextContent == '*Café*'", {"notes.txt"}},
        {"kMDItemTextContent == '*café*'", {}},
        // Word-based: the text matches at the start of a word.
        {"kMDItemTextContent == 'rev'w", {"notes.txt"}},
        {"kMDItemTextContent == 'eview'w", {}},
        // Without "d" an accent counts.
        {"kMDItemFSName == 'resume*'c", {}},
        {"kMDItemFSName == 'resume*'cd", {"Résumé.md"}},
        {"kMDItemDisplayName == '*\\**'", {"star*name.txt"}},
        {"kMDItemContentTypeTree == 'public.text' && kMDItemFSName == 'n*'", {"notes.txt"}},
        {"kMDItemContentType == 'public.plain-text' && kMDItemFSSize > 20", {"notes.txt"}},
        // "*" stands for the name, the tags and the contents.
        {"* == '*budget*'c", {"notes.txt"}},
        {"* == 'blob*'c", {"blob.dat"}},
        // Dates: a moment without a zone is UTC; the day forms stand alone.
        {"kMDItemFSContentChangeDate < $time.iso(" + utcNow + ") && kMDItemFSName == 'b*'",
            {"big.bin", "blob.dat"}},
        {"kMDItemFSContentChangeDate >= $time.today && kMDItemFSContentChangeDate < $time.tomorrow"
         " && kMDItemFSSize < 11",
            {"small.bin", "star*name.txt"}},
        {"kMDItemFSCreationDate > $time.now(-3600) && kMDItemFSName == 'small*'", {"small.bin"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query.toStdString());
        EXPECT_EQ(namesFound(c.query, more), c.expected);
    }
}

// Plain ASCII files are searched without converting their text: the answers must be the ones the
// Unicode comparison gives, next to files that are not ASCII.
TEST_F(RawQueryTest, aTextSearchAnswersAlikeForPlainAsciiFilesAndOthers)
{
    const QString texts = temp.filePath(QStringLiteral("Texts"));
    // QByteArrayLiteral takes its length from the literal, so the bytes after the nul are written
    // too. A plain C string would end at the nul, and the search for "after a nul" would have
    // nothing to find.
    temp.write(QStringLiteral("Texts/plain.txt"), QByteArrayLiteral("The KEY to the Needle case\n\0after a nul byte"));
    // Two accented letters make this file non-ASCII, so it has to go through the Unicode
    // comparison.
    temp.write(QStringLiteral("Texts/accents.txt"), "la clé du Néedle");
    // The same words as plain.txt under a type that is not text: it answers no positive query on
    // contents, yet it matches !=, because there is no text in it that contains the word.
    temp.write(QStringLiteral("Texts/picture.bin"), "The KEY to the Needle case");
    const struct
    {
        QString query;
        QStringList expected;
    } cases[] = {
        {"kMDItemTextContent == '*Needle*'", {"plain.txt"}},
        {"kMDItemTextContent == '*needle*'", {}},
        {"kMDItemTextContent == '*nEEdle*'c", {"plain.txt"}},
        {"kMDItemTextContent == '*nèedle*'c", {}},
        // The wanted text folds to ASCII; the accented file still answers through its own folding.
        {"kMDItemTextContent == '*nèedle*'cd", {"accents.txt", "plain.txt"}},
        {QStringLiteral("kMDItemTextContent == '*\u212Aey*'c"), {"plain.txt"}},
        {"kMDItemTextContent == '*after a nul*'", {"plain.txt"}},
        {"kMDItemTextContent != '*KEY*'", {"accents.txt", "picture.bin"}},
        {"kMDItemTextContent == 'The*'", {"plain.txt"}},
        {"* == '*key to*'c", {"plain.txt"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query.toStdString());
        EXPECT_EQ(namesFound(c.query, texts), c.expected);
    }
}

TEST_F(RawQueryTest, aQueryThatCannotBeUnderstoodEndsTheSearchAndSaysWhy)
{
    SpotlightSearch search;
    search.setComputerScopes({temp.path()});
    // Fills the results first, so that the check for an empty list further down proves they were
    // cleared.
    search.textTagQuery(QStringLiteral("Work"));
    // ASSERT stops the test here, since without results from the first search the checks that
    // follow would prove nothing.
    ASSERT_TRUE(waitUntil([&] { return !search.isGathering(); }));
    ASSERT_FALSE(search.result().isEmpty());
    // Connected before the refused query and after the search that works, so the count covers the
    // refusal.
    QSignalSpy failures(&search, &SpotlightSearch::failed);
    search.rawQuery(QStringLiteral("kMDItemFSName == 'a' &&"), QUrl::fromLocalFile(temp.path()));
    // Checked without waiting: a query that does not parse clears the results, ends the search and
    // emits the signal before rawQuery returns.
    EXPECT_TRUE(search.result().isEmpty());
    EXPECT_FALSE(search.isSearching());
    EXPECT_FALSE(search.isGathering());
    ASSERT_EQ(failures.count(), 1);
    // The reason quotes the query, so the reader can see which text was refused.
    EXPECT_TRUE(search.failure().contains(QStringLiteral("kMDItemFSName == 'a' &&")));
    // The next query that runs clears the reason.
    search.rawQuery(QStringLiteral("kMDItemFSName == 'a'"), QUrl::fromLocalFile(temp.path()));
    // Also read without waiting: the reason goes away when a valid query starts, not when it
    // finishes.
    EXPECT_TRUE(search.failure().isEmpty());
}

TEST(ComputerScopes, areTheRootAndLocalVolumesNeverTheKernelsOwnTrees)
{
    // Asks the machine the test runs on, so the list differs between machines and only its rules
    // can be checked.
    const QStringList scopes = MetadataQuery::computerScopes();
    ASSERT_FALSE(scopes.isEmpty());
    EXPECT_EQ(scopes.first(), QStringLiteral("/"));
    for (const QString& scope : scopes) {
        for (const char* pseudo : {"/proc", "/sys", "/dev"}) {
            const QString root = QString::fromLatin1(pseudo);
            // Compares with the folder itself or the folder plus "/", because a bare prefix would
            // also reject an unrelated volume: "/system" starts with "/sys" but does not lie in
            // it.
            EXPECT_FALSE(scope == root || scope.startsWith(root + u'/')) << scope.toStdString();
        }
    }
}

// The parser counts nesting and gives up past a limit. Without one, the depth of the text would
// decide how much stack is used.
TEST(RawQueryDepth, deepNestingIsRefusedInsteadOfOverflowingTheStack)
{
    const QString comparison = QStringLiteral("kMDItemFSName == 'a'");
    // Closes as many levels as it opens, so a refusal of such a text is due to its depth and not
    // to its syntax.
    const auto nested = [&](const QString& opening, int levels, const QString& closing) {
        return opening.repeated(levels) + comparison + closing.repeated(levels);
    };
    // 255 levels pass and 256 do not. "!" and "(" draw on the same allowance: 130 repeats of "! ("
    // are 260 levels and are refused, although neither kind alone exceeds the limit.
    const struct
    {
        QString query;
        bool parses;
    } cases[] = {
        {nested(QStringLiteral("("), 255, QStringLiteral(")")), true},
        {nested(QStringLiteral("!"), 255, QString()), true},
        {nested(QStringLiteral("("), 256, QStringLiteral(")")), false},
        {nested(QStringLiteral("! ("), 130, QStringLiteral(")")), false},
        // What a fuzzer found: a few thousand "(" overflowed the stack.
        {QStringLiteral("(").repeated(5000), false},
        {QStringLiteral("!").repeated(100000), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query.left(40).toStdString());
        // For the unclosed runs a refusal would follow from the syntax anyway; there the point is
        // that the call returns at all.
        EXPECT_EQ(parseRawQuery(c.query, QDateTime::currentDateTime()).has_value(), c.parses);
    }
}

// Follows a saved search from its file to its results: the file is written, opened as a search
// node, and the window's texts and the names found are compared.
TEST_F(RawQueryTest, savedSearchFilesGiveTheirQueryAndScope)
{
    const QString docs = temp.filePath(QStringLiteral("Docs"));
    // Matches both tagged files, so the scope alone decides whether one or two names come back:
    // Docs holds only report-old.txt.
    const QString query = QStringLiteral("kMDItemUserTags == 'work'c");
    const struct
    {
        // The scope may be missing, a folder path, a list of folders inside the list, or a named
        // constant; the cases cover one of each.
        QVariantMap contents;
        // What the window shows: the path of the folder, or "This Computer" when there are no
        // scopes or the constant for the computer.
        QString scopeName;
        QStringList expected;
    } cases[] = {
        // The first of two folders is searched.
        {{{"RawQuery", query},
             {"RawQueryDict",
                 QVariantMap {{"SearchScopes", QVariantList {QVariantList {docs, temp.path()}}}}}},
            docs, {"Docs/report-old.txt"}},
        // A folder given as one text.
        {{{"RawQuery", query}, {"RawQueryDict", QVariantMap {{"SearchScopes", QVariantList {docs}}}}}, docs,
            {"Docs/report-old.txt"}},
        // Without scopes: the whole computer, which for this search is the temporary folder.
        {{{"RawQuery", query}}, "This Computer", {"Docs/report-old.txt", "Report.pdf"}},
        // A relative date as other search windows save it, with a private term beside it.
        {{{"RawQuery", "kMDItemFSContentChangeDate < $time.today(-300d) && (_kMDItemGroupId > 8)"},
             {"RawQueryDict", QVariantMap {{"SearchScopes", QVariantList {temp.path()}}}}},
            temp.path(), {"ancient.txt"}},
        // A scope constant.
        {{{"RawQuery", query},
             {"RawQueryDict", QVariantMap {{"SearchScopes", QVariantList {"kMDQueryScopeComputer"}}}}},
            "This Computer", {"Docs/report-old.txt", "Report.pdf"}},
    };
    int number = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(number);
        // Gives every case its own file. The trace above was taken before the increment, so trace
        // 0 belongs to 1.savedSearch.
        const QString file
            = writeSavedSearch(QStringLiteral("Searches/%1.savedSearch").arg(++number), c.contents);
        DirItemPtr node
            = DirItem::create({.path = file, .prefix = QStringLiteral("searches:"), .isSearchNode = true});
        States states(Preferences::shared());
        SpotlightSearch search;
        // Cases that search the whole computer then see only the files of this fixture. The saved
        // search files lie in there too, but they carry no tags and are new, so they do not match.
        search.setComputerScopes({temp.path()});
        EXPECT_TRUE(listsSearchResults(*node));
        ASSERT_TRUE(startQueryForLocation(search, *node, &states));
        // The window holds the normalised text, not the one in the file: a private term or a
        // relative date like $time.today(-300d) is already rewritten when the user sees it.
        EXPECT_EQ(states.queryString(), normalizeRawQuery(c.contents.value("RawQuery").toString()));
        EXPECT_EQ(states.queryScope(), c.scopeName);
        ASSERT_TRUE(waitUntil([&] { return !search.isGathering(); }));
        QStringList names;
        for (const QUrl& url : search.result())
            names << url.toLocalFile().remove(temp.path() + u'/');
        names.sort();
        // Names are relative to the temporary folder, also when the scope is Docs.
        EXPECT_EQ(names, c.expected);
    }

    // A file that is no saved search empties the results and leaves the window's texts alone.
    const QString broken = temp.write(QStringLiteral("Searches/broken.savedSearch"), "not a property list");
    // A readable property list without a query, as opposed to the file before it, which is no
    // property list at all.
    const QString noQuery
        = writeSavedSearch(QStringLiteral("Searches/empty.savedSearch"), {{"RawQueryDict", QVariantMap {}}});
    for (const QString& file : {broken, noQuery}) {
        States states(Preferences::shared());
        // A marker that has to survive: the window's text may be replaced only once a query has
        // been read.
        states.setQueryString(QStringLiteral("before"));
        SpotlightSearch search;
        search.setComputerScopes({temp.path()});
        search.textTagQuery(QStringLiteral("Work"));
        ASSERT_TRUE(waitUntil([&] { return !search.isGathering(); }));
        // Makes sure there is something to clear, since an empty list from the start would hide a
        // search that left old results in place.
        ASSERT_FALSE(search.result().isEmpty());
        DirItemPtr node
            = DirItem::create({.path = file, .prefix = QStringLiteral("searches:"), .isSearchNode = true});
        // The return value tells the caller that no search was started; the results are emptied
        // all the same.
        EXPECT_FALSE(startQueryForLocation(search, *node, &states));
        EXPECT_TRUE(search.result().isEmpty());
        EXPECT_FALSE(search.isGathering());
        EXPECT_EQ(states.queryString(), QStringLiteral("before"));
    }
}

// A saved search is read at a click on its sidebar row: one that is a FIFO, or a link to one, is refused
// at once instead of being waited on.
TEST_F(RawQueryTest, aSavedSearchThatIsAFifoOrALinkToOneIsRefusedWithoutWaiting)
{
    // A valid saved search, so a refusal in the loop can come only from the kind of file.
    const QByteArray contents = *PropertyList::serialize(
        QVariantMap {{"RawQuery", "kMDItemFSName == '*'"}}, PropertyList::Format::Xml);
    for (const bool throughLink : {false, true}) {
        SCOPED_TRACE(throughLink);
        // For the link the FIFO gets a name without the extension, and the link carries it, so the
        // name looks like that of an ordinary saved search.
        const QString fifo
            = temp.filePath(throughLink ? QStringLiteral("target") : QStringLiteral("Plain.savedSearch"));
        // Opening a FIFO for reading normally blocks until something writes to it, which would
        // freeze the window. The object has to live until the read below is over.
        const FifoInPlace inPlace(fifo, contents);
        const QString path = throughLink ? temp.symlink(fifo, QStringLiteral("Linked.savedSearch")) : fifo;
        EXPECT_FALSE(readSavedSearch(path));
    }
    // The same bytes in a regular file are accepted, which shows that the contents were not the
    // reason for the refusals.
    EXPECT_TRUE(readSavedSearch(temp.write(QStringLiteral("Regular.savedSearch"), contents)));
}

TEST(NormalizeRawQuery, rewritesTheFormsOtherSearchWindowsSave)
{
    // A fixed moment: Wednesday 15 May 2024, 10:30 in the machine's zone.
    const QDateTime now(QDate(2024, 5, 15), QTime(10, 30));
    // Builds the form the normaliser writes: the local moment converted to UTC, with a "Z". Doing
    // the conversion here keeps the expectations valid in any zone.
    const auto iso = [](const QDateTime& local) {
        return QStringLiteral("$time.iso(") + local.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"))
            + QStringLiteral("Z)");
    };
    // The day functions count from local midnight, while $time.now keeps the time of day.
    const QDateTime today(QDate(2024, 5, 15), QTime(0, 0));
    // $time.today(-7d) becomes midnight on 8 May and $time.now(-2W) 1 May at 10:30. A lower-case m
    // means months, so +1m leads to 15 June. InRange becomes two comparisons in parentheses, which
    // keeps them one unit beside other operators. A private term is dropped only where && joins it
    // to something else: under || it could change the result, and alone nothing would remain.
    const struct
    {
        QString query;
        QString expected;
    } cases[] = {
        {"kMDItemFSName == 'a*'cd", "kMDItemFSName == 'a*'cd"},
        {"kMDItemFSContentChangeDate >= $time.today(-7d)",
            "kMDItemFSContentChangeDate >= " + iso(today.addDays(-7))},
        {"d > $time.today(+0d)", "d > " + iso(today)},
        {"d > $time.yesterday(+0d)", "d > " + iso(today.addDays(-1))},
        {"d > $time.now(-2W)", "d > " + iso(now.addDays(-14))},
        {"d > $time.now(+1m) && e < $time.today(-1Y)",
            "d > " + iso(now.addMonths(1)) + " && e < " + iso(today.addYears(-1))},
        // Left alone: upper-case functions, no sign, no unit, offsets past 64 bits or any calendar.
        {"d > $time.TODAY(-1d)", "d > $time.TODAY(-1d)"},
        {"d > $time.today(1d)", "d > $time.today(1d)"},
        {"d > $time.today(-1)", "d > $time.today(-1)"},
        {"d > $time.now(-99999999999999999999d)", "d > $time.now(-99999999999999999999d)"},
        {"d > $time.now(+9223372036854775807y)", "d > $time.now(+9223372036854775807y)"},
        {"InRange(kMDItemFSSize, 100 , 200 )", "(kMDItemFSSize >= 100 && kMDItemFSSize <= 200)"},
        {"InRange(kMDItemFSSize,1)", "InRange(kMDItemFSSize,1)"},
        {"** == 'x'cd", "kMDItemFSName == 'x'cd"},
        {"(**='x'c)", "(kMDItemFSName =='x'c)"},
        {"* == 'x'", "* == 'x'"},
        {"(kMDItemFSName == 'a') && (_kMDItemGroupId > 8)", "(kMDItemFSName == 'a')"},
        {"(_kMDItemGroupId > 8) && (kMDItemFSName == 'a')", "(kMDItemFSName == 'a')"},
        {"(_kMDItemGroupId > 8)", "(_kMDItemGroupId > 8)"},
        {"(_kMDItemGroupId > 8) || (kMDItemFSName == 'a')",
            "(_kMDItemGroupId > 8) || (kMDItemFSName == 'a')"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query.toStdString());
        EXPECT_EQ(normalizeRawQuery(c.query, now), c.expected);
    }
    // A megabyte of text is not looked at, and the parser refuses it.
    const QString huge = QStringLiteral("InRange(a,1,2) && ").repeated(60000) + QStringLiteral("a == 1");
    EXPECT_EQ(normalizeRawQuery(huge, now), huge);
    EXPECT_FALSE(parseRawQuery(huge, now).has_value());
    // What the rewriting gives, the parser runs.
    for (const QString& query :
        {QStringLiteral("kMDItemFSContentChangeDate >= $time.today(-7d) && ** == 'r*'c"),
            QStringLiteral("InRange(kMDItemFSSize, 1 , 2 ) && (_kMDItemX == 1)")})
        EXPECT_TRUE(parseRawQuery(normalizeRawQuery(query, now), now).has_value()) << query.toStdString();
}

TEST(SearchScopeName, namesConstantsAndShortensTheHomeFolder)
{
    const QString home = QDir::homePath();
    const auto folder = [](const QString& path) { return QUrl::fromLocalFile(path); };
    // The home folder is shortened only for itself and what lies below it: a sibling whose name
    // merely begins with the same characters keeps its full path. A scope constant wins over the
    // folder, so "/srv" with the home constant reads "Home". An unlisted constant loses its
    // kMDQueryScope prefix, and since case counts, the lower-case one stays as it is.
    const struct
    {
        QUrl folder;
        // The scope as the saved search names it; without one the folder decides.
        std::optional<QString> scope;
        QString expected;
    } cases[] = {
        {folder(home), std::nullopt, "~"},
        {folder(home + "/Documents/Work"), std::nullopt, "~/Documents/Work"},
        {folder(home + "extra"), std::nullopt, home + "extra"},
        {folder("/srv/data"), std::nullopt, "/srv/data"},
        {folder("/"), std::nullopt, "This Computer"},
        {folder("/srv"), QStringLiteral("kMDQueryScopeHome"), "Home"},
        {folder("/srv"), QStringLiteral("kMDQueryScopeComputerIndexed"), "This Computer"},
        {folder("/srv"), QStringLiteral("kMDQueryScopeNetwork"), "Network"},
        {folder("/srv"), QStringLiteral("kMDQueryScopeAllIndexed"), "AllIndexed"},
        {folder("/srv"), QStringLiteral("kmdqueryscopehome"), "kmdqueryscopehome"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected.toStdString());
        EXPECT_EQ(searchScopeName(c.folder, c.scope), c.expected);
    }
}

} // namespace

// Items whose names are not UTF-8, beside look-alikes of other contents: their texts and counts are
// their own.
TEST_F(RawQueryTest, textsAndCountsOfItemsWhoseNamesAreNotUtf8AreTheirOwn)
{
    const QString more = temp.mkdir(QStringLiteral("More"));
    // The byte e9 alone is not valid UTF-8. decodedFileName carries it in a QString in such a way
    // that encodedFileName can give the same byte back at the end.
    temp.write(decodedFileName("More/note\xe9.txt"), "rendez-vous at noon");
    // A second, real file named with the replacement character, which is how the first one is
    // displayed. Code that reads a file by its displayed name would open this one instead and find
    // the wrong text.
    temp.write(displayedFileName(decodedFileName("More/note\xe9.txt")), "nothing to see");
    temp.write(decodedFileName("More/box\xe9/one"), "1");
    temp.write(displayedFileName(decodedFileName("More/box\xe9/one")), "1");
    // The look-alike folder gets a second entry, so the counts 1 and 2 tell the folders apart.
    temp.write(displayedFileName(decodedFileName("More/box\xe9/two")), "2");
    const struct
    {
        QString query;
        // Raw bytes and not texts: e9 and ef bf bd would look the same once displayed.
        QList<QByteArray> expected;
    } cases[] = {
        {"kMDItemTextContent == '*rendez*'", {"note\xe9.txt"}},
        {"kMDItemTextContent == '*nothing*'", {"note\xef\xbf\xbd.txt"}},
        {"kMDItemFSNodeCount == 1", {"box\xe9"}},
        {"kMDItemFSNodeCount == 2", {"box\xef\xbf\xbd"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query.toStdString());
        SpotlightSearch search;
        // The folder goes in through localFileURL and the results come out through localFilePath,
        // the pair that has to preserve such bytes on the way.
        search.rawQuery(c.query, localFileURL(more));
        ASSERT_TRUE(waitUntil([&] { return !search.isGathering(); }));
        QList<QByteArray> names;
        for (const QUrl& url : search.result())
            names << encodedFileName(localFilePath(url)).mid(encodedFileName(more).size() + 1);
        // Not sorted, because each query has exactly one answer.
        EXPECT_EQ(names, c.expected);
    }
}
