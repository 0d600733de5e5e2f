#include "views/quicklook/UniformWidthFont.h"

#include <QFontInfo>

#include <gtest/gtest.h>

namespace {

QFont fontOf(const QString& family)
{
    QFont font(family);
    font.setPointSize(11);
    return font;
}

// Text preview fonts are chosen by what their glyphs measure, not by the font's own pitch flag: a
// proportional font (standing for one that is flagged or substituted wrongly) is passed over for
// the first family whose glyphs share one width.
TEST(UniformWidthFont, aFontWhoseGlyphsDifferInWidthGivesWayToAMonospacedFamily)
{
    ASSERT_TRUE(hasUniformAdvances(fontOf(QStringLiteral("DejaVu Sans Mono"))));
    ASSERT_FALSE(hasUniformAdvances(fontOf(QStringLiteral("DejaVu Sans"))));

    struct Case
    {
        const char* name;
        QString preferred;
        QStringList fallbacks;
        QString expectedFamily;
    };
    const std::vector<Case> cases {
        {"a monospaced preferred font is kept", QStringLiteral("DejaVu Sans Mono"), {QStringLiteral("DejaVu Serif")},
            QStringLiteral("DejaVu Sans Mono")},
        {"a proportional one falls back past proportional families", QStringLiteral("DejaVu Sans"),
            {QStringLiteral("DejaVu Serif"), QStringLiteral("DejaVu Sans Mono")}, QStringLiteral("DejaVu Sans Mono")},
        {"an unknown family is matched as monospace, never as the proportional preferred font", QStringLiteral("DejaVu Serif"),
            {QStringLiteral("No Such Family Anywhere")}, QStringLiteral("DejaVu Sans Mono")},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const QFont chosen = uniformWidthFont(fontOf(testCase.preferred), testCase.fallbacks);
        EXPECT_TRUE(hasUniformAdvances(chosen));
        EXPECT_EQ(QFontInfo(chosen).family(), testCase.expectedFamily);
        EXPECT_EQ(chosen.pointSize(), 11) << "the size asked for stays";
    }
}

} // namespace
