#include "views/quicklook/UniformWidthFont.h"

#include <QFontDatabase>
#include <QFontInfo>

#include <gtest/gtest.h>

namespace {

QFont fontOf(const QString& family)
{
    QFont font(family);
    font.setPointSize(11);
    return font;
}

// The family a font is drawn in on this machine.
QString drawnFamily(const QFont& font)
{
    return QFontInfo(font).family();
}

// Installed Latin families, monospaced or proportional by what their glyphs measure: which ones a
// machine has depends on its font packages, so the test picks them here rather than naming them.
struct InstalledFamilies
{
    QStringList monospaced;
    QStringList proportional;
};

InstalledFamilies installedFamilies()
{
    InstalledFamilies found;
    for (const QString& family : QFontDatabase::families(QFontDatabase::Latin)) {
        const QFont font = fontOf(family);
        // A family drawn in another one (a substitution) says nothing of its own glyphs.
        if (drawnFamily(font) != family)
            continue;
        (hasUniformAdvances(font) ? found.monospaced : found.proportional).append(family);
    }
    return found;
}

// Text preview fonts are chosen by what their glyphs measure, not by the font's own pitch flag: a
// proportional font (standing for one that is flagged or substituted wrongly) is passed over for
// the first family whose glyphs share one width.
TEST(UniformWidthFont, aFontWhoseGlyphsDifferInWidthGivesWayToAMonospacedFamily)
{
    const InstalledFamilies installed = installedFamilies();
    ASSERT_FALSE(installed.monospaced.isEmpty()) << "no monospaced font here (scripts/install-deps installs one)";
    ASSERT_GE(installed.proportional.size(), 2) << "fewer than two proportional fonts here";
    const QString monospaced = installed.monospaced.first();
    const QString proportional = installed.proportional.at(0);
    const QString otherProportional = installed.proportional.at(1);

    struct Case
    {
        const char* name;
        QString preferred;
        QStringList fallbacks;
        // The family expected, where the fallbacks decide it; else any monospaced one but the preferred.
        QString expectedFamily;
    };
    const std::vector<Case> cases {
        {"a monospaced preferred font is kept", monospaced, {otherProportional}, monospaced},
        {"a proportional one falls back past proportional families", proportional,
            {otherProportional, monospaced}, monospaced},
        {"an unknown family is matched as monospace, never as the proportional preferred font", proportional,
            {QStringLiteral("No Such Family Anywhere")}, QString()},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const QFont chosen = uniformWidthFont(fontOf(testCase.preferred), testCase.fallbacks);
        EXPECT_TRUE(hasUniformAdvances(chosen)) << drawnFamily(chosen).toStdString();
        if (!testCase.expectedFamily.isEmpty())
            EXPECT_EQ(drawnFamily(chosen), testCase.expectedFamily);
        else
            EXPECT_NE(drawnFamily(chosen), testCase.preferred);
        EXPECT_EQ(chosen.pointSize(), 11) << "the size asked for stays";
    }
}

} // namespace
