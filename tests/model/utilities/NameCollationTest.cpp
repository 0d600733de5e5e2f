#include "model/utilities/NameCollation.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

// One order for every view: keys and direct comparison agree, on any thread.
TEST(NameCollation, namesOrderByLettersIgnoringCaseAndDigitRunsByValue)
{
    const QStringList expected {"apple", "Banana", "file2", "File10", "file10b", "zeta"};
    QStringList byKey {"zeta", "File10", "Banana", "file2", "file10b", "apple"};
    std::sort(byKey.begin(), byKey.end(),
        [](const QString& a, const QString& b) { return NameCollation::sortKey(a) < NameCollation::sortKey(b); });
    EXPECT_EQ(byKey, expected);

    QStringList byCompare;
    std::thread other([&] {
        byCompare = {"file10b", "zeta", "apple", "File10", "file2", "Banana"};
        std::sort(byCompare.begin(), byCompare.end(),
            [](const QString& a, const QString& b) { return NameCollation::compare(a, b) < 0; });
    });
    other.join();
    EXPECT_EQ(byCompare, expected);

    EXPECT_EQ(NameCollation::compare("Readme", "README"), 0);
    EXPECT_EQ(NameCollation::sortKey("Readme"), NameCollation::sortKey("README"));
}
