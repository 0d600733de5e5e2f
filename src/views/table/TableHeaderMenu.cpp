// The menu of the column headers: show and hide columns, and put the standard layout back.
#include "model/info/MetadataAttributes.h"
#include "model/listing/TableColumns.h"
#include "model/prefs/States.h"
#include "views/table/MyTableView.h"
#include "views/table/TableController.h"
#include "views/table/TableDataSource.h"

#include <QCollator>
#include <QHeaderView>
#include <QMenu>

#include <algorithm>

namespace {

// The header menu's column items, those of the metadata submenus included.
QList<QAction*> columnItems(const QMenu* menu)
{
    QList<QAction*> items;
    for (QAction* action : menu->actions()) {
        if (action->menu())
            items += columnItems(action->menu());
        else if (TableDataSource::columnOfId(action->objectName()) >= 0)
            items.append(action);
    }
    return items;
}

} // namespace

// Built on first request and kept; a later opening reuses the same menu, whose marks are renewed
// by the aboutToShow handler.
QMenu* TableController::headerMenu()
{
    if (!m_headerMenu)
        buildHeaderMenu();
    return m_headerMenu;
}

void TableController::buildHeaderMenu()
{
    m_headerMenu = new QMenu(this);
    const QHeaderView* header = m_tableView->horizontalHeader();
    for (const QString& id : standardColumnIds()) {
        const int column = TableDataSource::columnOfId(id);
        if (column < 0)
            continue;
        // The index from columnOfId is used directly on standardColumns(), so the standard columns
        // must keep the same indexes there as in the table's model.
        QAction* item = m_headerMenu->addAction(standardColumns()[column].title);
        // The object name is the only link from an item back to its column: columnItems,
        // toggleColumn and the aboutToShow handler read the id from it.
        item->setObjectName(id);
        item->setCheckable(true);
        item->setChecked(!header->isSectionHidden(column));
        // triggered comes from the user's choice and not from setChecked, so renewing the marks
        // never toggles a column.
        connect(item, &QAction::triggered, this, [this, item] { toggleColumn(item); });
    }
    m_headerMenu->addSeparator();
    const std::pair<QString, const AttributeLabelTable*> groups[] = {
        {tr("Common Metadata"), &commonAttributeLabels()},
        {tr("Audio Metadata"), &audioAttributeLabels()},
        {tr("Video Metadata"), &videoAttributeLabels()},
        {tr("Image Metadata"), &imageAttributeLabels()},
        {tr("EXIF Data"), &imagePropertyLabels()},
    };
    QCollator collator;
    // Digits compare as numbers: a label ending in 2 sorts before the same label ending in 10.
    collator.setNumericMode(true);
    for (const auto& [title, table] : groups) {
        QMenu* submenu = m_headerMenu->addMenu(title);
        QList<MetadataAttributeLabel> attributes = table->rows();
        std::sort(attributes.begin(), attributes.end(),
            [&collator](const MetadataAttributeLabel& a, const MetadataAttributeLabel& b) {
                return collator.compare(a.label, b.label) < 0;
            });
        for (const MetadataAttributeLabel& attribute : attributes) {
            const int column = TableDataSource::columnOfId(attribute.name);
            if (column < 0)
                continue;
            QAction* item = submenu->addAction(attribute.label);
            item->setObjectName(attribute.name);
            item->setCheckable(true);
            item->setChecked(!header->isSectionHidden(column));
            connect(item, &QAction::triggered, this, [this, item] { toggleColumn(item); });
        }
    }
    m_headerMenu->addSeparator();
    QAction* reset = m_headerMenu->addAction(tr("Reset Columns"));
    reset->setObjectName(QStringLiteral("resetColumns"));
    connect(reset, &QAction::triggered, this, &TableController::resetColumnLayout);
    connect(m_headerMenu, &QMenu::aboutToShow, this, [this] {
        // The check marks follow the columns, whichever way they were shown or hidden.
        const QHeaderView* header = m_tableView->horizontalHeader();
        for (QAction* item : columnItems(m_headerMenu)) {
            item->setChecked(!header->isSectionHidden(TableDataSource::columnOfId(item->objectName())));
            // Hiding the entry rather than removing it keeps it in the menu's actions, so
            // columnItems finds it at the next opening and it can return once the trash is shown.
            if (isTrashColumn(item->objectName()))
                item->setVisible(m_tableView->showsTrash());
        }
    });
}

void TableController::toggleColumn(QAction* item)
{
    const int column = TableDataSource::columnOfId(item->objectName());
    if (column < 0)
        return;
    QHeaderView* header = m_tableView->horizontalHeader();
    // The direction comes from the header, because Qt has already flipped the item's mark when
    // triggered arrives. For a visible column hide is true, the section is hidden and the mark is
    // set to off.
    const bool hide = !header->isSectionHidden(column);
    header->setSectionHidden(column, hide);
    item->setChecked(!hide);
    saveColumnSettings();
    // A column just shown may need values that are read only for shown columns.
    if (!hide && m_states)
        m_states->setTableSettingsChanged(true);
    if (!hide)
        m_tableView->fitStandardColumnWidths();
}

void TableController::resetColumnLayout()
{
    QHeaderView* header = m_tableView->horizontalHeader();
    const QList<ColumnProperties>& columns = standardColumns();
    // The flag brackets the moves, resizes and visibility changes below, and the layout is saved
    // once after it is cleared. A return added in between must clear it first.
    m_tableView->setApplyingColumnSettings(true);
    // Name first, then the standard columns in their default order.
    for (int rank = 0; rank < columns.size(); ++rank) {
        // Here rank is the column's logical index and also its wanted position. Positions below
        // rank are already settled, so a move comes from the right and leaves them alone. From the
        // visual order 2, 0, 1, rank 0 moves from 1 to 0, giving 0, 2, 1; rank 1 then moves from 2
        // to 1, giving 0, 1, 2.
        const int from = header->visualIndex(rank);
        if (from != rank)
            header->moveSection(from, rank);
    }
    const QList<ColumnProperties>& all = tableColumns();
    for (int column = 0; column < all.size(); ++column) {
        const ColumnProperties& properties = all[column];
        // Only the width of this column is reset; whether it is shown stays as it was.
        if (properties.id == u"folder") {
            header->resizeSection(column, int(properties.width));
            continue;
        }
        if (properties.id == u"fileName") {
            header->setSectionHidden(column, false);
            m_tableView->setNameColumnWidth(int(properties.width));
            continue;
        }
        // For a trash column the table's current state decides and isHidden is ignored; other
        // columns take their default.
        const bool hidden = isTrashColumn(properties.id) ? !m_tableView->showsTrash() : properties.isHidden;
        if (!hidden)
            header->resizeSection(column, int(properties.width));
        header->setSectionHidden(column, hidden);
        if (hidden) {
            // A hidden section keeps the width it gets when shown again.
            header->setSectionHidden(column, false);
            header->resizeSection(column, int(properties.width));
            header->setSectionHidden(column, true);
        }
    }
    m_tableView->setApplyingColumnSettings(false);
    // Without a menu there are no marks to renew: buildHeaderMenu reads them from the header when
    // it runs.
    if (m_headerMenu) {
        for (QAction* item : columnItems(m_headerMenu))
            item->setChecked(!header->isSectionHidden(TableDataSource::columnOfId(item->objectName())));
    }
    saveColumnSettings();
    m_tableView->fitStandardColumnWidths();
}
