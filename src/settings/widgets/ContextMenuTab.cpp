/*
 * Lets the user arrange the context menu: each entry is a row with a drag handle, a box for
 * showing it and, where it applies, a picture button, an Alt box or a remove button. The rows hold
 * no settings of their own; a click changes m_edits and then calls showRows(), which gives each
 * row its state again. A drag reports to the tab when it starts, enters a row, drops and ends, and
 * m_draggedId ties these steps together. The order is rearranged while the pointer passes over
 * rows, so the drop only has to save it.
 */
#include "settings/widgets/ContextMenuTab.h"

#include "platform/ThemeIcons.h"
#include "settings/widgets/SettingsBlocks.h"
#include "settings/widgets/SettingsWindow.h"
#include "views/menus/ContextMenuBuilder.h"
#include "views/menus/MenuRegistry.h"

#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The format under which QMimeData::setText() files the id. It only tells whether a drag is taken
// up; the row to move is known from the tab's m_draggedId and not from the data.
const QString menuRowDragType = QStringLiteral("text/plain");

// Three short lines that say "drag me".
class DragHandle : public QWidget
{
public:
    using QWidget::QWidget;
    QSize sizeHint() const override { return {18, 18}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor ink = palette().color(QPalette::WindowText);
        ink.setAlphaF(0.35f);
        painter.setPen(QPen(ink, 1.8, Qt::SolidLine, Qt::RoundCap));
        // In a handle 18 high the three lines lie at 4.5, 9 and 13.5.
        const qreal middle = height() / 2.0;
        for (int line = -1; line <= 1; ++line)
            painter.drawLine(QPointF(3, middle + line * 4.5), QPointF(width() - 3, middle + line * 4.5));
    }
};

} // namespace

