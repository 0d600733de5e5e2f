/*
 * Joins the window's options and an archive's entry list to one controller, which owns the outline
 * and its data source. A change of the list or of the window's options leads to the same pass,
 * `update`, which hands over the filtered entries, the reload counter and whether the sorting
 * differs from the last pass. The selection travels both ways outside that pass, through a
 * callback and a signal.
 */
#include "views/archives/ArchiveView.h"

#include "model/archives/EntryList.h"
#include "views/archives/ArchiveController.h"
#include "views/archives/ArchiveOutlineView.h"
#include "model/prefs/States.h"

#include <QVBoxLayout>

ArchiveView::ArchiveView(States* global, EntryList* list, QWidget* parent)
    : QWidget(parent)
    , m_global(global)
    , m_list(list)
{
    // The callback lives in the controller and may run when the window's options are already gone,
    // so it holds a guarded pointer instead of the raw one.
    QPointer<States> window(global);
    m_controller = new ArchiveController(
        list ? list->filtered : ArchiveItemList(),
        [window](const QList<ArchiveItemPtr>& selection) {
            if (window)
                window->setArchiveSelection(selection);
        },
        global, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_controller);
    setFocusProxy(m_controller);
    // Seeded here so that the first pass reports a change of sorting only if the options have
    // changed since construction.
    if (global)
        m_lastSorting = {int(global->applied.sorting), int(global->applied.sortOrder)};
    if (list)
        connect(list, &EntryList::changed, this, &ArchiveView::update);
    if (global) {
        connect(global, &States::changed, this, &ArchiveView::update);
        connect(global, &States::archiveSelectionChanged, this, [this] {
            if (m_global)
                m_controller->pushSelection(m_global->archiveSelection());
        });
        connect(global, &States::isKeyWindowChanged, outline()->viewport(), qOverload<>(&QWidget::update));
        m_controller->pushSelection(global->archiveSelection());
    }
}

ArchiveOutlineView* ArchiveView::outline() const
{
    return m_controller->outlineView();
}

ArchiveDataSource* ArchiveView::model() const
{
    return m_controller->dataSource();
}

void ArchiveView::raiseUpdater()
{
    ++m_updater;
    update();
}

void ArchiveView::update()
{
    if (!m_global)
        return;
    const std::pair<int, int> sorting {int(m_global->applied.sorting), int(m_global->applied.sortOrder)};
    // The exchange stores the new pair and compares the old one in one step: going from {0, 1} to
    // {2, 1} yields true once, and the next pass with {2, 1} yields false.
    const bool sortingChanged = std::exchange(m_lastSorting, sorting) != sorting;
    m_controller->update(m_list ? m_list->filtered : ArchiveItemList(), m_updater, sortingChanged);
}
