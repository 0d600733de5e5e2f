#pragma once

#include "views/info/InfoView.h"
#include "model/files/FileItem.h"
#include "model/files/TaskHandle.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class ItemDates;
class MultiImage;
class PermissionsView;
class QLabel;
class QVBoxLayout;
class States;
class TitledText;

// One block of the several items view: the item's name, kind, size and dates. A folder's size is
// summed in the background when the block shows and the walk stops when the block goes; the sum
// reaches the shared record on the interface thread only.
class MultiFileInfoView : public QWidget
{
    Q_OBJECT

public:
    MultiFileInfoView(const FileItemPtr& file, States* global, QWidget* parent = nullptr);
    ~MultiFileInfoView() override;

    const FileItemPtr& file() const { return m_file; }
    // Starts the size sum while the size is unknown.
    void calculateFileSize();
    // Reads the dates again (and a file's size; a folder's size is summed again).
    void refresh();
    // The running sum stops.
    void cancel();

    QString nameText() const;
    QString sizeText() const;
    ItemDates* dates() const { return m_dates; }

private:
    void updateRows();

    FileItemPtr m_file;
    QPointer<States> m_global;
    int m_observerToken = 0;
    bool m_updateQueued = false;
    std::optional<TaskHandle> m_enumerationTask;
    TaskHandle m_refreshTask;
    QLabel* m_name;
    QLabel* m_kind;
    TitledText* m_size;
    ItemDates* m_dates;
};

// What the panel shows for two or more selected items: how many and their total size, the pile of
// the last three (not in the gallery), and up to twenty blocks with the permissions of them all; more
// than twenty only say so (their folders are still summed for the total).
class SeveralItemsView : public InfoContentView
{
    Q_OBJECT

public:
    explicit SeveralItemsView(QWidget* parent = nullptr);
    ~SeveralItemsView() override;

    void showState(States& global) override;
    void reloadState(States& global) override;
    void clearState() override;

    MultiImage* pile() const { return m_pile; }
    QList<MultiFileInfoView*> blocks() const { return m_blocks; }
    QLabel* title() const { return m_title; }
    TitledText* total() const { return m_total; }
    QLabel* tooManyNote() const { return m_tooMany; }
    PermissionsView* permissions() const { return m_permissions; }

    static constexpr int blockLimit = 20;

private:
    // Follows the sizes of the selected items; sums the folders no block sums.
    void watchTotal(const QList<FileItemPtr>& selection, bool sumFolders);
    void unwatchTotal();
    void updateTotal();

    QPointer<States> m_global;
    QVBoxLayout* m_column;
    QLabel* m_title;
    TitledText* m_total;
    QList<std::pair<FileItemPtr, int>> m_totalItems;
    QList<TaskHandle> m_totalTasks;
    bool m_totalQueued = false;
    QWidget* m_pileDivider;
    MultiImage* m_pile = nullptr;
    QLabel* m_tooMany;
    QWidget* m_blockArea;
    QVBoxLayout* m_blockColumn;
    QList<MultiFileInfoView*> m_blocks;
    PermissionsView* m_permissions = nullptr;
    QList<FileItemPtr> m_shown;
};
