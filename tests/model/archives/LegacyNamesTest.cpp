/*
 * Checks how file names that are not valid UTF-8 get a code page and become text. The user's
 * languages and region give an ordered list of candidates, fromRawNames picks from it for the
 * names of one archive, and decodeName then reads each name with the result. A choice stored by
 * recordChoice overrides the pick, and it lives outside the LegacyNames objects, so a test that
 * records one clears it again before it ends.
 */
#include "model/archives/LegacyNames.h"

#include <gtest/gtest.h>

namespace {

using P = LegacyCodePage;

TEST(LegacyNames, candidatesFollowTheLanguagesThenTheRegionEachOnce)
{
    struct Case
    {
        QStringList languages;
        QString region;
        QList<LegacyCodePage> expected;
    };
    // A script subtag outweighs the region beside it: zh-Hant-CN gives Big5 although CN alone
    // would suggest simplified Chinese. English adds no candidate, so en-US with region JP leaves
    // only cp932, and the list may end up empty.
    const QList<Case> cases {
        {{"ru-RU", "en-US"}, "US", {P::cp866}},
        {{"en-US"}, "JP", {P::cp932}},
        {{"de-DE", "fr"}, "DE", {P::cp850}},
        {{"zh-Hant-CN"}, "", {P::big5Hkscs}},
        {{"zh_TW"}, "", {P::big5Hkscs}},
        {{"zh"}, "", {P::gb18030}},
        {{"zh-Hans-HK"}, "", {P::gb18030}},
        {{"pl", "ja", "el"}, "KR", {P::cp852, P::cp932, P::cp737, P::cp949}},
        {{"en", "C"}, "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.languages.join(u',').toStdString());
        EXPECT_EQ(LegacyNames::candidateEncodings(c.languages, c.region), c.expected);
    }
}

// "Привет" in CP866, and a byte pair no Shift_JIS text holds.
const QByteArray russian("\x8F\xE0\xA8\xA2\xA5\xE2.txt");
const QByteArray brokenJapanese("\x81\x20.txt");

TEST(LegacyNames, theGuessIsTheFirstCandidateThatDecodesEveryNameElseCp437)
{
    // Names that are all valid UTF-8, or no names at all, give no LegacyNames, even when a
    // candidate is offered.
    EXPECT_FALSE(LegacyNames::fromRawNames({"plain.txt", "caf\xC3\xA9.txt"}, {P::cp866}));
    EXPECT_FALSE(LegacyNames::fromRawNames({}, {P::cp866}));

    const std::optional<LegacyNames> names = LegacyNames::fromRawNames({russian, "plain.txt"}, {P::cp866});
    ASSERT_TRUE(names);
    EXPECT_EQ(names->names, QSet<QByteArray> {russian});
    EXPECT_EQ(names->automaticEncoding, P::cp866);
    EXPECT_EQ(names->encoding, P::cp866);
    EXPECT_FALSE(names->isOverridden);
    EXPECT_EQ(LegacyNames::decodeName(russian, names), QStringLiteral("Привет.txt"));

    // In Shift_JIS 0x81 opens a two-byte character that 0x20 cannot complete, so cp932 drops out.
    // CP437 has a character for each byte and therefore cannot fail as the last resort.
    const std::optional<LegacyNames> japanese = LegacyNames::fromRawNames({brokenJapanese}, {P::cp932});
    ASSERT_TRUE(japanese);
    EXPECT_EQ(japanese->automaticEncoding, P::cp437);
    EXPECT_FALSE(japanese->decodesAll(P::cp932));
    EXPECT_TRUE(japanese->decodesAll(P::cp437));
}

TEST(LegacyNames, aChoiceCoversItsNamesAndSubsetsUntilANewerOneReplacesIt)
{
    // The second name breaks off inside a three-byte UTF-8 sequence, so it counts as a legacy name
    // too.
    const QSet<QByteArray> both {russian, "\xE2\x82.txt"};
    LegacyNames::recordChoice(P::cp852, both);
    // An archive holding part of those names takes the choice too.
    std::optional<LegacyNames> names = LegacyNames::fromRawNames({russian}, {P::cp866});
    ASSERT_TRUE(names);
    EXPECT_EQ(names->encoding, P::cp852);
    EXPECT_EQ(names->automaticEncoding, P::cp866);
    EXPECT_TRUE(names->isOverridden);

    // A choice for the smaller set replaces the larger set's.
    LegacyNames::recordChoice(P::cp437, {russian});
    EXPECT_EQ(LegacyNames::storedOverride({russian}), P::cp437);
    EXPECT_EQ(LegacyNames::storedOverride(both), std::nullopt);

    // Recording no value removes the choice, and the guess from the candidates applies again.
    LegacyNames::recordChoice(std::nullopt, {russian});
    names = LegacyNames::fromRawNames({russian}, {P::cp866});
    EXPECT_EQ(names->encoding, P::cp866);
    EXPECT_FALSE(names->isOverridden);
}

TEST(LegacyNames, namesFallBackFromUtf8ToTheCodePageToCp437ToReplacement)
{
    EXPECT_EQ(LegacyNames::decodeName("caf\xC3\xA9", std::nullopt), QStringLiteral("café"));
    EXPECT_EQ(LegacyNames::decodeName("caf\x82", std::nullopt), QStringLiteral("café"));
    const std::optional<LegacyNames> japanese = LegacyNames::fromRawNames({brokenJapanese}, {});
    // Without candidates the guess is cp437, so cp932 is set by hand on a copy to reach the
    // fallback inside decodeName.
    LegacyNames forced = *japanese;
    forced.encoding = P::cp932;
    // Not Shift_JIS: CP437 reads it.
    EXPECT_EQ(LegacyNames::decodeName(brokenJapanese, forced), QStringLiteral("ü .txt"));
    EXPECT_EQ(LegacyCodePages::decodeStrictly("\x93\xFA\x96\x7B", P::cp932), QStringLiteral("日本"));
    EXPECT_EQ(LegacyNames::selectableEncodings().size(), 13);
}

} // namespace
