#pragma once

#include "model/archives/ArchiveItem.h"
#include "model/archives/LegacyNames.h"
#include "views/common/ItemDrag.h"
#include "model/commands/Responders.h"
#include "views/menus/ValidatingMenu.h"
#include "views/quicklook/PreviewPanel.h"

#include <QPointer>
#include <QTreeView>

#include <optional>

class ArchiveDataSource;
class ArchiveEntriesMimeData;
class States;
class TargetBorderView;

// What the archive commands are enabled by: facts of the entries, the archive and the clipboard,
// gathered without touching the file system.
struct ArchiveCommandFacts
{
    // The entries the command acts on (the open menu's, else the selection with what is inside it).
    bool hasEntries = false;
    // Among the picked entries (not only inside them) is a file: something Open hands over.
    bool hasFileEntries = false;
    // One entry is picked (with whatever lies inside it).
    bool hasOneEntry = false;
    bool archiveInTrash = false;
    bool readOnlyArchive = false;
    bool searching = false;
    bool querying = false;
    bool clipboardHasFiles = false;
    // The entries lie in one folder entry that is among them ("Paste into Folder").
    bool hasCommonFolder = false;
};

// Whether `command` can run on the archive now.
bool validateArchiveCommand(Command command, const ArchiveCommandFacts& facts);

