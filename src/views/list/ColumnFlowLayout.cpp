/*
 * Turns item counts and widths into the places of columns, rows and headers. prepare() has to come
 * first: it derives the rows per column from the height, cuts each section into columns, measures
 * them and places them. remeasure() renews the widths of a range and places everything again,
 * because one changed width shifts the columns after it. The queries only read these results, and
 * columnsIn() searches by halves, relying on columns standing in order of x. horizontalNeighbour()
 * needs no prepared layout.
 */
#include "views/list/ColumnFlowLayout.h"

#include <algorithm>
#include <cmath>

void ColumnFlowLayout::prepare(Input input)
{
    m_input = std::move(input);
    const Input& in = m_input;
    // With headers the first one starts at the very top, so the inset is kept at the bottom only.
    m_topInset = in.headerHeight > 0 ? 0 : in.inset;
    m_availableHeight = std::max(in.viewportHeight - m_topInset - in.inset, 0.0);
    const double h = in.itemHeight;
    // A column always has room for one row.
    const double usable = std::max(h, m_availableHeight - in.headerHeight);
    // The last row is charged a gap too: at 20 + 1.5 per row, 43 points hold two rows but 42 only
    // one.
    const int rows = int(std::floor(usable / (h + in.minimumLineSpacing)));
    m_itemsPerColumn = std::max(rows, 1);
    m_lineSpacing = in.minimumLineSpacing;
    // The rows spread over the height, unless that opens wide gaps: then they pack at the top.
    if (rows >= 2) {
        // 200 usable points hold 9 rows of 20 + 1.5, and the spread is (200 - 180) / 8 = 2.5, so
        // the last row ends exactly at 200. With 60 points and 2 rows it would be 20, so the
        // spacing stays 1.5. At least two rows also keep the divisor above zero.
        const double spread = (usable - h * m_itemsPerColumn) / (m_itemsPerColumn - 1);
        if (spread < 20)
            m_lineSpacing = spread;
    }
    m_rowPitch = h + m_lineSpacing;

    m_columns.clear();
    m_firstColumnOfSection.clear();
    for (int s = 0; s < int(in.sectionCounts.size()); ++s) {
        // Recorded for empty sections too. Counts 3, 0, 5 at two per column give 0, 2, 2: the
        // empty section points at a column of the next one, which lookups detect by comparing the
        // column's section.
        m_firstColumnOfSection.push_back(int(m_columns.size()));
        const int n = in.sectionCounts[s];
        for (int start = 0; start < n;) {
            const int count = std::min(n - start, m_itemsPerColumn);
            m_columns.push_back({s, start, count, 0, 0, start == 0});
            start += count;
        }
    }
    m_measuredWidths.assign(m_columns.size(), 0);
    m_unmeasured = 0;
    // A fixed width costs no call per item, so it is taken even when nothing is measured.
    const bool asksWidths = !in.nothingMeasured || in.fixedItemWidth;
    for (size_t c = 0; c < m_columns.size(); ++c) {
        if (asksWidths)
            measureColumn(c);
        else
            m_columns[c].measured = false;
        m_unmeasured += m_columns[c].measured ? 0 : 1;
    }
    placeColumns();
}

void ColumnFlowLayout::remeasure(int begin, int end)
{
    begin = std::max(begin, 0);
    end = std::min(end, int(m_columns.size()));
    for (int c = begin; c < end; ++c) {
        // The column's old state leaves the count before measureColumn() overwrites it, and the
        // new state enters after, so the count holds whichever way the column changes.
        m_unmeasured -= m_columns[size_t(c)].measured ? 0 : 1;
        measureColumn(size_t(c));
        m_unmeasured += m_columns[size_t(c)].measured ? 0 : 1;
    }
    if (begin < end)
        placeColumns();
}

