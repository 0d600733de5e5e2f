/*
 * Turns section item counts, an item size and a viewport width into rectangles, and points back
 * into items. prepare() has to run first: it fixes the column count, the gap and each section's
 * top and bottom, which the queries then only read. All places are in content coordinates, so
 * callers subtract the scroll position themselves. Sections follow one another without gaps in
 * ascending order, which lets sectionsIn() search by halving; itemsIn() builds on that, and
 * itemAt() on itemsIn().
 */
#include "views/grid/GridLayout.h"

#include <algorithm>
#include <cmath>

void GridLayout::prepare(Input input)
{
    m_input = std::move(input);
    const Input& in = m_input;
    const double w = std::max(in.itemSize.width(), 1.0);
    const double available = std::max(in.viewportWidth - in.scrollBarWidth - 2 * in.inset, 0.0);
    // N columns need N widths but N - 1 gaps, hence the one spacing added above. With a viewport
    // of 1000, insets of 16, items of 96 and spacing 12: (968 + 12) / 108 gives 9 columns, and the
    // gap below widens to (968 - 864) / 8 = 13. At least one column stays, since rows are found by
    // dividing by it.
    m_columns = std::max(int(std::floor((available + in.spacing) / (w + in.spacing))), 1);
    m_columnGap = m_columns > 1 ? std::max((available - w * m_columns) / (m_columns - 1), in.spacing) : 0;

    m_sections.clear();
    m_sections.reserve(in.sectionCounts.size());
    double y = 0;
    for (const int count : in.sectionCounts) {
        Section section;
        section.top = y;
        section.count = std::max(count, 0);
        section.rows = (section.count + m_columns - 1) / m_columns;
        const double rowsHeight
            = section.rows > 0 ? section.rows * in.itemSize.height() + (section.rows - 1) * in.spacing : 0;
        // A section without items still takes its header and both insets.
        section.bottom = y + in.headerHeight + in.inset * 2 + rowsHeight;
        y = section.bottom;
        m_sections.push_back(section);
    }
    m_contentHeight = y;
}

double GridLayout::columnX(int column) const
{
    const double w = m_input.itemSize.width();
    const double fromLeading = m_input.inset + column * (w + m_columnGap);
    return m_input.rightToLeft ? m_input.viewportWidth - fromLeading - w : fromLeading;
}

double GridLayout::rowsTop(int section) const
{
    return m_sections[size_t(section)].top + m_input.headerHeight + m_input.inset;
}

std::optional<QRectF> GridLayout::itemRect(IndexPath path) const
{
    if (path.section < 0 || path.section >= int(m_sections.size()) || path.item < 0
        || path.item >= m_sections[size_t(path.section)].count)
        return std::nullopt;
    const auto [row, column] = rowAndColumn(path.item);
    const double y = rowsTop(path.section) + row * (m_input.itemSize.height() + m_input.spacing);
    return QRectF(QPointF(columnX(column), y), m_input.itemSize);
}

std::optional<QRectF> GridLayout::headerRect(int section) const
{
    if (m_input.headerHeight <= 0 || section < 0 || section >= int(m_sections.size()))
        return std::nullopt;
    return QRectF(0, m_sections[size_t(section)].top, m_input.viewportWidth, m_input.headerHeight);
}

std::optional<QRectF> GridLayout::pinnedHeaderRect(int section, double scrollY) const
{
    std::optional<QRectF> rect = headerRect(section);
    if (!rect)
        return std::nullopt;
    const Section& s = m_sections[size_t(section)];
    // With a header of 24 and a section from 0 to 300, a scroll of 290 puts the header at 276, so
    // 10 points still show. The inner max keeps the upper bound from falling below the lower one,
    // which std::clamp() requires.
    const double y = std::clamp(scrollY, s.top, std::max(s.top, s.bottom - m_input.headerHeight));
    rect->moveTop(y);
    return rect;
}

std::pair<int, int> GridLayout::sectionsIn(double top, double bottom) const
{
    const auto first = std::partition_point(
        m_sections.begin(), m_sections.end(), [top](const Section& s) { return s.bottom <= top; });
    const auto last = std::partition_point(
        first, m_sections.end(), [bottom](const Section& s) { return s.top < bottom; });
    return {int(first - m_sections.begin()), int(last - m_sections.begin())};
}

std::vector<GridLayout::Run> GridLayout::itemsIn(const QRectF& rect) const
{
    std::vector<Run> runs;
    const double w = m_input.itemSize.width();
    const double h = m_input.itemSize.height();
    const double pitch = h + m_input.spacing;
    // The columns whose frames meet the rectangle's horizontal extent.
    int firstColumn = m_columns, lastColumn = -1;
    for (int c = 0; c < m_columns; ++c) {
        const double x = columnX(c);
        if (x < rect.right() && x + w > rect.left()) {
            firstColumn = std::min(firstColumn, c);
            lastColumn = std::max(lastColumn, c);
        }
    }
    if (lastColumn < 0)
        return runs;
    const auto [begin, end] = sectionsIn(rect.top(), rect.bottom());
    for (int s = begin; s < end; ++s) {
        const Section& section = m_sections[size_t(s)];
        if (section.rows == 0)
            continue;
        const double top = rowsTop(s);
        const int firstRow = std::clamp(int(std::floor((rect.top() - top) / pitch)), 0, section.rows - 1);
        const int lastRow = std::clamp(int(std::floor((rect.bottom() - top) / pitch)), 0, section.rows - 1);
        for (int row = firstRow; row <= lastRow; ++row) {
            const double y = top + row * pitch;
            // The row numbers come from whole pitches, so a rectangle lying only in the gap under
            // a row still names that row.
            if (y >= rect.bottom() || y + h <= rect.top())
                continue;
            const int first = row * m_columns + firstColumn;
            // The last row may be short: 10 items in 9 columns leave only item 9 there, and a
            // rectangle from column 3 on would start at 12, so no run is added.
            const int last = std::min(row * m_columns + lastColumn, section.count - 1);
            if (first <= last)
                runs.push_back({s, first, last - first + 1});
        }
    }
    return runs;
}

std::optional<GridLayout::IndexPath> GridLayout::itemAt(QPointF point) const
{
    // The tiny extent lets a point exactly on a frame's left or top edge meet it; contains() then
    // decides.
    for (const Run& run : itemsIn(QRectF(point, QSizeF(0.01, 0.01)))) {
        for (int i = 0; i < run.count; ++i) {
            const IndexPath path {run.section, run.firstItem + i};
            if (const auto rect = itemRect(path); rect && rect->contains(point))
                return path;
        }
    }
    return std::nullopt;
}

double GridLayout::clampedScrollY(double intendedY, double viewportHeight) const
{
    return std::clamp(intendedY, 0.0, std::max(m_contentHeight - viewportHeight, 0.0));
}
