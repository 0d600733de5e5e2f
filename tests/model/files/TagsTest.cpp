/*
 * Checks how a single FileItem turns extended attributes into tags, a star rating and a comment,
 * and how its setters write them back. A stored tag is a name, optionally followed by a line feed
 * and a colour number; TagVocabulary decides which of these are colours. Most tests put raw bytes
 * on a file, read them through an item, change something and compare both the file and the item's
 * fields. Tags live in two attributes, the property list of record and the desktop's
 * comma-separated names, and reading has to reconcile the two.
 */
#include "PlistTestSupport.h"
#include "model/files/FileItem.h"
#include "model/files/TagVocabulary.h"

#include "platform/ExtendedAttributes.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace {

const QString lf = QStringLiteral("\n");

// Goes to the file and not to the item, so a setter that updated its fields but failed to write
// would be noticed. "<missing>" and "<bad>" keep an absent or undecodable attribute apart from a
// stored empty list.
QStringList tagsOnDisk(const QString& path)
{
    const std::optional<QByteArray> bytes = ExtendedAttributes::get(path, userTagsAttributeName);
    return bytes ? plistStrings(*bytes).value_or(QStringList {QStringLiteral("<bad>")})
                 : QStringList {QStringLiteral("<missing>")};
}

// Makes a new item on each call, so fields set on an earlier item for the same path do not carry
// over. The link flag comes from the caller: a test on a symbolic link has to pass true.
FileItemPtr itemAt(const QString& path, bool symlink = false)
{
    auto item = std::make_shared<FileItem>(QUrl::fromLocalFile(path));
    item->isSymlink = symlink;
    return item;
}

TEST(Tags, decodingRecognisesColoursOnceAndShowsUnknownColoursAsPlainTags)
{
    // "Red\n6" and "Rot\n6" are the same colour in two languages: both texts stay in the list, but
    // 6 is listed once. "Work" is no name of colour 3, so that tag loses its number and is shown
    // as plain "Work".
    const DecodedTags decoded = TagVocabulary::decodeTagList({QStringLiteral("Red\n6"),
        QStringLiteral("Project"), QStringLiteral("Rot\n6"), QStringLiteral("Work\n3")});
    EXPECT_EQ(decoded.tags,
        (QStringList {QStringLiteral("Red\n6"), QStringLiteral("Project"), QStringLiteral("Rot\n6"),
            QStringLiteral("Work")}));
    EXPECT_EQ(decoded.colorTagNumbers, QList<int> {6});
    ASSERT_EQ(decoded.colorTags.size(), 1);
    EXPECT_EQ(decoded.colorTags[0], TagVocabulary::labelColors()[6]);
    EXPECT_EQ(TagVocabulary::decodeTagList({QStringLiteral("Rouge\n6")}).colorTagNumbers, QList<int> {6});
}

// Tag attributes come from outside (downloaded and extracted files): what one item keeps is bounded in
// count and length, and an attribute too large or nested too deep is not read at all.
TEST(Tags, anItemKeepsABoundedNumberOfTagsOfBoundedLength)
{
    TempDir dir;
    const QString file = dir.write(QStringLiteral("a.txt"));
    QStringList written;
    QStringList expected;
    for (int i = 0; i < 150; ++i) {
        // Three texts are one character over the limit. They are dropped whole, not shortened, and
        // take up no place in the count, so the expected list carries on past them.
        const bool tooLong = i == 5 || i == 50 || i == 120;
        written << (tooLong ? QString(TagVocabulary::maximumTagLength + 1, QChar(u'x'))
                            : QStringLiteral("t%1").arg(i));
        // With 150 texts and 3 dropped, 147 remain. The count limit is reached only while
        // maximumTagCount is below that, so a higher limit needs a longer loop.
        if (!tooLong && expected.size() < TagVocabulary::maximumTagCount)
            expected << written.constLast();
    }
    ExtendedAttributes::set(file, userTagsAttributeName, plistBytes(written));
    const FileItemPtr item = itemAt(file);
    EXPECT_TRUE(item->readTags());
    // The texts kept are the first ones in stored order.
    EXPECT_EQ(item->tags(), expected);

    // The desktop's attribute, written by other programs, is held to the same count.
    const QString other = dir.write(QStringLiteral("b.txt"));
    QStringList names;
    for (int i = 0; i < 500; ++i)
        names << QStringLiteral("n%1").arg(i);
    ExtendedAttributes::set(other, desktopTagsAttributeName, names.join(QLatin1Char(',')).toUtf8());
    const FileItemPtr otherItem = itemAt(other);
    EXPECT_TRUE(otherItem->readTags());
    EXPECT_EQ(otherItem->tags(), names.first(TagVocabulary::maximumTagCount));

    QStringList huge;
    // Each text has at least 12 characters, so the list comes to more than a million bytes.
    for (int i = 0; i < 100000; ++i)
        huge << QStringLiteral("tag number %1").arg(i);
    // Built by hand as XML: 400 arrays inside one another around a single string, small in size
    // but deep enough to be refused.
    QByteArray deep = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\">";
    deep += QByteArray("<array>").repeated(400) + "<string>x</string>" + QByteArray("</array>").repeated(400)
        + "</plist>";
    // Equal texts on purpose: a list of exactly the permitted count must come back complete, so
    // the limit is inclusive and this stage does not merge duplicates.
    const QStringList exactly(TagVocabulary::maximumTagCount, QStringLiteral("same"));
    const struct
    {
        const char* name;
        QByteArray bytes;
        std::optional<QStringList> decoded;
    } cases[] = {
        {"too large to read", plistBytes(huge), std::nullopt},
        {"nested too deep", deep, std::nullopt},
        {"exactly the bound", plistBytes(exactly), exactly},
        {"not only strings", plistBytes(QVariantList {QStringLiteral("a"), qint64(1)}), std::nullopt},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // A single entry that is not a string makes the whole list fail; the decoder does not
        // return the strings it could read.
        EXPECT_EQ(TagVocabulary::decodeStringArray(testCase.bytes), testCase.decoded);
    }
}