void ColumnFlowLayout::measureColumn(size_t index)
{
    Column& column = m_columns[index];
    double widest = 0;
    column.measured = true;
    if (m_input.fixedItemWidth) {
        widest = *m_input.fixedItemWidth;
    } else {
        // One unmeasured item marks the whole column, but the loop goes on: the widest known item
        // still serves placeColumns() as a lower bound.
        for (int i = 0; i < column.count; ++i) {
            const double width = itemWidth({column.section, column.firstItem + i});
            if (width < 0)
                column.measured = false;
            else
                widest = std::max(widest, width);
        }
    }
    m_measuredWidths[index] = widest;
}

void ColumnFlowLayout::placeColumns()
{
    const Input& in = m_input;
    // With no columns the unsigned size() - 1 below would wrap around.
    if (m_columns.empty()) {
        m_contentWidth = in.viewportWidth;
        return;
    }
    double estimate = in.estimatedWidth;
    // Some columns must be measured, or the mean would divide by zero. Widths 100 and 125 give
    // 112.5, rounded up to 113; an unmeasured column with a known item of 150 still gets 150.
    if (m_unmeasured > 0 && m_unmeasured < int(m_columns.size())) {
        double sum = 0;
        for (size_t c = 0; c < m_columns.size(); ++c)
            sum += m_columns[c].measured ? m_measuredWidths[c] : 0;
        // Whole points, so that places stay whole as columns are measured.
        estimate = std::ceil(sum / double(int(m_columns.size()) - m_unmeasured));
    }
    double total = in.inset * 2 + in.columnGap * double(m_columns.size() - 1);
    for (size_t c = 0; c < m_columns.size(); ++c) {
        Column& column = m_columns[c];
        column.width = column.measured ? m_measuredWidths[c] : std::max(m_measuredWidths[c], estimate);
        total += column.width;
    }
    m_contentWidth = std::max(total, in.viewportWidth);
    // Right to left, x is the right edge of the next column. A single column of 100 in a viewport
    // of 300 with an inset of 12 runs from 188 to 288, so a short list keeps to the right.
    double x = in.rightToLeft ? m_contentWidth - in.inset : in.inset;
    for (Column& column : m_columns) {
        if (in.rightToLeft) {
            column.x = x - column.width;
            x -= column.width + in.columnGap;
        } else {
            column.x = x;
            x += column.width + in.columnGap;
        }
    }
}

double ColumnFlowLayout::leadingEdge(int column) const
{
    const Column& c = m_columns[size_t(column)];
    return m_input.rightToLeft ? c.x + c.width : c.x;
}

double ColumnFlowLayout::itemWidth(IndexPath path) const
{
    if (m_input.fixedItemWidth)
        return *m_input.fixedItemWidth;
    return m_input.preferredWidth ? m_input.preferredWidth(path) : 0;
}

std::optional<std::pair<int, int>> ColumnFlowLayout::columnForItem(IndexPath path) const
{
    if (path.section < 0 || path.section >= int(m_firstColumnOfSection.size()) || path.item < 0)
        return std::nullopt;
    // Only a section's last column can be short, so division finds the column. At 9 per column,
    // item 20 is in the section's third column, which starts at item 18, in row 2.
    const int index = m_firstColumnOfSection[path.section] + path.item / m_itemsPerColumn;
    // An item far past its section's end lands in another section's column or beyond the last one;
    // one just past it fails the row test below.
    if (index >= int(m_columns.size()) || m_columns[index].section != path.section)
        return std::nullopt;
    const int row = path.item - m_columns[index].firstItem;
    if (row >= m_columns[index].count)
        return std::nullopt;
    return std::pair(index, row);
}

std::optional<QRectF> ColumnFlowLayout::itemRect(IndexPath path) const
{
    const auto found = columnForItem(path);
    if (!found)
        return std::nullopt;
    const Column& column = m_columns[found->first];
    // An item not measured yet fills its column.
    const double own = itemWidth(path);
    const double w = own < 0 ? column.width : own;
    const double x = m_input.rightToLeft ? column.x + column.width - w : column.x;
    return QRectF(x, rowTop(found->second), w, m_input.itemHeight);
}

