#pragma once

#include "views/common/FileViewLayers.h"

#include <QPointer>
#include <QWidget>

class FileRowModel;
class FilesEmptyState;
class LoadingIndicator;
class States;
class TableController;
class TargetBorderView;

// The host of the table presentation: the table over the window's rows, with the empty
// area laid over it when nothing is listed, and the loading indicator while a slow load runs (the
// window's item count is −1). Main thread.
class FilesTableView : public QWidget
{
    Q_OBJECT

public:
    FilesTableView(States* states, FileRowModel* rows, QWidget* parent = nullptr);

    TableController* controller() const { return m_controller; }
    FilesEmptyState* emptyState() const { return m_layers.emptyState(); }
    LoadingIndicator* loadingIndicator() const { return m_layers.loadingIndicator(); }
    TargetBorderView* targetBorder() const { return m_layers.border(); }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void placeLayers();
    void updateLayers();

    QPointer<States> m_states;
    QPointer<FileRowModel> m_rows;
    TableController* m_controller;
    FileViewLayers m_layers;
};
