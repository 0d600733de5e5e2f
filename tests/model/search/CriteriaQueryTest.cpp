/*
 * Turns single criteria and lists of them into query text and compares the result with the exact
 * text expected. A criterion that lacks a usable value gives no text at all, so the tests tell
 * std::nullopt from a query. The text built from a table case is also handed to the raw query
 * parser, which ties the writer to the reader. Equality and hashing of the value types are checked
 * beside this, and so is the arithmetic on days, months and years. One test changes the time zone
 * of the whole process and has to undo it before it ends.
 */
#include "model/search/CriteriaQuery.h"
#include "model/search/RawQuery.h"

#include <gtest/gtest.h>

#include <QTimeZone>

#include <cmath>
#include <limits>

namespace {

// A value left out stays std::nullopt, which is how the tables below make incomplete criteria.
Criterion criterion(const char* property, Condition condition, std::optional<CriterionValue> value = {},
    std::optional<CriterionValue> value2 = {})
{
    Criterion made;
    made.property = QString::fromUtf8(property);
    made.condition = condition;
    made.value = std::move(value);
    made.value2 = std::move(value2);
    return made;
}

// Reads the bytes as UTF-8 and wraps them as the string case, which a condition that wants a
// number or a date does not accept: text("3") is no count of days.
CriterionValue text(const char* value)
{
    return CriterionValue::string(QString::fromUtf8(value));
}

TEST(CriterionModel, valuesCompareAndHashByCaseAndPayload)
{
    const Criterion a = Criterion::makeDefault(QStringLiteral("x"));
    // The copy keeps the id, so both compare equal until the id is replaced below: identity is
    // part of the value, not only property, condition and values.
    Criterion b = a;
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a), qHash(b));
    b.id = QUuid::createUuid();
    EXPECT_NE(a, b);

    // The two zeros differ in their sign bit but compare equal, so a hash over the raw bytes would
    // break the rule that equal values hash alike.
    EXPECT_EQ(CriterionValue::number(0.0), CriterionValue::number(-0.0));
    EXPECT_EQ(qHash(CriterionValue::number(0.0)), qHash(CriterionValue::number(-0.0)));
    // Not-a-number stays unequal to itself, as for a plain double. The comparison is written with
    // == because that operator is the one under test.
    const CriterionValue nan = CriterionValue::number(std::nan(""));
    EXPECT_FALSE(nan == nan);
    // The payload reads "days" both times, but one is a text and the other a unit. The hashes are
    // expected to differ too, so the kind of value has to go into them.
    EXPECT_NE(CriterionValue::string(QStringLiteral("days")), CriterionValue::unit(DateUnit::days));
    EXPECT_NE(
        qHash(CriterionValue::string(QStringLiteral("days"))), qHash(CriterionValue::unit(DateUnit::days)));
    // Canonically equivalent texts: a precomposed é and an e with a combining accent.
    EXPECT_EQ(CriterionValue::string(QStringLiteral("caf\u00e9")),
        CriterionValue::string(QStringLiteral("cafe\u0301")));
    EXPECT_EQ(qHash(CriterionValue::string(QStringLiteral("caf\u00e9"))),
        qHash(CriterionValue::string(QStringLiteral("cafe\u0301"))));
    // The second date shows the same instant at an offset of one hour: dates compare by instant,
    // not by their calendar fields.
    const QDateTime instant = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
    EXPECT_EQ(CriterionValue::date(instant), CriterionValue::date(instant.toTimeZone(QTimeZone(3600))));

    // Raw values match exactly, in lower case and in the plural; anything else gives no unit.
    EXPECT_EQ(dateUnitFromRawValue(QStringLiteral("weeks")), DateUnit::weeks);
    EXPECT_FALSE(dateUnitFromRawValue(QStringLiteral("Days")));
    EXPECT_FALSE(dateUnitFromRawValue(QStringLiteral("day")));
    EXPECT_EQ(allDateUnits(),
        (QList<DateUnit> {DateUnit::days, DateUnit::weeks, DateUnit::months, DateUnit::years}));
    // Different conditions may share a title, so a title alone cannot lead back to its condition.
    EXPECT_EQ(title(Condition::isOnDate), title(Condition::isString));
    EXPECT_EQ(title(Condition::isBetween), title(Condition::isBetweenDates));

    // The default value is an empty string rather than no value. It still counts as incomplete
    // when a query is built, as the case with text("") below shows.
    const Criterion made = Criterion::makeDefault();
    EXPECT_EQ(made.property, QStringLiteral("kMDItemFSName"));
    EXPECT_EQ(made.condition, Condition::contains);
    EXPECT_EQ(made.value, CriterionValue::string(QString()));
    EXPECT_FALSE(made.value2);
}

