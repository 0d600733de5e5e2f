/*
 * Sets up the table's look and headers, sizes its rows from the preferences, and carries the
 * column layout between the header and a settings map. Header changes are passed on as
 * columnLayoutChanged, except while m_applying is set, so that loading a stored layout is not
 * taken for the user's own change. A column's index in standardColumns() serves as its logical
 * section in the header, and its visual index is the order that is stored.
 */
#include "views/TableView/MyTableView.h"

#include "model/prefs/Preferences.h"
#include "model/prefs/States.h"
#include "views/TableView/TableColumns.h"
#include "views/TableView/TableDataSource.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>

#include <algorithm>
#include <map>

MyTableView::MyTableView(States* states, QWidget* parent)
    : QTableView(parent)
    , m_states(states)
{
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setShowGrid(false);
    setWordWrap(false);
    setTextElideMode(Qt::ElideMiddle);
    setCornerButtonEnabled(false);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setAlternatingRowColors(Preferences::shared().alternatingTableBackground());
    setIconSize(QSize(16, 16));
    setFrameShape(QFrame::NoFrame);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Lifts the header's own minimum, which could otherwise keep rows taller than updateRowHeight
    // asks for.
    verticalHeader()->setMinimumSectionSize(1);
    QHeaderView* header = horizontalHeader();
    header->setSectionsMovable(true);
    header->setSectionsClickable(true);
    header->setSortIndicatorShown(true);
    header->setHighlightSections(false);
    header->setStretchLastSection(false);
    header->setMinimumSectionSize(int(minimumColumnWidth));
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    header->setContextMenuPolicy(Qt::CustomContextMenu);
    header->setTextElideMode(Qt::ElideRight);
    // Hiding or showing a section also resizes it to or from zero, so this one connection reports
    // those changes too.
    connect(header, &QHeaderView::sectionResized, this, [this] {
        if (!m_applying)
            emit columnLayoutChanged();
    });
    connect(header, &QHeaderView::sectionMoved, this, [this] {
        if (!m_applying)
            emit columnLayoutChanged();
    });
    connect(this, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
        if (index.isValid())
            emit openRequested(index.row());
    });
    updateRowHeight();
}

void MyTableView::updateRowHeight()
{
    Preferences& preferences = Preferences::shared();
    const double iconSide = 16 + preferences.tableIconSize();
    // The desktop's font, grown or shrunk by the font-size setting.
    QFont table = QApplication::font(this);
    // The sum starts from the application's font, not the view's present one, so repeated calls do
    // not add up. The result never falls below 6 points.
    table.setPointSizeF(std::max(6.0, table.pointSizeF() + preferences.fontSize()));
    setFont(table);
    setIconSize(QSize(int(iconSide), int(iconSide)));
    const int textHeight = QFontMetrics(table).height();
    const double height = std::max({preferences.tableIconSize() - 2, preferences.fontSize() * 1.5, 0.0}) + 23
        + preferences.tableGap();
    // The tallest of three needs wins. With icon size 0, font size 0 and gap 0 the settings ask
    // for 23, the icon for 16 + 4 = 20, and the text for its height + 6. With icon size 16 they
    // ask for 14 + 23 = 37 and 32 + 4 = 36.
    verticalHeader()->setDefaultSectionSize(std::max({int(height), textHeight + 6, int(iconSide) + 4}));
}

void MyTableView::applyColumnSettings(const ColumnSettingsMap& settings)
{
    m_applying = true;
    QHeaderView* header = horizontalHeader();
    const QList<ColumnProperties>& columns = standardColumns();
    // Orders as stored, each used once; columns without one keep their default place after them.
    std::map<qint64, int> byOrder;
    for (int column = 0; column < columns.size(); ++column) {
        const ColumnProperties& properties = columns[column];
        const auto stored = settings.constFind(properties.id);
        double width = properties.width;
        bool hidden = properties.isHidden;
        if (stored != settings.cend()) {
            width = stored->width <= minimumColumnWidth ? 100 : stored->width;
            hidden = stored->isHidden;
            if (!byOrder.contains(stored->order))
                byOrder.emplace(stored->order, column);
        }
        header->resizeSection(column, int(width));
        // The Containing Folder column ignores its stored visibility: it shows only during a
        // search or query, and stays hidden without states.
        if (properties.id != u"folder")
            header->setSectionHidden(column, hidden);
        else
            header->setSectionHidden(
                column, !(m_states && (m_states->isSearching() || m_states->isQuerying)));
    }
    QList<int> order;
    for (const auto& [stored, column] : byOrder)
        order.append(column);
    // Each missing column goes in at its own index. If only column 5 has an order, [5] becomes [0,
    // 5], then [0, 1, 5], and ends in the default order.
    for (int column = 0; column < columns.size(); ++column) {
        if (!order.contains(column))
            order.insert(std::min<qsizetype>(column, order.size()), column);
    }
    // Works from left to right: positions before `visual` are final, so a move only shifts columns
    // that are still to be placed.
    for (int visual = 0; visual < order.size(); ++visual) {
        const int from = header->visualIndex(order[visual]);
        if (from != visual)
            header->moveSection(from, visual);
    }
    m_applying = false;
}

ColumnSettingsMap MyTableView::columnSettings() const
{
    ColumnSettingsMap settings;
    const QHeaderView* header = horizontalHeader();
    const QList<ColumnProperties>& columns = standardColumns();
    for (int column = 0; column < columns.size(); ++column) {
        ColumnSettings entry;
        entry.isHidden = header->isSectionHidden(column);
        // A hidden section reports size 0, so the default width is stored in its place.
        entry.width = entry.isHidden ? columns[column].width : header->sectionSize(column);
        entry.order = header->visualIndex(column);
        settings.insert(columns[column].id, entry);
    }
    return settings;
}

void MyTableView::keyPressEvent(QKeyEvent* event)
{
    // Control+Down is caught before the base class, which would move the current row instead.
    // Without a valid current row the keys go to the base class.
    const bool open = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter
        || (event->key() == Qt::Key_Down && event->modifiers().testFlag(Qt::ControlModifier));
    if (open && currentIndex().isValid()) {
        emit openRequested(currentIndex().row());
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}