TEST(Tags, readersTakeTheFallbacksForMissingAndGarbageAttributes)
{
    TempDir dir;
    const QString file = dir.write(QStringLiteral("a.txt"));
    const FileItemPtr item = itemAt(file);
    item->setTags({QStringLiteral("kept")});
    EXPECT_FALSE(item->readTags()); // nothing read: fields stay
    EXPECT_EQ(item->tags(), QStringList {QStringLiteral("kept")});

    // Unlike a missing attribute, one that is present but unreadable empties the tags. The return
    // value is false in both cases, so a caller cannot tell them apart by it.
    for (const QByteArray& garbage : {QByteArray("bplist00\xff\xff\xff"), QByteArray("not a plist"),
             plistBytes(qint64(3)), QByteArray(1, '\0')}) {
        ExtendedAttributes::set(file, userTagsAttributeName, garbage);
        item->setTags({QStringLiteral("kept")});
        EXPECT_FALSE(item->readTags());
        EXPECT_TRUE(item->tags().isEmpty());
        ExtendedAttributes::set(file, starRatingAttributeName, garbage);
        // Starts from a value that is neither expected result, so a reader that left the field
        // alone would fail.
        item->starRating = 2;
        item->readStarRating();
        // The integer 3 is garbage as a tag list but a valid rating, so it alone gives 3; the
        // other inputs reset the rating to 0.
        EXPECT_EQ(item->starRating, garbage == plistBytes(qint64(3)) ? 3 : 0);
    }

    ExtendedAttributes::set(file, userTagsAttributeName,
        plistBytes(QStringList {QStringLiteral("Red\n6"), QStringLiteral("Important")}));
    EXPECT_TRUE(item->readTags());
    EXPECT_EQ(item->colorTagNumbers(), QList<int> {6});

    // An actualized record with a comment is not read again; one without is.
    ExtendedAttributes::set(file, finderCommentAttributeName, plistBytes(QStringLiteral("new")));
    item->actualized = true;
    item->setFinderComment(QStringLiteral("old"));
    EXPECT_FALSE(item->readFinderComment());
    EXPECT_EQ(item->finderComment(), QStringLiteral("old"));
    // The record is still marked as actualized, so the empty comment by itself is what lets the
    // attribute be read again.
    item->setFinderComment({});
    EXPECT_TRUE(item->readFinderComment());
    EXPECT_EQ(item->finderComment(), QStringLiteral("new"));
}

