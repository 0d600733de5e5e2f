#pragma once

#include "views/common/IndexPath.h"

#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <functional>
#include <optional>
#include <vector>

// The geometry of the list view: items fill a column from top to bottom, then the next column to the
// right (to the left in a right-to-left interface); each column is as wide as its widest item, and a
// group starts a column of its own under its header. Pure arithmetic over item counts and widths, so
// a folder of 100,000 items lays out without an object per item.
class ColumnFlowLayout
{
public:
    using IndexPath = ::IndexPath;

    struct Column
    {
        int section = 0;
        int firstItem = 0;
        int count = 0;
        double x = 0;
        double width = 0;
        bool isSectionStart = false;
        // False while an item of the column is not measured yet: its width is then an estimate.
        bool measured = true;
    };

    struct Input
    {
        double viewportWidth = 0;
        double viewportHeight = 0;
        double itemHeight = 20;
        // The smallest vertical gap between rows, and the gap between columns.
        double minimumLineSpacing = 1.5;
        double columnGap = 16;
        double inset = 12;
        // Above 0 when grouped: the header's height with 4 points of gap below it.
        double headerHeight = 0;
        bool rightToLeft = false;
        std::optional<double> fixedItemWidth;
        std::vector<int> sectionCounts;
        // The width an item asks for, below 0 while not measured yet; not asked when the width is fixed.
        std::function<double(IndexPath)> preferredWidth;
        // No item is measured yet: prepare asks for no width (the rows of a large folder that grew
        // are laid out without a call per item); remeasure asks as usual.
        bool nothingMeasured = false;
        // The width of a column not measured yet while no column is: later ones take the measured
        // columns' mean width.
        double estimatedWidth = 200;
    };

    void prepare(Input input);
    // Reads the widths of the columns [begin, end) again (their items were measured since) and places
    // every column anew.
    void remeasure(int begin, int end);
    // Whether every column is measured.
    bool isMeasured() const { return m_unmeasured == 0; }
    // The edge of a column that measuring it leaves in place: the leading one.
    double leadingEdge(int column) const;

    const std::vector<Column>& columns() const { return m_columns; }
    int itemsPerColumn() const { return m_itemsPerColumn; }
    double lineSpacing() const { return m_lineSpacing; }
    QSizeF contentSize() const { return {m_contentWidth, m_availableHeight}; }

    // The column (an index into `columns()`) and row of an item; none outside.
    std::optional<std::pair<int, int>> columnForItem(IndexPath path) const;
    std::optional<QRectF> itemRect(IndexPath path) const;
    std::optional<QRectF> headerRect(int section) const;
    // The item whose frame holds the point; none between items.
    std::optional<IndexPath> itemAt(QPointF point) const;
    // The first and one past the last column whose horizontal extent meets [left, right).
    std::pair<int, int> columnsIn(double left, double right) const;
    double rowTop(int row) const { return m_topInset + m_input.headerHeight + m_rowPitch * row; }

    // Left or Right from `from`: the item at `row` of the neighbouring column (`direction` +1 the next,
    // -1 the previous), its last item when that column is shorter; past a group's first or last column
    // into the nearest group that holds items; none past the ends. `rows` is the items per column.
    static std::optional<IndexPath> horizontalNeighbour(
        const std::vector<int>& sectionCounts, int rows, IndexPath from, int direction, int row);

private:
    double itemWidth(IndexPath path) const;
    void measureColumn(size_t index);
    void placeColumns();

    Input m_input;
    std::vector<Column> m_columns;
    std::vector<int> m_firstColumnOfSection;
    // The widest measured item of each column.
    std::vector<double> m_measuredWidths;
    int m_unmeasured = 0;
    int m_itemsPerColumn = 1;
    double m_lineSpacing = 0;
    double m_availableHeight = 0;
    double m_contentWidth = 0;
    double m_topInset = 0;
    double m_rowPitch = 0;
};
