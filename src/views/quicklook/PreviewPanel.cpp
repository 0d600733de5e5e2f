/*
 * Keeps one tool window for the application and fills it from whichever view controls it at the
 * moment. A controller is found by walking up the parents of a focused widget; on taking control
 * it installs a data source and a delegate, and a reload then turns the source's count and URLs
 * into the item given to the preview view. Stepping and reloading share m_index and m_count, where
 * m_count is the count of the last reload. Hiding or destroying the panel ends control, so a
 * controller has to be found before the reload at each showing.
 */
#include "views/quicklook/PreviewPanel.h"

#include "model/devices/AFCQuickLook.h"
#include "platform/FileSystem.h"
#include "platform/ThemeIcons.h"

#include <QApplication>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

QPointer<PreviewPanel>& sharedPanel()
{
    // The guarded pointer turns null by itself when the panel is destroyed, so shared() then makes
    // a new panel instead of returning a dead one.
    static QPointer<PreviewPanel> panel;
    return panel;
}

} // namespace

PreviewPanel* PreviewPanel::shared()
{
    QPointer<PreviewPanel>& panel = sharedPanel();
    if (!panel)
        panel = new PreviewPanel;
    return panel;
}

bool PreviewPanel::sharedExists()
{
    return !sharedPanel().isNull();
}

PreviewPanel::PreviewPanel(QWidget* parent)
    : QWidget(parent, Qt::Tool)
{
    setObjectName(QStringLiteral("previewPanel"));
    setWindowTitle(tr("Quick Look"));
    // The browser window behind keeps its menus while the panel is in front.
    setProperty("keepsKeyWindow", true);
    setFocusPolicy(Qt::StrongFocus);
    setMinimumSize(320, 240);
    resize(760, 560);
    buildPages();
    // The signal covers the whole application, so focus moves in the windows behind are heard too,
    // even while the panel is hidden.
    connect(qApp, &QApplication::focusChanged, this, &PreviewPanel::onFocusChanged);
}

PreviewPanel::~PreviewPanel()
{
    // A panel that goes while it has the focus hears of the focus leaving it half destroyed.
    disconnect(qApp, &QApplication::focusChanged, this, &PreviewPanel::onFocusChanged);
    // Tells a remaining controller while the panel's members still exist. After a hide there is
    // none left, and the call only clears pointers that are null already.
    endControl();
}

void PreviewPanel::buildPages()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_view = new MyQLPreviewView(this);
    layout->addWidget(m_view, 1);
    connect(m_view, &MyQLPreviewView::contentShown, this, [this] {
        const QString name = m_view->shownContent().name;
        setWindowTitle(name.isEmpty() ? tr("Quick Look") : name);
        emit contentShown();
    });

    // Several items: a bar to step through them.
    m_navigation = new QWidget(this);
    auto* bar = new QHBoxLayout(m_navigation);
    bar->setContentsMargins(8, 4, 8, 6);
    m_previous = new QToolButton(m_navigation);
    m_previous->setObjectName(QStringLiteral("previousItem"));
    m_previous->setIcon(
        ThemeIcons::icon({QStringLiteral("go-previous"), QStringLiteral("go-previous-symbolic")}));
    m_previous->setToolTip(tr("Previous Item"));
    // A button with the focus would take Space as a click, and the key would no longer close the
    // panel.
    m_previous->setFocusPolicy(Qt::NoFocus);
    m_next = new QToolButton(m_navigation);
    m_next->setObjectName(QStringLiteral("nextItem"));
    m_next->setIcon(ThemeIcons::icon({QStringLiteral("go-next"), QStringLiteral("go-next-symbolic")}));
    m_next->setToolTip(tr("Next Item"));
    m_next->setFocusPolicy(Qt::NoFocus);
    m_position = new QLabel(m_navigation);
    bar->addStretch(1);
    bar->addWidget(m_previous);
    bar->addWidget(m_position);
    bar->addWidget(m_next);
    bar->addStretch(1);
    layout->addWidget(m_navigation);
    m_navigation->hide();
    connect(m_previous, &QToolButton::clicked, this, [this] {
        // Wraps around at the start: at index 0 of 3, (0 + 3 - 1) % 3 is 2. Without the added
        // count the remainder would be -1, which setCurrentPreviewItemIndex() ignores.
        if (m_count > 1)
            setCurrentPreviewItemIndex((m_index + m_count - 1) % m_count);
    });
    connect(m_next, &QToolButton::clicked, this, [this] {
        if (m_count > 1)
            setCurrentPreviewItemIndex((m_index + 1) % m_count);
    });
}

