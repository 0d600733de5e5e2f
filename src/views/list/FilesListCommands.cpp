/*
 * Handles selecting, icon sizing and renaming in the list. Both rename paths meet in edit(), which
 * decides whether the field may open; beginRename() only picks the row and calls it without an
 * event.
 */
#include "views/list/FilesList.h"

#include "model/listing/FileRowModel.h"
#include "model/prefs/Preferences.h"
#include "model/prefs/States.h"
#include "views/common/FileViewContextMenu.h"
#include "views/common/FileViewController.h"
#include "views/common/MyTextField.h"

#include <QContextMenuEvent>
#include <QMetaMethod>
#include <QMouseEvent>
#include <QPointer>

#include <algorithm>

void FilesList::selectFirstItem()
{
    // The count and position below are read straight from m_source, so the layout is brought up to
    // date first.
    ensureLayout();
    if (!selectedItems().isEmpty() || m_source.itemCount() == 0)
        return;
    // Position 0 is a place in display order, so it is mapped to its model row before an index is
    // made.
    if (const auto row = m_source.rowAtPosition(0)) {
        const QModelIndex index = m_rows->index(*row, 0);
        selectionModel()->setCurrentIndex(
            index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        scrollTo(index);
    }
}

void FilesList::applyIconSizeCommand(Command command)
{
    // The preference receives 0, 8 or 16 rather than the command's own number: setIconSize24, for
    // instance, stores 8.
    Preferences::shared().setListIconSize(command == Command::setIconSize16 ? 0
            : command == Command::setIconSize24                             ? 8
                                                                            : 16);
    invalidateRows();
}

void FilesList::menuOutlineChanged(bool changed)
{
    // While a menu is showing, the signal goes out even when nothing changed.
    if (changed || m_showingMenu)
        emit targetChanged(m_isTarget);
}

bool FilesList::beginRename(std::optional<int> row)
{
    return editRow(rowToRename(row, RenameChoice::currentFirst), 0,
        [this](const QModelIndex& index) { return edit(index, AllEditTriggers, nullptr); });
}

bool FilesList::slowClickRenamesAt(const QPoint& viewportPoint) const
{
    const QModelIndex index = indexAt(viewportPoint);
    // The same name rectangle is handed to the check in edit(), so both agree on what counts as
    // the name.
    return index.isValid() && FileListDelegate::nameRect(visualRect(index)).contains(viewportPoint);
}

bool FilesList::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event)
{
    if (!index.isValid())
        return QAbstractItemView::edit(index, trigger, event);
    // A click renames only on the name, without modifiers, and never a document container.
    if (!MyTextField::mayRenameInPlace(m_states, m_rows->itemAtRow(index.row()), event,
            QRectF(FileListDelegate::nameRect(visualRect(index)))))
        return false;
    // The editor exists only after the base call succeeds, so the text can be preselected only
    // from here on.
    if (!QAbstractItemView::edit(index, trigger, event))
        return false;
    // The view selects a new editor's whole text; the stem is what a rename usually changes.
    if (auto* field = qobject_cast<MyTextField*>(indexWidget(index)); field && field->isEditingStarted())
        field->preselect();
    return true;
}
