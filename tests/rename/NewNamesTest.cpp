/*
 * Checks the names that a list of rename operations gives to a list of files. Small builders fill
 * in a RenameOperation, namesAfter turns plain names into file items and runs computeNewNames, and
 * the tests compare the resulting rows, which keep the order of the input. Operations apply one
 * after another, each to the result of the one before, and treat the base name and the extension
 * as separate parts. Tests that need dates, metadata or failure marks call computeNewNames
 * themselves, and two number and duration formatters are also tested directly.
 */
#include "rename/NewNames.h"

#include <gtest/gtest.h>

namespace {

// Builds an item without a file on disk. fullFileName is set by hand to match the URL; sizes,
// dates and metadata stay unset until a test fills them in.
FileItemPtr item(const QString& name)
{
    auto record = std::make_shared<FileItem>(QUrl::fromLocalFile(QStringLiteral("/folder/") + name));
    record->fullFileName = name;
    return record;
}

// Returns one name per input name, in input order. Failure marks and the problem text are dropped,
// so tests about failures use computeNewNames directly.
QStringList namesAfter(const QStringList& names, const QList<RenameOperation>& operations)
{
    QList<FileItemPtr> files;
    for (const QString& name : names)
        files.append(item(name));
    return computeNewNames(files, operations).names;
}

// Leaves `op` at its default, which the tests rely on being plain text replacement.
RenameOperation replaceText(const QString& find, const QString& text, RenameOperationApplyTo applyTo)
{
    RenameOperation operation;
    operation.find = find;
    operation.text = text;
    operation.applyTo = applyTo;
    return operation;
}

RenameOperation changeCase(RenameOperationCase kind, RenameOperationApplyTo applyTo)
{
    RenameOperation operation;
    operation.op = RenameOperationKind::ChangeCase;
    operation.applyCase = kind;
    operation.applyTo = applyTo;
    return operation;
}

// `offset` and `from` matter for the Custom position. An offset counts from the chosen end of the
// part: 2 from the end of "abcde" is the place between c and d.
RenameOperation addText(const QString& text, RenameOperationPosition position, RenameOperationApplyTo applyTo,
    qint64 offset = 1, RenameOperationRefPosition from = RenameOperationRefPosition::Beginning)
{
    RenameOperation operation;
    operation.op = RenameOperationKind::AddText;
    operation.text = text;
    operation.position = position;
    operation.applyTo = applyTo;
    operation.offset = offset;
    operation.referencePosition = from;
    return operation;
}

// With replaceAll the whole part gives way to the text, whether or not `find` occurs. "zzz" is in
// none of the tested names, so a result that changes proves that the search text was ignored.
RenameOperation wholePart(const QString& text, RenameOperationApplyTo applyTo)
{
    RenameOperation operation = replaceText(QStringLiteral("zzz"), text, applyTo);
    operation.replaceAll = true;
    return operation;
}

// Starts from a text replacement on the base name and switches the kind, so `text` may hold group
// references such as $1.
RenameOperation regex(const QString& find, const QString& text)
{
    RenameOperation operation = replaceText(find, text, RenameOperationApplyTo::FileName);
    operation.op = RenameOperationKind::ReplaceRegEx;
    return operation;
}

using A = RenameOperationApplyTo;
using P = RenameOperationPosition;

// One row of the table below; `what` is printed when the row fails.
struct NameCase
{
    const char* what;
    QString name;
    RenameOperation operation;
    QString expected;
};

// The dot before the extension belongs to neither part: "report.final.pdf" is searched as
// "report.final" and "pdf", so only the first dot becomes an underscore. The dot comes and goes
// with the extension: emptying it turns "a.txt" into "a", and giving one to "Makefile" adds the
// dot. A dot file has an empty base, so text put before the base of ".bashrc" gives "x.bashrc",
// and text put before its extension gives ".xbashrc".
TEST(NewNames, OneOperationOnOneName)
{
    // An offset beyond the part adds nothing: 6 from the end of the five letters "abcde" leaves
    // the name alone, while 0 lands right after the e. Offsets count what a reader sees as one
    // character: e with its accent takes two UTF-16 units and the thumb with its skin tone four,
    // so offset 2 falls before the z, not inside a pair. Upper-casing may lengthen a name, as ß
    // becomes SS.
    const QList<NameCase> cases {
        {"dot before the extension is never found", QStringLiteral("report.final.pdf"),
            replaceText(QStringLiteral("."), QStringLiteral("_"), A::FileNameAndExtension),
            QStringLiteral("report_final.pdf")},
        {"case-insensitive find", QStringLiteral("IMG_001.jpg"),
            [] {
                // The same search text misses "IMG" in the next row, where the default
                // case-sensitive matching stays on.
                RenameOperation o = replaceText(QStringLiteral("img"), QStringLiteral("Photo"), A::FileName);
                o.caseSensitive = false;
                return o;
            }(),
            QStringLiteral("Photo_001.jpg")},
        {"case-sensitive find misses", QStringLiteral("IMG_001.jpg"),
            replaceText(QStringLiteral("img"), QStringLiteral("Photo"), A::FileName),
            QStringLiteral("IMG_001.jpg")},
        {"lower-case extension", QStringLiteral("Photo.JPG"),
            changeCase(RenameOperationCase::Lowercase, A::Extension), QStringLiteral("Photo.jpg")},
        {"no extension to change", QStringLiteral("README"),
            changeCase(RenameOperationCase::Lowercase, A::Extension), QStringLiteral("README")},
        {"sentence case per part", QStringLiteral("my photo.JPG"),
            changeCase(RenameOperationCase::SentenceCase, A::FileNameAndExtension),
            QStringLiteral("My photo.Jpg")},
        {"title case per part", QStringLiteral("my photo.JPG"),
            changeCase(RenameOperationCase::Titlecase, A::FileNameAndExtension),
            QStringLiteral("My Photo.Jpg")},
        {"full case mapping", QStringLiteral("straße.txt"),
            changeCase(RenameOperationCase::Uppercase, A::FileName), QStringLiteral("STRASSE.txt")},
        {"extension removed", QStringLiteral("a.txt"), wholePart(QString(), A::Extension),
            QStringLiteral("a")},
        {"extension replaced", QStringLiteral("a.txt"), wholePart(QStringLiteral("md"), A::Extension),
            QStringLiteral("a.md")},
        {"extension gained", QStringLiteral("Makefile"), wholePart(QStringLiteral("bak"), A::Extension),
            QStringLiteral("Makefile.bak")},
        {"whole base replaced", QStringLiteral("a.txt"), wholePart(QStringLiteral("b"), A::FileName),
            QStringLiteral("b.txt")},
        {"dot file, base", QStringLiteral(".bashrc"), addText(QStringLiteral("x"), P::Beginning, A::FileName),
            QStringLiteral("x.bashrc")},
        {"dot file, extension", QStringLiteral(".bashrc"),
            addText(QStringLiteral("x"), P::Beginning, A::Extension), QStringLiteral(".xbashrc")},
        {"extension added at the end", QStringLiteral("notes"),
            addText(QStringLiteral("1"), P::End, A::Extension), QStringLiteral("notes.1")},
        {"empty text adds nothing", QStringLiteral("notes"), addText(QString(), P::End, A::Extension),
            QStringLiteral("notes")},
        {"custom from the end", QStringLiteral("abcde.txt"),
            addText(QStringLiteral("-"), P::Custom, A::FileName, 2, RenameOperationRefPosition::End),
            QStringLiteral("abc-de.txt")},
        {"custom beyond the part", QStringLiteral("abcde.txt"),
            addText(QStringLiteral("-"), P::Custom, A::FileName, 6, RenameOperationRefPosition::End),
            QStringLiteral("abcde.txt")},
        {"custom 0 from the end", QStringLiteral("abcde.txt"),
            addText(QStringLiteral("-"), P::Custom, A::FileName, 0, RenameOperationRefPosition::End),
            QStringLiteral("abcde-.txt")},
        {"offsets count graphemes", QStringLiteral("e\u0301\U0001F44D\U0001F3FDz.txt"),
            addText(QStringLiteral("-"), P::Custom, A::FileName, 2),
            QStringLiteral("e\u0301\U0001F44D\U0001F3FD-z.txt")},
        {"regex groups", QStringLiteral("2024-05-01 trip.jpg"),
            regex(QStringLiteral("(\\d+)-(\\d+)-(\\d+)"), QStringLiteral("$3.$2.$1")),
            QStringLiteral("01.05.2024 trip.jpg")},
        {"regex anchors hold per part", QStringLiteral("abc.abc"),
            [] {
                // Base and extension are matched separately, so ^ holds at the start of each:
                // "abc.abc" gives "Xbc.Xbc". Over the whole name, only the first a would match.
                RenameOperation o = regex(QStringLiteral("^a"), QStringLiteral("X"));
                o.applyTo = A::FileNameAndExtension;
                return o;
            }(),
            QStringLiteral("Xbc.Xbc")},
        {"empty regex changes nothing", QStringLiteral("abc.txt"), regex(QString(), QStringLiteral("x")),
            QStringLiteral("abc.txt")},
    };
    // value(0) yields an empty string if no row came back, so such a case fails its comparison
    // instead of reading out of range. EXPECT lets the remaining rows run.
    for (const NameCase& c : cases)
        EXPECT_EQ(namesAfter({c.name}, {c.operation}).value(0), c.expected) << c.what;
}

TEST(NewNames, SequenceNumbersInOrderWithPaddingAndSign)
{
    RenameOperation sequence;
    sequence.op = RenameOperationKind::AddSequence;
    sequence.seqStart = 10;
    sequence.seqStep = -5;
    // The width of 3 includes the minus sign. Starting at 10 with step -5 the numbers are 10, 5, 0
    // and -5, written 010, 005, 000 and -05.
    sequence.seqPadding = 3;
    sequence.position = P::End;
    const QStringList names {
        QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")};
    EXPECT_EQ(namesAfter(names, {sequence}),
        QStringList({QStringLiteral("a010"), QStringLiteral("b005"), QStringLiteral("c000"),
            QStringLiteral("d-05")}));
    // Padding is a minimum width: with 1, the two-character 10 and -5 are not cut.
    sequence.seqPadding = 1;
    EXPECT_EQ(namesAfter(names, {sequence}),
        QStringList(
            {QStringLiteral("a10"), QStringLiteral("b5"), QStringLiteral("c0"), QStringLiteral("d-5")}));
    // Two sequences number independently.
    sequence.seqStep = 1;
    // The same operation stands twice in the list and each has its own counter: "a" gets 1 and 1,
    // "b" gets 2 and 2. One shared counter would not give equal digits.
    sequence.seqStart = 1;
    EXPECT_EQ(namesAfter({QStringLiteral("a"), QStringLiteral("b")}, {sequence, sequence}),
        QStringList({QStringLiteral("a11"), QStringLiteral("b22")}));
}

TEST(NewNames, SequencePaddingAndOverflowAreBounded)
{
    // A negative width means no padding, and a huge one is cut to 255 characters, so a mistyped
    // padding cannot build an enormous name.
    EXPECT_EQ(paddedSequenceNumber(7, -4), QStringLiteral("7"));
    EXPECT_EQ(paddedSequenceNumber(7, 1'000'000).size(), 255);
    // The smallest qint64 has no positive counterpart, so its digits cannot be had by negating it
    // in the same type.
    EXPECT_EQ(
        paddedSequenceNumber(std::numeric_limits<qint64>::min(), 0), QStringLiteral("-9223372036854775808"));
    RenameOperation sequence;
    sequence.op = RenameOperationKind::AddSequence;
    // The first row gets this value itself; adding the step for the second row leaves the range of
    // qint64.
    sequence.seqStart = std::numeric_limits<qint64>::max();
    sequence.position = P::End;
    // The first number fits; the second overflows and leaves its name alone.
    EXPECT_EQ(namesAfter({QStringLiteral("a"), QStringLiteral("b")}, {sequence}),
        QStringList({QStringLiteral("a9223372036854775807"), QStringLiteral("b")}));
}

TEST(NewNames, SequenceFollowsTheResultingNamesReversed)
{
    // Applied to a10, b and a9 this gives za10, zb and za9; the next operation changes only zb, to
    // ab.
    RenameOperation prefix = addText(QStringLiteral("z"), P::Beginning, A::FileName);
    RenameOperation onlyB = replaceText(QStringLiteral("zb"), QStringLiteral("ab"), A::FileName);
    RenameOperation sequence;
    sequence.op = RenameOperationKind::AddSequence;
    // The numbers follow the names as they stand when this operation is reached, not the original
    // names or the row order.
    sequence.sort = RenameOperationSort::Result;
    // Reversed, the order is za10, za9, ab, so they get 1, 2 and 3. The rows stay in place: the
    // second still belongs to "b" and reads "ab3". Plain text order would put za10 before za9 and
    // swap their numbers.
    sequence.sortReverse = true;
    sequence.position = P::End;
    // After the first two operations the names read za10, ab, za9: numeric order ab, za9, za10.
    EXPECT_EQ(namesAfter({QStringLiteral("a10"), QStringLiteral("b"), QStringLiteral("a9")},
                  {prefix, onlyB, sequence}),
        QStringList({QStringLiteral("za101"), QStringLiteral("ab3"), QStringLiteral("za92")}));
}

TEST(NewNames, InvalidOrRunawayPatternMarksEveryRow)
{
    // The long run of a followed by b makes a nested repetition such as ^(a+)+$ try a vast number
    // of splits before it can give up. The short second name shows that a pattern that does not
    // compile marks rows whatever their text.
    QList<FileItemPtr> files {
        item(QStringLiteral("aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaab")),
        item(QStringLiteral("b"))};
    const NewNameTable invalid
        = computeNewNames(files, {regex(QStringLiteral("(unclosed"), QStringLiteral("x"))});
    EXPECT_EQ(invalid.failed, QList<bool>({true, true}));
    EXPECT_FALSE(invalid.problem.isEmpty());
    // The pattern compiles, so the failure can only show while matching. It must end in a failure
    // mark, not in a hang.
    const NewNameTable runaway
        = computeNewNames(files, {regex(QStringLiteral("^(a+)+$"), QStringLiteral("x"))});
    EXPECT_TRUE(runaway.anyFailed());
    // An ordinary pattern on the same long name works, so it is the pattern and not the length
    // that fails. The second name, "b", does not match a+b, and a missing match is no failure.
    const NewNameTable fine = computeNewNames(files, {regex(QStringLiteral("a+b"), QStringLiteral("x"))});
    EXPECT_FALSE(fine.anyFailed());
    EXPECT_EQ(fine.names.value(0), QStringLiteral("x"));
}

TEST(NewNames, TableIsKeyedByItemNotByName)
{
    // Both items have the same name but lie in different folders, and only the second has a pixel
    // width. Looking values up by name would mix them up.
    auto first = std::make_shared<FileItem>(QUrl::fromLocalFile(QStringLiteral("/one/same.txt")));
    first->fullFileName = QStringLiteral("same.txt");
    auto second = std::make_shared<FileItem>(QUrl::fromLocalFile(QStringLiteral("/two/same.txt")));
    second->fullFileName = QStringLiteral("same.txt");
    second->imPixelWidth = 640;
    // The metadata kind is left at its default, which the expected 640 shows to be the pixel
    // width. Without a value the prefix is left out too, so the first name gets no trailing dash.
    RenameOperation width;
    width.op = RenameOperationKind::AddMetadata;
    width.position = P::End;
    width.prefix = QStringLiteral("-");
    const NewNameTable table = computeNewNames({first, second}, {width});
    EXPECT_EQ(table.names, QStringList({QStringLiteral("same.txt"), QStringLiteral("same-640.txt")}));
}

TEST(NewNames, DatesUseTheCalendarYear)
{
    auto photo = item(QStringLiteral("photo.jpg"));
    // This Monday belongs to the first ISO week of 2026, so a format with the week-based year
    // would print 2026-12-29.
    photo->contentModificationDate = QDateTime(QDate(2025, 12, 29), QTime(12, 0));
    RenameOperation date;
    date.op = RenameOperationKind::AddDate;
    date.date = RenameOperationDate::DateModified;
    // Position and date format keep their defaults, which put the date in front as year-month-day;
    // the suffix parts it from the name.
    date.suffix = QStringLiteral(" ");
    EXPECT_EQ(computeNewNames({photo}, {date}).names.value(0), QStringLiteral("2025-12-29 photo.jpg"));
    // No modification date: no prefix or suffix either.
    photo->contentModificationDate.reset();
    EXPECT_EQ(computeNewNames({photo}, {date}).names.value(0), QStringLiteral("photo.jpg"));
}

TEST(NewNames, MetadataValues)
{
    auto photo = item(QStringLiteral("p.jpg"));
    // The stored text begins with a hooked f and a slash. The slash cannot be part of a file name,
    // and only "2.8" is used.
    photo->editRare().metadataStrings.insert(QStringLiteral("fNumber"), QStringLiteral("\u0192/2.8"));
    // In degrees, minutes and seconds: 0.8566 × 60 = 51.396 and 0.396 × 60 = 23.76, so the name
    // gets 48, 51 and 23. The seconds are cut off, not rounded to 24.
    photo->editRare().imGpsLatitude = 48.8566;
    photo->editRare().imGpsLatitudeRef = QStringLiteral("N");
    RenameOperation metadata;
    metadata.op = RenameOperationKind::AddMetadata;
    metadata.position = P::End;
    // Runs one metadata kind on the same photo. It works on a copy of the base operation, so a
    // delimiter set for one check does not carry over to the next. The last argument of
    // computeNewNames holds attribute texts per item URL, and of the kinds tested here the artist
    // name comes from there.
    const auto with = [&](RenameOperationMetadata which, auto&& change) {
        RenameOperation o = metadata;
        o.metadata = which;
        change(o);
        return computeNewNames({photo}, {o},
            {{photo->url,
                {{QStringLiteral("kMDItemAuthors"),
                    metadataAttributeText(QStringList {QStringLiteral("A"), QStringLiteral("B")})}}}})
            .names.value(0);
    };
    const auto none = [](RenameOperation&) {};
    EXPECT_EQ(with(RenameOperationMetadata::FNumber, none), QStringLiteral("p2.8.jpg"));
    // A list of authors is joined with a comma and a space.
    EXPECT_EQ(with(RenameOperationMetadata::ArtistName, none), QStringLiteral("pA, B.jpg"));
    EXPECT_EQ(with(RenameOperationMetadata::GPSLatitude, none), QStringLiteral("p48d51m23sN.jpg"));
    // Only the kind of delimiter is set; the dash is the default custom delimiter.
    EXPECT_EQ(with(RenameOperationMetadata::GPSLatitude,
                  [](RenameOperation& o) { o.gpsDelim = RenameOperationDelim::Custom; }),
        QStringLiteral("p48-51-23N.jpg"));
    EXPECT_EQ(with(RenameOperationMetadata::GPSLatitude,
                  [](RenameOperation& o) { o.gpsDelim = RenameOperationDelim::Symbols; }),
        QStringLiteral("p48\u00BA51'23\"N.jpg"));
    // The photo has no pixel width, so the name stays as it was rather than gaining a 0.
    EXPECT_EQ(with(RenameOperationMetadata::PixelWidth, none), QStringLiteral("p.jpg"));
}

TEST(NewNames, DurationTexts)
{
    RenameOperation fresh;
    // 3723 is 3600 + 2 × 60 + 3. By default all three units appear with two digits each, so 62
    // seconds still show 00 hours.
    EXPECT_EQ(renameDurationText(3723, fresh), QStringLiteral("01:02:03"));
    EXPECT_EQ(renameDurationText(62, fresh), QStringLiteral("00:01:02"));
    RenameOperation named = fresh;
    named.timeFmt = RenameOperationTimeFormat::Short;
    named.timeDelim = QStringLiteral(" ");
    // Without zeros the empty hours disappear, and without padding 62 seconds read 1m 2s instead
    // of 01m 02s.
    named.timeShowZeros = false;
    named.timePad = false;
    EXPECT_EQ(renameDurationText(62, named), QStringLiteral("1m 2s"));
    named.timeFmt = RenameOperationTimeFormat::Cap;
    // With seconds as the only unit, the minute is not split off: the whole duration is counted,
    // giving 62 and not 2. The Cap format writes the unit as a capital letter.
    named.timeUnits = QStringLiteral("s");
    EXPECT_EQ(renameDurationText(62, named), QStringLiteral("62S"));
    RenameOperation fraction = fresh;
    fraction.timeShowFrac = true;
    // Starting at minutes leaves the hours out, and the seconds still follow. 61.125 is 1 minute
    // and 1.125 seconds; the fraction keeps two digits and reads .12, not .13.
    fraction.timeUnits = QStringLiteral("m");
    EXPECT_EQ(renameDurationText(61.125, fraction), QStringLiteral("01:01.12"));
}

TEST(NewNames, EditedBackGivesTheEarlierNames)
{
    const QStringList names {QStringLiteral("a.txt"), QStringLiteral("b.txt")};
    // A default operation has an empty search text, which matches nothing and leaves the names as
    // they are.
    const QStringList before = namesAfter(names, {RenameOperation()});
    // The result is dropped on purpose: the call is there to show that a computation leaves
    // nothing behind that would change the next one.
    namesAfter(names, {addText(QStringLiteral("x"), P::End, A::FileName)});
    EXPECT_EQ(namesAfter(names, {RenameOperation()}), before);
    EXPECT_EQ(before, names);
}

} // namespace
