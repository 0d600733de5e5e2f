/*
 * Checks computeNewNames and the helpers around it by giving them file items and rename operations
 * and comparing the names that come back. Small builders fill a RenameOperation and leave the
 * other fields at their defaults, so many expectations also rest on those defaults. Operations run
 * in list order, each on the names the one before it left, and results stay in the order of the
 * items. Regular expressions and dates are also compared with ICU used directly, beside texts
 * written out by hand. Tests that change the process-wide locale or time zone put the old one
 * back.
 */
#include "model/rename/NewNames.h"
#include "platform/FileSystem.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <QLocale>

#include <unicode/locid.h>
#include <unicode/regex.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <memory>

namespace {

// The URL only gives the item an identity; nothing is written to disk. Two items made from the
// same name share a URL, so tests that need equal names on distinct items build them by hand.
FileItemPtr item(const QString& name)
{
    auto record = std::make_shared<FileItem>(QUrl::fromLocalFile(QStringLiteral("/folder/") + name));
    record->fullFileName = name;
    return record;
}

// Drops the failed flags and the problem text of the table, so a test about failures has to call
// computeNewNames itself.
QStringList namesAfter(const QStringList& names, const QList<RenameOperation>& operations)
{
    QList<FileItemPtr> files;
    for (const QString& name : names)
        files.append(item(name));
    return computeNewNames(files, operations).names;
}

// Leaves op alone: a fresh RenameOperation has to be a plain text replacement, and a
// case-sensitive one, for the callers to get what they expect.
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

// The offset and its reference end matter for the Custom position; the defaults count from the
// beginning of the part.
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

// None of the names used with this contain "zzz", so a changed result shows that replaceAll takes
// the whole part whether or not the find text occurs.
RenameOperation wholePart(const QString& text, RenameOperationApplyTo applyTo)
{
    RenameOperation operation = replaceText(QStringLiteral("zzz"), text, applyTo);
    operation.replaceAll = true;
    return operation;
}

// Limited to the base name, which keeps the extension out of reach of the pattern; a test that
// wants both parts sets applyTo afterwards.
RenameOperation regex(const QString& find, const QString& text)
{
    RenameOperation operation = replaceText(find, text, RenameOperationApplyTo::FileName);
    operation.op = RenameOperationKind::ReplaceRegEx;
    return operation;
}

using A = RenameOperationApplyTo;
using P = RenameOperationPosition;

struct NameCase
{
    const char* what;
    QString name;
    RenameOperation operation;
    QString expected;
};

// Each row runs alone on a single item. value(0) yields an empty string if no name came back, so
// the row fails with its label instead of reading past the end.
TEST(NewNames, OneOperationOnOneName)
{
    // Base and extension are worked on separately and the dot between them belongs to neither.
    // Custom offsets from the end count back from the last character: in "abcde", 2 gives
    // "abc-de", 0 gives "abcde-", and 6 lies outside the five characters, so nothing is inserted.
    // Offsets count what a reader sees as one character: "e" with its combining accent is one and
    // the thumb with its skin tone is the second, so offset 2 lands just before "z".
    const QList<NameCase> cases {
        {"dot before the extension is never found", QStringLiteral("report.final.pdf"),
            replaceText(QStringLiteral("."), QStringLiteral("_"), A::FileNameAndExtension),
            QStringLiteral("report_final.pdf")},
        {"case-insensitive find", QStringLiteral("IMG_001.jpg"),
            [] {
                // Built in a lambda called on the spot because the row needs one field changed
                // from what the builder sets.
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
                // The caret matches at the start of the base and again at the start of the
                // extension, since each part is searched as a text of its own; over the joined
                // name only the first "a" would change.
                RenameOperation o = regex(QStringLiteral("^a"), QStringLiteral("X"));
                o.applyTo = A::FileNameAndExtension;
                return o;
            }(),
            QStringLiteral("Xbc.Xbc")},
        {"empty regex changes nothing", QStringLiteral("abc.txt"), regex(QString(), QStringLiteral("x")),
            QStringLiteral("abc.txt")},
    };
    for (const NameCase& c : cases)
        EXPECT_EQ(namesAfter({c.name}, {c.operation}).value(0), c.expected) << c.what;
}

TEST(NewNames, SequenceNumbersInOrderWithPaddingAndSign)
{
    // No sort is set, so the numbers follow the order of the list: 10, 5, 0, -5.
    RenameOperation sequence;
    sequence.op = RenameOperationKind::AddSequence;
    sequence.seqStart = 10;
    sequence.seqStep = -5;
    sequence.seqPadding = 3;
    sequence.position = P::End;
    const QStringList names {
        QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")};
    // The padding is the width of the whole number, sign included: 5 becomes "005", while -5
    // becomes "-05" and not "-005".
    EXPECT_EQ(namesAfter(names, {sequence}),
        QStringList({QStringLiteral("a010"), QStringLiteral("b005"), QStringLiteral("c000"),
            QStringLiteral("d-05")}));
    // Padding is a minimum width, so 10 keeps both digits at width 1.
    sequence.seqPadding = 1;
    EXPECT_EQ(namesAfter(names, {sequence}),
        QStringList(
            {QStringLiteral("a10"), QStringLiteral("b5"), QStringLiteral("c0"), QStringLiteral("d-5")}));
    // Two sequences number independently.
    sequence.seqStep = 1;
    sequence.seqStart = 1;
    // The first sequence gives "a1" and "b2", and the second starts again at 1 and appends to
    // those, giving "a11" and "b22". A counter shared by both would have gone on to 3 and 4.
    EXPECT_EQ(namesAfter({QStringLiteral("a"), QStringLiteral("b")}, {sequence, sequence}),
        QStringList({QStringLiteral("a11"), QStringLiteral("b22")}));
}

TEST(NewNames, SequencePaddingAndOverflowAreBounded)
{
    // A negative width counts as no padding.
    EXPECT_EQ(paddedSequenceNumber(7, -4), QStringLiteral("7"));
    // A huge width is cut to 255 characters, so it cannot build an enormous string for each row.
    EXPECT_EQ(paddedSequenceNumber(7, 1'000'000).size(), 255);
    // The smallest qint64 has no positive counterpart, so the digits cannot be had by simply
    // negating the number.
    EXPECT_EQ(
        paddedSequenceNumber(std::numeric_limits<qint64>::min(), 0), QStringLiteral("-9223372036854775808"));
    RenameOperation sequence;
    sequence.op = RenameOperationKind::AddSequence;
    // Starting at the largest value makes the second number overflow with the default step, which
    // has to be positive for this test. Signed overflow is undefined in C++, so it must be noticed
    // before the addition.
    sequence.seqStart = std::numeric_limits<qint64>::max();
    sequence.position = P::End;
    // The first number fits; the second overflows and leaves its name alone.
    EXPECT_EQ(namesAfter({QStringLiteral("a"), QStringLiteral("b")}, {sequence}),
        QStringList({QStringLiteral("a9223372036854775807"), QStringLiteral("b")}));
}

// Sorting by result uses the names as the earlier operations left them, not the initial ones.
// Reversed, "za10" gets 1, "za9" gets 2 and "ab" gets 3, yet the table still lists them in input
// order.
TEST(NewNames, SequenceFollowsTheResultingNamesReversed)
{
    RenameOperation prefix = addText(QStringLiteral("z"), P::Beginning, A::FileName);
    // Matches only the second item, and only once the prefix has turned "b" into "zb". Renamed to
    // "ab" it moves to the other end of the order, which tells sorting by result from sorting by
    // the initial name.
    RenameOperation onlyB = replaceText(QStringLiteral("zb"), QStringLiteral("ab"), A::FileName);
    RenameOperation sequence;
    sequence.op = RenameOperationKind::AddSequence;
    sequence.sort = RenameOperationSort::Result;
    sequence.sortReverse = true;
    sequence.position = P::End;
    // After the first two operations the names read za10, ab, za9: numeric order ab, za9, za10.
    EXPECT_EQ(namesAfter({QStringLiteral("a10"), QStringLiteral("b"), QStringLiteral("a9")},
                  {prefix, onlyB, sequence}),
        QStringList({QStringLiteral("za101"), QStringLiteral("ab3"), QStringLiteral("za92")}));
}

// Numbering by name follows the views' name order (case ignored, numbers by value) in every locale,
// the C locale too, whose ICU default ("en_US_POSIX") puts upper case first.
TEST(NewNames, SequenceByNameIgnoresCaseInTheCLocale)
{
    // Both defaults belong to the whole process and would change sorting and formatting in tests
    // that run later, so each is kept here and put back at the end.
    const icu::Locale icuBefore = icu::Locale::getDefault();
    const QLocale before;
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale::setDefault(icu::Locale("en_US_POSIX"), status);
    QLocale::setDefault(QLocale::c());
    RenameOperation sequence;
    sequence.op = RenameOperationKind::AddSequence;
    sequence.sort = RenameOperationSort::FileName;
    sequence.position = P::Beginning;
    // The order is a1, A2, b, B1, file9, file10, numbered 1 to 6. Upper case first would put A2
    // and B1 ahead of a1, and comparing digits as text would put file10 ahead of file9.
    EXPECT_EQ(namesAfter({"B1", "file10", "A2", "b", "a1", "file9"}, {sequence}),
        QStringList({"4B1", "6file10", "2A2", "3b", "1a1", "5file9"}));
    // ICU calls do nothing when handed a status that already holds a failure, so the outcome of
    // the first setDefault also decides whether this one takes effect.
    icu::Locale::setDefault(icuBefore, status);
    QLocale::setDefault(before);
}

// A pattern that does not compile fails for the whole list, "b" included, and leaves a problem
// text to show. A pattern that compiles but finds nothing in a name is no failure.
TEST(NewNames, InvalidOrRunawayPatternMarksEveryRow)
{
    // The long run of "a" closed by a "b" is what makes the nested pattern below expensive; a
    // short name would be decided quickly.
    QList<FileItemPtr> files {
        item(QStringLiteral("aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaab")),
        item(QStringLiteral("b"))};
    const NewNameTable invalid
        = computeNewNames(files, {regex(QStringLiteral("(unclosed"), QStringLiteral("x"))});
    EXPECT_EQ(invalid.failed, QList<bool>({true, true}));
    EXPECT_FALSE(invalid.problem.isEmpty());
    // The nested plus signs let the run of "a" be split in exponentially many ways, and the final
    // "b" makes them all fail. The matching has to be given up and reported as failed rather than
    // run on.
    const NewNameTable runaway
        = computeNewNames(files, {regex(QStringLiteral("^(a+)+$"), QStringLiteral("x"))});
    EXPECT_TRUE(runaway.anyFailed());
    // "a+b" covers the whole first name, so only "x" remains. The second name has no "a" and stays
    // as it is, without being marked.
    const NewNameTable fine = computeNewNames(files, {regex(QStringLiteral("a+b"), QStringLiteral("x"))});
    EXPECT_FALSE(fine.anyFailed());
    EXPECT_EQ(fine.names.value(0), QStringLiteral("x"));
}

// Both items are called "same.txt" and differ in their URL, and only the second has a width. A
// lookup by name would give both rows the same value.
TEST(NewNames, TableIsKeyedByItemNotByName)
{
    auto first = std::make_shared<FileItem>(QUrl::fromLocalFile(QStringLiteral("/one/same.txt")));
    first->fullFileName = QStringLiteral("same.txt");
    auto second = std::make_shared<FileItem>(QUrl::fromLocalFile(QStringLiteral("/two/same.txt")));
    second->fullFileName = QStringLiteral("same.txt");
    second->imPixelWidth = 640;
    // The metadata field is not set, so pixel width has to be its default. The first item has no
    // width and therefore gets no "-" either.
    RenameOperation width;
    width.op = RenameOperationKind::AddMetadata;
    width.position = P::End;
    width.prefix = QStringLiteral("-");
    const NewNameTable table = computeNewNames({first, second}, {width});
    EXPECT_EQ(table.names, QStringList({QStringLiteral("same.txt"), QStringLiteral("same-640.txt")}));
}

// 29 December 2025 is a Monday in the week that holds 1 January 2026, so a pattern built on the
// week year ("YYYY") would print 2026 here.
TEST(NewNames, DatesUseTheCalendarYear)
{
    auto photo = item(QStringLiteral("photo.jpg"));
    // Noon keeps the expected day well clear of midnight.
    photo->contentModificationDate = QDateTime(QDate(2025, 12, 29), QTime(12, 0));
    RenameOperation date;
    date.op = RenameOperationKind::AddDate;
    date.date = RenameOperationDate::DateModified;
    date.suffix = QStringLiteral(" ");
    EXPECT_EQ(computeNewNames({photo}, {date}).names.value(0), QStringLiteral("2025-12-29 photo.jpg"));
    // No modification date: no prefix or suffix either.
    photo->contentModificationDate.reset();
    EXPECT_EQ(computeNewNames({photo}, {date}).names.value(0), QStringLiteral("photo.jpg"));
}

// What ICU's own replacement gives for a pattern and template over a text, or none where it fails.
std::optional<QString> replacedByIcu(const QString& find, const QString& text, const QString& input)
{
    // Sizes count UTF-16 units on both sides, so surrogate pairs pass through unchanged.
    const auto icu = [](const QString& t) {
        return icu::UnicodeString(reinterpret_cast<const UChar*>(t.utf16()), int32_t(t.size()));
    };
    UErrorCode status = U_ZERO_ERROR;
    UParseError parseError;
    std::unique_ptr<icu::RegexPattern> pattern(icu::RegexPattern::compile(icu(find), 0, parseError, status));
    // A pattern that fails to compile leaves nothing to dereference, so this check has to come
    // before the matcher is made.
    if (U_FAILURE(status))
        return std::nullopt;
    std::unique_ptr<icu::RegexMatcher> matcher(pattern->matcher(status));
    // The matcher keeps a reference to the text it is reset to, so the text needs a name and has
    // to outlive the loop; a temporary would be gone after reset.
    const icu::UnicodeString source = icu(input);
    matcher->reset(source);
    icu::UnicodeString result;
    // Each round copies the text since the previous match and then the expanded template. The
    // template is read only when there is a match, and one ICU refuses sets the status and ends
    // the loop.
    while (U_SUCCESS(status) && matcher->find(status) && U_SUCCESS(status))
        matcher->appendReplacement(result, icu(text), status);
    // Adds what follows the last match, which is the whole input when nothing matched.
    if (U_SUCCESS(status))
        matcher->appendTail(result);
    if (U_FAILURE(status))
        return std::nullopt;
    return QString(reinterpret_cast<const QChar*>(result.getBuffer()), result.length());
}

// Each row must agree with ICU twice: on whether the replacement fails, and on the text when it
// does not.
TEST(NewNames, RegexReplacementsReadAsIcuReadsThem)
{
    struct Case
    {
        QString find;
        QString text;
        QString name;
    };
    // Group numbers taking digits while they name a group, group 0, a group left out of the
    // match, empty matches, a "$" ICU refuses, escapes and named groups, surrogate pairs.
    const QList<Case> cases {
        {QStringLiteral("^IMG_(\\d+)$"), QStringLiteral("Holiday $1"), QStringLiteral("IMG_00042")},
        {QStringLiteral("(a)(b)?"), QStringLiteral("[$1|$2|$0]"), QStringLiteral("xaabx")},
        {QStringLiteral("(a)"), QStringLiteral("$10"), QStringLiteral("banana")},
        {QStringLiteral("(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)(k)"), QStringLiteral("$11-$10-$12"),
            QStringLiteral("abcdefghijk")},
        {QStringLiteral("(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)(k)"), QStringLiteral("$1\u0660"),
            QStringLiteral("abcdefghijk")},
        {QStringLiteral("x*"), QStringLiteral("-"), QStringLiteral("abc")},
        {QStringLiteral("(a)"), QStringLiteral("$2"), QStringLiteral("a")},
        {QStringLiteral("(a)"), QStringLiteral("$2"), QStringLiteral("b")},
        {QStringLiteral("(a)"), QStringLiteral("cost $"), QStringLiteral("a")},
        {QStringLiteral("(a)"), QStringLiteral("$x"), QStringLiteral("a")},
        {QStringLiteral("(a)"), QStringLiteral("\\$1 \\\\ $1"), QStringLiteral("a")},
        {QStringLiteral("(?<first>a)"), QStringLiteral("${first}!"), QStringLiteral("aa")},
        {QStringLiteral("(a)"), QStringLiteral("$1\u0661"), QStringLiteral("a")},
        {QStringLiteral("(\\p{So})"), QStringLiteral("<$1>\U0001F600"), QStringLiteral("a\U0001F44Db")},
        {QStringLiteral("e"), QString(), QStringLiteral("tree")},
    };
    for (const Case& c : cases) {
        RenameOperation operation = regex(c.find, c.text);
        // None of these names has a dot, so the name is a single part and can be compared with
        // ICU's result over the full text.
        operation.applyTo = A::FileNameAndExtension;
        const NewNameTable table = computeNewNames({item(c.name)}, {operation});
        const std::optional<QString> expected = replacedByIcu(c.find, c.text, c.name);
        // No expected text means that ICU refused, and the table must then be marked as failed.
        // "$2" with one group is refused on "a" but not on "b", where nothing matches and the
        // template is never read.
        EXPECT_EQ(table.anyFailed(), !expected) << qPrintable(c.find) << " " << qPrintable(c.text);
        if (expected)
            EXPECT_EQ(table.names.value(0), *expected) << qPrintable(c.find) << " " << qPrintable(c.text);
    }
    // Written out, so the reference is checked as well.
    EXPECT_EQ(namesAfter({QStringLiteral("IMG_00042.jpg")},
                  {regex(QStringLiteral("^IMG_(\\d+)$"), QStringLiteral("Holiday $1"))}),
        QStringList({QStringLiteral("Holiday 00042.jpg")}));
    // There is only one group, so "$10" reads as group 1 followed by a literal "0", and each "a"
    // becomes "a0".
    EXPECT_EQ(namesAfter({QStringLiteral("banana")}, {regex(QStringLiteral("(a)"), QStringLiteral("$10"))}),
        QStringList({QStringLiteral("ba0na0na0")}));
    // The first "a" is not followed by "b", so group 2 took no part and expands to nothing,
    // "[a|]". The second match is "ab" and gives "[a|b]".
    EXPECT_EQ(
        namesAfter({QStringLiteral("xaabx")}, {regex(QStringLiteral("(a)(b)?"), QStringLiteral("[$1|$2]"))}),
        QStringList({QStringLiteral("x[a|][a|b]x")}));
}

// ICU's default time zone for one test, put back after it.
class ScopedIcuZone
{
public:
    // The old zone is captured in the initializer, before the body replaces it. createDefault
    // returns a copy that the caller owns.
    explicit ScopedIcuZone(const char* id)
        : m_saved(icu::TimeZone::createDefault())
    {
        icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(id)));
    }
    // adoptDefault takes ownership, hence release; with get the zone would be deleted twice.
    ~ScopedIcuZone() { icu::TimeZone::adoptDefault(m_saved.release()); }

private:
    std::unique_ptr<icu::TimeZone> m_saved;
};

