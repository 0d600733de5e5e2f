/*
 * Pins how shortcuts written with Mac key symbols turn into Qt key sequences, and how the keys
 * stored for a command show up in tooltips. The conversion runs as a parameterized test, one
 * instance for each notation, while the tooltip test looks entries up by command.
 */
#include "model/commands/ShortcutTable.h"

#include <gtest/gtest.h>

namespace {

struct NotationCase
{
    // Points at a string literal, which lives as long as the program, so the case can be copied
    // freely.
    const char16_t* notation;
    QKeySequence expected;
};

class MacNotation : public ::testing::TestWithParam<NotationCase>
{
};

TEST_P(MacNotation, commandBecomesCtrlOptionAltControlMeta)
{
    const NotationCase& c = GetParam();
    // The notation is added to the message because gtest can print a plain struct such as this
    // only as bytes.
    EXPECT_EQ(ShortcutTable::fromMacNotation(QString::fromUtf16(c.notation)), c.expected)
        << QString::fromUtf16(c.notation).toStdString();
}

// Command turns into CTRL and Control into META, so ⌃⇥ expects META with Tab. A modifier without a
// key, ⌘ alone, gives an empty sequence, as the empty text does.
INSTANTIATE_TEST_SUITE_P(Keys, MacNotation,
    ::testing::Values(NotationCase {u"⌥⌘S", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_S)},
        NotationCase {u"⇧⌘N", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_N)},
        NotationCase {u"⌘↑", QKeySequence(Qt::CTRL | Qt::Key_Up)},
        NotationCase {u"⌘[", QKeySequence(Qt::CTRL | Qt::Key_BracketLeft)},
        NotationCase {u"⌃⇥", QKeySequence(Qt::META | Qt::Key_Tab)},
        NotationCase {u"⌘⌫", QKeySequence(Qt::CTRL | Qt::Key_Backspace)},
        NotationCase {u"F5", QKeySequence(Qt::Key_F5)}, NotationCase {u"⌘", QKeySequence()},
        NotationCase {u"", QKeySequence()}));

TEST(ShortcutTable, tooltipsNameTheKeysOfTheTable)
{
    EXPECT_EQ(ShortcutTable::withShortcut(QStringLiteral("Refresh"), Command::refresh),
        QStringLiteral("Refresh (F5)"));
    EXPECT_EQ(ShortcutTable::shortcut(Command::toggleSidebar), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_S));
    EXPECT_EQ(ShortcutTable::shortcut(Command::goBack), QKeySequence(Qt::CTRL | Qt::Key_BracketLeft));
    // An action without keys keeps its text as it is.
    EXPECT_EQ(ShortcutTable::withShortcut(QStringLiteral("Customize Toolbar..."), Command::customizeToolbar),
        QStringLiteral("Customize Toolbar..."));
}

} // namespace