TEST(Tags, colourChangeKeepsPlainTagsAfterTheColours)
{
    TempDir dir;
    const QString file = dir.write(QStringLiteral("a.txt"));
    ExtendedAttributes::set(file, userTagsAttributeName,
        plistBytes(QStringList {QStringLiteral("Red\n6"), QStringLiteral("Work")}));
    const FileItemPtr item = itemAt(file);
    ASSERT_TRUE(item->readTags());
    // Colours are written in the order they are passed: {2, 6} puts the new Green ahead of the Red
    // that was already stored, and Work follows behind both.
    ASSERT_TRUE(item->setColorTagNumbers({2, 6}));
    const QStringList expected {QStringLiteral("Green\n2"), QStringLiteral("Red\n6"), QStringLiteral("Work")};
    EXPECT_EQ(tagsOnDisk(file), expected);
    EXPECT_EQ(item->tags(), expected);
    EXPECT_EQ(item->colorTagNumbers(), (QList<int> {2, 6}));
    EXPECT_EQ(item->colorTags().size(), 2);

    // An empty list takes away the colours and nothing else; plain tags have their own setter.
    ASSERT_TRUE(item->setColorTagNumbers({}));
    EXPECT_EQ(tagsOnDisk(file), QStringList {QStringLiteral("Work")});
    ASSERT_TRUE(item->setTextTags({}));
    EXPECT_EQ(tagsOnDisk(file), QStringList {}); // an empty list, not a removed attribute
}

TEST(Tags, textsTheDecoderDoesNotOwnAreWrittenBackExactly)
{
    TempDir dir;
    const QString file = dir.write(QStringLiteral("a.txt"));
    const QStringList original {QStringLiteral("Rouge\n6"), QStringLiteral("Work\n3"),
        QStringLiteral("Rot\n6"), QStringLiteral("Plain")};
    ExtendedAttributes::set(file, userTagsAttributeName, plistBytes(original));
    const FileItemPtr item = itemAt(file);
    ASSERT_TRUE(item->readTags());

    // Adding a colour adds exactly that colour's text.
    ASSERT_TRUE(item->setColorTagNumbers({6, 4}));
    EXPECT_EQ(tagsOnDisk(file),
        (QStringList {QStringLiteral("Rouge\n6"), QStringLiteral("Rot\n6"), QStringLiteral("Blue\n4"),
            QStringLiteral("Work\n3"), QStringLiteral("Plain")}));
    // Removing one plain tag keeps the user's coloured "Work" tag as it was.
    ASSERT_TRUE(item->setTextTags({QStringLiteral("Work")}));
    EXPECT_EQ(tagsOnDisk(file),
        (QStringList {QStringLiteral("Rouge\n6"), QStringLiteral("Rot\n6"), QStringLiteral("Blue\n4"),
            QStringLiteral("Work\n3")}));
    EXPECT_TRUE(item->tags().contains(QStringLiteral("Work")));
}

TEST(Tags, encoderWritesColourTextsThenPlainTags)
{
    // Number 4 becomes "Blue\n4". The name "x\ny" is left out, since its line feed would be read
    // as the start of a colour number, and the names around it are still written.
    const QByteArray bytes
        = userTagsAttributeData({4}, {QStringLiteral("A"), QStringLiteral("x\ny"), QStringLiteral("B")});
    EXPECT_TRUE(bytes.startsWith("bplist00"));
    EXPECT_EQ(plistStrings(bytes),
        (QStringList {QStringLiteral("Blue\n4"), QStringLiteral("A"), QStringLiteral("B")}));
}

TEST(Tags, starRatingIsWrittenAsAnIntegerAndRemovedAtZero)
{
    TempDir dir;
    const QString file = dir.write(QStringLiteral("a.txt"));
    const FileItemPtr item = itemAt(file);
    ASSERT_TRUE(item->setStarRating(3));
    const std::optional<QByteArray> bytes = ExtendedAttributes::get(file, starRatingAttributeName);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(plistInteger(*bytes), 3);
    // Zero means no rating, so the attribute is removed instead of holding a 0.
    ASSERT_TRUE(item->setStarRating(0));
    EXPECT_FALSE(ExtendedAttributes::get(file, starRatingAttributeName));
    EXPECT_EQ(item->starRating, 0);
    // Removing a rating that is not there fails and keeps the field.
    item->starRating = 2;
    EXPECT_FALSE(item->setStarRating(0));
    EXPECT_EQ(item->starRating, 2);
}

TEST(Tags, symbolicLinksAreWrittenThroughAndDevicesRefused)
{
    TempDir dir;
    const QString target = dir.write(QStringLiteral("target.txt"));
    const QString link = dir.symlink(target, QStringLiteral("link"));
    const FileItemPtr item = itemAt(link, true);
    ASSERT_TRUE(item->setTextTags({QStringLiteral("T")}));
    EXPECT_EQ(tagsOnDisk(target), QStringList {QStringLiteral("T")});
    // The last argument makes the lookup stay on the link itself. Following the link would find
    // the tag just written to the target.
    EXPECT_FALSE(ExtendedAttributes::get(link, userTagsAttributeName, false));

    // The path is an ordinary writable file, so nothing but the device flag can make the three
    // setters refuse.
    const FileItemPtr device = itemAt(target);
    device->isOnIDevice = true;
    EXPECT_FALSE(device->setTextTags({QStringLiteral("X")}));
    EXPECT_FALSE(device->setColorTagNumbers({1}));
    EXPECT_FALSE(device->setStarRating(1));
    EXPECT_EQ(tagsOnDisk(target), QStringList {QStringLiteral("T")});
}