// The outline of an archive's entries: five columns whose layout the window keeps, rows drawn as the
// table draws them, the commands on entries (from its context menu, the main menu and the keys), the
// Quick Look panel over copies of entries, dragging entries out and files in. Main thread.
class ArchiveOutlineView : public QTreeView,
                           public FilesViewResponder,
                           public MenuItemTarget,
                           public PreviewPanelController,
                           public PreviewPanelDelegate
{
    Q_OBJECT

public:
    ArchiveOutlineView(States* global, QWidget* parent = nullptr);
    ~ArchiveOutlineView() override;

    States* global() const;
    ArchiveDataSource* dataSource() const;
    MutableArchiveItemPtr itemAt(const QModelIndex& index) const;
    // The entries of the selected rows, in row order.
    QList<MutableArchiveItemPtr> selectedArchiveItems() const;

    // The entries the commands act on, each with its path relative to the folder holding the entry
    // picked: set when the context menu opens, else from the selection before each validation.
    QList<ArchiveItemWithPath> affectedItems;
    // The picked entries with everything inside them; an entry reached twice stays once, with its
    // longer relative path.
    static QList<ArchiveItemWithPath> affectedItemsOf(const QList<MutableArchiveItemPtr>& picked);
    // The folder entry among `items` that holds all the others; none otherwise.
    static MutableArchiveItemPtr commonFolder(const QList<MutableArchiveItemPtr>& items);

    bool isShowingMenu() const { return m_showingMenu; }
    void setShowingMenu(bool showing);
    // The whole archive is the target of a drop or of the open menu: the border shows.
    bool isTarget() const { return m_isTarget; }
    void setTarget(bool target);
    TargetBorderView* borderOverlay() const;
    // The folder row a drop would go into; invalid when none (or the whole archive).
    QPersistentModelIndex dropTarget() const { return m_dropTarget; }
    // Where dropped files would go: the folder entry's path, "" for the top level; none when the
    // drop is refused (no local files, this outline's own entries, an archive that cannot take them,
    // a point between two rows, at the top level or among a folder's entries).
    std::optional<QString> dropDestination(const QMimeData* data, const QPoint& viewportPoint) const;
    // Whether the archive takes what is dragged, wherever it is dropped.
    bool acceptsDropOf(const QMimeData* data) const;
    // Where a point lies against the rows: at the edge between two of them (above the first, just
    // under an open folder, or among a folder's entries), at the bottom edge of the last top-level
    // row, or neither.
    enum class RowGap { none, between, afterLast };
    RowGap rowGapAt(const QPoint& viewportPoint) const;
    // The picture of a drag of these entries' rows: more rows than the file views show, so that a
    // large pick of entries can still be seen leaving.
    static constexpr int dragPictureRows = 42;
    ItemDragPicture dragPicture(const QModelIndexList& indexes) const;
    // A drag of entries out of the outline ended: entries the Trash took leave the archive for the
    // Trash (with undo); any other ending changes nothing.
    void draggingSessionEnded(const ArchiveEntriesMimeData& data);
    // An arrow key is held: the selection is published when it is let go.
    bool arrowPressed() const { return m_arrowPressed; }

    // The window's stored layout: widths (40 points or less become 100) and orders, each entry on
    // its own (unknown identifiers and repeated orders are passed over).
    void applyColumnSettings();
    // Stores the present layout, once.
    void saveColumnSettings();
    bool isLoadingSettings() const { return m_loadingSettings; }
    // The column as wide as its widest cell (with the indentation in the first column).
    void fitColumnToContent(int column);

    // The context menu for a point of the viewport; none during a search on empty space. Sets the
    // affected entries. The caller owns the menu.
    ValidatingMenu* makeContextMenu(const QPoint& viewportPoint);
    // The "Filename Encoding" submenu for the window's legacy names.
    QMenu* makeEncodingMenu(QWidget* parent);
    // Decodes the entry names with the code page (none: the guess) and lists the archive again.
    void setArchiveNameEncoding(std::optional<LegacyCodePage> codePage);

    ArchiveCommandFacts commandFacts() const;
    // The affected entries from the selection, unless a menu is open.
    void refreshAffectedItems();

    // The commands of the main menu, the keys and the context menu.
    bool respondsToAction(Command action) const override;
    bool validateAction(Command action) const override;
    std::optional<CommandForm> commandForm(Command action) const override;
    void performAction(Command action, const QVariant& argument) override;
    bool validateMenuItem(QAction* item) override;
    void performMenuItem(Command command, QAction* item) override;

    // The Quick Look panel.
    bool acceptsPreviewPanelControl(PreviewPanel* panel) override;
    void beginPreviewPanelControl(PreviewPanel* panel) override;
    void endPreviewPanelControl(PreviewPanel* panel) override;
    QRect sourceFrameOnScreen(PreviewPanel* panel, const QUrl& item) override;
    QPixmap transitionImage(PreviewPanel* panel, const QUrl& item) override;
    bool handleEvent(PreviewPanel* panel, QKeyEvent* event) override;

signals:
    // The user moved or resized a column.
    void columnLayoutChanged();
    // A key released after the arrows moved the selection: the selection is final now.
    void arrowSelectionSettled();

protected:
    void drawRow(
        QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void startDrag(Qt::DropActions supportedActions) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    friend class ArchiveTableRowView;
    QUrl archiveUrl() const;
    QList<QUrl> clipboardFiles() const;
    QStringList affectedPaths() const;
    void paste();
    void pasteIntoDir();
    void moveItemHere();
    void trash();
    void remove();
    void unarchive();
    void preview();
    // The window's password for the archive's entries; none without one.
    std::optional<QString> entriesPassword() const;
    // The picked file entries, without what lies inside picked folders.
    QList<MutableArchiveItemPtr> pickedFileEntries() const;
    // Opens copies of the entries with the application, else each with its default one.
    void openEntries(const QList<MutableArchiveItemPtr>& entries, const std::optional<QUrl>& application = {},
        bool askToRemember = false);
    // Puts copies of the picked entries on the clipboard once they are written.
    void copyEntries();
    // Opens the name field of the picked entry.
    void renameEntry();
    QMenu* makeEntriesOpenWithMenu(QWidget* parent);
    void placeBorderOverlay();
    bool isRowOfIndexSelected(const QModelIndex& index) const;

    QPointer<States> m_global;
    bool m_showingMenu = false;
    bool m_loadingSettings = false;
    bool m_isTarget = false;
    bool m_arrowPressed = false;
    QPointer<TargetBorderView> m_borderOverlay;
    QPointer<PreviewPanel> m_previewPanel;
    QPersistentModelIndex m_dropTarget;
    // Where the last press was: a drag of an unselected row starts only from its name.
    QPoint m_pressPoint;
    void showDropTarget(const std::optional<QString>& destination, const QPoint& viewportPoint);
};
