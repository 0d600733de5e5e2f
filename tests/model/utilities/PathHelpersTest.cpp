#include "model/utilities/PathHelpers.h"

#include <gtest/gtest.h>

#include <tuple>
#include <vector>

// One answer for every "is this path the same as or inside that one": by whole components, with
// trailing slashes and dot components resolved, the root holding every absolute path.
TEST(PathHelpers, pathsAreInsideByWholeComponents)
{
    const std::vector<std::tuple<const char*, const char*, bool>> cases = {
        {"/a/b", "/a/b", true},
        {"/a/b/c", "/a/b", true},
        {"/a/b/c/d", "/a/b", true},
        // A sibling sharing the first letters is not inside.
        {"/a/bc", "/a/b", false},
        {"/a/bc/d", "/a/b", false},
        {"/a", "/a/b", false},
        // Trailing slashes on either side.
        {"/a/b/", "/a/b", true},
        {"/a/b", "/a/b/", true},
        {"/a/b/c/", "/a/b/", true},
        {"/a/bc/", "/a/b/", false},
        // Doubled slashes and dot components.
        {"/a//b/c", "/a/b", true},
        {"/a/b/../c", "/a/b", false},
        {"/a/./b/c", "/a/b", true},
        {"/a/b/.hidden", "/a/b", true},
        // The root holds every absolute path, and only those.
        {"/x", "/", true},
        {"/", "/", true},
        {"x", "/", false},
        // Nothing is inside an empty path, and an empty path is inside nothing.
        {"/a/b", "", false},
        {"", "/a", false},
        // Relative paths compare by their components too.
        {"a/b", "a", true},
        {"ab", "a", false},
    };
    for (const auto& [path, container, inside] : cases)
        EXPECT_EQ(isSameOrInsidePath(QString::fromLatin1(path), QString::fromLatin1(container)), inside)
            << path << " in " << container;
}
