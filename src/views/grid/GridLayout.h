#pragma once

#include "views/common/IndexPath.h"

#include <QRectF>
#include <QSizeF>

#include <optional>
#include <utility>
#include <vector>

// The geometry of the icon grid: items of one size fill a row from left to right (right to left in a
// right-to-left interface), then the next row below; each group is a section that starts a new row
// under its header. Pure arithmetic over the sections' item counts, so 100,000 items lay out, and lay
// out again at another width or icon size, without an object per item.
class GridLayout
{
public:
    using IndexPath = ::IndexPath;

    struct Input
    {
        double viewportWidth = 0;
        QSizeF itemSize {96, 113};
        // The smallest gap between items of a row and between rows.
        double spacing = 12;
        // Around each section's items, on all four sides.
        double inset = 16;
        // Above each section when grouped; 0 when not.
        double headerHeight = 0;
        bool rightToLeft = false;
        // Kept free for a scroll bar about to come, on its side of the view (taken back, when negative,
        // from one about to go): the items stand where they will once it came.
        double scrollBarWidth = 0;
        std::vector<int> sectionCounts;
    };

    struct Section
    {
        // Where the section (its header first) begins and ends.
        double top = 0;
        double bottom = 0;
        int count = 0;
        int rows = 0;
    };

    void prepare(Input input);

    const Input& input() const { return m_input; }
    int columnCount() const { return m_columns; }
    // The gap between the items of a row: the spacing, widened so that full rows reach both insets.
    double columnGap() const { return m_columnGap; }
    QSizeF contentSize() const { return {m_input.viewportWidth, m_contentHeight}; }
    const std::vector<Section>& sections() const { return m_sections; }

    std::optional<QRectF> itemRect(IndexPath path) const;
    std::optional<QRectF> headerRect(int section) const;
    // The header as drawn with the content scrolled to `scrollY`: held at the top of the view while its
    // section shows, pushed up by the end of its section.
    std::optional<QRectF> pinnedHeaderRect(int section, double scrollY) const;
    // The item whose frame holds the point; none between items.
    std::optional<IndexPath> itemAt(QPointF point) const;
    // The items whose frames meet the rectangle, as runs of one section each, in display order.
    struct Run
    {
        int section = 0;
        int firstItem = 0;
        int count = 0;
    };
    std::vector<Run> itemsIn(const QRectF& rect) const;
    // The sections whose extent meets [top, bottom).
    std::pair<int, int> sectionsIn(double top, double bottom) const;
    // The row and column of an item inside its section.
    std::pair<int, int> rowAndColumn(int item) const { return {item / m_columns, item % m_columns}; }

    // The scroll position that keeps `intendedY` after a relayout: never past the end, never negative.
    double clampedScrollY(double intendedY, double viewportHeight) const;

private:
    double columnX(int column) const;
    double rowsTop(int section) const;

    Input m_input;
    std::vector<Section> m_sections;
    int m_columns = 1;
    double m_columnGap = 0;
    double m_contentHeight = 0;
};