// What the pattern gives for the moment when formatted on its own, as every date once was.
QString formattedAlone(const QString& pattern, qint64 msecs)
{
    // A new formatter on every call means nothing can carry over from one moment to the next,
    // which is what makes this usable as a reference.
    UErrorCode status = U_ZERO_ERROR;
    icu::SimpleDateFormat format(
        icu::UnicodeString(reinterpret_cast<const UChar*>(pattern.utf16()), int32_t(pattern.size())),
        icu::Locale::getDefault(), status);
    icu::UnicodeString text;
    format.format(UDate(msecs), text);
    return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

TEST(NewNames, DatesSharingADayOrASecondReadAsEachAloneAcrossZoneChanges)
{
    // Declared first and alive to the end of the test, so the expected and the computed texts are
    // both formatted in this zone.
    const ScopedIcuZone berlin("Europe/Berlin");
    // Moments are given in UTC so that they do not depend on the zone of the machine or on the
    // repeated local hour.
    const auto utc = [](int month, int day, int hour, int minute, int second, int ms) {
        return QDateTime(QDate(2025, month, day), QTime(hour, minute, second, ms), Qt::UTC)
            .toMSecsSinceEpoch();
    };
    // Either side of the spring and autumn changes, the repeated hour twice, the local midnight after
    // the autumn change, and moments sharing a second.
    const QList<qint64> moments {utc(3, 30, 0, 59, 59, 999), utc(3, 30, 1, 0, 0, 0), utc(3, 30, 1, 0, 0, 1),
        utc(10, 26, 0, 30, 0, 0), utc(10, 26, 1, 30, 0, 0), utc(10, 26, 22, 59, 59, 500),
        utc(10, 26, 22, 59, 59, 999), utc(10, 26, 23, 0, 0, 0), utc(10, 26, 23, 0, 0, 0),
        utc(1, 1, 0, 0, 0, 0)};
    QList<FileItemPtr> files;
    // The digit in the name is the index of the moment, which ties a failed row to its entry in
    // the list.
    for (int i = 0; i < moments.size(); ++i) {
        files.append(item(QStringLiteral("f%1").arg(i)));
        files.last()->contentModificationDate = QDateTime::fromMSecsSinceEpoch(moments[i], Qt::UTC);
    }
    // The patterns differ in how finely they change: by day, by second, by millisecond, by zone,
    // or not at all. Quoted letters and the doubled apostrophe are literal text and must not be
    // taken for fields.
    const QStringList patterns {QStringLiteral("yyyy-MM-dd"), QStringLiteral("yyyy-MM-dd HH:mm:ss xxx"),
        QStringLiteral("HH:mm:ss.SSS"), QStringLiteral("D 'day' e, 'w'w"), QStringLiteral("dd''HH"),
        QStringLiteral("yyyy-MM-dd z"), QStringLiteral("'only text'")};
    for (const QString& pattern : patterns) {
        RenameOperation date;
        date.op = RenameOperationKind::AddDate;
        date.date = RenameOperationDate::DateModified;
        date.dateFmt = pattern;
        date.suffix = QStringLiteral(" ");
        // All moments go through one call, so a text wrongly reused from another row shows up as a
        // mismatch. The January moment comes last, which also breaks the ascending order.
        const QStringList names = computeNewNames(files, {date}).names;
        for (int i = 0; i < moments.size(); ++i)
            EXPECT_EQ(names.value(i), formattedAlone(pattern, moments[i]) + QStringLiteral(" f%1").arg(i))
                << qPrintable(pattern) << " at " << moments[i];
    }
    // The same texts written out, so the reference itself is checked too.
    RenameOperation date;
    date.op = RenameOperationKind::AddDate;
    date.date = RenameOperationDate::DateModified;
    date.dateFmt = QStringLiteral("yyyy-MM-dd HH:mm:ss xxx");
    date.position = P::End;
    date.prefix = QStringLiteral(" ");
    const QStringList names = computeNewNames(files, {date}).names;
    // This moment and the next are one millisecond apart, yet the local clock jumps from 01:59:59
    // to 03:00:00.
    EXPECT_EQ(names.value(0), QStringLiteral("f0 2025-03-30 01:59:59 +01:00"));
    EXPECT_EQ(names.value(1), QStringLiteral("f1 2025-03-30 03:00:00 +02:00"));
    // 00:30 and 01:30 UTC both read 02:30 locally, and only the offset tells them apart.
    EXPECT_EQ(names.value(3), QStringLiteral("f3 2025-10-26 02:30:00 +02:00"));
    EXPECT_EQ(names.value(4), QStringLiteral("f4 2025-10-26 02:30:00 +01:00"));
    // Local midnight falls at 23:00 UTC after the autumn change, so f6 still belongs to the 26th
    // and f7, one millisecond later, to the 27th.
    date.dateFmt = QStringLiteral("yyyy-MM-dd");
    EXPECT_EQ(computeNewNames(files, {date}).names.mid(5, 4),
        QStringList({QStringLiteral("f5 2025-10-26"), QStringLiteral("f6 2025-10-26"),
            QStringLiteral("f7 2025-10-27"), QStringLiteral("f8 2025-10-27")}));
    // f5 and f6 lie in the same second, so a text kept per second would give both the same
    // milliseconds.
    date.dateFmt = QStringLiteral("ss.SSS");
    EXPECT_EQ(computeNewNames(files, {date}).names.mid(5, 2),
        QStringList({QStringLiteral("f5 59.500"), QStringLiteral("f6 59.999")}));
}

TEST(NewNames, SequenceByDateAndTheDateNow)
{
    QList<FileItemPtr> files {
        item(QStringLiteral("late")), item(QStringLiteral("none")), item(QStringLiteral("early"))};
    // One date is held in UTC and the other in local time; the order must come from the moment and
    // not from the clock reading.
    files[0]->creationDate = QDateTime::fromMSecsSinceEpoch(2'000'000, Qt::UTC);
    files[2]->creationDate = QDateTime::fromMSecsSinceEpoch(1'000'000, Qt::LocalTime);
    RenameOperation sequence;
    sequence.op = RenameOperationKind::AddSequence;
    sequence.sort = RenameOperationSort::DateCreated;
    sequence.position = P::End;
    // An item without the date sorts as the moment of the run.
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(1'500'000, Qt::LocalTime);
    // The run is set at 1,500,000 ms, between the two dates, so the item without a date gets
    // number 2.
    EXPECT_EQ(computeNewNames(files, {sequence}, {}, now).names,
        QStringList({QStringLiteral("late3"), QStringLiteral("none2"), QStringLiteral("early1")}));
    RenameOperation today;
    today.op = RenameOperationKind::AddDate;
    today.date = RenameOperationDate::Now;
    today.dateFmt = QStringLiteral("yyyy");
    today.position = P::End;
    // The expected year is formatted rather than written as 1970, because 25 minutes after the
    // epoch is still 1969 in zones west of Greenwich.
    EXPECT_EQ(computeNewNames({files[1]}, {today}, {}, now).names.value(0),
        QStringLiteral("none") + formattedAlone(QStringLiteral("yyyy"), 1'500'000));
    // With an invalid moment for the run there is no date to add, and the name stays as it is.
    EXPECT_EQ(computeNewNames({files[1]}, {today}, {}, QDateTime()).names.value(0), QStringLiteral("none"));
}

TEST(NewNames, MetadataValues)
{
    auto photo = item(QStringLiteral("p.jpg"));
    // The stored value holds a slash, which no file name can contain; the expected text keeps just
    // "2.8".
    photo->editRare().metadataStrings.insert(QStringLiteral("fNumber"), QStringLiteral("\u0192/2.8"));
    photo->editRare().imGpsLatitude = 48.8566;
    photo->editRare().imGpsLatitudeRef = QStringLiteral("N");
    RenameOperation metadata;
    metadata.op = RenameOperationKind::AddMetadata;
    metadata.position = P::End;
    // Works on a copy of the base operation, so a change made for one check does not reach the
    // next. Attribute texts are passed separately, keyed by the item's URL.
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
    // A list of values is joined with a comma and a space.
    EXPECT_EQ(with(RenameOperationMetadata::ArtistName, none), QStringLiteral("pA, B.jpg"));
    // 48.8566 is 48 degrees and 51.396 minutes, and 0.396 minutes is 23.76 seconds. The seconds
    // are cut to 23, not rounded to 24.
    EXPECT_EQ(with(RenameOperationMetadata::GPSLatitude, none), QStringLiteral("p48d51m23sN.jpg"));
    EXPECT_EQ(with(RenameOperationMetadata::GPSLatitude,
                  [](RenameOperation& o) { o.gpsDelim = RenameOperationDelim::Custom; }),
        QStringLiteral("p48-51-23N.jpg"));
    EXPECT_EQ(with(RenameOperationMetadata::GPSLatitude,
                  [](RenameOperation& o) { o.gpsDelim = RenameOperationDelim::Symbols; }),
        QStringLiteral("p48\u00BA51'23\"N.jpg"));
    // The photo has no pixel width, so nothing is added.
    EXPECT_EQ(with(RenameOperationMetadata::PixelWidth, none), QStringLiteral("p.jpg"));
}

TEST(NewNames, DurationTexts)
{
    RenameOperation fresh;
    // 3723 is 1 × 3600 + 2 × 60 + 3.
    EXPECT_EQ(renameDurationText(3723, fresh), QStringLiteral("01:02:03"));
    EXPECT_EQ(renameDurationText(62, fresh), QStringLiteral("00:01:02"));
    RenameOperation named = fresh;
    named.timeFmt = RenameOperationTimeFormat::Short;
    named.timeDelim = QStringLiteral(" ");
    // Without zeros the empty hours vanish, and without padding the seconds read "2s" instead of
    // "02s".
    named.timeShowZeros = false;
    named.timePad = false;
    EXPECT_EQ(renameDurationText(62, named), QStringLiteral("1m 2s"));
    named.timeFmt = RenameOperationTimeFormat::Cap;
    // With seconds as the only unit, the minute is folded into them: 60 + 2 gives 62.
    named.timeUnits = QStringLiteral("s");
    EXPECT_EQ(renameDurationText(62, named), QStringLiteral("62S"));
    RenameOperation fraction = fresh;
    fraction.timeShowFrac = true;
    fraction.timeUnits = QStringLiteral("m");
    // With "m" the hours are left out but the seconds still follow. 61.125 is exact in binary, and
    // its fraction is shown with two digits as .12.
    EXPECT_EQ(renameDurationText(61.125, fraction), QStringLiteral("01:01.12"));
}

TEST(NewNames, EditedBackGivesTheEarlierNames)
{
    const QStringList names {QStringLiteral("a.txt"), QStringLiteral("b.txt")};
    const QStringList before = namesAfter(names, {RenameOperation()});
    // The result is dropped on purpose: this call only has to come between two equal ones, so that
    // anything remembered from it would show in the second.
    namesAfter(names, {addText(QStringLiteral("x"), P::End, A::FileName)});
    EXPECT_EQ(namesAfter(names, {RenameOperation()}), before);
    EXPECT_EQ(before, names);
}

// A name keeps what the file system allows in it (anything but "/" and NUL): a rename that adds a
// word keeps a colon, a control character and bytes that are not UTF-8, and such names are taken.
TEST(NewNames, NamesKeepEveryCharacterTheFileSystemAllows)
{
    TempDir temp;
    // The byte E9 alone is not valid UTF-8, so the last name checks that undecodable bytes survive
    // as well.
    const QStringList names {QStringLiteral("10:00 log.txt"), QStringLiteral("bell\a.txt"),
        QStringLiteral("tab\there.txt"), decodedFileName("caf\xe9.txt")};
    QList<FileItemPtr> files;
    // Real files are written here and the items are read from their URLs, so the names also have
    // to survive the way to the disk and back.
    for (const QString& name : names)
        files.append(FileItem::fromLocalUrl(localFileURL(temp.write(name, "x"))));
    const NewNameTable table
        = computeNewNames(files, {addText(QStringLiteral("old "), P::Beginning, A::FileName)});
    QStringList expected;
    for (const QString& name : names)
        expected.append(QStringLiteral("old ") + name);
    EXPECT_EQ(table.names, expected);
    EXPECT_TRUE(checkNewNames(names, table, true).canRename);

    // The refused ones hold a slash or a NUL, are empty, have a reserved meaning as a path, or are
    // one byte over the limit of 255.
    const QList<std::pair<QString, bool>> cases {{QStringLiteral("a:b"), true},
        {QStringLiteral("line\nbreak"), true}, {decodedFileName("\xff"), true},
        {QStringLiteral("a/b"), false}, {QStringLiteral("nul") + QChar(0), false}, {QString(), false},
        {QStringLiteral(".."), false}, {QString(256, u'x'), false}};
    for (const auto& [name, accepted] : cases)
        EXPECT_EQ(isAcceptableName(name), accepted) << name.toStdString();
}

// Each refused name says why in words: alone, beside the other rows, and beside the items of its
// folder that are not renamed.
TEST(NewNames, eachRefusalSaysWhyInWords)
{
    using R = NameRefusal;
    const struct
    {
        QString name;
        R refusal;
        const char* words;
    } alone[] = {{QStringLiteral("fine.txt"), R::None, ""}, {QString(), R::Empty, "The name is empty."},
        {QStringLiteral("."), R::DotName, "A name cannot be “.” or “..”."},
        {QStringLiteral(".."), R::DotName, "A name cannot be “.” or “..”."},
        {QStringLiteral("a/b"), R::Slash, "A name cannot contain “/”."},
        {QStringLiteral("a") + QChar(0), R::Nul, "A name cannot contain a null character."},
        {QString(255, u'x'), R::None, ""},
        {QString(254, u'x') + QStringLiteral("é"), R::TooLong,
            "The name is too long: a name holds at most 255 bytes."}};
    // 254 letters and "é" make 255 characters but 256 bytes in UTF-8, which shows that the limit
    // counts bytes.
    for (const auto& c : alone) {
        EXPECT_EQ(nameRefusal(c.name), c.refusal) << c.name.toStdString();
        EXPECT_EQ(nameRefusalText(c.refusal), QString::fromUtf8(c.words)) << c.name.toStdString();
    }

    // Rows: the second and third clash, the fourth takes a name an item beside it has, the fifth's
    // pattern failed, the last keeps its own name.
    NewNameTable table;
    table.names = {QStringLiteral("one.txt"), QStringLiteral("two.txt"), QStringLiteral("TWO.txt"),
        QStringLiteral("kept.txt"), QStringLiteral("x"), QStringLiteral("same.txt")};
    table.failed = {false, false, false, false, true, false};
    const QStringList initial {QStringLiteral("a.txt"), QStringLiteral("b.txt"), QStringLiteral("c.txt"),
        QStringLiteral("d.txt"), QStringLiteral("e.txt"), QStringLiteral("same.txt")};
    // Also answers yes for "same.txt", as a folder would for an item's own present name; the last
    // row must be accepted all the same.
    const TakenNameCheck taken
        = [](qsizetype, const QString& name) { return name == u"kept.txt" || name == u"same.txt"; };
    // With false, names differing only in case clash, and both rows of the pair are refused rather
    // than just the later one. The fifth row is refused for its failed pattern although "x" itself
    // is acceptable.
    const NewNameChecks folded = checkNewNames(initial, table, false, taken);
    EXPECT_EQ(folded.refusals,
        (QList<R> {R::None, R::UsedTwice, R::UsedTwice, R::Taken, R::PatternFailed, R::None}));
    EXPECT_FALSE(folded.canRename);
    EXPECT_EQ(
        nameRefusalText(R::UsedTwice), QStringLiteral("Another item in the list would get the same name."));
    EXPECT_EQ(nameRefusalText(R::Taken),
        QStringLiteral("The name is already taken by another item in the folder."));
    // Where case tells names apart, the two no longer clash.
    const NewNameChecks exact = checkNewNames(initial, table, true, taken);
    EXPECT_EQ(exact.refusals, (QList<R> {R::None, R::None, R::None, R::Taken, R::PatternFailed, R::None}));
}

} // namespace
