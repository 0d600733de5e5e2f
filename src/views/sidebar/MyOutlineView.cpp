#include "views/sidebar/MyOutlineView.h"

#include "model/dirs/DirTree.h"
#include "model/prefs/Preferences.h"
#include "model/prefs/States.h"
#include "model/utilities/StableHash.h"
#include "model/prefs/PaletteColors.h"
#include "views/sidebar/TreeViewController.h"
#include "views/sidebar/TreeViewDataSource.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QTimer>

MyOutlineView::MyOutlineView(QWidget* parent)
    : QTreeView(parent)
{
    setHeaderHidden(true);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setExpandsOnDoubleClick(true);
    setRootIsDecorated(true);
    setUniformRowHeights(false);
    setAnimated(false);
    setFrameShape(QFrame::NoFrame);
    setAttribute(Qt::WA_MacShowFocusRect, false);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(
        Preferences::shared().showTreeHScroll() ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    setIndentation(int(12 + Preferences::shared().fontSize() * 0.5));
    header()->setStretchLastSection(true);
    // The rows draw their own selection; the stock highlight would cover it.
    QPalette clear = palette();
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        clear.setColor(group, QPalette::Highlight, Qt::transparent);
        clear.setColor(group, QPalette::HighlightedText, clear.color(group, QPalette::Text));
    }
    clear.setColor(QPalette::Base, Qt::transparent);
    setPalette(clear);
    viewport()->setAutoFillBackground(false);
    connect(this, &QTreeView::expanded, this, &MyOutlineView::onExpanded);
    connect(this, &QTreeView::collapsed, this, &MyOutlineView::onCollapsed);
}

MyOutlineView::~MyOutlineView() = default;

TreeViewDataSource* MyOutlineView::dataSource() const
{
    return qobject_cast<TreeViewDataSource*>(model());
}

DirItemPtr MyOutlineView::nodeAt(const QModelIndex& index) const
{
    const TreeViewDataSource* source = dataSource();
    return source ? source->node(index) : nullptr;
}

void MyOutlineView::setIsShowingMenu(bool value)
{
    const bool changed = value != m_isShowingMenu;
    m_isShowingMenu = value;
    if (changed && affectedItem && dataSource()) {
        const QModelIndex index = dataSource()->indexOf(affectedItem);
        if (index.isValid())
            viewport()->update(visualRect(index).adjusted(-indentation() * 32, 0, width(), 0));
    }
}

void MyOutlineView::store(const QStringList& keys)
{
    m_expandedItemIds = keys;
    m_expandedSet = QSet<QString>(keys.begin(), keys.end());
}

void MyOutlineView::setExpandedItemIds(const QStringList& keys)
{
    store(keys);
    if (!Preferences::shared().shareTreeState() || m_isSyncingExpandedIds)
        return;
    std::vector<MyOutlineView*> peers;
    for (const auto& view : DirTree::shared().pruneOutlineViews()) {
        auto* other = dynamic_cast<TreeViewController*>(view.get());
        if (other && other->outlineView() != this && other->outlineView()->window() == window())
            peers.push_back(other->outlineView());
    }
    m_isSyncingExpandedIds = true;
    for (MyOutlineView* peer : peers)
        peer->m_isSyncingExpandedIds = true;
    for (MyOutlineView* peer : peers) {
        peer->setExpandedItemIds(keys);
        peer->reloadPreservingExpansion();
    }
    for (MyOutlineView* peer : peers)
        peer->m_isSyncingExpandedIds = false;
    m_isSyncingExpandedIds = false;
}

void MyOutlineView::inheritExpandedItemIds()
{
    if (!Preferences::shared().shareTreeState() || !m_expandedItemIds.isEmpty())
        return;
    for (const auto& view : DirTree::shared().pruneOutlineViews()) {
        auto* other = dynamic_cast<TreeViewController*>(view.get());
        if (other && other->outlineView() != this && other->outlineView()->window() == window()
            && !other->outlineView()->expandedItemIds().isEmpty()) {
            store(other->outlineView()->expandedItemIds());
            return;
        }
    }
}

