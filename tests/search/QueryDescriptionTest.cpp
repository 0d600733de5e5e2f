/*
 * Compares raw query strings with the sentences made from them, covering wildcards, joined
 * conditions, sizes and a query that cannot be parsed.
 */
#include "search/QueryDescription.h"

#include <gtest/gtest.h>

TEST(QueryDescription, queriesReadAsSentencesAndUnreadableOnesAsTheirText)
{
    // Stars on both sides turn "is" into "contains". The parentheses round the "or" must survive,
    // since the sentence would otherwise read as a different condition. 1000000 bytes read as 1
    // MB: units are decimal.
    const struct
    {
        QString query;
        QString description;
    } cases[] = {
        {QStringLiteral("kMDItemFSName == '*report*'c"), QStringLiteral("Name contains “report”")},
        {QStringLiteral("kMDItemFSName == 'a.txt' && kMDItemFSSize > 1000000"),
            QStringLiteral("Name is “a.txt” and Size is greater than 1 MB")},
        {QStringLiteral("(kMDItemFSName == 'a' || kMDItemFSName == 'b') && kMDItemFSSize < 10"),
            QStringLiteral("(Name is “a” or Name is “b”) and Size is less than 10 bytes")},
        // Not a query: shown as it stands rather than guessed at.
        {QStringLiteral("kMDItemFSName == 'a' &&"), QStringLiteral("kMDItemFSName == 'a' &&")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(describeRawQuery(c.query), c.description) << c.query.toStdString();
}