// Builds only the parts that depend on the id and do not change later; checked, enabled and
// dragged states come from showState(), which the tab calls right after. The id may belong to a
// known entry or to none, such as a separator the user added.
MenuOrderRowView::MenuOrderRowView(ContextMenuTab& tab, const QString& id, QWidget* parent)
    : QWidget(parent)
    , m_tab(tab)
    , m_id(id)
    , m_handle(new DragHandle(this))
    , m_visible(new QCheckBox(this))
{
    setObjectName(QStringLiteral("menuRow:") + id);
    setAcceptDrops(true);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 1, 4, 1);
    layout->setSpacing(8);
    m_handle->setCursor(Qt::OpenHandCursor);
    m_handle->setToolTip(settingsText("Drag to reorder"));
    const MenuEntry* entry = menuEntry(id);
    layout->addWidget(m_handle);
    // An entry with a parent is set in by 18 more, so it reads as part of the one above.
    if (entry && !entry->parent.isEmpty())
        layout->addSpacing(18);
    layout->addWidget(m_visible);

    // The label: "Separator", the entry's picture, title and where it shows, or the bare id.
    const bool separator = tab.edits().isSeparator(id);
    // Empty for separators, for unknown ids and for entries without a title here; the branches
    // below tell these three apart by `separator` and `entry`.
    const std::optional<MenuOrderItemTitle> title
        = entry && !separator ? menuOrderItemTitle(*entry) : std::optional<MenuOrderItemTitle>();
    if (separator) {
        auto* label = new QLabel(settingsText("Separator"), this);
        label->setForegroundRole(QPalette::PlaceholderText);
        layout->addWidget(label, 1);
        m_visible->setAccessibleName(label->text());
    } else if (title) {
        if (!title->icon.isNull()) {
            m_image = new QToolButton(this);
            m_image->setAutoRaise(true);
            m_image->setIcon(title->icon);
            m_image->setIconSize({16, 16});
            m_image->setFixedWidth(22);
            m_image->setToolTip(settingsText("Click to show or hide the picture of this item in the menu"));
            connect(m_image, &QToolButton::clicked, this, [this] {
                // Looked up at the click and not when the row is built, since the position changes
                // with each move and the id may no longer be listed.
                const qsizetype at = m_tab.edits().indexOf(m_id);
                if (at < 0)
                    return;
                m_tab.edits().setImageVisible(
                    m_id, !m_tab.edits().rows().at(at).imageVisible.value_or(false));
                m_tab.showRows();
            });
            layout->addWidget(m_image);
        }
        QString text = title->title;
        if (title->hasSubmenu)
            text += QStringLiteral("\u2002›");
        auto* label = new QLabel(text, this);
        label->setTextFormat(Qt::PlainText);
        layout->addWidget(label, 1);
        m_visible->setAccessibleName(text);
        if (entry) {
            if (const std::optional<QString> hint = surfaceLabel(*entry)) {
                auto* where = settingsNote(*hint, this);
                where->setContentsMargins(0, 0, 0, 0);
                where->setWordWrap(false);
                where->setAlignment(Qt::AlignVCenter | Qt::AlignTrailing);
                layout->addWidget(where);
            }
        }
    } else if (entry) {
        // An entry this desktop never shows (cloud downloads): kept in the order, not listed.
        m_neverShown = true;
        m_visible->setAccessibleName(id);
    } else {
        auto* label = new QLabel(id, this);
        label->setTextFormat(Qt::PlainText);
        label->setForegroundRole(QPalette::PlaceholderText);
        layout->addWidget(label, 1);
        m_visible->setAccessibleName(id);
    }

    // The trailing control, 40 wide: the user separator's remove button, else the Alt box.
    auto* trailing = new QWidget(this);
    trailing->setFixedWidth(40);
    auto* trailingLayout = new QHBoxLayout(trailing);
    trailingLayout->setContentsMargins(0, 0, 0, 0);
    // Such a row gets no Alt box, and the others get no remove button, so code that touches
    // m_alternate or m_remove must allow for its absence.
    if (!entry && MenuOrderEdits::isUserSeparator(id)) {
        m_remove = new QToolButton(trailing);
        m_remove->setAutoRaise(true);
        m_remove->setIcon(ThemeIcons::icon(ThemeIcons::namesForSymbol(QStringLiteral("trash"))));
        m_remove->setToolTip(settingsText("Remove this separator"));
        connect(m_remove, &QToolButton::clicked, this, [this] {
            // Deleted by the list once it shows the rows without it.
            m_tab.edits().removeSeparator(m_id);
            m_tab.showRows();
        });
        trailingLayout->addWidget(m_remove, 0, Qt::AlignCenter);
    } else {
        m_alternate = new QCheckBox(settingsText("Alt"), trailing);
        m_alternate->setToolTip(
            settingsText("Show this item only while the Alt key is held, in place of the item above it."));
        // A hidden box keeps its space, so the trailing column looks alike in rows with and
        // without it.
        QSizePolicy keepPlace = m_alternate->sizePolicy();
        keepPlace.setRetainSizeWhenHidden(true);
        m_alternate->setSizePolicy(keepPlace);
        // Uses clicked, which the user's action emits but setChecked() does not. showState() can
        // therefore set the boxes without writing the value back and starting another showRows().
        connect(m_alternate, &QCheckBox::clicked, this, [this](bool on) {
            m_tab.edits().setAlternate(m_id, on);
            m_tab.showRows();
        });
        trailingLayout->addWidget(m_alternate, 0, Qt::AlignCenter);
    }
    layout->addWidget(trailing);

    connect(m_visible, &QCheckBox::clicked, this, [this](bool on) {
        // The box says "shown" while the edits store "hidden", hence the negation here and in
        // showState().
        m_tab.edits().setHidden(m_id, !on);
        m_tab.showRows();
    });
}

// Called for every row on each showRows(), so it must cope with any earlier state of the widgets
// and set each one fully.
void MenuOrderRowView::showState(const MenuOrderItem& row, bool canBeAlternate, bool dragged)
{
    m_visible->setChecked(!row.hidden);
    // The box is locked only for a row marked as alternate that cannot be one where it now stands;
    // clearing its Alt mark frees the box again.
    m_visible->setEnabled(!(row.alternate && !canBeAlternate));
    if (m_alternate) {
        const MenuEntry* entry = menuEntry(m_id);
        // Offered only for known entries that allow it and are not separators. For an unknown id
        // `entry` is null, and the box stays hidden.
        m_alternate->setVisible(entry && entry->canBeAlternate && entry->kind != MenuEntryKind::separator);
        m_alternate->setChecked(row.alternate);
        // A marked row stays enabled even where it can no longer be an alternate, so that the mark
        // can still be taken off.
        m_alternate->setEnabled(row.alternate || canBeAlternate);
    }
    if (m_image) {
        // A picture the user switched off shows faint.
        QGraphicsOpacityEffect* faint = nullptr;
        if (!row.imageVisible.value_or(true)) {
            faint = new QGraphicsOpacityEffect(m_image);
            faint->setOpacity(0.35);
        }
        // Passing null removes the effect, and a new one replaces the old; the widget deletes the
        // earlier effect in both cases.
        m_image->setGraphicsEffect(faint);
    }
    // Repaints only when the dragged state flips, as showRows() passes through all rows on each
    // change.
    if (m_dragged != dragged) {
        m_dragged = dragged;
        update();
    }
}

