/*
 * Tests the icon picker and the catalogues it draws on. The catalogue tests feed small byte arrays
 * to the parsers, where an empty optional means the input was refused, and also load the lists the
 * application ships. The picker tests drive a shown widget with keys and clicks, then compare the
 * cells it shows, the cells it highlights and the value its signal reports.
 */
#include "sheets/IconSelector.h"

#include "platform/ThemeIcons.h"
#include "support/TestUtils.h"

#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

TEST(IconCatalogues, SymbolListsSplitAtEveryLineBreakAndKeepTheRest)
{
    // Empty lines are dropped, so the pair \r\n yields no extra entry. A line of two spaces is
    // kept as it is, and so is the second "folder": the parser neither trims nor removes
    // duplicates.
    const std::optional<QStringList> names
        = IconCatalogues::parseSymbolList(QByteArray("folder\r\nfolder.badge.plus\n\n  \nfolder\r"));
    ASSERT_TRUE(names);
    EXPECT_EQ(*names, (QStringList {"folder", "folder.badge.plus", "  ", "folder"}));
    // The bytes are the UTF-8 forms of U+2028 and U+0085, two line breaks outside ASCII. The
    // literal is cut in pieces because a hex escape takes every hex digit that follows, and the
    // letters b and c would be read as part of it.
    const std::optional<QStringList> withSeparator = IconCatalogues::parseSymbolList("a\xE2\x80\xA8"
                                                                                     "b\xC2\x85"
                                                                                     "c");
    ASSERT_TRUE(withSeparator);
    EXPECT_EQ(*withSeparator, (QStringList {"a", "b", "c"}));
    // The byte FF cannot occur in UTF-8, and one such byte makes the parser refuse the whole list
    // instead of skipping the name.
    EXPECT_FALSE(IconCatalogues::parseSymbolList("bad \xFF utf-8"));
    EXPECT_FALSE(IconCatalogues::loadSymbols().isEmpty());
}

TEST(IconCatalogues, EmojiCatalogueKeepsFileOrderPerCategoryAndRefusesMalformedEntries)
{
    // The two fruits are kept apart by an entry of another category, to show that grouping
    // preserves their order. The pear also has an empty list of names, which is allowed. The last
    // two entries miss the category's spelling, one by a word and one by its letter case.
    const QByteArray good = R"([
        {"char": "🍎", "names": ["red apple"], "category": "Food & Drink"},
        {"char": "😀", "names": ["grinning face"], "category": "Smileys & Emotion"},
        {"char": "🍐", "names": [], "category": "Food & Drink"},
        {"char": "🐶", "names": ["dog"], "category": "Animals and Nature"},
        {"char": "🐱", "names": ["cat"], "category": "animals & nature"}
    ])";
    const std::optional<QList<EmojiCategory>> categories = IconCatalogues::parseEmojiCatalogue(good);
    ASSERT_TRUE(categories);
    // All nine categories are present even when the input fills only two, so a fixed position can
    // be used: 0 for smileys, 2 for animals, 3 for food.
    ASSERT_EQ(categories->size(), 9);
    EXPECT_EQ(categories->at(0).emojis.size(), 1);
    ASSERT_EQ(categories->at(3).emojis.size(), 2);
    EXPECT_EQ(categories->at(3).emojis[1].character, QStringLiteral("🍐"));
    EXPECT_TRUE(categories->at(2).emojis.isEmpty()) << "a category spelled differently is not shown";
    // In turn: an entry without names, a character given as a number, an object where the array
    // should be, and text that is no JSON. Each of them refuses the whole catalogue.
    for (const QByteArray& bad : {QByteArray(R"([{"char": "x", "category": "Flags"}])"),
             QByteArray(R"([{"char": 1, "names": [], "category": "Flags"}])"), QByteArray(R"({"char": "x"})"),
             QByteArray("not json")})
        EXPECT_FALSE(IconCatalogues::parseEmojiCatalogue(bad)) << bad.toStdString();
    EXPECT_FALSE(IconCatalogues::loadEmojiCatalogue(QStringLiteral("/nowhere/emoji.json")));
    const std::optional<QList<EmojiCategory>> shipped = IconCatalogues::loadEmojiCatalogue();
    ASSERT_TRUE(shipped) << "the catalogue is built into the application";
    EXPECT_GT(shipped->at(0).emojis.size(), 50);
}

TEST(IconCatalogues, OnlyOneEmojiCharacterCountsAsAnEmoji)
{
    // The digit 7 counts because Unicode gives digits the emoji property. The thumb with a skin
    // tone is two code points but one visible character, so counting code points or QChars would
    // wrongly reject it.
    const std::vector<std::pair<QString, bool>> cases {{QStringLiteral("😀"), true},
        {QStringLiteral("7"), true}, {QStringLiteral("a"), false}, {QStringLiteral("😀😀"), false},
        {QStringLiteral("👍🏽"), true}, {QStringLiteral("folder"), false}, {QString(), false}};
    for (const auto& [text, emoji] : cases)
        EXPECT_EQ(IconCatalogues::isSingleEmoji(text), emoji) << text.toStdString();
}