void MyOutlineView::reloadPreservingExpansion()
{
    TreeViewDataSource* source = dataSource();
    if (!source)
        return;
    source->isDraggingFavorite = false;
    const QSet<QString> wanted(m_expandedItemIds.begin(), m_expandedItemIds.end());
    // Collapse what is expanded but not wanted, walking only the reported rows.
    std::vector<QModelIndex> toCollapse;
    std::function<void(const QModelIndex&)> walk = [&](const QModelIndex& parent) {
        if (!source->hasReportedChildren(parent))
            return;
        const int rows = source->rowCount(parent);
        for (int row = 0; row < rows; ++row) {
            const QModelIndex index = source->index(row, 0, parent);
            if (!isExpanded(index))
                continue;
            if (!wanted.contains(source->node(index)->key()))
                toCollapse.push_back(index);
            else
                walk(index);
        }
    };
    walk({});
    const QStringList keep = m_expandedItemIds;
    for (const QModelIndex& index : toCollapse)
        collapse(index);
    store(keep);
    for (const QString& key : keep) {
        const DirItemPtr node = findDirItem(DirTree::shared().allData, stableUUIDForString(key));
        if (!node)
            continue;
        const QModelIndex index = source->indexOf(node);
        if (index.isValid() && !isExpanded(index))
            expand(index);
    }
    store(keep);
    clampScrollPosition();
}

void MyOutlineView::clampScrollPosition()
{
    QTimer::singleShot(0, this, [this] {
        QScrollBar* bar = verticalScrollBar();
        if (bar->value() > bar->maximum())
            bar->setValue(bar->maximum());
    });
}

void MyOutlineView::onExpanded(const QModelIndex& index)
{
    const DirItemPtr node = nodeAt(index);
    if (!node)
        return;
    if (!m_expandedItemIds.contains(node->key())) {
        QStringList keys = m_expandedItemIds;
        keys << node->key();
        setExpandedItemIds(keys);
    }
    emit nodeExpanded(node);
}

void MyOutlineView::onCollapsed(const QModelIndex& index)
{
    const DirItemPtr node = nodeAt(index);
    if (!node)
        return;
    const QString key = node->key();
    const QString below = key + QLatin1Char('/');
    QStringList kept;
    for (const QString& entry : m_expandedItemIds) {
        if (entry != key && !entry.startsWith(below))
            kept << entry;
    }
    if (kept != m_expandedItemIds)
        setExpandedItemIds(kept);
    clampScrollPosition();
    emit nodeCollapsed(node);
}

QColor MyOutlineView::themeColor() const
{
    const qint64 index = std::clamp<qint64>(Preferences::shared().themeColorIndex(), 0, 17);
    QColor color = paletteColors()[size_t(index)].current();
    if (!color.isValid() || color.alpha() == 0)
        color = QPalette().color(QPalette::Active, QPalette::Highlight);
    return color;
}

