/*
 * Checks how a path is matched to one of two nested tree sections and how the resulting choice
 * spells its keys. Each parameter set goes through chooseTreeSection with the same prefixes, and a
 * plain test then builds choices by hand to check the key list from the section root down to the
 * path.
 */
#include "model/dirs/TreePaths.h"

#include "model/utilities/PathHelpers.h"

#include <gtest/gtest.h>

struct SectionCase
{
    const char* path;
    bool preferLongest;
    const char* expectedKey;
};

class TreeSectionChoice : public ::testing::TestWithParam<SectionCase>
{
};

// Sections hold paths by whole components: "/home/ann" is no section of "/home/anna/x".
TEST_P(TreeSectionChoice, choosesTheSectionHoldingThePathByWholeComponents)
{
    QMap<QString, QUrl> prefixes;
    prefixes.insert(QStringLiteral("home:"), fileURL(QStringLiteral("/home/ann"), true));
    // This section lies inside the one above, so "/home/ann/Projects/a" belongs to both and the
    // deeper one must win with either value of preferLongest. QMap iterates in key order, so
    // "1a2b:" is also met before "home:".
    prefixes.insert(QStringLiteral("1a2b:"), fileURL(QStringLiteral("/home/ann/Projects"), true));
    const SectionCase& c = GetParam();
    const std::optional<TreePathChoice> choice
        = chooseTreeSection({}, prefixes, QString::fromUtf8(c.path), c.preferLongest);
    ASSERT_TRUE(choice);
    EXPECT_EQ(choice->key(), QString::fromUtf8(c.expectedKey));
}

INSTANTIATE_TEST_SUITE_P(Paths, TreeSectionChoice,
    ::testing::Values(SectionCase {"/home/anna/x", false, "/home/anna/x"},
        SectionCase {"/home/anna/x", true, "/home/anna/x"},
        SectionCase {"/home/ann/x", false, "home:/home/ann/x"},
        SectionCase {"/home/ann/Projects/a", true, "1a2b:/home/ann/Projects/a"},
        SectionCase {"/home/ann/Projects/a", false, "1a2b:/home/ann/Projects/a"},
        SectionCase {"/home/ann", false, "home:/home/ann"}, SectionCase {"/", false, "/"}));

TEST(TreePathChoice, keysRunFromTheSectionRootDown)
{
    const TreePathChoice home {QStringLiteral("home:"), QStringLiteral("/h"), {"a", "b"}};
    EXPECT_EQ(home.keys(), (QStringList {"home:/h", "home:/h/a", "home:/h/a/b"}));
    // With an empty prefix and root, the first key is "/" and not an empty string.
    const TreePathChoice root {QString(), QString(), {"usr"}};
    EXPECT_EQ(root.keys(), (QStringList {"/", "/usr"}));
}