TEST(IconSelector, FindsAnEmojiAndASymbolByNameAndWritesTheChoice)
{
    ThemeIcons::ensureIconTheme();
    IconSelector picker(std::nullopt);
    picker.show();
    EXPECT_EQ(picker.iconType(), IconType::symbol);
    EXPECT_FALSE(picker.clearButton()->isEnabled());
    // Follows the last value the signal carried. It holds the apple by the time the clear button
    // is pressed, so finding it empty afterwards proves that clearing emitted the signal too.
    std::optional<QString> written;
    QObject::connect(&picker, &IconSelector::selectedIconChanged,
        [&](const std::optional<QString>& icon) { written = icon; });

    QTest::qWait(300);
    keepScreenshot(picker.grab().toImage(), QStringLiteral("icon-picker-symbols"));
    // Typed in capitals although the symbol names are in small letters, so a match also shows that
    // the search ignores case.
    QTest::keyClicks(picker.symbolSearch(), QStringLiteral("EXTERNAL"));
    EXPECT_TRUE(picker.shownCells().contains(QStringLiteral("externaldrive")));
    for (const QString& name : picker.shownCells())
        EXPECT_TRUE(name.contains(QLatin1String("external"), Qt::CaseInsensitive));

    picker.setIconType(IconType::emoji);
    EXPECT_TRUE(picker.symbolSearch()->text().isEmpty()) << "switching the mode empties the searches";
    EXPECT_TRUE(picker.categoryBar()->isVisibleTo(&picker));
    QTest::keyClicks(picker.emojiSearch(), QStringLiteral("red apple"));
    EXPECT_FALSE(picker.categoryBar()->isVisibleTo(&picker));
    ASSERT_TRUE(picker.shownCells().contains(QStringLiteral("🍎")));
    // A cell's place in shownCells() is used as its row in the grid's model; the two have to keep
    // the same order for the click to land on the apple.
    const QModelIndex apple
        = picker.grid()->model()->index(int(picker.shownCells().indexOf(QStringLiteral("🍎"))), 0);
    // The click goes to the viewport because an item view takes its mouse events there, and
    // visualRect() is given in the viewport's coordinates.
    QTest::mouseClick(
        picker.grid()->viewport(), Qt::LeftButton, {}, picker.grid()->visualRect(apple).center());
    EXPECT_EQ(written, std::optional<QString>(QStringLiteral("🍎")));
    EXPECT_EQ(picker.highlightedCells(), QStringList {QStringLiteral("🍎")});
    EXPECT_TRUE(picker.clearButton()->isEnabled());
    picker.emojiSearch()->clear();
    QTest::qWait(300);
    keepScreenshot(picker.grab().toImage(), QStringLiteral("icon-picker-emoji"));

    QTest::mouseClick(picker.clearButton(), Qt::LeftButton);
    EXPECT_FALSE(written.has_value());
    EXPECT_TRUE(picker.highlightedCells().isEmpty());
    EXPECT_FALSE(picker.clearButton()->isEnabled());
    picker.emojiSearch()->setText(QStringLiteral("🍎"));
    EXPECT_TRUE(picker.shownCells().isEmpty()) << "the emoji itself is no name";
}

TEST(IconSelector, OpensOnItsSelection)
{
    struct Case
    {
        std::optional<QString> selected;
        IconType type;
        // The expected category stays 0 when the picker opens on symbols.
        int category;
    };
    for (const Case& c : {Case {QStringLiteral("🐶"), IconType::emoji, 2},
             Case {QStringLiteral("externaldrive"), IconType::symbol, 0},
             Case {QStringLiteral("q"), IconType::symbol, 0},
             Case {QStringLiteral("\u00A9\uFE0F"), IconType::emoji, 7},
             // Listed only with its emoji presentation: the emoji pane, on its first category.
             Case {QStringLiteral("\u00A9"), IconType::emoji, 0}, Case {std::nullopt, IconType::symbol, 0}}) {
        IconSelector picker(c.selected);
        picker.show();
        EXPECT_EQ(picker.iconType(), c.type);
        EXPECT_EQ(picker.selectedEmojiCategory(), c.category);
        if (c.selected) {
            // The picker reaches its scroll target only some time after show(), so the test waits
            // for it instead of reading it once.
            EXPECT_TRUE(waitUntil([&] { return picker.scrollTarget() == c.selected; }));
            if (picker.shownCells().contains(*c.selected))
                EXPECT_EQ(picker.highlightedCells(), QStringList {*c.selected});
        }
    }
}

} // namespace
