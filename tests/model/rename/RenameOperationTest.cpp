/*
 * Checks how rename operations compare, which choices are offered for their options and in what
 * order, and which raw numbers turn back into an option. The tests share no state.
 */
#include "model/rename/RenameOperation.h"

#include <gtest/gtest.h>

namespace {

// Separators become "--" so that they keep their position and can be counted like the other
// entries.
QStringList labels(const QList<RenameChoice>& list)
{
    QStringList texts;
    for (const RenameChoice& choice : list)
        texts.append(choice.isSeparator() ? QStringLiteral("--") : choice.label);
    return texts;
}

TEST(RenameOperation, EveryFieldCountsForEquality)
{
    EXPECT_EQ(RenameOperation(), RenameOperation());
    // Each change touches a single field and must move it away from its default, or the comparison
    // below fails.
    const QList<std::function<void(RenameOperation&)>> changes {
        [](RenameOperation& o) { o.gpsCustomDelim = QStringLiteral("_"); },
        [](RenameOperation& o) { o.timeShowFrac = true; },
        [](RenameOperation& o) { o.seqPadding = 0; },
        [](RenameOperation& o) { o.metadata = RenameOperationMetadata::Build; },
        [](RenameOperation& o) { o.op = RenameOperationKind::AddText; },
    };
    for (const auto& change : changes) {
        RenameOperation changed;
        change(changed);
        EXPECT_NE(changed, RenameOperation());
    }
    // The same letter in composed and decomposed form. QString's own comparison goes by code units
    // and would tell the two apart.
    RenameOperation composed, decomposed;
    composed.text = QStringLiteral("\u00E9");
    decomposed.text = QStringLiteral("e\u0301");
    EXPECT_EQ(composed, decomposed);
}

TEST(RenameOperation, ChoiceListsInTheirOrder)
{
    EXPECT_EQ(labels(RenameChoices::kinds(true)).size(), 7);
    EXPECT_FALSE(labels(RenameChoices::kinds(false)).contains(QStringLiteral("Change case")));
    EXPECT_EQ(labels(RenameChoices::timeFormats()),
        QStringList({QStringLiteral("hrs, min, secs"), QStringLiteral("H, M, S"), QStringLiteral("h, m, s"),
            QStringLiteral("Do not show")}));
    const QStringList metadata = labels(RenameChoices::metadata());
    EXPECT_EQ(metadata.first(), QStringLiteral("File size"));
    // Requires exactly one entry between "GPS altitude" and "Duration".
    EXPECT_EQ(metadata.indexOf(QStringLiteral("Duration")) - 1,
        metadata.indexOf(QStringLiteral("GPS altitude")) + 1);
    EXPECT_EQ(metadata.count(QStringLiteral("--")), 5);
    EXPECT_EQ(metadata.last(), QStringLiteral("Build"));
    const QList<RenameChoice> patterns = RenameChoices::datePatterns();
    // Stops the test on a wrong size, since last() below needs a list that is not empty.
    ASSERT_EQ(patterns.size(), 29);
    EXPECT_TRUE(patterns.last().text.isEmpty());
    // "Y" is the week year, which can differ from the calendar year around New Year.
    for (const RenameChoice& pattern : patterns)
        EXPECT_FALSE(pattern.text.contains(QLatin1Char('Y'))) << pattern.label.toStdString();
    EXPECT_EQ(RenameOperation().dateFmt, QStringLiteral("yyyy-MM-dd"));
}

TEST(RenameOperation, RawValuesOutsideTheRangeGiveNoCase)
{
    // Seven kinds take the raw values 0 to 6, so 7 is the first one outside; for metadata 23 is
    // the last valid value.
    EXPECT_FALSE(renameOptionFromRaw<RenameOperationKind>(7));
    EXPECT_FALSE(renameOptionFromRaw<RenameOperationMetadata>(24));
    EXPECT_FALSE(renameOptionFromRaw<RenameOperationCase>(-1));
    EXPECT_EQ(renameOptionFromRaw<RenameOperationMetadata>(23), RenameOperationMetadata::RecordingYear);
}

} // namespace
