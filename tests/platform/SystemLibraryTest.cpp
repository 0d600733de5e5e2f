#include "platform/SystemLibrary.h"

#include <gtest/gtest.h>

#include <zlib.h>

// A library opened on first use either gives every function asked for, callable, or is unusable with
// words for the user naming what is missing; nothing crashes on the way.
TEST(SystemLibraryTest, givesItsFunctionsOrSaysWhatIsMissing)
{
    struct Case
    {
        const char* soname;
        const char* function;
        const char* problemNames; // empty when it loads
    };
    for (const Case& c : {
             Case {"libz.so.1", "zlibVersion", ""},
             Case {"libz.so.1", "noSuchFunctionInZlib", "noSuchFunctionInZlib"},
             Case {"libno-such-library.so.7", "zlibVersion", "libno-such-library.so.7"},
         }) {
        SystemLibrary library(c.soname);
        decltype(&::zlibVersion) version = nullptr;
        library.resolve(version, c.function);
        const bool loads = *c.problemNames == '\0';
        EXPECT_EQ(library.isLoaded(), loads) << c.soname << " " << c.function;
        if (loads) {
            ASSERT_NE(version, nullptr);
            EXPECT_STREQ(version(), ::zlibVersion());
            EXPECT_TRUE(library.problem().isEmpty()) << library.problem().toStdString();
        } else {
            EXPECT_TRUE(library.problem().contains(QLatin1String(c.problemNames)))
                << library.problem().toStdString();
        }
    }
}
