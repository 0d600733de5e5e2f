#pragma once

#include "model/files/FileItem.h"

#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <memory>
#include <optional>

class FileList;
class FileRowModel;
class QAction;
class QMenu;
class MyTableView;
class States;
class TableDataSource;
class TableDelegate;

// The table presentation of a folder: the table over the window's rows, its columns and cells,
// the sort indicator and column layout in step with the window's view options, the window's
// selection, and the opening of items (folders by a navigation request to the window state, files
// with their application). Main thread only.
class TableController : public QWidget
{
    Q_OBJECT

public:
    // A table over `rows`, the window's.
    TableController(States* states, FileRowModel* rows, QWidget* parent = nullptr);
    ~TableController() override;

    MyTableView* tableView() const { return m_tableView; }
    FileRowModel* rows() const { return m_rows; }
    // The table's columns over the rows.
    TableDataSource* dataSource() const { return m_dataSource; }

    // The items of the selected rows, in row order.
    QList<FileItemPtr> selectedItems() const;
    // Selects the rows of the items with those URLs and scrolls the first into view; false when none
    // of them is listed.
    bool selectURLs(const QList<QUrl>& urls);

    // Brings the sort indicator in line with the window's sort options.
    void updateSortDescriptors();
    // Takes the stored column layout of the folder shown.
    void applyColumnSettings();

    // The menu of the column headers, made when first asked for, and its two commands.
    QMenu* headerMenu();
    void toggleColumn(QAction* item);
    void resetColumnLayout();

private:
    void buildHeaderMenu();
    void onStatesChanged();
    void onSelectionFromOutside();
    void onRowsChanged();
    void onSortIndicatorChanged(int column, Qt::SortOrder order);
    // The items of the rows in a band of the viewport (the visible rows and as many beyond).
    QList<FileItemPtr> itemsInBand(const QRect& band) const;
    void publishSelection();
    void saveColumnSettings();
    void runAfterUpdate();

    QPointer<States> m_states;
    FileRowModel* m_rows;
    MyTableView* m_tableView;
    TableDataSource* m_dataSource;
    TableDelegate* m_delegate;
    QMenu* m_headerMenu = nullptr;
    std::optional<QUrl> m_lastDirURL;
    bool m_updatingIndicator = false;
    bool m_selectionPublishPending = false;
    bool m_restoringSelection = false;
    bool m_lastSearching = false;
};