TEST(Tags, aFailedWriteChangesNoField)
{
    // The parent folder does not exist, so the write fails whatever rights the test runs with.
    const FileItemPtr item = itemAt(QStringLiteral("/nonexistent-folder/file"));
    item->setTags({QStringLiteral("A")});
    EXPECT_FALSE(item->setTextTags({QStringLiteral("B")}));
    EXPECT_EQ(item->tags(), QStringList {QStringLiteral("A")});
}

// Other file managers and desktop search read "user.xdg.tags": every change writes the tag names
// there too, and a change another program made there is what the item shows, the attribute of record
// keeping the colours of the names it still lists.
TEST(Tags, theDesktopsTagAttributeIsWrittenBesideAndItsChangesArePickedUp)
{
    TempDir dir;
    const QString file = dir.write(QStringLiteral("a.txt"));
    // Reads the attribute anew on each call, so one helper serves before and after a change.
    const auto desktopTags = [&] {
        return ExtendedAttributes::get(file, desktopTagsAttributeName).value_or(QByteArray("<missing>"));
    };
    const FileItemPtr item = itemAt(file);
    ASSERT_TRUE(item->setColorTagNumbers({6}));
    ASSERT_TRUE(item->setTextTags({QStringLiteral("Work"), QStringLiteral("a,b")}));
    // Colours are written by name without their number. "a,b" is left out because the comma
    // separates names in this attribute; the attribute of record still holds it.
    EXPECT_EQ(desktopTags(), QByteArray("Red,Work"));
    EXPECT_EQ(tagsOnDisk(file), (QStringList {QStringLiteral("Red\n6"), QStringLiteral("Work"), QStringLiteral("a,b")}));

    struct Case
    {
        const char* written;
        QStringList shown;
        QList<int> colours;
    };
    // The first two cases list the names that the record itself would give, a blank after the
    // comma making no difference, so "a,b" stays visible. In "Work,Holiday" the list differs and
    // replaces the record: Red and "a,b" are gone.
    const Case cases[] = {
        // Unchanged: the record as it stands, names the desktop cannot hold included.
        {"Red,Work", {QStringLiteral("Red\n6"), QStringLiteral("Work"), QStringLiteral("a,b")}, {6}},
        {"Red, Work", {QStringLiteral("Red\n6"), QStringLiteral("Work"), QStringLiteral("a,b")}, {6}},
        // Changed elsewhere: its names in its order; a colour's name is that colour.
        {"Work,Holiday", {QStringLiteral("Work"), QStringLiteral("Holiday")}, {}},
        {"Blue,Red", {QStringLiteral("Blue\n4"), QStringLiteral("Red\n6")}, {4, 6}},
        {"", {}, {}},
    };
    for (const Case& c : cases) {
        // Only the desktop's attribute is replaced, so the cases are read against the three texts
        // written above. A new item keeps one case's fields out of the next.
        ExtendedAttributes::set(file, desktopTagsAttributeName, QByteArray(c.written));
        const FileItemPtr fresh = itemAt(file);
        fresh->readTags();
        EXPECT_EQ(fresh->tags(), c.shown) << c.written;
        EXPECT_EQ(fresh->colorTagNumbers(), c.colours) << c.written;
    }

    // The next change starts from what the desktop listed and writes both attributes again.
    ExtendedAttributes::set(file, desktopTagsAttributeName, QByteArray("Holiday"));
    const FileItemPtr again = itemAt(file);
    again->readTags();
    ASSERT_TRUE(again->setColorTagNumbers({2}));
    EXPECT_EQ(tagsOnDisk(file), (QStringList {QStringLiteral("Green\n2"), QStringLiteral("Holiday")}));
    EXPECT_EQ(desktopTags(), QByteArray("Green,Holiday"));
    ASSERT_TRUE(again->setColorTagNumbers({}));
    ASSERT_TRUE(again->setTextTags({}));
    // With no tag left the desktop's attribute is removed altogether, whereas the attribute of
    // record keeps an empty list.
    EXPECT_EQ(desktopTags(), QByteArray("<missing>"));
}

} // namespace
