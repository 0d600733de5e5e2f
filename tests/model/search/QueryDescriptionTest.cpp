/*
 * Checks the readable text made from a raw query: one line per condition, with attribute names,
 * dates and quotes in the form people read. Two bounds on the same attribute may merge into one
 * line, and a condition without a phrase is shown as its own query text. Dates and quotation marks
 * depend on the default locale, so the table test fixes that locale before it builds its
 * expectations. The last test feeds texts of extreme depth, length and magnitude, where an answer
 * has to come back without a crash.
 */
#include "model/search/QueryDescription.h"

#include <gtest/gtest.h>

#include <QLocale>
#include <QScopeGuard>

namespace {

// The medium style of the locale the tests run in: month names, not numbers.
QString date(int year, int month, int day)
{
    // Formats with the default locale at the time of the call, so the table has to be built after
    // setDefault: 1 May 2024 then reads "May 1, 2024".
    return QLocale().toString(QDate(year, month, day), QStringLiteral("MMM d, yyyy"));
}


// What a saved search or the criteria panel looks for, one line per condition.
TEST(QueryDescription, queriesReadAsOneLinePerCondition)
{
    // Dates read in the medium style of the locale, here the United States'.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // The default locale belongs to the whole process; the guard puts the system's back however
    // the test is left.
    const auto restore = qScopeGuard([] { QLocale::setDefault(QLocale::system()); });
    // Quotation marks come from the locale as well, so they are asked for and not written out.
    const QString quotedReport = QLocale().quoteString(QStringLiteral("report"));
    // Spans of $time.now are named by the largest unit that fits evenly: 604800 seconds are 7 days
    // and read as 1 week, 864000 are 10 days and stay days, 1209600 become 2 weeks. A month is 30
    // days (2592000) and a year 365.25 days (31557600). The lowest 64-bit number has no positive
    // counterpart, so that condition is shown as written.
    const struct
    {
        // A pair of >= and <= on one attribute reads as "between", and as "is on" when the two
        // dates are one day apart. 1 May to 2 May gives the single day 1 May, 1 May to 9 May gives
        // both dates.
        QString query;
        // Empty for a query without conditions, such as blanks or a bare "()". A text that does
        // not parse, like the one with an unclosed quote, comes back unchanged.
        QString description;
    } cases[] = {
        {"", ""},
        {"   ", ""},
        {"()", ""},
        {"(kMDItemFSName == \"*report*\"cdw)", "Name contains " + quotedReport},
        {"kMDItemFSName = 'report*'c", "Name starts with " + quotedReport},
        {"kMDItemFSName == '*report'", "Name ends with " + quotedReport},
        {"kMDItemFSName != '*report*'", "Name does not contain " + quotedReport},
        {"kMDItemFSName != 'report*'", "Name != “report”"},
        {"kMDItemFSName > 'report'", "Name > “report”"},
        {"kMDItemFSName == 'a.txt' && kMDItemFSSize > 1000000",
            "Name is " + QLocale().quoteString(QStringLiteral("a.txt"))
                + "\nFile size is greater than 1000000"},
        {"kMDItemFSSize >= 100 && kMDItemFSSize <= 200", "File size is between 100 and 200"},
        {"kMDItemFSSize >= 100.5 && kMDItemFSSize <= 200.0", "File size is between 100.5 and 200"},
        {"(kMDItemFSSize >= 100 && kMDItemFSSize <= 200) && kMDItemFSName == \"x\"",
            "File size is between 100 and 200\nName is " + QLocale().quoteString(QStringLiteral("x"))},
        // Two attributes are never one line.
        {"kMDItemFSSize >= 100 && kMDItemPixelWidth <= 200",
            "File size is at least 100\nPixel width is at most 200"},
        {"kMDItemFSSize == 2.5", "File size equals 2.5"},
        {"kMDItemFSSize == 100.0", "File size equals 100"},
        {"kMDItemFSContentChangeDate >= $time.iso(2024-05-01T00:00:00) && kMDItemFSContentChangeDate <= "
         "$time.iso(2024-05-02T00:00:00)",
            "Modification date is on " + date(2024, 5, 1)},
        {"kMDItemFSContentChangeDate >= $time.iso(2024-05-01T00:00:00) && kMDItemFSContentChangeDate <= "
         "$time.iso(2024-05-09T00:00:00)",
            "Modification date is between " + date(2024, 5, 1) + " and " + date(2024, 5, 9)},
        // Two days apart with "<": no pair, and ">=" has no phrase of its own.
        {"kMDItemFSContentChangeDate >= $time.iso(2024-05-01T00:00:00) && kMDItemFSContentChangeDate < "
         "$time.iso(2024-05-03T00:00:00)",
            "kMDItemFSContentChangeDate >= $time.iso(2024-05-01T00:00:00)\nModification date before "
                + date(2024, 5, 3)},
        {"kMDItemFSCreationDate > $time.iso(2024-05-01T00:00:00Z)", "Creation date after May 1, 2024"},
        {"kMDItemFSCreationDate >= $time.today && kMDItemFSCreationDate < $time.tomorrow",
            "Creation date is today"},
        {"kMDItemFSContentChangeDate > $time.now(-604800)", "Modification date within last 1 weeks"},
        {"kMDItemFSContentChangeDate > $time.now(-86400)", "Modification date within last 1 days"},
        {"kMDItemFSContentChangeDate > $time.now(-2592000)", "Modification date within last 1 months"},
        {"kMDItemFSContentChangeDate > $time.now(-31557600)", "Modification date within last 1 years"},
        {"kMDItemFSContentChangeDate > $time.now(-864000)", "Modification date within last 10 days"},
        {"kMDItemFSContentChangeDate > $time.now(-1209600)", "Modification date within last 2 weeks"},
        {"kMDItemFSContentChangeDate > $time.now(-9223372036854775808)",
            "kMDItemFSContentChangeDate > $time.now(-9223372036854775808)"},
        {"kMDItemContentTypeTree == public.image", "Kind is Image"},
        {"kMDItemContentTypeTree != \"public.image\"", "Kind is not Image"},
        {"kMDItemContentTypeTree == com.example.unknown", "Kind is com.example.unknown"},
        {"kMDItemFSName == \"unterminated", "kMDItemFSName == \"unterminated"},
        {"(kMDItemFSName == 'a' || kMDItemFSName == 'b')", "kMDItemFSName == 'a' || kMDItemFSName == 'b'"},
        {"kMDItemFSContentChangeDate < $time.iso(2024-05-01T00:00:00) || kMDItemFSContentChangeDate > "
         "$time.iso(2024-05-02T00:00:00)",
            "Modification date is not on " + date(2024, 5, 1)},
        {"kMDItemSomethingElse == 'x'",
            "kMDItemSomethingElse is " + QLocale().quoteString(QStringLiteral("x"))},
    };
    for (const auto& c : cases)
        EXPECT_EQ(describeRawQuery(c.query), c.description) << c.query.toStdString();
}

// Saved queries can hold any text, so depth, length and size of numbers are pushed past what a
// person would type.
TEST(QueryDescription, hostileTextsAreShownWithoutStoppingTheProgram)
{
    // Ten thousand levels of parentheses and a megabyte of text.
    const QString deep = QString(10000, u'(') + "kMDItemFSName == 'a'" + QString(10000, u')');
    // Asks only for some text: what matters is that ten thousand levels are handled without
    // running out of stack.
    EXPECT_FALSE(describeRawQuery(deep).isEmpty());
    // Each repeated piece has 21 characters, which makes about 1.26 million. A text this long is
    // not described; its first 200 characters are shown.
    const QString huge = QStringLiteral("kMDItemFSSize > 1 && ").repeated(60000) + "kMDItemFSSize > 1";
    EXPECT_EQ(describeRawQuery(huge), huge.left(200));
    // 1e999 is beyond the range of a double, so the condition stays as written. 1e19 on the next
    // line fits a double but not a signed 64-bit integer, and is therefore described in exponent
    // form.
    EXPECT_EQ(describeRawQuery("kMDItemFSSize == 1e999"), "kMDItemFSSize == 1e999");
    EXPECT_EQ(describeRawQuery("kMDItemFSSize == 1e19"), "File size equals 1e+19");
}

} // namespace
