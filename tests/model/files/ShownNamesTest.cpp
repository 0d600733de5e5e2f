#include "model/files/ShownNames.h"
#include "platform/FileSystem.h"

#include <gtest/gtest.h>

namespace {

// What an edit of a shown name comes to: what the edit left as shown keeps the name's own characters
// and bytes, what was typed is taken as typed, and the shown name unchanged is the name itself.
TEST(ShownNames, anEditOfTheShownNameKeepsWhatItLeftAsShown)
{
    const QString notUtf8 = decodedFileName("caf\xe9.txt");
    const struct
    {
        QString name;
        QString typed;
        QString expected;
    } cases[] {
        // Nothing changed: the name as it is, byte for byte.
        {QStringLiteral("10:00 log.txt"), QStringLiteral("10:00 log.txt"), QStringLiteral("10:00 log.txt")},
        {QStringLiteral("a\tb"), QStringLiteral("a\u2409b"), QStringLiteral("a\tb")},
        {QStringLiteral("two\nlines"), QStringLiteral("two\u240Alines"), QStringLiteral("two\nlines")},
        {QStringLiteral("a\u200Bb"), QStringLiteral("a\uFFFDb"), QStringLiteral("a\u200Bb")},
        {notUtf8, QStringLiteral("caf\uFFFD.txt"), notUtf8},
        // Typed around the marks: the marks stand for their characters.
        {QStringLiteral("a\tb"), QStringLiteral("a\u2409b.txt"), QStringLiteral("a\tb.txt")},
        {QStringLiteral("two\nlines"), QStringLiteral("my two\u240Alines"), QStringLiteral("my two\nlines")},
        {QStringLiteral("a\u200Bb"), QStringLiteral("xa\uFFFDbx"), QStringLiteral("xa\u200Bbx")},
        {notUtf8, QStringLiteral("caf\uFFFD 2.txt"), decodedFileName("caf\xe9 2.txt")},
        {QStringLiteral("10:00 log.txt"), QStringLiteral("10:30 log.txt"), QStringLiteral("10:30 log.txt")},
        // A mark taken out takes its character with it; all typed anew is the typed text.
        {QStringLiteral("a\tb"), QStringLiteral("ab"), QStringLiteral("ab")},
        {QStringLiteral("a\tb"), QStringLiteral("new"), QStringLiteral("new")},
        {notUtf8, QStringLiteral("cafe.txt"), QStringLiteral("cafe.txt")},
        // A mark typed where none was shown is typed text.
        {QStringLiteral("ab"), QStringLiteral("a\u2409b"), QStringLiteral("a\u2409b")},
        // Characters outside the first plane, marked or not, stay whole.
        {QStringLiteral("\U0001F600.png"), QStringLiteral("\U0001F600 1.png"),
            QStringLiteral("\U0001F600 1.png")},
        {QStringLiteral("a\U000110BDb"), QStringLiteral("a\uFFFDbc"), QStringLiteral("a\U000110BDbc")},
        {QString(), QStringLiteral("x"), QStringLiteral("x")},
        {QStringLiteral("x"), QString(), QString()},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(editedFileName(c.name, c.typed), c.expected)
            << c.name.toStdString() << " / " << c.typed.toStdString();
    }
    EXPECT_EQ(visibleFileName(QStringLiteral("a\rb\x7f\u2028")), QStringLiteral("a\u240Db\u2421\u2424"));
}

// A name whose characters all show is shown as its own text; a character that would not show is
// marked wherever it lies, the last unit of the name included.
TEST(ShownNames, aNameShowsAsItIsUnlessACharacterInItWouldNot)
{
    for (const QString& name : {QStringLiteral("report 2024.txt"), QStringLiteral("caf\u00e9 \u00fcber"),
             QStringLiteral("\U0001F468\u200D\U0001F469.png"), QStringLiteral("\u65e5\u672c"), QString()}) {
        const QString shown = visibleFileName(name);
        EXPECT_EQ(shown, name);
        EXPECT_EQ(shown.constData(), name.constData()) << name.toStdString();
    }
    const QString loneHigh = QStringLiteral("ab") + QChar(char16_t(0xD83D));
    const QString loneLow = QChar(char16_t(0xDE00)) + QStringLiteral("ab");
    const struct
    {
        QString name;
        QString shown;
    } marked[] {
        {QStringLiteral("abc\u200B"), QStringLiteral("abc\uFFFD")},
        {QStringLiteral("x\U000E0001y"), QStringLiteral("x\uFFFDy")},
        {loneHigh, QStringLiteral("ab\uFFFD")},
        {loneLow, QStringLiteral("\uFFFDab")},
        {decodedFileName("plain\xff"), QStringLiteral("plain\uFFFD")},
        {QStringLiteral("tab\t"), QStringLiteral("tab\u2409")},
    };
    for (const auto& c : marked)
        EXPECT_EQ(visibleFileName(c.name), c.shown) << c.shown.toStdString();
}

// A part of the shown text stands for the name's own characters there.
TEST(ShownNames, aPartOfTheShownNameIsTheNamesOwnText)
{
    const QString name = QStringLiteral("/x/two\tparts/\U0001F600\u200B.txt");
    ASSERT_EQ(visibleFileName(name), QStringLiteral("/x/two\u2409parts/\U0001F600\uFFFD.txt"));
    EXPECT_EQ(fileNameTextShownAt(name, 0, visibleFileName(name).size()), name);
    EXPECT_EQ(fileNameTextShownAt(name, 3, 12), QStringLiteral("two\tparts"));
    EXPECT_EQ(fileNameTextShownAt(name, 13, 16), QStringLiteral("\U0001F600\u200B"));
    EXPECT_EQ(fileNameTextShownAt(name, 5, 5), QString());
}

} // namespace
