/*
 * Sizes a cloud of tag widgets and places them in wrapping rows. Hints, height and final geometry
 * all run itemSizes() through the static computeRows(), so the height that heightForWidth() gives
 * for a width is the one setGeometry() fills. Sizes in between carry the padding, which comes off
 * before a result leaves the layout. setTags() throws the widgets away and makes new ones through
 * the factory.
 */
#include "views/info/TagCloudView.h"

#include <cmath>
#include <limits>

namespace {

// Each item is padded by this much on every side; the cloud's own negative padding takes the outer
// half back, so items touch the cloud's edges and stand twice this apart.
constexpr int itemPadding = 3;

} // namespace

QList<FlowLayout::Row> FlowLayout::computeRows(const QList<QSizeF>& sizes, double maxWidth)
{
    QList<Row> rows;
    // Without this, the append after the loop would report one empty row for no items.
    if (sizes.isEmpty())
        return rows;
    Row current;
    for (int i = 0; i < sizes.size(); ++i) {
        const QSizeF& size = sizes[i];
        // A row takes its first item whatever its width, so a too wide item leaves no empty row
        // before it. At 100, widths 60 and 40 share a row and a following 10 wraps.
        if (!current.indices.isEmpty() && current.width + size.width() > maxWidth) {
            rows << current;
            current = Row {};
        }
        current.indices << i;
        current.width += size.width();
        current.height = std::max(current.height, size.height());
    }
    rows << current;
    return rows;
}

FlowLayout::FlowLayout(QWidget* parent)
    : QLayout(parent)
{
    setContentsMargins(0, 0, 0, 0);
}

FlowLayout::~FlowLayout()
{
    // Frees the layout items only; their widgets belong to the parent widget. takeAt() returning
    // null ends the loop.
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

void FlowLayout::addItem(QLayoutItem* item)
{
    m_items << item;
}

QLayoutItem* FlowLayout::takeAt(int index)
{
    if (index < 0 || index >= m_items.size())
        return nullptr;
    return m_items.takeAt(index);
}

QList<QSizeF> FlowLayout::itemSizes() const
{
    QList<QSizeF> sizes;
    for (QLayoutItem* item : m_items) {
        // An empty item, such as one for a hidden widget, keeps a zero entry so that row indices
        // still match m_items.
        if (item->isEmpty())
            sizes << QSizeF(0, 0);
        else
            sizes << QSizeF(item->sizeHint() + QSize(2 * itemPadding, 2 * itemPadding));
    }
    return sizes;
}

int FlowLayout::heightForWidth(int width) const
{
    // The outer padding of -3 on both sides gives the rows 6 more points than the cloud has.
    double height = 0;
    for (const Row& row : computeRows(itemSizes(), width + 2 * itemPadding))
        height += row.height;
    // Two rows of items 20 high come to 26 + 26 - 6 = 46: both items and one gap of 6. No items
    // would give -6, hence the floor at 0.
    return std::max(0, int(std::ceil(height)) - 2 * itemPadding);
}

QSize FlowLayout::sizeHint() const
{
    double width = 0;
    double height = 0;
    // Nothing wraps at an infinite width, so the hint is the cloud on a single line.
    for (const Row& row : computeRows(itemSizes(), std::numeric_limits<double>::infinity())) {
        width = std::max(width, row.width);
        height += row.height;
    }
    return QSize(std::max(0, int(std::ceil(width)) - 2 * itemPadding),
        std::max(0, int(std::ceil(height)) - 2 * itemPadding));
}

QSize FlowLayout::minimumSize() const
{
    // As narrow as its widest item; as high as the width it gets asks (heightForWidth).
    double width = 0;
    for (const QSizeF& size : itemSizes())
        width = std::max(width, size.width());
    return QSize(std::max(0, int(std::ceil(width)) - 2 * itemPadding), 0);
}

void FlowLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    // From a left edge of 0, rows start at -3 and the first item lands at 0. If it is 40 wide, x
    // advances by 46 and the next item lands at 46.
    const QRect bounds = rect.adjusted(-itemPadding, -itemPadding, itemPadding, itemPadding);
    const QList<QSizeF> sizes = itemSizes();
    double y = bounds.top();
    for (const Row& row : computeRows(sizes, bounds.width())) {
        double x = bounds.left();
        for (int index : row.indices) {
            const QSizeF& size = sizes[index];
            m_items[index]->setGeometry(QRect(int(x) + itemPadding, int(y) + itemPadding,
                int(size.width()) - 2 * itemPadding, int(size.height()) - 2 * itemPadding));
            x += size.width();
        }
        y += row.height;
    }
}

TagCloudView::TagCloudView(ItemFactory item, QWidget* parent)
    : QWidget(parent)
    , m_item(std::move(item))
    , m_layout(new FlowLayout(this))
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void TagCloudView::setTags(const QStringList& tags)
{
    if (tags == m_tags)
        return;
    m_tags = tags;
    while (QLayoutItem* item = m_layout->takeAt(0)) {
        // The layout item does not own its widget, so both are deleted. Pointers from itemFor() do
        // not outlive a changed list.
        delete item->widget();
        delete item;
    }
    for (const QString& tag : tags) {
        QWidget* widget = m_item(tag, this);
        // itemFor() finds the widget by this property.
        widget->setProperty("tag", tag);
        m_layout->addWidget(widget);
    }
    updateGeometry();
}

QWidget* TagCloudView::itemFor(const QString& tag) const
{
    for (int i = 0; i < m_layout->count(); ++i) {
        QWidget* widget = m_layout->itemAt(i)->widget();
        if (widget && widget->property("tag").toString() == tag)
            return widget;
    }
    return nullptr;
}