PreviewPanelDataSource* PreviewPanel::dataSource() const
{
    // The interface pointer cannot notice that its object was destroyed; the QPointer beside it
    // can, so it decides whether the pointer may be handed out.
    return m_dataSourceObject ? m_dataSource : nullptr;
}

void PreviewPanel::setDataSource(PreviewPanelDataSource* source)
{
    m_dataSource = source;
    // Cleared with its object, so a view that goes away leaves no dangling source.
    m_dataSourceObject = dynamic_cast<QObject*>(source);
    // The interface does not derive from QObject, hence the cross cast. A source that is not a
    // QObject as well cannot be guarded and is dropped, as is null.
    if (!m_dataSourceObject)
        m_dataSource = nullptr;
}

PreviewPanelDelegate* PreviewPanel::delegate() const
{
    return m_delegateObject ? m_delegate : nullptr;
}

void PreviewPanel::setDelegate(PreviewPanelDelegate* delegate)
{
    m_delegate = delegate;
    m_delegateObject = dynamic_cast<QObject*>(delegate);
    if (!m_delegateObject)
        m_delegate = nullptr;
}

void PreviewPanel::updateController(QWidget* start)
{
    // The start is tried in order: the argument, the last focused widget outside the panel, then
    // the present focus unless that lies in the panel itself.
    if (!start)
        start = m_lastOutsideFocus;
    if (!start) {
        QWidget* focus = QApplication::focusWidget();
        if (focus && focus->window() != this)
            start = focus;
    }
    for (QWidget* widget = start; widget && widget != this; widget = widget->parentWidget()) {
        auto* candidate = dynamic_cast<PreviewPanelController*>(widget);
        if (!candidate || !candidate->acceptsPreviewPanelControl(this))
            continue;
        // The view in control stays so without an end and a begin, which keeps its source and
        // delegate in place.
        if (m_controllerWidget == widget)
            return;
        // The old controller goes first: endControl() clears the source and delegate, so calling
        // it after the begin below would wipe what the new controller had just set.
        endControl();
        m_controllerWidget = widget;
        m_controller = candidate;
        candidate->beginPreviewPanelControl(this);
        return;
    }
}

void PreviewPanel::endControl()
{
    // Both pointers are copied and cleared before the callback, so a call back into the panel from
    // there finds no controller and cannot end the same control twice.
    QWidget* previous = m_controllerWidget;
    PreviewPanelController* controller = m_controller;
    m_controllerWidget = nullptr;
    m_controller = nullptr;
    // When the widget has been destroyed, previous is null while the interface pointer still holds
    // its old address, so it must not be called.
    if (previous && controller)
        controller->endPreviewPanelControl(this);
    setDataSource(nullptr);
    setDelegate(nullptr);
}

void PreviewPanel::onFocusChanged(QWidget*, QWidget* now)
{
    // The new focus is null when no widget of the application has it; the last outside widget is
    // then kept as the starting point.
    if (!now || now->window() == this)
        return;
    // Recorded before the visibility check, so a panel opened later knows where to start looking.
    m_lastOutsideFocus = now;
    if (!isVisible())
        return;
    const QPointer<QWidget> before = m_controllerWidget;
    updateController(now);
    if (m_controllerWidget != before)
        reloadData();
}

