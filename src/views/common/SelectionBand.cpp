#include "views/common/SelectionBand.h"

#include "model/prefs/PaletteColors.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QItemSelectionModel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

namespace {

// How far the view scrolls at each step while the pointer is held beyond its edge.
constexpr int bandScrollStepPixels = 20;

} // namespace

SelectionBand::SelectionBand(QAbstractItemView* view, Sources sources)
    : QObject(view)
    , m_view(view)
    , m_sources(std::move(sources))
    , m_viewport(view->viewport())
{
    m_scrollTimer.setInterval(30);
    connect(&m_scrollTimer, &QTimer::timeout, this, &SelectionBand::scrollStep);
    m_viewport->installEventFilter(this);
    // Scrolled under a still pointer (by the wheel or by the band itself), the band grows with the
    // content.
    for (QScrollBar* bar : {view->verticalScrollBar(), view->horizontalScrollBar()})
        connect(bar, &QScrollBar::valueChanged, this, [this] {
            if (m_dragging)
                move(m_viewportPointer);
        });
}

bool SelectionBand::eventFilter(QObject* watched, QEvent* event)
{
    // Compared as pointers only: a view being destroyed still sends events to its viewport.
    if (watched != m_viewport)
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* press = static_cast<QMouseEvent*>(event);
        const QPoint point = press->position().toPoint();
        m_origin.reset();
        // The view handles the press too: a click on empty space clears, one on a row selects it.
        if (press->button() == Qt::LeftButton && m_sources.startsAt(point))
            this->press(point, press->modifiers().testFlag(Qt::ControlModifier));
        return false;
    }
    case QEvent::MouseMove: {
        auto* moved = static_cast<QMouseEvent*>(event);
        if (!m_origin || !moved->buttons().testFlag(Qt::LeftButton))
            return false;
        move(moved->position().toPoint());
        return true;
    }
    case QEvent::MouseButtonRelease:
        // A band drawn is no click: the view never hears of its release.
        return static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton && release();
    default:
        return false;
    }
}

void SelectionBand::press(const QPoint& viewportPoint, bool adding)
{
    m_origin = viewportPoint + m_sources.offset();
    m_pointer = *m_origin;
    m_viewportPointer = viewportPoint;
    m_dragging = false;
    m_before = adding && m_view->selectionModel() ? m_view->selectionModel()->selection() : QItemSelection();
    m_applied.reset();
}

void SelectionBand::move(const QPoint& viewportPoint)
{
    m_viewportPointer = viewportPoint;
    m_pointer = viewportPoint + m_sources.offset();
    if (!m_dragging && (m_pointer - *m_origin).manhattanLength() < QApplication::startDragDistance())
        return;
    m_dragging = true;
    select();
    m_view->viewport()->update();
    const int margin = m_view->autoScrollMargin();
    const bool nearEdge
        = !m_view->viewport()->rect().adjusted(margin, margin, -margin, -margin).contains(viewportPoint);
    if (nearEdge && !m_scrollTimer.isActive())
        m_scrollTimer.start();
    else if (!nearEdge)
        m_scrollTimer.stop();
}

bool SelectionBand::release()
{
    m_scrollTimer.stop();
    const bool drawn = m_dragging;
    m_origin.reset();
    m_dragging = false;
    m_before.clear();
    m_applied.reset();
    if (drawn)
        m_view->viewport()->update();
    return drawn;
}

void SelectionBand::scrollStep()
{
    if (!m_dragging) {
        m_scrollTimer.stop();
        return;
    }
    const QRect area = m_view->viewport()->rect();
    const int margin = m_view->autoScrollMargin();
    const auto stepOf = [&](int at, int low, int high) {
        return at < low + margin ? -bandScrollStepPixels : at > high - margin ? bandScrollStepPixels : 0;
    };
    QScrollBar* vertical = m_view->verticalScrollBar();
    QScrollBar* horizontal = m_view->horizontalScrollBar();
    const int verticalBefore = vertical->value();
    const int horizontalBefore = horizontal->value();
    vertical->setValue(verticalBefore + stepOf(m_viewportPointer.y(), area.top(), area.bottom()));
    horizontal->setValue(horizontalBefore + stepOf(m_viewportPointer.x(), area.left(), area.right()));
    // At the end of the content the scrolling stops until the pointer moves again.
    if (vertical->value() == verticalBefore && horizontal->value() == horizontalBefore)
        m_scrollTimer.stop();
}

QRect SelectionBand::rect() const
{
    if (!m_origin || !m_dragging)
        return {};
    return QRect(*m_origin, m_pointer).normalized().translated(-m_sources.offset());
}

void SelectionBand::select()
{
    QItemSelectionModel* selection = m_view->selectionModel();
    if (!selection)
        return;
    QItemSelection wanted = m_before;
    wanted.merge(m_sources.itemsIn(rect()), QItemSelectionModel::Select);
    // The window hears of a change only when the band takes in or lets go of an item.
    if (m_applied && *m_applied == wanted)
        return;
    m_applied = wanted;
    selection->select(wanted, QItemSelectionModel::ClearAndSelect);
}

void SelectionBand::paint(QPainter& painter) const
{
    const QRect band = rect();
    if (band.isEmpty())
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    const QColor colour = themeColor();
    QColor fill = colour;
    fill.setAlphaF(0.2f);
    painter.setPen(QPen(colour, 1));
    painter.setBrush(fill);
    painter.drawRect(band.adjusted(0, 0, -1, -1));
    painter.restore();
}

QItemSelection SelectionBand::itemRows(const QAbstractItemModel& model, int first, int last)
{
    QItemSelection rows;
    int runStart = -1;
    for (int row = first; row <= last + 1; ++row) {
        const bool item = row <= last && (model.index(row, 0).flags() & Qt::ItemIsSelectable);
        if (item && runStart < 0)
            runStart = row;
        if (!item && runStart >= 0) {
            rows.select(model.index(runStart, 0), model.index(row - 1, model.columnCount() - 1));
            runStart = -1;
        }
    }
    return rows;
}
