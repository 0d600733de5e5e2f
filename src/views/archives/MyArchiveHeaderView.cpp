/*
 * Configures a sortable, movable header and turns a middle press into a call on the outline that
 * is its parent, which does the fitting.
 */
#include "views/archives/MyArchiveHeaderView.h"

#include "views/archives/ArchiveOutlineView.h"

#include <QMouseEvent>
#include <QPointer>

MyArchiveHeaderView::MyArchiveHeaderView(ArchiveOutlineView* outline)
    : QHeaderView(Qt::Horizontal, outline)
{
    setSectionsMovable(true);
    setSectionsClickable(true);
    setSortIndicatorShown(true);
    setHighlightSections(false);
    setStretchLastSection(false);
    setMinimumSectionSize(40);
    setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setTextElideMode(Qt::ElideRight);
    setContextMenuPolicy(Qt::ActionsContextMenu);
}

void MyArchiveHeaderView::mousePressEvent(QMouseEvent* event)
{
    QHeaderView::mousePressEvent(event);
    if (event->button() != Qt::MiddleButton)
        return;
    // The index is -1 where no section lies, for example to the right of the last column, which is
    // not stretched to fill the width; such a press fits nothing.
    const int column = logicalIndexAt(event->position().toPoint());
    auto* outline = qobject_cast<ArchiveOutlineView*>(parentWidget());
    if (column < 0 || column >= count() || !outline)
        return;
    outline->fitColumnToContent(column);
}