TEST(CriteriaQuery, eachConditionGivesItsPredicateOrNoneWhenIncomplete)
{
    // A moment in UTC, so the $time.iso texts expected below repeat its fields unshifted whatever
    // the zone of the machine.
    const QDateTime moment = QDateTime(QDate(2024, 3, 4), QTime(23, 0, 0), Qt::UTC);
    // Name conditions split their text at separators and join the words with &&, so "a b" gives
    // two comparisons. The content type tree is compared as one text, without the cd modifiers. A
    // quote or backslash in the text is escaped, otherwise it would end or alter the quoted
    // literal.
    const struct
    {
        // For isWithinLast the first value is a count and the second its unit: 3 weeks are 3 * 7 *
        // 86400 = 1814400 seconds. Without a unit, or with a text in its place, days are taken, so
        // 2 gives 172800. The count must be above zero before its fraction is dropped, so 0.5
        // passes and yields -0 while 0 yields nothing.
        Criterion criterion;
        // No value means that the criterion is incomplete. Numbers are expected with a decimal
        // point or an exponent, so 1024 is written 1024.0 and 1e16 becomes 1e+16.
        std::optional<QString> expected;
    } cases[] = {
        {criterion("kMDItemFSName", Condition::contains, text("report, 2024;;notes")),
            "kMDItemFSName == '*report*'cd && kMDItemFSName == '*2024*'cd && kMDItemFSName == '*notes*'cd"},
        {criterion("kMDItemFSName", Condition::contains, text(" ,; ")), std::nullopt},
        {criterion("kMDItemFSName", Condition::contains, text("")), std::nullopt},
        {criterion("kMDItemFSName", Condition::doesNotContain, text("a")), "kMDItemFSName != '*a*'cd"},
        {criterion("kMDItemFSName", Condition::startsWith, text("a")), "kMDItemFSName == 'a*'cd"},
        {criterion("kMDItemFSName", Condition::endsWith, text("a")), "kMDItemFSName == '*a'cd"},
        {criterion("kMDItemContentTypeTree", Condition::isString, text("public.image x")),
            "kMDItemContentTypeTree == 'public.image x'"},
        {criterion("kMDItemContentTypeTree", Condition::isNotString, text("public.text")),
            "kMDItemContentTypeTree != 'public.text'"},
        {criterion("kMDItemFSName", Condition::isString, text("a b")),
            "kMDItemFSName == 'a'cd && kMDItemFSName == 'b'cd"},
        {criterion("kMDItemFSName", Condition::isNotString, text("a")), "kMDItemFSName != 'a'cd"},
        {criterion("kMDItemFSName", Condition::contains, text("O'Brien\\x")),
            "kMDItemFSName == '*O\\'Brien\\\\x*'cd"},
        {criterion("kMDItemFSContentChangeDate", Condition::isToday),
            "kMDItemFSContentChangeDate >= $time.today && kMDItemFSContentChangeDate < $time.tomorrow"},
        {criterion(
             "A", Condition::isWithinLast, CriterionValue::number(3), CriterionValue::unit(DateUnit::weeks)),
            "A > $time.now(-1814400)"},
        {criterion("A", Condition::isWithinLast, CriterionValue::number(2)), "A > $time.now(-172800)"},
        {criterion("A", Condition::isWithinLast, CriterionValue::number(2), text("weeks")),
            "A > $time.now(-172800)"},
        {criterion("A", Condition::isWithinLast, CriterionValue::number(0.5)), "A > $time.now(-0)"},
        {criterion("A", Condition::isWithinLast, CriterionValue::number(0)), std::nullopt},
        {criterion("A", Condition::isWithinLast, CriterionValue::number(-1)), std::nullopt},
        {criterion("A", Condition::isWithinLast, text("3")), std::nullopt},
        // Spans that do not fit in the clock are incomplete, never wrapped.
        {criterion("A", Condition::isWithinLast, CriterionValue::number(1e17)), std::nullopt},
        {criterion(
             "A", Condition::isWithinLast, CriterionValue::number(std::numeric_limits<double>::infinity())),
            std::nullopt},
        {criterion("A", Condition::isWithinLast, CriterionValue::number(1e13),
             CriterionValue::unit(DateUnit::months)),
            std::nullopt},
        {criterion("A", Condition::isBefore, CriterionValue::date(moment)),
            "A < $time.iso(2024-03-04T23:00:00)"},
        {criterion("A", Condition::isAfter, CriterionValue::date(moment)),
            "A > $time.iso(2024-03-04T23:00:00)"},
        {criterion("A", Condition::isBefore, text("2024")), std::nullopt},
        {criterion("A", Condition::isBetweenDates, CriterionValue::date(moment),
             CriterionValue::date(moment.addDays(1))),
            "A >= $time.iso(2024-03-04T23:00:00) && A <= $time.iso(2024-03-05T23:00:00)"},
        {criterion("A", Condition::isBetweenDates, CriterionValue::date(moment)), std::nullopt},
        {criterion("kMDItemFSSize", Condition::equals, CriterionValue::number(1024)),
            "kMDItemFSSize == 1024.0"},
        {criterion("A", Condition::doesNotEqual, CriterionValue::number(0.1)), "A != 0.1"},
        {criterion("A", Condition::isGreaterThan, CriterionValue::number(1e16)), "A > 1e+16"},
        {criterion("A", Condition::isLessThan, CriterionValue::number(0.000015)), "A < 1.5e-05"},
        {criterion("A", Condition::isAtLeast, CriterionValue::number(-2.5)), "A >= -2.5"},
        {criterion("A", Condition::isAtMost, CriterionValue::number(1e15)), "A <= 1000000000000000.0"},
        {criterion("A", Condition::isBetween, CriterionValue::number(1), CriterionValue::number(2)),
            "A >= 1.0 && A <= 2.0"},
        {criterion("A", Condition::isBetween, CriterionValue::number(1)), std::nullopt},
        {criterion("", Condition::isToday), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected.value_or(QStringLiteral("(none)")).toStdString());
        // Compares the optionals whole, so a query where none is expected fails as well as a wrong
        // text.
        EXPECT_EQ(criterionQuery(c.criterion), c.expected);
        // What is built reads back as a query.
        if (c.expected)
            EXPECT_TRUE(parseRawQuery(*c.expected, QDateTime::currentDateTime()));
    }
}