void MenuOrderRowView::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    if (!m_dragged)
        return;
    // The row being dragged shows where it will land, washed out.
    QPainter painter(this);
    QColor wash = palette().color(QPalette::Window);
    wash.setAlphaF(0.6f);
    painter.fillRect(rect(), wash);
}

// A press on the handle arrives here because the handle does not handle mouse events itself. Its
// geometry and the event's position are both in the row's coordinates, so they can be compared
// directly.
void MenuOrderRowView::mousePressEvent(QMouseEvent* event)
{
    m_pressedOnHandle
        = event->button() == Qt::LeftButton && m_handle->geometry().contains(event->position().toPoint());
    m_pressAt = event->position().toPoint();
    QWidget::mousePressEvent(event);
}

void MenuOrderRowView::mouseMoveEvent(QMouseEvent* event)
{
    // Below the platform's drag distance the move counts as a shaky click and goes to the base
    // class, as does a move that began off the handle.
    if (!m_pressedOnHandle || !(event->buttons() & Qt::LeftButton)
        || (event->position().toPoint() - m_pressAt).manhattanLength() < QApplication::startDragDistance()) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    // Cleared so that one press starts no more than one drag.
    m_pressedOnHandle = false;
    auto* drag = new QDrag(this);
    auto* data = new QMimeData;
    data->setText(m_id);
    drag->setMimeData(data);
    // Grabbed before dragStarted() marks the row, so the picture shows it in its normal state.
    // m_pressAt fits as hot spot because the picture covers the whole row.
    drag->setPixmap(grab());
    drag->setHotSpot(m_pressAt);
    // exec() runs its own event loop, in which this row may be deleted. The tab and the id are
    // therefore held in locals, and no member is touched after exec() returns.
    ContextMenuTab& tab = m_tab;
    const QString id = m_id;
    // Must come before exec(), as the first row entered asks the tab which id is moving.
    tab.dragStarted(id);
    drag->exec(Qt::MoveAction);
    // Dropped anywhere or nowhere: the row is no longer being dragged.
    tab.dragEnded();
}

// Entering a row already moves the dragged one to it, so the user sees the new order before
// letting go.
void MenuOrderRowView::dragEnterEvent(QDragEnterEvent* event)
{
    if (!event->mimeData()->hasFormat(menuRowDragType)) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::MoveAction);
    event->accept();
    m_tab.dragEnteredRow(m_id);
}

// No format check is needed here: Qt sends move events only to a widget that accepted the enter
// event.
void MenuOrderRowView::dragMoveEvent(QDragMoveEvent* event)
{
    event->setDropAction(Qt::MoveAction);
    event->accept();
}

// The data is not read, since the rows have been in their new order since the last row was
// entered.
void MenuOrderRowView::dropEvent(QDropEvent* event)
{
    event->setDropAction(Qt::MoveAction);
    event->accept();
    m_tab.droppedOnRow();
}

