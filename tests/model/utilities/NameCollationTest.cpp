#include "model/utilities/NameCollation.h"

#include <QLocale>
#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <random>
#include <thread>
#include <utility>
#include <vector>

// One order for every view: keys and direct comparison agree, on any thread.
TEST(NameCollation, namesOrderByLettersIgnoringCaseAndDigitRunsByValue)
{
    const QStringList expected {"apple", "Banana", "file2", "File10", "file10b", "zeta"};
    QStringList byKey {"zeta", "File10", "Banana", "file2", "file10b", "apple"};
    std::sort(byKey.begin(), byKey.end(), [](const QString& a, const QString& b) {
        return NameCollation::sortKey(a) < NameCollation::sortKey(b);
    });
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

namespace {

int sign(int value)
{
    return (value > 0) - (value < 0);
}

// Names of plain ASCII, made in pairs that share most of their text, so that their comparison goes
// past the first character: digit runs with and without leading zeros, letter case, punctuation.
std::vector<std::pair<QString, QString>> namePairs(unsigned seed, int count)
{
    static const QString alphabet
        = QStringLiteral("aAbBhHcCzZlLyY0123456789 -_.,;:!?'\"()[]{}@*/\\&#%`^+<=>|~$");
    std::mt19937 random(seed);
    const auto pick = [&](const QString& from) { return from.at(int(random() % unsigned(from.size()))); };
    const auto name = [&] {
        QString text;
        for (int n = 1 + int(random() % 8); n > 0; --n) {
            if (random() % 3 == 0)
                text += QString::number(random() % 100000).rightJustified(int(random() % 7), u'0');
            else
                text += pick(alphabet);
        }
        return text;
    };
    std::vector<std::pair<QString, QString>> pairs;
    for (int k = 0; k < count; ++k) {
        QString a = name();
        QString b = a;
        switch (random() % 5) {
        case 0:
            b = name();
            break;
        case 1:
            b.insert(int(random() % unsigned(b.size() + 1)), pick(alphabet));
            break;
        case 2:
            b[int(random() % unsigned(b.size()))] = pick(alphabet);
            break;
        case 3:
            b = b.toUpper();
            break;
        default:
            b += QString::number(random() % 1000);
            break;
        }
        pairs.emplace_back(std::move(a), std::move(b));
    }
    // Leading zeros, long numbers and characters outside plain ASCII.
    pairs.insert(pairs.end(),
        {{"file01", "file1"}, {"file01x", "file1y"}, {"file1x", "file01y"}, {"a007", "a7"}, {"0", "00"},
            {QString(45, u'9'), QString(44, u'9') + u'8'}, {"abc", "abc "}, {"Ab", "aB"}, {"x\ty", "xy"},
            {QStringLiteral("caf\u00e9"), "cafe"}, {"file2", "File10"}, {"ch", "h"}, {"aa", "z"},
            {"y", "i"}});
    return pairs;
}

} // namespace

// Direct comparison gives the order of the keys for any names, in locales whose letters sort as
// the root order's do and in some that join letters ("ch", "aa") or move them ("y").
TEST(NameCollation, directComparisonAgreesWithTheKeysInEveryLocale)
{
    const QLocale before;
    for (const char* locale : {"C", "en_US", "de_DE", "cs_CZ", "da_DK", "lt_LT", "sv_SE", "ja_JP"}) {
        QLocale::setDefault(QLocale(QString::fromLatin1(locale)));
        int mismatches = 0;
        int toldByBytes = 0;
        QString example;
        // A thread of its own: each thread's collator takes the locale of its first use.
        std::thread other([&] {
            for (const auto& [a, b] : namePairs(7, 4000)) {
                const int byKey = sign(NameCollation::sortKey(a).compare(NameCollation::sortKey(b)));
                const int direct = sign(NameCollation::compare(a, b));
                const int withFolded = sign(NameCollation::compareWithFolded(a, NameCollation::folded(b)));
                // Told from the name's bytes where they are plain ASCII, else left to the others.
                const std::optional<int> fromBytes
                    = NameCollation::compareAsciiWithFolded(a.toUtf8(), NameCollation::folded(b));
                toldByBytes += fromBytes.has_value();
                const int byBytes = fromBytes ? sign(*fromBytes) : byKey;
                if (direct != byKey || withFolded != byKey || byBytes != byKey) {
                    if (mismatches++ == 0)
                        example = QStringLiteral("'%1' '%2': key %3, compare %4, with folded %5, bytes %6")
                                      .arg(a, b)
                                      .arg(byKey)
                                      .arg(direct)
                                      .arg(withFolded)
                                      .arg(byBytes);
                }
            }
        });
        other.join();
        EXPECT_EQ(mismatches, 0) << locale << ": " << example.toStdString();
        if (std::strcmp(locale, "C") == 0)
            EXPECT_GT(toldByBytes, 3000) << "most of these names are plain ASCII";
    }
    QLocale::setDefault(before);
}
