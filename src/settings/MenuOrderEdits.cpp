/*
 * Edits a flat list of menu rows held in memory and writes it back to the preferences. The rows
 * come from completeMenuOrder(); a group's block is the group plus the children directly after it.
 * Flag and separator edits end in save(), while a drag reorders the rows through dragEntered() and
 * leaves storing to a save() on the drop. Calling reload() before that brings the stored order
 * back.
 */
#include "settings/MenuOrderEdits.h"

#include "model/prefs/Preferences.h"
#include "views/menus/ContextMenuBuilder.h"
#include "views/menus/MenuRegistry.h"

#include <QUuid>

namespace {

// An id without a registry entry, such as a user separator, answers an empty parent and so moves
// among the entries whose parent is empty.
QString entryParent(const QString& id)
{
    const MenuEntry* entry = menuEntry(id);
    return entry ? entry->parent : QString();
}

} // namespace

bool MenuOrderEdits::isUserSeparator(const QString& id)
{
    return id.startsWith(QLatin1String("sep.custom."));
}

MenuOrderEdits::MenuOrderEdits(Preferences& preferences)
    : m_preferences(preferences)
{
    reload();
}

qsizetype MenuOrderEdits::indexOf(const QString& id) const
{
    for (qsizetype i = 0; i < m_rows.size(); ++i) {
        if (m_rows.at(i).id == id)
            return i;
    }
    return -1;
}

void MenuOrderEdits::reload()
{
    m_rows = completeMenuOrder(m_preferences.contextMenuOrder());
}

void MenuOrderEdits::restoreDefaults()
{
    // Stored directly, since save() would write out the completed rows instead of an empty list.
    m_preferences.setContextMenuOrder({});
    m_rows = completeMenuOrder({});
}

bool MenuOrderEdits::isSeparator(const QString& id) const
{
    if (const MenuEntry* entry = menuEntry(id))
        return entry->kind == MenuEntryKind::separator;
    return isUserSeparator(id);
}

bool MenuOrderEdits::canBeAlternate(const QString& id) const
{
    const MenuEntry* entry = menuEntry(id);
    if (!entry || !entry->canBeAlternate || entry->kind == MenuEntryKind::separator)
        return false;
    const qsizetype at = indexOf(id);
    // Covers both a missing id (-1) and the first row, which has no row above it.
    if (at <= 0)
        return false;
    const MenuOrderItem& row = m_rows.at(at);
    if (!row.alternate && at + 1 < m_rows.size()) {
        const MenuOrderItem& below = m_rows.at(at + 1);
        if (below.alternate && !below.hidden)
            return false;
    }
    const MenuOrderItem& above = m_rows.at(at - 1);
    if (above.hidden || above.alternate)
        return false;
    return !isSeparator(above.id);
}

void MenuOrderEdits::setHidden(const QString& id, bool hidden)
{
    const qsizetype at = indexOf(id);
    if (at < 0)
        return;
    m_rows[at].hidden = hidden;
    // The flag is not remembered: showing this row again does not give it back.
    if (hidden && at + 1 < m_rows.size() && m_rows.at(at + 1).alternate)
        m_rows[at + 1].alternate = false;
    save();
}

void MenuOrderEdits::setAlternate(const QString& id, bool alternate)
{
    const qsizetype at = indexOf(id);
    if (at < 0 || (alternate && !m_rows.at(at).alternate && !canBeAlternate(id)))
        return;
    m_rows[at].alternate = alternate;
    save();
}

void MenuOrderEdits::setImageVisible(const QString& id, bool visible)
{
    const qsizetype at = indexOf(id);
    if (at < 0)
        return;
    m_rows[at].imageVisible = visible;
    save();
}

QString MenuOrderEdits::addSeparator()
{
    QString id;
    do {
        id = QStringLiteral("sep.custom.")
            + QUuid::createUuid().toString(QUuid::WithoutBraces).left(8).toUpper();
    } while (indexOf(id) >= 0);
    MenuOrderItem separator;
    separator.id = id;
    m_rows.append(separator);
    save();
    return id;
}

void MenuOrderEdits::removeSeparator(const QString& id)
{
    m_rows.removeIf([&id](const MenuOrderItem& row) { return row.id == id; });
    save();
}

int MenuOrderEdits::blockSize(qsizetype index) const
{
    if (index < 0 || index >= m_rows.size())
        return 1;
    const MenuEntry* entry = menuEntry(m_rows.at(index).id);
    if (!entry || entry->kind != MenuEntryKind::group)
        return 1;
    int size = 1;
    // Ends at the first row with another parent or no registry entry: a group followed by two
    // children, a user separator and a third child gives 3.
    for (qsizetype i = index + 1; i < m_rows.size(); ++i) {
        const MenuEntry* child = menuEntry(m_rows.at(i).id);
        if (!child || child->parent != entry->id)
            break;
        ++size;
    }
    return size;
}

bool MenuOrderEdits::dragEntered(const QString& draggedId, const QString& targetId)
{
    if (draggedId.isEmpty() || draggedId == targetId)
        return false;
    const qsizetype from = indexOf(draggedId);
    const qsizetype to = indexOf(targetId);
    if (from < 0 || to < 0)
        return false;
    // Rows move only among the entries of one submenu, or among those of the top level.
    if (entryParent(draggedId) != entryParent(targetId))
        return false;
    const int size = blockSize(from);
    // A target inside the moving block would be removed with it, and the search for it below would
    // find nothing.
    if (to >= from && to < from + size)
        return false;
    const bool down = from < to;
    const QList<MenuOrderItem> block = m_rows.mid(from, size);
    m_rows.remove(from, size);
    // Searched again because the removal shifts the rows. Going down, the block lands after the
    // target's own block; going up, before the target. In A B C D, dragging A onto C finds C at 1,
    // inserts at 2 and gives B C A D; dragging D onto B gives A D B C.
    qsizetype at = indexOf(targetId);
    if (down)
        at += blockSize(at);
    for (qsizetype i = 0; i < block.size(); ++i)
        m_rows.insert(at + i, block.at(i));
    return true;
}

void MenuOrderEdits::save()
{
    QList<MenuOrderItem> stored = m_rows;
    // Read before the preferences are overwritten; storing m_rows alone would delete these items.
    stored.append(unknownMenuOrderItems(m_preferences.contextMenuOrder()));
    m_preferences.setContextMenuOrder(stored);
}