void PreviewPanel::reloadData()
{
    PreviewPanelDataSource* source = dataSource();
    m_count = source ? std::max(0, source->numberOfPreviewItems(this)) : 0;
    // The item shown stays when it is still among the items.
    int index = -1;
    // The shown item is searched by URL, not by position: if it moved from index 1 to index 4, the
    // index follows it to 4 and the picture stays.
    if (const QUrl shown = m_view->previewItem(); shown.isValid() && source) {
        for (int i = 0; i < m_count; ++i) {
            if (source->previewItemAt(this, i) == shown) {
                index = i;
                break;
            }
        }
    }
    // The shown item is gone, so the position is kept as far as the list allows: index 5 in a list
    // that now has 3 items becomes 2.
    if (index < 0)
        index = m_count == 0 ? 0 : std::clamp(m_index, 0, m_count - 1);
    m_index = index;
    updateNavigation();
    if (m_count == 0) {
        showNothing();
        return;
    }
    showItem(source->previewItemAt(this, m_index));
}

void PreviewPanel::setCurrentPreviewItemIndex(int index)
{
    // An index out of range is ignored, not clamped, and the range is the one found by the last
    // reload.
    PreviewPanelDataSource* source = dataSource();
    if (!source || index < 0 || index >= m_count)
        return;
    m_index = index;
    updateNavigation();
    showItem(source->previewItemAt(this, m_index));
}

void PreviewPanel::updateNavigation()
{
    m_navigation->setVisible(m_count > 1);
    m_position->setText(tr("%1 of %2").arg(m_index + 1).arg(m_count));
}

void PreviewPanel::showNothing()
{
    setWindowTitle(tr("Quick Look"));
    m_view->showNothing(tr("No Items Selected"));
}

void PreviewPanel::showItem(const QUrl& url)
{
    // A reload often ends at the same item; reading it again would restart the preview. An item
    // that is neither loading nor has content is tried again.
    if (url == m_view->previewItem() && (m_view->isLoading() || !m_view->shownContent().path.isEmpty()))
        return;
    // Until the read is done: the view's own icon of the item, with its name.
    QPixmap icon;
    if (PreviewPanelDelegate* view = delegate())
        icon = view->transitionImage(this, url);
    setWindowTitle(url.isLocalFile() ? QFileInfo(localFilePath(url)).fileName() : tr("Quick Look"));
    m_view->setPreviewItem(url, icon);
}

void PreviewPanel::keyPressEvent(QKeyEvent* event)
{
    if (PreviewPanelDelegate* view = delegate(); view && view->handleEvent(this, event)) {
        event->accept();
        return;
    }
    // Just these four modifiers count: Shift+Space does not close the panel, while a keypad flag
    // on the event makes no difference.
    const Qt::KeyboardModifiers modifiers
        = event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    if (!modifiers && (event->key() == Qt::Key_Space || event->key() == Qt::Key_Escape)) {
        close();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void PreviewPanel::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // A closed panel reads nothing, plays nothing and is controlled by no view.
    m_view->stop();
    // The window of the view that had the panel takes the keys back.
    const QWidget* active = QApplication::activeWindow();
    // Must come before endControl(), which forgets the controller. When another window is active
    // already, the activation is left where it is.
    if (m_controllerWidget && (!active || active == this))
        m_controllerWidget->activateWindow();
    endControl();
}

void showSharedQuickLookPanel(QWidget* from)
{
    PreviewPanel* panel = PreviewPanel::shared();
    if (!panel->isVisible()) {
        const QWidget* anchor = from ? from->window() : QApplication::activeWindow();
        QScreen* screen = anchor ? anchor->screen() : QGuiApplication::primaryScreen();
        if (screen) {
            // The frame rectangle is centred, not the content, so a title bar counts once its size
            // is known.
            QRect frame = panel->frameGeometry();
            frame.moveCenter(screen->availableGeometry().center());
            panel->move(frame.topLeft());
        }
    }
    // The controller comes before the reload, since the reload reads the source that the
    // controller installs.
    panel->updateController(from);
    panel->reloadData();
    panel->show();
    panel->raise();
    panel->activateWindow();
}

void beginDeviceFilePreviews()
{
    // The check keeps a copy that finishes without a panel from creating one.
    AFCQuickLook::shared().onCopyFinished = [] {
        if (PreviewPanel::sharedExists())
            PreviewPanel::shared()->reloadData();
    };
}

void endDeviceFilePreviews()
{
    AFCQuickLook::shared().cleanUp();
}
