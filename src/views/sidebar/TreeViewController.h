#pragma once

#include "model/dirs/DirTreeView.h"

#include <QObject>
#include <QPointer>

#include <memory>

class MenuState;
class MyOutlineView;
class QWidget;
class States;
class TreeViewDataSource;
class TreeViewDelegate;
class TreeViewUpdater;

// The sidebar outline of one window over the shared tree: owns the outline view, its model, delegate
// and updater, registers itself with the tree, and keeps the selected node and the scroll position
// while the tree changes under it. Main thread only.
class TreeViewController : public QObject, public DirTreeView
{
    Q_OBJECT

public:
    // The outline becomes a child of `host`.
    TreeViewController(States* states, QWidget* host);
    ~TreeViewController() override;

    MyOutlineView* outlineView() const { return m_outlineView; }
    TreeViewDataSource* dataSource() const { return m_dataSource.get(); }
    TreeViewDelegate* delegate() const { return m_delegate; }
    TreeViewUpdater& updater() const { return *m_updater; }

    // The node reported as selected last.
    DirItemPtr selectedItem() const { return m_selectedItem; }
    // Selects the node's row as the window asked (no announcement), expanding its ancestors. A section
    // stands for the Home folder (or "/"): that node is selected and announced instead.
    void selectNode(const DirItemPtr& node);
    // Announces the selected row when it differs from the node reported last (the arrows settled).
    void announceSelection();
    // Expands the sections the settings ask for at start.
    void expandInitialSections();
    // Re-reads the window's switches and brings the rows in line with them.
    void applySwitches();
    // Ejects a volume: a second try 0.75 s after a failed first, and only its failure is shown.
    void ejectVolume(const DirItemPtr& node);
    // Connects a remembered share that is not mounted.
    void mountShare(const DirItemPtr& node);

    // DirTreeView.
    void refresh(bool incremental) override;
    void reloadKeepingSelection(const DirItemList& roots) override;
    void reloadItem(const DirItemPtr& node, bool withChildren) override;
    void updateDisclosure(const DirItemPtr& node) override;
    void reloadPreservingExpansion(const DirItemPtr& node) override;
    bool isItemExpanded(const DirItemPtr& node) const override;
    const QSet<QString>& expandedItemIds() const override;
    DirItemPtr selectedNode() const override;
    double scrollPosition() const override;
    void restoreScroll(double position) override;
    bool restoreSelection() override;
    void expandPath(const QString& key) override;
    QPointer<States> windowStates() const override { return m_global; }
    std::optional<QUrl> currentFolderURL() const override;
    void replacePath(const QString& path) override;
    void clearSelection() override;
    std::optional<QUrl> requestedMount() const override { return m_requestedMount; }
    void clearRequestedMount() override { m_requestedMount.reset(); }

signals:
    // The user (or a change of the tree) selected another node.
    void selectionChanged(const DirItemPtr& node);

private:
    void onCurrentChanged();
    void onExpanded(const DirItemPtr& node);
    void expandAncestors(const DirItemPtr& node);
    bool selectRow(const DirItemPtr& node, bool scroll);
    void applyRoots(const DirItemList& roots);
    // Selects the row of `key` again after an update; a vanished node gives its nearest ancestor.
    void keepSelection(const std::optional<QString>& key, const QUuid& chainId);
    void ejectAttempt(const DirItemPtr& node, int attempts);

    QPointer<States> m_global;
    QPointer<MyOutlineView> m_outlineView;
    std::unique_ptr<TreeViewDataSource> m_dataSource;
    TreeViewDelegate* m_delegate;
    std::unique_ptr<TreeViewUpdater> m_updater;
    DirItemPtr m_selectedItem;
    std::optional<QUrl> m_requestedMount;
    bool m_expandedInitially = false;
};
