#pragma once

#include "views/menus/Responders.h"

#include <QPointer>
#include <QSet>
#include <QUrl>
#include <QWidget>

class ArchiveOutlineModel;
class QMenu;
class EntryList;
class QTreeView;
class States;

// The outline of an archive's entries: the visible tree of the window's entry list, folders
// expandable, sorted by the window's options (a header click chooses the key or turns the order),
// its selection kept in the window's archive selection. Main thread.
class ArchiveView : public QWidget, public CommandResponder
{
    Q_OBJECT

public:
    ArchiveView(States* global, EntryList* list, QWidget* parent = nullptr);

    QTreeView* outline() const { return m_outline; }
    ArchiveOutlineModel* model() const { return m_model; }

    // The commands on the selected entries (the context menu's; Delete moves to the Trash): extracted
    // beside the archive, moved out of it to the Trash, or removed from it for good after a question.
    void extractSelection();
    void trashSelection();
    void deleteSelection();
    // What the context menu offers for the selection, by object name ("extract", "trash", "delete").
    QMenu* makeContextMenu();

    // File > Extract on the selected entries while the outline has the focus.
    bool respondsToAction(Command action) const override { return action == Command::unarchive; }
    bool validateAction(Command action) const override;
    void performAction(Command action, const QVariant& argument) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QStringList selectedEntryPaths() const;
    bool archiveIsWritable() const;
    void reload();
    void selectFromWindow();
    void selectionToWindow();
    void showSortIndicator();
    void onHeaderClicked(int section);

    QPointer<States> m_global;
    QPointer<EntryList> m_list;
    ArchiveOutlineModel* m_model;
    QTreeView* m_outline;
    bool m_settingSelection = false;
    // The open folders by path, kept over re-listings of the archive (and over a slow one's empty
    // interval).
    QSet<QString> m_expanded;
    QUrl m_archiveUrl;
};
