#pragma once

#include "views/archives/ArchiveDelegate.h"

#include <QPointer>
#include <QSet>
#include <QUrl>
#include <QWidget>

class ArchiveDataSource;
class ArchiveOutlineView;
class QMenu;
class States;

// Owns the archive outline with its rows, cells and header menu, and applies each pass of its host:
// a listing whose tree matches the shown one changes nothing unless the host asks for a reload; a
// new tree replaces the rows keeping the selection, the open folders and the scroll position.
// Main thread.
class ArchiveController : public QWidget
{
    Q_OBJECT

public:
    ArchiveController(const ArchiveItemList& data, ArchiveDelegate::SelectionChanged selectionChanged,
        States* global, QWidget* parent = nullptr);

    ArchiveOutlineView* outlineView() const { return m_outlineView; }
    ArchiveDataSource* dataSource() const { return m_dataSource; }
    ArchiveDelegate* delegate() const { return m_delegate; }
    QMenu* headerMenu() const { return m_headerMenu; }
    qint64 lastUpdaterValue() const { return m_lastUpdaterValue; }

    // One pass of the host: the entries, its reload counter, and whether the window's sort changed.
    void update(const ArchiveItemList& data, qint64 updater, bool sortingChanged);
    // Shows the entries, reloading the rows; the preview copies are forgotten with `clearPreviews`.
    void updateItems(const ArchiveItemList& data, bool sameTree, bool clearPreviews);
    // The window's selection, when it differs from the outline's.
    void pushSelection(const QList<ArchiveItemPtr>& selection);
    // Name, Date Modified, Original, Compressed, Kind at their default widths, all shown; stored.
    void resetColumns();
    // The rows were replaced or reordered this many times.
    int reloadCount() const { return m_reloadCount; }

private:
    void onHeaderClicked(int column);
    void showSortIndicator();
    void doubleClick(const QModelIndex& index);

    QPointer<States> m_global;
    ArchiveOutlineView* m_outlineView;
    ArchiveDataSource* m_dataSource;
    ArchiveDelegate* m_delegate;
    QMenu* m_headerMenu;
    qint64 m_lastUpdaterValue = 0;
    int m_reloadCount = 0;
    // Open folders by path, kept over re-listings.
    QSet<QString> m_expanded;
    QUrl m_archiveUrl;
};
