#pragma once

#include <QHeaderView>

class ArchiveOutlineView;

// The archive outline's column header: movable, resizable columns of at least 40 points; a middle
// click on a column fits it to its widest content. Main thread.
class MyArchiveHeaderView : public QHeaderView
{
    Q_OBJECT

public:
    explicit MyArchiveHeaderView(ArchiveOutlineView* outline);

protected:
    void mousePressEvent(QMouseEvent* event) override;
};
