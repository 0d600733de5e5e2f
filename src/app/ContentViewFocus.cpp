#include "app/ContentView.h"

#include "app/ContentParts.h"
#include "app/MainToolbar.h"
#include "views/pathbar/StatusView.h"
#include "views/shelf/ShelfFlap.h"
#include "views/shelf/ShelfPanel.h"

#include <QScrollArea>
#include <QSplitter>
#include <QVBoxLayout>

#include <algorithm>

// The order Tab takes through a tab: its parts as they stand on screen.

namespace {

// Whether Tab stops at the widget itself: it takes the keyboard by Tab and hands it to no other.
bool isTabStop(const QWidget* widget)
{
    return (widget->focusPolicy() & Qt::TabFocus) && !widget->focusProxy() && widget->isEnabled()
        && widget->isVisible();
}

void collectTabStops(QWidget* widget, QList<QWidget*>& stops)
{
    if (!widget->isVisible() || !widget->isEnabled())
        return;
    // A scroll area of widgets (the info panel) is passed through to what it holds; any other widget
    // that takes the keyboard is one stop, whatever its children (a list's editor, a field's buttons).
    auto* area = qobject_cast<QScrollArea*>(widget);
    if (area && area->widget()) {
        collectTabStops(area->widget(), stops);
        return;
    }
    if (isTabStop(widget)) {
        stops.append(widget);
        return;
    }
    for (QObject* child : widget->children()) {
        if (child->isWidgetType() && !static_cast<QWidget*>(child)->isWindow())
            collectTabStops(static_cast<QWidget*>(child), stops);
    }
}

// The widgets of `root` Tab stops at, as they stand on screen: row by row from the top, each row in
// reading order. A row holds the widgets level with its first one: each one's middle within the
// other's height (a tall editor beside short buttons is a row of its own).
QList<QWidget*> tabStops(QWidget* root)
{
    QList<QWidget*> found;
    if (root)
        collectTabStops(root, found);
    struct Placed
    {
        QWidget* widget;
        QRect rect;
    };
    QList<Placed> placed;
    for (QWidget* widget : std::as_const(found))
        placed.append({widget, QRect(widget->mapTo(root, QPoint(0, 0)), widget->size())});
    std::stable_sort(placed.begin(), placed.end(),
        [](const Placed& a, const Placed& b) { return a.rect.center().y() < b.rect.center().y(); });
    const bool rightToLeft = root && root->layoutDirection() == Qt::RightToLeft;
    QList<QWidget*> stops;
    for (qsizetype start = 0; start < placed.size();) {
        const QRect& first = placed[start].rect;
        qsizetype end = start + 1;
        while (end < placed.size() && placed[end].rect.center().y() <= first.bottom()
            && placed[end].rect.top() <= first.center().y())
            ++end;
        std::stable_sort(
            placed.begin() + start, placed.begin() + end, [rightToLeft](const Placed& a, const Placed& b) {
                return rightToLeft ? a.rect.right() > b.rect.right() : a.rect.left() < b.rect.left();
            });
        for (qsizetype i = start; i < end; ++i)
            stops.append(placed[i].widget);
        start = end;
    }
    return stops;
}

} // namespace

QList<QWidget*> ContentView::focusParts() const
{
    // The toolbar, the sidebar, then the detail column from the top (the files and the info panel
    // side by side, then the shelf over them), and the path bar last when it lies along the bottom.
    QList<QWidget*> parts = tabStops(m_toolbar);
    parts += tabStops(m_sidebarColumn);
    for (int i = 0; i < m_detailLayout->count(); ++i) {
        QWidget* widget = m_detailLayout->itemAt(i)->widget();
        if (auto* beside = qobject_cast<QSplitter*>(widget)) {
            for (int j = 0; j < beside->count(); ++j)
                parts += tabStops(beside->widget(j));
            // The shelf's tab at their trailing edge, and its panel when open, lie over them.
            parts += tabStops(m_shelfFlap);
            parts += tabStops(m_shelfPanel);
        } else if (widget) {
            parts += tabStops(widget);
        }
    }
    if (m_pathBar->parentWidget() == this)
        parts += tabStops(m_pathBar);
    return parts;
}
