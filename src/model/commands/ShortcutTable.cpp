/*
 * Turns the key notations kept in the command registry into Qt key sequences and answers lookups
 * from them. The first lookup fills one table for the whole registry, parsing the notations
 * through fromMacNotation; later lookups only index into it. The order of a command's keys
 * matters, because the first one is what shortcut() and the tooltip texts use.
 */
#include "model/commands/ShortcutTable.h"

#include <QHash>

namespace {

// Keeps the order given; null yields an empty list. Unreadable notations and repeats are dropped
// silently, so a mistyped registry entry shows up only as a missing key.
QList<QKeySequence> readKeys(const char16_t* keys)
{
    QList<QKeySequence> result;
    if (!keys)
        return result;
    for (const QString& notation : QString::fromUtf16(keys).split(u' ', Qt::SkipEmptyParts)) {
        const QKeySequence key = ShortcutTable::fromMacNotation(notation);
        if (!key.isEmpty() && !result.contains(key))
            result.append(key);
    }
    return result;
}

struct CommandKeys
{
    QList<QKeySequence> shown;
    QKeySequence hidden;
};

const CommandKeys& keysOf(Command command)
{
    static const QList<CommandKeys> table = [] {
        QList<CommandKeys> all;
        for (Command each : Commands::all()) {
            const CommandSpec& spec = Commands::spec(each);
            CommandKeys keys;
            // Only the desktop's first key for a standard command: the others may belong to another
            // command here (Shift+Delete is Delete Permanently, not Cut).
            if (spec.standardKey != QKeySequence::UnknownKey) {
                // A desktop may bind no key to a standard command. The sequence is then empty, and
                // the first key from the registry leads instead.
                const QKeySequence standard(spec.standardKey);
                if (!standard.isEmpty())
                    keys.shown.append(standard);
            }
            for (const QKeySequence& key : readKeys(spec.keys)) {
                if (!keys.shown.contains(key))
                    keys.shown.append(key);
            }
            // Only the first hidden key is kept; value(0) gives an empty sequence when there is
            // none.
            keys.hidden = readKeys(spec.hiddenKeys).value(0);
            all.append(keys);
        }
        return all;
    }();
    // The enumerator's value is the row number, so Commands::all() must list the commands in
    // enumeration order without gaps.
    return table.at(static_cast<qsizetype>(command));
}

} // namespace

namespace ShortcutTable {

QList<QKeySequence> shortcuts(Command command)
{
    return keysOf(command).shown;
}

QKeySequence shortcut(Command command)
{
    return keysOf(command).shown.value(0);
}

QKeySequence hiddenShortcut(Command command)
{
    return keysOf(command).hidden;
}

QString shortcutText(Command command)
{
    return shortcut(command).toString(QKeySequence::NativeText);
}

QString withShortcut(const QString& text, Command command)
{
    const QString keys = shortcutText(command);
    if (keys.isEmpty())
        return text;
    return text + QStringLiteral(" (") + keys + QLatin1Char(')');
}

// Collects leading modifier signs in whatever order they come, then reads the remainder as one
// key. For "⌥⌘S" the loop stops at i = 2 with Alt and Control set, the rest "S" gives Key_S, and
// the result is Ctrl+Alt+S.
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
    if (rest.isEmpty())
        return {};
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
        // A rest such as "A, B" parses as two combinations and is refused.
        if (plain.count() != 1)
            return {};
        key = plain[0].key();
    }
    return QKeySequence(QKeyCombination(Qt::KeyboardModifiers(modifiers), Qt::Key(key)));
}

} // namespace ShortcutTable
