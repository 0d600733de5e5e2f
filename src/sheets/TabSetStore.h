#pragma once

#include "model/dirs/DirTree.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>

#include <optional>

class UserDefaults;

// A named list of tabs to open again later: where each tab's folder is, its title and colour.
struct TabSet
{
    QUuid id;
    QString name;
    QList<TabSpec> tabs;
};

bool operator==(const TabSpec& a, const TabSpec& b);
bool operator==(const TabSet& a, const TabSet& b);

// Every saved tab set, kept under "savedTabSets" as the UTF-8 JSON array of the sets (a data value,
// local only). Loaded once; each change is written at once. A stored set that cannot be read is
// skipped, not the whole list: its bytes are kept under "savedTabSets.unreadable" before the first
// save replaces them, and the user is told once. Main thread.
class TabSetStore : public QObject
{
    Q_OBJECT

public:
    static const QString storageKey; // "savedTabSets"
    static const QString unreadableKey; // "savedTabSets.unreadable"

    // The application's store; the user is told once when stored sets could not be read.
    static TabSetStore& shared();
    // A store over `storage` (tests).
    explicit TabSetStore(UserDefaults& storage, QObject* parent = nullptr);

    const QList<TabSet>& sets() const { return m_sets; }

    // Adds a set, or replaces the tabs of the set with that name ignoring case (keeping its id and
    // place, taking the new spelling). A blank name or no tabs changes nothing.
    void saveTabSet(const QString& name, const QList<TabSpec>& tabs);
    // The first set whose name equals `name` ignoring case (not trimmed).
    std::optional<TabSet> findSet(const QString& name) const;
    // False for a blank name, a name another set has, or an unknown id.
    bool renameSet(const QUuid& id, const QString& name);
    void deleteSet(const QUuid& id);

    // Whether the stored value had sets that could not be read.
    bool hadUnreadableSets() const { return m_unreadable; }

    // The stored format.
    static QByteArray encode(const QList<TabSet>& sets);
    // The sets that decode; `skipped` counts those that did not (and is 1 for a value that is not
    // a JSON array at all).
    static QList<TabSet> decode(const QByteArray& data, int* skipped = nullptr);

signals:
    void setsChanged();

private:
    void load();
    void save();

    UserDefaults* m_storage;
    QList<TabSet> m_sets;
    QByteArray m_unreadableBytes;
    bool m_unreadable = false;
};
