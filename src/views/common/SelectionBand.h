#pragma once

#include <QItemSelection>
#include <QObject>
#include <QPoint>
#include <QRect>
#include <QTimer>

#include <functional>
#include <optional>

class QAbstractItemModel;
class QAbstractItemView;
class QPainter;

// The rubber band of a file view: a press where the view lets a band start and a drag draw a
// translucent rectangle from the press to the pointer and select the items it meets, added to those
// selected before when the press held Ctrl. The rectangle is kept in content coordinates, so it
// grows as the view scrolls; held near an edge, the view scrolls on. The band takes the viewport's
// mouse events from the press on; a press that never moves far is the view's click. Main thread.
class SelectionBand : public QObject
{
    Q_OBJECT

public:
    struct Sources
    {
        // The view's scroll offset (content = viewport + offset).
        std::function<QPoint()> offset;
        // The rows a viewport rectangle meets.
        std::function<QItemSelection(const QRect&)> itemsIn;
        // Whether a press at a viewport point starts a band rather than a click or a drag of items.
        std::function<bool(const QPoint&)> startsAt;
    };

    SelectionBand(QAbstractItemView* view, Sources sources);

    bool isPressed() const { return m_origin.has_value(); }
    // Whether the band is being drawn.
    bool isDragging() const { return m_dragging; }
    // The band in viewport coordinates; empty while none is drawn.
    QRect rect() const;
    // Draws the band over the view's items; the views call it last in their painting.
    void paint(QPainter& painter) const;

    // Whole rows from `first` to `last` of a model whose group headers cannot be selected: the runs of
    // items between them.
    static QItemSelection itemRows(const QAbstractItemModel& model, int first, int last);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void press(const QPoint& viewportPoint, bool adding);
    void move(const QPoint& viewportPoint);
    bool release();
    void select();
    // One step of scrolling towards the pointer while it is held near an edge.
    void scrollStep();

    QAbstractItemView* m_view;
    Sources m_sources;
    QObject* m_viewport;
    std::optional<QPoint> m_origin;
    QPoint m_pointer;
    QPoint m_viewportPointer;
    bool m_dragging = false;
    QItemSelection m_before;
    std::optional<QItemSelection> m_applied;
    QTimer m_scrollTimer;
};
