/*
 * Maps command actions to key sequences by parsing rows of Mac-style key text. Each table becomes
 * a hash on its first lookup: readRows sends its rows through fromMacNotation, and later lookups
 * read the finished hash. The text functions build on shortcut, so a tooltip names the key held in
 * the main table; the second keys live in a hash of their own and do not appear in those texts.
 */
#include "views/menus/ShortcutTable.h"

#include <QHash>

namespace {

struct ShortcutRow
{
    // Lookups compare this string exactly, colon and argument included: "eject:" finds a row,
    // "eject" does not.
    const char* action;
    // Modifier symbols come first, then one key, because fromMacNotation stops collecting
    // modifiers at the first other character.
    const char16_t* keys;
};

// Action → keys in the Mac notation. One row per command; nothing else defines a shortcut.
constexpr ShortcutRow shortcutRows[] = {
    {"newWindow", u"⌘N"},
    {"newTab", u"⌘T"},
    {"closeTab", u"⌘W"},
    {"closeWindow", u"⇧⌘W"},
    {"newFolder", u"⇧⌘N"},
    {"goBack", u"⌘["},
    {"goForward", u"⌘]"},
    {"goUp", u"⌘↑"},
    {"goToFolder", u"⇧⌘G"},
    {"refresh", u"F5"},
    {"toggleSidebar", u"⌥⌘S"},
    {"togglePathBar", u"⌥⌘P"},
    {"toggleStatusBar", u"⌘/"},
    {"toggleActionToolbar", u"⌥⌘/"},
    {"foldersFirst", u"⌘0"},
    {"foldersLast", u"⌥⌘0"},
    {"showFileInfo", u"⌘I"},
    {"mountShare", u"⌘K"},
    {"rememberViewOptions", u"⌘J"},
    {"viewAsIcons", u"⌘1"},
    {"viewAsList", u"⌘2"},
    {"viewAsTable", u"⌘3"},
    {"viewAsGallery", u"⌘4"},
    {"find", u"⌘F"},
    {"trash", u"⌘⌫"},
    {"showHiddenFiles", u"⇧⌘."},
    {"selectNextTab", u"⌘⇟"},
    {"selectPreviousTab", u"⌘⇞"},
    {"closeAllWindows", u"⌥⌘W"},
    {"newFile", u"⌥⌘N"},
    {"newClipboardFile", u"⌃⌘N"},
    {"open", u"⌘O"},
    {"openNewWin", u"⌥⌘O"},
    {"openNewTab", u"⌃⌘O"},
    {"rm", u"⌥⌘⌫"},
    {"rename", u"F2"},
    {"duplicate", u"⌘D"},
    {"eject:", u"⌘E"},
    {"unarchive", u"⌘R"},
    {"undo:", u"⌘Z"},
    {"redo:", u"⇧⌘Z"},
    {"cut:", u"⌘X"},
    {"copy:", u"⌘C"},
    {"copyAsPath", u"⌥⌘C"},
    {"paste:", u"⌘V"},
    {"moveItemHere", u"⌥⌘V"},
    {"pasteAsSymlinks", u"⇧⌘V"},
    {"pasteAsAliases", u"⌃⌘V"},
    {"selectAll:", u"⌘A"},
    {"deselAll:", u"⌥⌘A"},
    {"addToFav", u"⌃⌘T"},
    {"preview", u"⌘Y"},
    // One key per rating of the selected items; the rating is the command's argument.
    {"setRating:0", u"⌃⌘0"},
    {"setRating:1", u"⌃⌘1"},
    {"setRating:2", u"⌃⌘2"},
    {"setRating:3", u"⌃⌘3"},
    {"setRating:4", u"⌃⌘4"},
    {"setRating:5", u"⌃⌘5"},
};

// Second keys of a few commands, for menu items that are never shown but whose keys work.
constexpr ShortcutRow hiddenShortcutRows[] = {
    {"trash", u"⌦"},
    {"rm", u"⌥⌦"},
};

// Takes the array by reference so that its length N is deduced from the table. Should an action
// occur twice in one table, the later row replaces the earlier one.
template <std::size_t N> QHash<QString, QKeySequence> readRows(const ShortcutRow (&rows)[N])
{
    QHash<QString, QKeySequence> result;
    for (const ShortcutRow& row : rows)
        result.insert(QString::fromLatin1(row.action), ShortcutTable::fromMacNotation(QString::fromUtf16(row.keys)));
    return result;
}

const QHash<QString, QKeySequence>& shortcutMap()
{
    // Built on the first call and kept from then on; callers get a const reference, so nothing is
    // parsed again.
    static const QHash<QString, QKeySequence> map = readRows(shortcutRows);
    return map;
}

} // namespace