// Creates the two sections and the buttons, then fills the list. showRows() needs m_rowsLayout,
// whose parent widget becomes the parent of the rows, so it is called last.
ContextMenuTab::ContextMenuTab(SettingsWindow& window, QWidget* parent)
    : QWidget(parent)
    , m_window(window)
    , m_edits(window.preferences())
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* form = new SettingsForm(this);
    layout->addWidget(form);

    TitledSection* list = form->addSection(QString());
    auto* rows = new QWidget(list);
    m_rowsLayout = new QVBoxLayout(rows);
    m_rowsLayout->setContentsMargins(0, 0, 0, 0);
    m_rowsLayout->setSpacing(0);
    list->add(rows);
    list->add(settingsNote(
        settingsMarkup(settingsText("Drag to reorder. Items marked as alternate are initially invisible and "
                                    "replace the preceding item while holding **Alt**. Click an icon to "
                                    "toggle its visibility in the menu.")),
        list));

    TitledSection* buttons = form->addSection(QString());
    auto* buttonRow = new QWidget(buttons);
    auto* buttonLayout = new QHBoxLayout(buttonRow);
    buttonLayout->setContentsMargins(0, 0, 0, 0);
    auto* add = new QPushButton(settingsText("Add Separator"), buttonRow);
    add->setObjectName(QStringLiteral("addSeparatorButton"));
    auto* restore = new QPushButton(settingsText("Restore Defaults"), buttonRow);
    restore->setObjectName(QStringLiteral("restoreMenuOrderButton"));
    buttonLayout->addWidget(add);
    buttonLayout->addStretch(1);
    buttonLayout->addWidget(restore);
    buttons->add(buttonRow);
    form->finish();

    connect(add, &QPushButton::clicked, this, [this] {
        m_edits.addSeparator();
        showRows();
    });
    connect(restore, &QPushButton::clicked, this, [this] {
        // Like every edit in this tab, followed by showRows(), because changing the edits does not
        // touch the widgets.
        m_edits.restoreDefaults();
        showRows();
    });
    showRows();
}

void ContextMenuTab::showEvent(QShowEvent* event)
{
    // The stored order again, as another window or settings sync may have changed it.
    if (m_draggedId.isEmpty()) {
        m_edits.reload();
        showRows();
    }
    QWidget::showEvent(event);
}

// Fits the row widgets to the edits. Views are reused by id, which keeps the row being clicked or
// dragged alive through a reordering; only ids new to the list get a new widget. Each id must
// occur once in the rows, as a view can stand in one place only.
void ContextMenuTab::showRows()
{
    const QList<MenuOrderItem>& rows = m_edits.rows();
    QHash<QString, MenuOrderRowView*> kept;
    for (const MenuOrderItem& row : rows) {
        MenuOrderRowView* view = m_views.take(row.id);
        if (!view)
            view = new MenuOrderRowView(*this, row.id, m_rowsLayout->parentWidget());
        kept.insert(row.id, view);
    }
    // Rows no longer listed (a removed separator) go once their own click has returned.
    for (MenuOrderRowView* gone : std::as_const(m_views)) {
        // Hidden at once, since deleteLater() waits for the event loop and the row would remain
        // visible until then.
        gone->hide();
        gone->deleteLater();
    }
    m_views = kept;
    // Deletes the layout items and not the widgets, then adds the views again in the current
    // order.
    while (m_rowsLayout->count() > 0)
        delete m_rowsLayout->takeAt(0);
    for (const MenuOrderItem& row : rows) {
        MenuOrderRowView* view = m_views.value(row.id);
        m_rowsLayout->addWidget(view);
        view->showState(row, m_edits.canBeAlternate(row.id), row.id == m_draggedId);
        // A row for an entry without a title here is hidden explicitly, so it takes no space in
        // the layout but keeps its place in the order.
        view->setVisible(!view->neverShown());
    }
}

void ContextMenuTab::dragStarted(const QString& id)
{
    m_draggedId = id;
    showRows();
}

// Follows each drag, dropped or not. After a drop the id is already empty and nothing is left to
// do; otherwise this takes the mark off the row.
void ContextMenuTab::dragEnded()
{
    if (m_draggedId.isEmpty())
        return;
    m_draggedId.clear();
    showRows();
}

void ContextMenuTab::dragEnteredRow(const QString& targetId)
{
    // The edits decide whether the move is allowed and changes anything; the rows are laid out
    // again only when they report true.
    if (m_edits.dragEntered(m_draggedId, targetId))
        showRows();
}

void ContextMenuTab::droppedOnRow()
{
    // Saves first, then clears the id, so that the showRows() below draws no row as dragged and
    // the dragEnded() that follows returns at once.
    m_edits.save();
    m_draggedId.clear();
    showRows();
}

// The page is made without a parent; SettingsWindow::page() hands it to the stack, which then owns
// it.
QWidget* makeContextMenuTab(SettingsWindow& window)
{
    return new ContextMenuTab(window);
}
