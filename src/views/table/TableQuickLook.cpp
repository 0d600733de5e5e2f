// The table's side of the Quick Look panel: control, the icons the panel starts from, and the arrow
// keys while the panel is in front.
#include "views/table/MyTableView.h"

#include "model/devices/AFCQuickLook.h"

#include "views/table/TableDataSource.h"
#include "views/table/TableDelegate.h"

#include <QKeyEvent>

#include <algorithm>

namespace {

// The name cell of the row that shows the item with that URL; invalid when it is not listed.
QModelIndex quickLookNameCell(const QAbstractItemModel* rows, const QUrl& url)
{
    const auto* source = qobject_cast<const FileRowModel*>(rows);
    const std::optional<int> row = source && url.isValid() ? source->rowForURL(url) : std::nullopt;
    if (!row)
        return {};
    return source->index(*row, TableDataSource::columnOfId(QStringLiteral("fileName")));
}

} // namespace

bool MyTableView::acceptsPreviewPanelControl(PreviewPanel*)
{
    return true;
}

void MyTableView::beginPreviewPanelControl(PreviewPanel* panel)
{
    m_previewPanel = panel;
    beginDeviceFilePreviews();
    panel->setDataSource(m_columns);
    panel->setDelegate(this);
}

void MyTableView::endPreviewPanelControl(PreviewPanel* panel)
{
    endDeviceFilePreviews();
    if (panel->dataSource() == m_columns)
        panel->setDataSource(nullptr);
    if (panel->delegate() == this)
        panel->setDelegate(nullptr);
    if (m_previewPanel == panel)
        m_previewPanel = nullptr;
}

QRect MyTableView::previewSourceFrame(PreviewPanel* panel, const QUrl& item)
{
    if (!window() || !window()->isVisible()) {
        if (panel)
            panel->close();
        return {};
    }
    // The list or the gallery shows the window's items in the table's place: no row to start from.
    if (!isVisible())
        return {};
    const QModelIndex name = quickLookNameCell(model(), AFCQuickLook::shared().localURL(item));
    if (!name.isValid())
        return {};
    const QRect cell = visualRect(name);
    // Only a row on screen has an icon to start from.
    if (!cell.isValid() || !viewport()->rect().intersects(cell))
        return {};
    QRect icon = cell;
    if (const auto* cells = qobject_cast<const TableDelegate*>(itemDelegateForIndex(name))) {
        QStyleOptionViewItem option;
        initViewItemOption(&option);
        option.rect = cell;
        icon = cells->iconRect(option, name);
    }
    return QRect(viewport()->mapToGlobal(icon.topLeft()), icon.size());
}

QPixmap MyTableView::transitionImage(PreviewPanel* panel, const QUrl& item)
{
    if (previewSourceFrame(panel, item).isEmpty())
        return {};
    const QIcon icon = quickLookNameCell(model(), AFCQuickLook::shared().localURL(item))
                           .data(Qt::DecorationRole)
                           .value<QIcon>();
    if (icon.isNull())
        return {};
    // The largest the icon has, for the card the panel shows until the file is read.
    return icon.pixmap(QSize(128, 128), devicePixelRatioF());
}

std::optional<int> MyTableView::previewStepRow(
    bool forward, const QList<int>& selected, int rowCount, const std::function<bool(int)>& holdsItem)
{
    if (selected.isEmpty() || rowCount <= 0)
        return std::nullopt;
    if (forward) {
        for (int row = selected.last() + 1; row < rowCount; ++row) {
            if (holdsItem(row))
                return row;
        }
        for (int row = 0; row < rowCount; ++row) {
            if (holdsItem(row))
                return row;
        }
        return std::nullopt;
    }
    for (int row = std::min(selected.first() - 1, rowCount - 1); row >= 0; --row) {
        if (holdsItem(row))
            return row;
    }
    for (int row = rowCount - 1; row >= 0; --row) {
        if (holdsItem(row))
            return row;
    }
    return std::nullopt;
}

bool MyTableView::handleEvent(PreviewPanel*, QKeyEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    const int key = event->key();
    const bool forward = key == Qt::Key_Right || key == Qt::Key_Down;
    const bool back = key == Qt::Key_Left || key == Qt::Key_Up;
    auto* source = qobject_cast<FileRowModel*>(model());
    if ((!forward && !back) || !source || !selectionModel())
        return false;
    const QList<ItemRange> ranges = selectedRowRanges();
    if (ranges.isEmpty())
        return false;
    const QList<int> bounds {int(ranges.first().first), int(ranges.last().last())};
    const std::optional<int> row = previewStepRow(forward, bounds, source->rowCount(),
        [source](int candidate) { return source->itemAtRow(candidate) != nullptr; });
    if (row) {
        // The step replaces the selection; the panel follows it.
        const QModelIndex index
            = source->index(*row, TableDataSource::columnOfId(QStringLiteral("fileName")));
        selectionModel()->setCurrentIndex(
            index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        scrollTo(index);
    }
    return true;
}

void MyTableView::selectionChanged(const QItemSelection& selected, const QItemSelection& deselected)
{
    QTableView::selectionChanged(selected, deselected);
    // Rows draw their selection across the whole width, joined with their neighbours': the view's
    // own update covers the cells only, so the full rows and the rows beside them are drawn again.
    const int width = viewport()->width();
    for (const QItemSelection* ranges : {&selected, &deselected}) {
        for (const QItemSelectionRange& range : *ranges) {
            const int top = std::max(0, range.top() - 1);
            const int bottom = std::min(model()->rowCount() - 1, range.bottom() + 1);
            const int y = rowViewportPosition(top);
            const int end = rowViewportPosition(bottom) + rowHeight(bottom);
            viewport()->update(QRect(0, y, width, end - y));
        }
    }
    if (m_previewPanel && m_previewPanel->dataSource() == m_columns)
        m_previewPanel->reloadData();
}