namespace ShortcutTable {

QKeySequence shortcut(const QString& action)
{
    return shortcutMap().value(action);
}

QKeySequence hiddenShortcut(const QString& action)
{
    // A hash holds one value per action, so "trash" keeps Ctrl+Backspace in the main map and plain
    // Delete in this one.
    static const QHash<QString, QKeySequence> map = readRows(hiddenShortcutRows);
    return map.value(action);
}

QString shortcutText(const QString& action)
{
    return shortcut(action).toString(QKeySequence::NativeText);
}

QString withShortcut(const QString& text, const QString& action)
{
    const QString keys = shortcutText(action);
    // An action without a row gives empty keys; returning here keeps an empty pair of brackets off
    // the text.
    if (keys.isEmpty())
        return text;
    return text + QStringLiteral(" (") + keys + QLatin1Char(')');
}

// Collects the leading modifiers in a bit mask, then resolves what is left as one key. "⇧⌘N"
// collects Shift and Control and leaves "N", which gives Ctrl+Shift+N; "F5" collects nothing and
// leaves the whole text.
QKeySequence fromMacNotation(const QString& notation)
{
    int modifiers = 0;
    qsizetype i = 0;
    for (; i < notation.size(); ++i) {
        const QChar c = notation.at(i);
        if (c == u'⌘')
            modifiers |= Qt::ControlModifier;
        else if (c == u'⌥')
            modifiers |= Qt::AltModifier;
        else if (c == u'⌃')
            modifiers |= Qt::MetaModifier;
        else if (c == u'⇧')
            modifiers |= Qt::ShiftModifier;
        else
            break;
    }
    const QString rest = notation.mid(i);
    // Modifiers alone, such as "⌘", name no key, and neither does an empty text.
    if (rest.isEmpty())
        return {};
    // Qt's portable text spells these keys as words, such as "Up" or "PgUp", so the symbols need a
    // table of their own.
    static const QHash<QString, int> named {
        {QStringLiteral("↑"), Qt::Key_Up},
        {QStringLiteral("↓"), Qt::Key_Down},
        {QStringLiteral("←"), Qt::Key_Left},
        {QStringLiteral("→"), Qt::Key_Right},
        {QStringLiteral("⌫"), Qt::Key_Backspace},
        {QStringLiteral("⌦"), Qt::Key_Delete},
        {QStringLiteral("⇥"), Qt::Key_Tab},
        {QStringLiteral("↩"), Qt::Key_Return},
        {QStringLiteral("⎋"), Qt::Key_Escape},
        {QStringLiteral("⇞"), Qt::Key_PageUp},
        {QStringLiteral("⇟"), Qt::Key_PageDown},
    };
    int key = 0;
    if (const auto found = named.constFind(rest); found != named.constEnd()) {
        key = *found;
    } else {
        const QKeySequence plain = QKeySequence::fromString(rest, QKeySequence::PortableText);
        // A text that reads as several key presses, such as "A, B", is turned down here.
        if (plain.count() != 1)
            return {};
        // Only the key is taken from the parsed text; the modifiers come from the symbols read
        // above.
        key = plain[0].key();
    }
    return QKeySequence(QKeyCombination(Qt::KeyboardModifiers(modifiers), Qt::Key(key)));
}

} // namespace ShortcutTable
