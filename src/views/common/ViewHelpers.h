#pragma once

#include <QImage>
#include <QWidget>

#include <functional>

class QAbstractItemView;
class QAbstractScrollArea;
class QModelIndex;
class QPainter;

// Shows or hides now the scroll bars of `area` that its content has come to need or no longer needs:
// Qt does it a turn after their range changed, which can come after a paint already asked for, and
// that frame shows the rows without the bar they need. Not from within a resize of the viewport or a
// paint, which Qt lays out around the bars itself.
void showOrHideScrollBarsNow(QAbstractScrollArea* area);

// The first descendant of `view` (never `view` itself) that `matches`, depth first, in child order.
QWidget* findSubview(const QWidget* view, const std::function<bool(QWidget*)>& matches);

// The first descendant that is a T (a widget class or an interface it implements).
template <typename T> T* findSubview(const QWidget* view)
{
    return dynamic_cast<T*>(
        findSubview(view, [](QWidget* widget) { return dynamic_cast<T*>(widget) != nullptr; }));
}

// The first descendant of `view`, depth first, whose class name contains "TabBar"; none when none.
QWidget* findTabBarView(QWidget* view);

// The icon of an opened item grows to `endScale` times the view's size and fades out over 0.25 s,
// above the view's window. Nothing when the view has no window. Main thread.
void playOpenZoomFade(const QImage& image, QWidget* view, double endScale);
// The same from a part of `view` (its own coordinates): a painted item that has no widget of its own.
void playOpenZoomFade(const QImage& image, QWidget* view, const QRect& frame, double endScale);

// Draws the style's keyboard focus frame around `rect` of `widget`, as the style frames a focused
// button: for what a widget paints itself (a path component, a rating star, a file view's current
// item).
void drawFocusFrame(QPainter& painter, const QWidget* widget, const QRect& rect);

// The horizontal alignment that puts a label's text at the leading side of `widget` by its layout
// direction, whichever direction the text itself reads in (a name that keeps its own direction
// would otherwise take its paragraph's side with it).
Qt::Alignment leadingAlignment(const QWidget& widget);

// A file view's reaction to a change of the rows [topLeft, bottomRight]: one row goes to `pass` (the
// view's QAbstractItemView::dataChanged); of more rows, only the row of an open rename field
// (`editing`, on the current row) does, the viewport is drawn again and a screen reader is told. Qt
// unites the rectangles of all changed rows, which lays out and walks every item: a long turn for a
// large folder.
void passChangedRows(QAbstractItemView& view, const QModelIndex& topLeft, const QModelIndex& bottomRight,
    bool editing, const std::function<void(const QModelIndex&, const QModelIndex&)>& pass);
