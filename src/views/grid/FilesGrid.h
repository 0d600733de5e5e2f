#pragma once

#include "views/common/FileViewLayers.h"

#include <QPointer>
#include <QWidget>

#include <memory>

class FileList;
class FileRowModel;
class FilesEmptyState;
class LoadingIndicator;
class MyCollectionView;
class States;
class TargetBorderView;

// The host of the icon grid in the file area: the grid over the window's rows, with the empty area
// laid over it when nothing is listed, the loading indicator while a slow load runs, and the border
// shown while the folder itself is the target of a menu or a drop. Main thread.
class FilesGrid : public QWidget
{
    Q_OBJECT

public:
    FilesGrid(
        States* states, const std::shared_ptr<FileList>& list, FileRowModel* rows, QWidget* parent = nullptr);

    MyCollectionView* collectionView() const { return m_view; }
    FilesEmptyState* emptyState() const { return m_layers.emptyState(); }
    TargetBorderView* targetBorder() const { return m_layers.border(); }
    // The grid's update counter: every increase reloads the grid, even when its items are the same
    // ones (the listing's redraw counter grew). The grid reloads once soon after it is made.
    void increaseUpdater();
    int updater() const { return m_updater; }
    // The counter at the last reload.
    int lastUpdaterValue() const { return m_lastUpdaterValue; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void updateLayers();

    QPointer<States> m_states;
    std::shared_ptr<FileList> m_list;
    MyCollectionView* m_view;
    FileViewLayers m_layers;
    int m_updater = 0;
    int m_lastUpdaterValue = 0;
};
