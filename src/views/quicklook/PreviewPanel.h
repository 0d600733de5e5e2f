#pragma once

#include "views/quicklook/MyQLPreviewView.h"

#include <QPixmap>
#include <QPointer>
#include <QRect>
#include <QUrl>
#include <QWidget>

#include <atomic>
#include <memory>

class PreviewPanel;
class QKeyEvent;
class QLabel;
class QToolButton;

// Where the panel's items come from: asked afresh at every reload, nothing kept.
class PreviewPanelDataSource
{
public:
    virtual ~PreviewPanelDataSource() = default;
    virtual int numberOfPreviewItems(PreviewPanel* panel) const = 0;
    // The file the item at `index` is; an empty URL for none (an index outside the list, an item
    // that cannot be previewed yet).
    virtual QUrl previewItemAt(PreviewPanel* panel, int index) const = 0;
};

// The view whose items the panel shows: where they are drawn and what the keys do.
class PreviewPanelDelegate
{
public:
    virtual ~PreviewPanelDelegate() = default;
    // The screen rectangle of the item's icon in the view; empty when it is not shown.
    virtual QRect sourceFrameOnScreen(PreviewPanel* panel, const QUrl& item) = 0;
    // The icon the view shows for the item; null when it is not shown.
    virtual QPixmap transitionImage(PreviewPanel* panel, const QUrl& item) = 0;
    // A key pressed while the panel is in front; true when the view took it.
    virtual bool handleEvent(PreviewPanel* panel, QKeyEvent* event) = 0;
};

// A view that can drive the panel. The panel looks for one from the focused widget of the window
// behind it up through its parents, and hands control over when the focus moves to another.
class PreviewPanelController
{
public:
    virtual ~PreviewPanelController() = default;
    virtual bool acceptsPreviewPanelControl(PreviewPanel* panel) = 0;
    // Sets the panel's data source and delegate.
    virtual void beginPreviewPanelControl(PreviewPanel* panel) = 0;
    // Clears them again.
    virtual void endPreviewPanelControl(PreviewPanel* panel) = 0;
};

// The application's one Quick Look panel: a tool window in front of the browser windows that shows
// the items its controlling view lists, one at a time, in its live preview view (`MyQLPreviewView`).
// Space and Escape close it; keys go to the controlling view first. Main thread.
class PreviewPanel : public QWidget
{
    Q_OBJECT

public:
    // The shared panel, made on first use.
    static PreviewPanel* shared();
    // Whether the shared panel has been made (without making it).
    static bool sharedExists();
    ~PreviewPanel() override;

    PreviewPanelDataSource* dataSource() const;
    void setDataSource(PreviewPanelDataSource* source);
    PreviewPanelDelegate* delegate() const;
    void setDelegate(PreviewPanelDelegate* delegate);
    // The controlling view; null when none.
    QWidget* currentController() const { return m_controllerWidget; }

    // Asks the responder chain from `start` (the focused widget of the window behind the panel when
    // null) for a view that controls the panel, and hands control over when it differs from the
    // present one. Without such a view the present one keeps control.
    void updateController(QWidget* start = nullptr);

    // Asks the data source again; the item shown stays when it is still listed.
    void reloadData();
    int numberOfItems() const { return m_count; }
    int currentPreviewItemIndex() const { return m_index; }
    void setCurrentPreviewItemIndex(int index);

    QUrl currentPreviewItem() const { return m_view->previewItem(); }
    // What the panel shows now, once the read is done; for tests and the look of the panel.
    bool isLoading() const { return m_view->isLoading(); }
    PreviewContent::Kind shownKind() const { return m_view->shownKind(); }
    const PreviewContent& shownContent() const { return m_view->shownContent(); }
    MyQLPreviewView* previewView() const { return m_view; }

signals:
    // The item shown changed and its content is in place.
    void contentShown();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    explicit PreviewPanel(QWidget* parent = nullptr);
    void buildPages();
    void showItem(const QUrl& url);
    void showNothing();
    void updateNavigation();
    void endControl();
    void onFocusChanged(QWidget* old, QWidget* now);

    QPointer<QWidget> m_controllerWidget;
    PreviewPanelController* m_controller = nullptr;
    QPointer<QObject> m_dataSourceObject;
    PreviewPanelDataSource* m_dataSource = nullptr;
    QPointer<QObject> m_delegateObject;
    PreviewPanelDelegate* m_delegate = nullptr;
    // The last focused widget outside the panel: where the responder chain starts.
    QPointer<QWidget> m_lastOutsideFocus;

    int m_count = 0;
    int m_index = 0;
    MyQLPreviewView* m_view = nullptr;
    QWidget* m_navigation = nullptr;
    QToolButton* m_previous = nullptr;
    QToolButton* m_next = nullptr;
    QLabel* m_position = nullptr;
};

// Brings the shared panel up for the view that `from` belongs to: centred on the screen when it is
// not visible (a visible panel keeps its place), its controller found from `from`, reloaded, then
// made the active window in front.
void showSharedQuickLookPanel(QWidget* from = nullptr);

// Files on a device show through local copies made in the background (`AFCQuickLook`): while a view
// controls the panel, the panel asks for its items again as each copy arrives. The views call the
// first as they begin control and the second, which removes the copies, as they end it.
void beginDeviceFilePreviews();
void endDeviceFilePreviews();
