#pragma once

#include "model/info/FilePermissions.h"
#include "model/info/InfoTasks.h"
#include "views/info/InfoSection.h"
#include "model/files/FileItem.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QWidget>

class QCheckBox;
class QLabel;
class QToolButton;
class States;

// The hidden and locked flags, the owner and group and the nine permission bits of one or several
// items. Each checkbox acts on every item (mixed when they differ); changes go through the file
// model's changes, each with its undo step, and the section reads the items again afterwards. The
// "Permissions" group's open state is one setting of the whole application.
class PermissionsView : public QWidget
{
    Q_OBJECT

public:
    explicit PermissionsView(States* global, QWidget* parent = nullptr);

    // Shows these items; a new list of paths reads them again.
    void setFiles(const QList<FileItemPtr>& files);
    const QList<FileItemPtr>& files() const { return m_files; }
    // Reads the items' permissions again in the background; an older read's result is dropped.
    void reload();

    // The bits as loaded, one entry per item (-1: unknown); empty before the first load.
    const QList<int>& perFilePermissions() const { return m_perFilePermissions; }
    // The name shared by all the items, else empty.
    const QString& owner() const { return m_owner; }
    const QString& group() const { return m_group; }
    // The different names the items have, in their order; two or more read "Mixed" in the grid.
    const QStringList& owners() const { return m_owners; }
    const QStringList& groups() const { return m_groups; }
    QLabel* ownerLabel() const { return m_ownerLabel; }
    QLabel* groupLabel() const { return m_groupLabel; }
    bool permissionsUnavailable() const;
    bool isPermissionBitSet(int index, unsigned bit) const;

    bool isExpanded() const;
    void setExpanded(bool expanded);

    QCheckBox* hiddenBox() const { return m_hidden; }
    QCheckBox* lockedBox() const { return m_locked; }
    // The checkbox of one bit (0400 owner read ... 01 others execute).
    QCheckBox* bitBox(unsigned bit) const { return m_bits.value(bit); }
    QToolButton* disclosure() const { return m_disclosure; }

    // The section's changes.
    void setHidden(bool hidden);
    void setLocked(bool locked);
    void setPermissionBit(unsigned bit, bool on);

signals:
    // After a load was shown.
    void loaded();

private:
    void applyFilePerms(const QList<FilePerms>& records);
    void showState();
    void applyExpanded();

    QPointer<States> m_global;
    QList<FileItemPtr> m_files;
    QList<QUrl> m_shownUrls;
    QList<int> m_perFilePermissions;
    QString m_owner;
    QString m_group;
    QStringList m_owners;
    QStringList m_groups;
    QHash<QUrl, bool> m_hiddenStates;
    QHash<QUrl, bool> m_lockedStates;
    QHash<QUrl, bool> m_systemImmutableStates;
    KeyedTask m_reloadTask;

    QCheckBox* m_hidden;
    QCheckBox* m_locked;
    QToolButton* m_disclosure;
    QWidget* m_grid;
    QLabel* m_ownerLabel;
    QLabel* m_groupLabel;
    QHash<unsigned, QCheckBox*> m_bits;
};

// The permissions of the single item view, under a divider; for local items.
class PermissionsSection : public InfoSection
{
    Q_OBJECT

public:
    explicit PermissionsSection(QWidget* parent = nullptr);
    void showItem(const InfoItem& item, bool sameItem) override;
    void reloadItem(const InfoItem& item) override;
    PermissionsView* view() const { return m_view; }

private:
    PermissionsView* m_view = nullptr;
};