std::optional<QRectF> ColumnFlowLayout::headerRect(int section) const
{
    if (m_input.headerHeight <= 0 || section < 0 || section >= int(m_firstColumnOfSection.size()))
        return std::nullopt;
    const int index = m_firstColumnOfSection[section];
    // A section without items has no column and so no header.
    if (index >= int(m_columns.size()) || m_columns[index].section != section)
        return std::nullopt;
    const Column& column = m_columns[index];
    // The 4 points taken off are the gap above the first row, as rowTop() adds the full header
    // height.
    return QRectF(column.x, m_topInset, column.width, m_input.headerHeight - 4);
}

std::pair<int, int> ColumnFlowLayout::columnsIn(double left, double right) const
{
    if (m_input.rightToLeft) {
        // Columns stand right to left: x falls along the list.
        const auto first = std::partition_point(
            m_columns.begin(), m_columns.end(), [right](const Column& c) { return c.x >= right; });
        const auto last = std::partition_point(
            first, m_columns.end(), [left](const Column& c) { return c.x + c.width > left; });
        return {int(first - m_columns.begin()), int(last - m_columns.begin())};
    }
    // For columns at 12 to 112 and 128 to 228, the range [112, 128) passes the first column and
    // stops before the second: the result is {1, 1}, which is empty.
    const auto first = std::partition_point(
        m_columns.begin(), m_columns.end(), [left](const Column& c) { return c.x + c.width <= left; });
    const auto last
        = std::partition_point(first, m_columns.end(), [right](const Column& c) { return c.x < right; });
    return {int(first - m_columns.begin()), int(last - m_columns.begin())};
}

std::optional<ColumnFlowLayout::IndexPath> ColumnFlowLayout::itemAt(QPointF point) const
{
    // The range is half open, so a point needs a sliver of width to meet a column. Between columns
    // the result is empty.
    const auto [begin, end] = columnsIn(point.x(), point.x() + 0.001);
    if (begin >= end || m_rowPitch <= 0)
        return std::nullopt;
    const Column& column = m_columns[begin];
    const double top = rowTop(0);
    if (point.y() < top)
        return std::nullopt;
    const int row = int(std::floor((point.y() - top) / m_rowPitch));
    if (row >= column.count)
        return std::nullopt;
    const IndexPath path {column.section, column.firstItem + row};
    const auto rect = itemRect(path);
    // The row came from the pitch, which includes the gap below it, and the column may be wider
    // than the item. This test rejects points in either space.
    if (!rect || !rect->contains(point))
        return std::nullopt;
    return path;
}

std::optional<IndexPath> ColumnFlowLayout::horizontalNeighbour(
    const std::vector<int>& sectionCounts, int rows, IndexPath from, int direction, int row)
{
    const int sections = int(sectionCounts.size());
    if (rows < 1 || from.section < 0 || from.section >= sections)
        return std::nullopt;
    const int count = sectionCounts[size_t(from.section)];
    const int column = from.item / rows + direction;
    if (column < 0) {
        for (int s = from.section - 1; s >= 0; --s) {
            // With 7 items in rows of 3, the last column starts at item 6; row 2 would be item 8,
            // so the last item, 6, is taken.
            if (const int n = sectionCounts[size_t(s)]; n > 0)
                return IndexPath {s, std::min(n - 1, ((n - 1) / rows) * rows + row)};
        }
        return std::nullopt;
    }
    // A column exists if its first item does: 7 items at 3 per column fill columns 0 to 2, and
    // column 3 would start at item 9.
    if (column * rows >= count) {
        for (int s = from.section + 1; s < sections; ++s) {
            if (const int n = sectionCounts[size_t(s)]; n > 0)
                return IndexPath {s, std::min(row, n - 1)};
        }
        return std::nullopt;
    }
    return IndexPath {from.section, std::min(column * rows + row, count - 1)};
}