TEST(CriteriaQuery, aDayIsTheLocalCalendarDayInUtc)
{
    // Qt::LocalTime and the conversion to UTC follow this variable, so it is set, and tzset makes
    // the C library read it, before the first local date is made.
    qputenv("TZ", "Europe/Berlin");
    tzset();
    const QDateTime noon(QDate(2024, 3, 5), QTime(12, 0), Qt::LocalTime);
    // Berlin is one hour ahead of UTC in early March, so the local 5 March runs from 23:00 UTC on
    // the 4th to 23:00 UTC on the 5th. The end is exclusive, which keeps the next midnight out.
    EXPECT_EQ(criterionQuery(criterion("A", Condition::isOnDate, CriterionValue::date(noon))),
        QStringLiteral("A >= $time.iso(2024-03-04T23:00:00) && A < $time.iso(2024-03-05T23:00:00)"));
    // The day the clocks go forward has 23 hours.
    const QDateTime change(QDate(2024, 3, 31), QTime(12, 0), Qt::LocalTime);
    // The day starts at 23:00 UTC and ends at 22:00 UTC because the offset grows to two hours
    // during it; adding 86400 seconds to the start would end it an hour late. The parentheses keep
    // the || together when the text is joined to others with &&.
    EXPECT_EQ(criterionQuery(criterion("A", Condition::isNotOnDate, CriterionValue::date(change))),
        QStringLiteral("(A < $time.iso(2024-03-30T23:00:00) || A >= $time.iso(2024-03-31T22:00:00))"));
    // The zone holds for the whole process. The checks above are EXPECT and not ASSERT, so a
    // failed one still reaches these lines.
    qunsetenv("TZ");
    tzset();
}

TEST(CriteriaQuery, listsJoinTheCompleteOnes)
{
    // The middle criterion has no date and is therefore incomplete.
    const QList<Criterion> three {criterion("A", Condition::equals, CriterionValue::number(1)),
        criterion("B", Condition::isBefore), criterion("C", Condition::contains, text("x"))};
    EXPECT_EQ(criteriaQuery(three), QStringLiteral("A == 1.0 && C == '*x*'cd"));
    // criteriaQuery passes over an incomplete criterion silently, so a caller that needs all of
    // them has to ask here.
    EXPECT_FALSE(allCriteriaComplete(three));
    EXPECT_EQ(criteriaQuery({}), QString());
    // An empty list counts as complete although its query is empty; completeness alone does not
    // mean that there is something to search for.
    EXPECT_TRUE(allCriteriaComplete({}));
    EXPECT_EQ(criteriaQuery({criterion("B", Condition::isBefore)}), QString());
    EXPECT_EQ(lookbackSeconds(2, DateUnit::days), 172800);
    // Months and years are counted back on the calendar from this moment. One month before 31
    // March 2024 is clamped to 29 February, 31 days earlier; one year before is 31 March 2023, 366
    // days earlier because 29 February 2024 lies between.
    const QDateTime now(QDate(2024, 3, 31), QTime(12, 0), Qt::UTC);
    EXPECT_EQ(lookbackSeconds(1, DateUnit::months, now), qint64(31) * 86400);
    EXPECT_EQ(lookbackSeconds(1, DateUnit::years, now), qint64(366) * 86400);
    // About 9.2e15 days times 86400 is far beyond 64 bits, so there is no result instead of a
    // wrapped one.
    EXPECT_FALSE(lookbackSeconds(std::numeric_limits<qint64>::max() / 1000, DateUnit::days));
}

} // namespace
