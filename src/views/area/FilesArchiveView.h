#pragma once

#include <QPointer>
#include <QWidget>

class ArchiveView;
class EntryList;
class FilesEmptyState;
class LoadingIndicator;
class States;

// The host of the archive presentation: the outline of the window's archive entries, with the empty
// area laid over it when the archive shows nothing, and the loading indicator while a slow listing
// runs (the window's item count is −1). Main thread.
class FilesArchiveView : public QWidget
{
    Q_OBJECT

public:
    FilesArchiveView(States* states, EntryList* list, QWidget* parent = nullptr);

    ArchiveView* controller() const { return m_controller; }
    FilesEmptyState* emptyState() const { return m_emptyState; }
    LoadingIndicator* loadingIndicator() const { return m_loading; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void updateLayers();

    QPointer<States> m_states;
    QPointer<EntryList> m_list;
    ArchiveView* m_controller;
    FilesEmptyState* m_emptyState;
    LoadingIndicator* m_loading;
};
