#pragma once

#include "model/archives/ArchiveItem.h"

#include <QPointer>
#include <QWidget>

class ArchiveController;
class ArchiveOutlineView;
class ArchiveDataSource;
class EntryList;
class States;

// The host of the archive browser in the file area: hands each listing of the window's archive, the
// window's sort options and selection to its controller, and the user's selection back to the window.
// Main thread.
class ArchiveView : public QWidget
{
    Q_OBJECT

public:
    ArchiveView(States* global, EntryList* list, QWidget* parent = nullptr);

    ArchiveController* controller() const { return m_controller; }
    ArchiveOutlineView* outline() const;
    ArchiveDataSource* model() const;
    // Raises the reload counter: the next pass reloads the rows although the entries are the same.
    void raiseUpdater();

private:
    void update();

    QPointer<States> m_global;
    QPointer<EntryList> m_list;
    ArchiveController* m_controller = nullptr;
    qint64 m_updater = 0;
    // The window's archive sort key and order at the last pass.
    std::pair<int, int> m_lastSorting {-1, -1};
};