void MyOutlineView::drawRow(
    QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const DirItemPtr node = nodeAt(index);
    const double F = Preferences::shared().fontSize();
    const double G = Preferences::shared().treeGap();
    const QRect bounds = option.rect;
    const double height = bounds.height();
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const bool laterSection = !index.parent().isValid() && index.row() != 0;
    const double e = std::max(0.0, (height - (F + 23)) * 0.5 - G * 0.5);
    QRectF band = QRectF(bounds).adjusted(6, e, -6, -e);
    if (laterSection)
        band.translate(0, e > 0 ? 0 : 3);
    if (selectionModel() && selectionModel()->isSelected(index)) {
        QColor color = themeColor();
        QPainterPath shape;
        shape.addRoundedRect(band, 6, 6);
        if (hasFocus()) {
            color.setAlphaF(0.75);
            painter->fillPath(shape, color);
        } else {
            color.setAlphaF(0.5);
            painter->fillPath(shape, color);
            painter->setClipPath(shape);
            painter->setPen(QPen(color, 2));
            painter->drawPath(shape);
        }
    }
    if (m_isShowingMenu && node && affectedItem && node->chainId() == affectedItem->chainId()) {
        QColor border = themeColor();
        border.setAlphaF(0.5);
        painter->setClipping(false);
        painter->setPen(QPen(border, 2));
        painter->setBrush(Qt::NoBrush);
        painter->drawRoundedRect(band.adjusted(0, 1, 0, -1), 5, 5);
    }
    if (Preferences::shared().showIndentGuides() && node) {
        int level = 0;
        for (QModelIndex up = index.parent(); up.isValid(); up = up.parent())
            ++level;
        QColor guide = palette().color(QPalette::PlaceholderText);
        guide.setAlphaF(0.45);
        painter->setPen(QPen(guide, 1));
        const double a = 5 - F / 3;
        for (int l = 1; l <= level; ++l) {
            const double x = isRightToLeft() ? bounds.right() - a - indentation() * l
                                             : bounds.left() + a + indentation() * l;
            painter->drawLine(QPointF(x, bounds.top()), QPointF(x, bounds.bottom()));
        }
    }
    painter->restore();
    QTreeView::drawRow(painter, option, index);
}

void MyOutlineView::drawBranches(QPainter* painter, const QRect& rect, const QModelIndex& index) const
{
    const DirItemPtr node = nodeAt(index);
    if (!node || !model()->hasChildren(index))
        return;
    const double F = Preferences::shared().fontSize();
    const double s = F + 13;
    const QRect area = isRightToLeft()
        ? QRect(rect.right() - indentation() + 1, rect.top(), indentation(), rect.height())
        : QRect(rect.right() - indentation() + 1, rect.top(), indentation(), rect.height());
    const int shift = !index.parent().isValid() && index.row() != 0 ? 3 : 0;
    const QPointF centre(area.center().x() + 1, area.center().y() + shift + 1);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    QColor color = palette().color(QPalette::Active, QPalette::PlaceholderText);
    if (node->expandabilityPending) {
        // Whether it has children is still being found out: a dimmed bullet.
        color.setAlphaF(0.5);
        painter->setPen(Qt::NoPen);
        painter->setBrush(color);
        painter->drawEllipse(centre, s * 0.12, s * 0.12);
        painter->restore();
        return;
    }
    if (node->isPopulating())
        color.setAlphaF(0.35);
    const double half = s * 0.7 * 0.28;
    QPainterPath chevron;
    if (isExpanded(index)) {
        chevron.moveTo(centre.x() - half, centre.y() - half / 2);
        chevron.lineTo(centre.x(), centre.y() + half / 2);
        chevron.lineTo(centre.x() + half, centre.y() - half / 2);
    } else {
        const double dir = isRightToLeft() ? -1 : 1;
        chevron.moveTo(centre.x() - dir * half / 2, centre.y() - half);
        chevron.lineTo(centre.x() + dir * half / 2, centre.y());
        chevron.lineTo(centre.x() - dir * half / 2, centre.y() + half);
    }
    painter->setPen(QPen(color, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter->setBrush(Qt::NoBrush);
    painter->drawPath(chevron);
    painter->restore();
}

void MyOutlineView::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down)
        arrowPressed = true;
    QTreeView::keyPressEvent(event);
}

void MyOutlineView::keyReleaseEvent(QKeyEvent* event)
{
    QTreeView::keyReleaseEvent(event);
    if ((event->key() == Qt::Key_Up || event->key() == Qt::Key_Down) && !event->isAutoRepeat()) {
        arrowPressed = false;
        // The folder opens once the arrows settle.
        if (controller)
            QTimer::singleShot(250, controller, [this] {
                if (!arrowPressed && controller)
                    controller->announceSelection();
            });
    }
}

void MyOutlineView::focusInEvent(QFocusEvent* event)
{
    QTreeView::focusInEvent(event);
    isEditing = false;
    viewport()->update();
}

void MyOutlineView::focusOutEvent(QFocusEvent* event)
{
    QTreeView::focusOutEvent(event);
    viewport()->update();
}
