#pragma once

#include "model/prefs/MenuOrderItem.h"

#include <QList>
#include <QString>

class Preferences;

// The Context Menu tab's working copy of the context-menu order and its edits. The rows are the
// stored "contextMenuOrder" completed against the menu-entry registry (every entry present, user
// separators kept, unknown and repeated ids dropped). Every edit stores the whole list at once,
// followed by the stored items this build cannot place, so those survive. Main thread.
class MenuOrderEdits
{
public:
    static bool isUserSeparator(const QString& id);

    explicit MenuOrderEdits(Preferences& preferences);

    const QList<MenuOrderItem>& rows() const { return m_rows; }
    qsizetype indexOf(const QString& id) const;

    // The rows again from the stored order; moves shown but not stored are dropped.
    void reload();
    // Stores an empty order (the registry's own) and shows it.
    void restoreDefaults();

    // Whether the row may be an alternate where it stands: a registry entry that allows it, not the
    // first row, not below a separator, a hidden row or an alternate, and (unless it is one already)
    // not above a shown alternate.
    bool canBeAlternate(const QString& id) const;
    // Whether the row shows as a separator: a registry separator or a user separator.
    bool isSeparator(const QString& id) const;

    // Each finds the first row with the id; an id not in the list changes and stores nothing.
    // Hiding a row takes the alternate flag from the row below (a hidden entry has no alternate).
    void setHidden(const QString& id, bool hidden);
    // Making a row an alternate where the rule above forbids it is refused; clearing always works.
    void setAlternate(const QString& id, bool alternate);
    void setImageVisible(const QString& id, bool visible);
    // Appends a new user separator ("sep.custom." and 8 hexadecimal digits) and answers its id.
    QString addSeparator();
    // Removes every row with the id and stores, also when none matched.
    void removeSeparator(const QString& id);

    // Dragging. The rows that move together with the row at `index`: a group and the children that
    // follow it, else 1.
    int blockSize(qsizetype index) const;
    // The dragged row entered the row `targetId` while hovering: moves its block there when both
    // lie in the same menu level and the target is outside the block. Stores nothing. Answers
    // whether it moved.
    bool dragEntered(const QString& draggedId, const QString& targetId);
    // A drop on a row: stores the rows as they stand.
    void save();

private:
    Preferences& m_preferences;
    QList<MenuOrderItem> m_rows;
};
