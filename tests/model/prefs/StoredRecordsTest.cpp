/*
 * Pins down the JSON form of the stored records, by decoding literal text, encoding values and
 * comparing the results as parsed JSON, so that key order and spacing do not count. It also checks
 * what decoding refuses, how records compare and hash, and the built-in section order and sample
 * actions. Data already stored has to stay readable, so a change that breaks one of these literals
 * changes the stored format.
 */
#include "model/prefs/StoredRecords.h"

#include "model/prefs/PrefsTestSupport.h"
#include "model/tools/CustomAction.h"

#include <gtest/gtest.h>

TEST(StoredRecords, optionalMembersMayBeMissingAndAreLeftOutWhenAbsent)
{
    const auto entry
        = jsonDecode<NetworkEntry2>(parseJson(R"({"name":"nas","url":"smb://nas/a","pinned":false})"));
    EXPECT_EQ(entry.hidden, std::nullopt);
    EXPECT_EQ(entry.rootCreated, std::nullopt);
    // Absent members are left out, not written as null, so a record without them encodes to the
    // text it came from.
    EXPECT_EQ(jsonEncode(entry), parseJson(R"({"name":"nas","url":"smb://nas/a","pinned":false})"));

    NetworkEntry2 dated = entry;
    dated.hidden = true;
    // Stored dates count seconds from a point 978307200 seconds after the Unix epoch, so this one
    // is written as 100.
    dated.rootCreated = QDateTime::fromSecsSinceEpoch(978307200 + 100, Qt::UTC);
    EXPECT_EQ(jsonEncode(dated),
        parseJson(R"({"name":"nas","url":"smb://nas/a","pinned":false,"hidden":true,"rootCreated":100})"));
    EXPECT_EQ(jsonDecode<NetworkEntry2>(jsonEncode(dated)), dated);
}

TEST(StoredRecords, folderSortingMapIsAnArrayAlternatingUrlAndOptions)
{
    FolderSorting options;
    options.view = FileViewType::Icons;
    options.sorting = FileSortType::Size;
    options.grouping = FileGroupType::Kind;
    // JSON object keys are strings, while this map is keyed by URL; it is stored as a flat array
    // of key, value, key, value.
    const FolderSortingMap map {{QUrl(QStringLiteral("file:///home/u/Photos")), options}};
    EXPECT_EQ(jsonEncode(map), parseJson(R"(["file:///home/u/Photos",
        {"view":"Icons","sorting":"Size","sortOrder":"Ascending","foldersFirst":true,"foldersLast":false,
         "showFileInfo":false,"showHiddenFiles":false,"showThumbnails":false,"showSupplement":false,
         "calcFolderSizes":false,"grouping":"Kind"}])"));

    // Unknown keys are ignored; optional members may be missing.
    const auto decoded = jsonDecode<FolderSortingMap>(parseJson(R"(["file:///a",
        {"view":"List","sorting":"Size","sortOrder":"Descending","foldersFirst":false,"foldersLast":true,
         "showFileInfo":true,"showHiddenFiles":false,"showThumbnails":true,"showSupplement":false,
         "calcFolderSizes":false,"futureOption":42}])"));
    // value() returns a copy, and binding it to a const reference keeps that copy alive to the end
    // of the test.
    const FolderSorting& a = decoded.value(QUrl(QStringLiteral("file:///a")));
    EXPECT_EQ(a.sorting, FileSortType::Size);
    EXPECT_EQ(a.sortOrder, FileOrderType::Descending);
    // This tests presence, not content: a dateOnly stored as false would count as true here.
    EXPECT_FALSE(a.tableSettings || a.metadataSortKey || a.dateOnly || a.grouping);
}

TEST(StoredRecords, folderSortingDecodingIsAllOrNothing)
{
    // Each text has one defect, and each must reject the map as a whole; no usable part is
    // returned.
    const char* cases[] = {
        // calcFolderSizes missing
        R"(["file:///a",{"view":"List","sorting":"Size","sortOrder":"Ascending","foldersFirst":true,
            "foldersLast":false,"showFileInfo":false,"showHiddenFiles":false,"showThumbnails":false,
            "showSupplement":false}])",
        // a sort key that names no case
        R"(["file:///a",{"view":"List","sorting":"Bytes","sortOrder":"Ascending","foldersFirst":true,
            "foldersLast":false,"showFileInfo":false,"showHiddenFiles":false,"showThumbnails":false,
            "showSupplement":false,"calcFolderSizes":false}])",
        // an odd number of elements
        R"(["file:///a"])",
        // a wrong JSON type
        R"({"file:///a":{}})",
    };
    for (const char* text : cases)
        EXPECT_THROW(jsonDecode<FolderSortingMap>(parseJson(text)), JsonDecodingError) << text;
}

TEST(StoredRecords, equalityAndHashCoverEveryMember)
{
    const TreeOrderItem2 a {
        QStringLiteral("tags"), QStringLiteral("Tags"), QStringLiteral("circlebadge.2"), false, 0};
    TreeOrderItem2 b = a;
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a, 1), qHash(b, 1));
    // One changed member is enough to make the records differ.
    b.colorIndex = 3;
    EXPECT_NE(a, b);
    NetworkEntry2 x {
        QStringLiteral("n"), QUrl(QStringLiteral("smb://h/s")), false, std::nullopt, std::nullopt};
    NetworkEntry2 y = x;
    // Hidden goes from absent to false. Both may look like "not hidden", but they are stored
    // differently and so must not compare equal.
    y.hidden = false;
    EXPECT_NE(x, y); // absent equals only absent
    EXPECT_NE(qHash(x, 0), qHash(y, 0));
}

TEST(StoredRecords, defaultSectionOrderAndLabels)
{
    const auto order = defaultTreeOrder();
    ASSERT_EQ(order.size(), 14);
    EXPECT_EQ(order.first().id, QStringLiteral("favorites"));
    EXPECT_EQ(order.first().colorIndex, 7);
    EXPECT_EQ(order.at(8).id, QStringLiteral("idevice"));
    EXPECT_EQ(order.last().id, QStringLiteral("trash"));
    EXPECT_EQ(treeSectionLabel(QStringLiteral("ratings")), QStringLiteral("Star ratings"));
    EXPECT_EQ(treeSectionLabel(QStringLiteral("trash")), QStringLiteral("Trash"));
    // An unknown id gives no label at all, rather than an empty one or the id itself.
    EXPECT_EQ(treeSectionLabel(QStringLiteral("mystery")), std::nullopt);
}

TEST(StoredRecords, customActionsRoundTripAndBuiltInsAreStable)
{
    const auto& builtIns = sampleCustomActions();
    ASSERT_EQ(builtIns.size(), 3);
    // "Trash All Duplicates" is a shell command here: AppleScript cannot run.
    EXPECT_EQ(builtIns.at(2).kind, CustomAction::Kind::shell);
    EXPECT_FALSE(builtIns.at(2).runOncePerFile);
    // The same address on both calls: the list is built once and shared, so references into it
    // stay valid.
    EXPECT_EQ(&builtIns, &sampleCustomActions());
    EXPECT_EQ(jsonDecode<QList<CustomAction>>(jsonEncode(builtIns)), builtIns);
    // The id has to be a UUID; decoding throws instead of accepting the text or making up a new
    // id.
    EXPECT_THROW(jsonDecode<CustomAction>(parseJson(
                     R"({"id":"not-a-uuid","name":"x","kind":"shell","body":"","runOncePerFile":true})")),
        JsonDecodingError);
}
