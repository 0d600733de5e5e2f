/*
 * Lays out the shelf's panel as header, list or empty hint, and footer, and keeps it in step with
 * a ShelfStore. The clear button, the check box and a drop write to the store; its signals then
 * bring the count, the visible page and the check mark up to date, through update() for the
 * entries. Changes made to the store elsewhere arrive by the same route. Apart from that,
 * activation events and showing the panel both end in followWindowActivation(), which switches a
 * ready-made opacity effect over the content on or off.
 */
#include "views/shelf/ShelfPanel.h"

#include "model/shelf/ShelfListModel.h"
#include "model/shelf/ShelfStore.h"
#include "platform/Pasteboard.h"
#include "platform/ThemeIcons.h"
#include "views/shelf/ShelfTableView.h"

#include <QCheckBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr qreal inactiveOpacity = 0.65;

} // namespace

ShelfPanel::ShelfPanel(ShelfStore& store, std::function<UndoManager*()> undoManager, QWidget* parent)
    : QWidget(parent)
    , m_store(store)
{
    setObjectName(QStringLiteral("ShelfPanel"));
    setAcceptDrops(true);
    setMinimumWidth(200);
    // It lies over the files: nothing of them may show through.
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // Header, list and footer dim together with an inactive window; the background does not.
    m_content = new QWidget(this);
    outer->addWidget(m_content);
    // The opacity is set once; dimming later only enables or disables the effect, and isDimmed()
    // reads that flag. The content widget owns the effect once it is installed.
    m_dimming = new QGraphicsOpacityEffect(m_content);
    m_dimming->setOpacity(inactiveOpacity);
    m_dimming->setEnabled(false);
    m_content->setGraphicsEffect(m_dimming);
    auto* layout = new QVBoxLayout(m_content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* header = new QWidget(m_content);
    auto* headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(10, 6, 6, 6);
    auto* title = new QLabel(tr("Shelf"), header);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    m_count = new QLabel(header);
    m_count->setForegroundRole(QPalette::PlaceholderText);
    m_clear = new QToolButton(header);
    m_clear->setAutoRaise(true);
    m_clear->setIcon(ThemeIcons::icon({QStringLiteral("edit-clear-all"), QStringLiteral("edit-clear")}));
    m_clear->setToolTip(tr("Clear the Shelf"));
    headerLayout->addWidget(title);
    headerLayout->addWidget(m_count);
    headerLayout->addStretch(1);
    headerLayout->addWidget(m_clear);
    layout->addWidget(header);
    header->setContextMenuPolicy(Qt::CustomContextMenu);
    // The menu is deleted as soon as exec() returns. With the header as its only owner, each right
    // click would leave another menu behind until the panel goes.
    connect(header, &QWidget::customContextMenuRequested, this, [header](const QPoint& at) {
        std::unique_ptr<QMenu> menu(makeHideShelfMenu(header));
        menu->exec(header->mapToGlobal(at));
    });

    auto* body = new QWidget(m_content);
    m_stack = new QStackedLayout(body);
    m_table = new ShelfTableView(store, body);
    m_table->undoManager = std::move(undoManager);
    m_empty = new QWidget(body);
    auto* emptyLayout = new QVBoxLayout(m_empty);
    emptyLayout->addStretch(1);
    auto* emptyIcon = new QLabel(m_empty);
    emptyIcon->setAlignment(Qt::AlignCenter);
    emptyIcon->setPixmap(
        ThemeIcons::icon({QStringLiteral("document-open"), QStringLiteral("folder-open")}).pixmap(48, 48));
    auto* emptyText = new QLabel(tr("Drop files and folders here to keep them at hand."), m_empty);
    emptyText->setAlignment(Qt::AlignCenter);
    emptyText->setWordWrap(true);
    emptyText->setForegroundRole(QPalette::PlaceholderText);
    auto* emptyHint = new QLabel(tr("Ctrl+Right adds the selected items."), m_empty);
    emptyHint->setAlignment(Qt::AlignCenter);
    emptyHint->setWordWrap(true);
    emptyHint->setForegroundRole(QPalette::PlaceholderText);
    emptyLayout->addWidget(emptyIcon);
    emptyLayout->addWidget(emptyText);
    emptyLayout->addWidget(emptyHint);
    // Stretches of 1 above and 2 below put the hint above the middle: of 300 spare points, 100 lie
    // over it and 200 under it.
    emptyLayout->addStretch(2);
    m_stack->addWidget(m_table);
    m_stack->addWidget(m_empty);
    // Only the body has a stretch factor, so it takes the height that the header and the footer
    // leave.
    layout->addWidget(body, 1);

    m_removeAfterUse = new QCheckBox(tr("Remove items after use"), m_content);
    // Set before toggled() is connected, so taking over the stored value does not write it back.
    m_removeAfterUse->setChecked(store.removeAfterUse());
    auto* footer = new QHBoxLayout;
    footer->setContentsMargins(10, 6, 10, 8);
    footer->addWidget(m_removeAfterUse);
    layout->addLayout(footer);

    connect(m_clear, &QToolButton::clicked, this, [this] { m_store.setEntries({}); });
    connect(m_removeAfterUse, &QCheckBox::toggled, &store, &ShelfStore::setRemoveAfterUse);
    // The two connections form a loop that ends by itself: setChecked() emits toggled() only when
    // the state really changes.
    connect(&store, &ShelfStore::removeAfterUseChanged, this,
        [this] { m_removeAfterUse->setChecked(m_store.removeAfterUse()); });
    connect(&store, &ShelfStore::entriesChanged, this, &ShelfPanel::update);
    connect(&store, &ShelfStore::storeFileUnreadable, this, [this](const QString& keptAt) {
        QMessageBox::warning(this, tr("The shelf could not be read"),
            tr("The saved shelf could not be read, so the shelf starts empty. The file was kept as “%1”.")
                .arg(keptAt));
    });
    // The signals report later changes only, so the first fill is done by hand, once all the
    // widgets it touches exist.
    update();
}

// Hides QWidget::update(): on a ShelfPanel this name refreshes the contents and does not ask for a
// repaint. The count reads as nothing for 0, "1 item" for 1 and "5 items" for 5.
void ShelfPanel::update()
{
    const int count = int(m_store.entries().size());
    m_count->setText(count == 0 ? QString() : count == 1 ? tr("1 item") : tr("%1 items").arg(count));
    m_clear->setEnabled(count > 0);
    m_stack->setCurrentWidget(count ? static_cast<QWidget*>(m_table) : m_empty);
}

bool ShelfPanel::isDimmed() const
{
    return m_dimming->isEnabled();
}

void ShelfPanel::followWindowActivation()
{
    // Only a shown panel knows its window; the effect costs nothing while it is off.
    m_dimming->setEnabled(isVisible() && !isActiveWindow());
}

bool ShelfPanel::event(QEvent* event)
{
    // The base class goes first and its answer is returned unchanged: the panel only watches
    // activation and does not consume the event.
    const bool handled = QWidget::event(event);
    // A window's widgets hear of its activation as these; a panel that is a window of its own hears
    // ActivationChange.
    switch (event->type()) {
    case QEvent::WindowActivate:
    case QEvent::WindowDeactivate:
    case QEvent::ActivationChange:
        followWindowActivation();
        break;
    default:
        break;
    }
    return handled;
}

void ShelfPanel::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // While hidden the panel counts as not dimmed, whatever its window does, so the state is
    // worked out again here.
    followWindowActivation();
}

void ShelfPanel::dragEnterEvent(QDragEnterEvent* event)
{
    if (!Pasteboard::itemURLs(event->mimeData()).isEmpty()) {
        // Copy is set whatever the source proposes, so a source that deletes its files after a
        // move has no reason to. A drag without item URLs stays unaccepted, and its drop is not
        // delivered here.
        event->setDropAction(Qt::CopyAction);
        event->accept();
    }
}

void ShelfPanel::dropEvent(QDropEvent* event)
{
    const QList<QUrl> urls = Pasteboard::itemURLs(event->mimeData());
    if (urls.isEmpty())
        return;
    m_store.add(urls);
    event->setDropAction(Qt::CopyAction);
    event->accept();
}
