/*
 * Lets the user reorder, hide and mark the entries of the context menu, with one row view for each
 * entry. The controls follow one path: they change m_edits and call showRows(), which sets the
 * rows from m_edits again, so the edits and not the widgets hold the state. Row views are kept by
 * id and reused from one pass to the next. A drag goes from dragStarted() through dragEnteredRow()
 * to droppedOnRow(), and dragEnded() tidies up when there was no drop.
 */
#include "settings/ContextMenuTab.h"

#include "platform/ThemeIcons.h"
#include "settings/SettingsBlocks.h"
#include "settings/SettingsWindow.h"
#include "views/menus/ContextMenuBuilder.h"
#include "views/menus/MenuRegistry.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

MenuOrderRowView::MenuOrderRowView(ContextMenuTab& tab, const QString& id, QWidget* parent)
    : ReorderableRow(tab, id, parent)
    , m_tab(tab)
    , m_visible(new QCheckBox(this))
{
    setObjectName(QStringLiteral("menuRow:") + id);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 1, 4, 1);
    layout->setSpacing(8);
    // Null for an id without a registered entry, such as a separator the user added, so the uses
    // below check it first.
    const MenuEntry* entry = menuEntry(id);
    layout->addWidget(handle());
    // An entry with a parent is set in by 18 more than one at the top level.
    if (entry && !entry->parent.isEmpty())
        layout->addSpacing(18);
    layout->addWidget(m_visible);

    // The label: "Separator", the entry's picture, title and where it shows, or the bare id.
    const bool separator = tab.edits().isSeparator(id);
    // Empty for a separator and for an id without an entry. It can also come back empty for a
    // known entry, which leads to the never shown case below.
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
                // Looked up by id at each click, since reordering changes the row's place; a
                // negative index means it is no longer listed. The method is written this->id()
                // because the constructor's parameter has the same name.
                const qsizetype at = m_tab.edits().indexOf(this->id());
                if (at < 0)
                    return;
                m_tab.edits().setImageVisible(
                    this->id(), !m_tab.edits().rows().at(at).imageVisible.value_or(false));
                m_tab.showRows();
            });
            layout->addWidget(m_image);
        }
        QString text = title->title;
        if (title->hasSubmenu)
            text += QStringLiteral("\u2002›");
        auto* label = new QLabel(text, this);
        // Plain text, so a title that looks like markup shows its characters as they are.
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
    // Only a separator the user added can be removed. One that comes with the menu has an entry
    // and takes the other branch, where showState() hides its Alt box.
    if (!entry && MenuOrderEdits::isUserSeparator(id)) {
        m_remove = new QToolButton(trailing);
        m_remove->setAutoRaise(true);
        m_remove->setIcon(ThemeIcons::icon(ThemeIcons::namesForSymbol(QStringLiteral("trash"))));
        m_remove->setToolTip(settingsText("Remove this separator"));
        connect(m_remove, &QToolButton::clicked, this, [this] {
            // Deleted by the list once it shows the rows without it.
            m_tab.edits().removeSeparator(this->id());
            m_tab.showRows();
        });
        trailingLayout->addWidget(m_remove, 0, Qt::AlignCenter);
    } else {
        m_alternate = new QCheckBox(settingsText("Alt"), trailing);
        m_alternate->setToolTip(
            settingsText("Show this item only while the Alt key is held, in place of the item above it."));
        QSizePolicy keepPlace = m_alternate->sizePolicy();
        // A hidden box keeps its room, so rows without the Alt choice are laid out like those with
        // it.
        keepPlace.setRetainSizeWhenHidden(true);
        m_alternate->setSizePolicy(keepPlace);
        // clicked() comes from the user alone. toggled() would also answer the setChecked() in
        // showState() and lead back into showRows().
        connect(m_alternate, &QCheckBox::clicked, this, [this](bool on) {
            m_tab.edits().setAlternate(this->id(), on);
            m_tab.showRows();
        });
        trailingLayout->addWidget(m_alternate, 0, Qt::AlignCenter);
    }
    layout->addWidget(trailing);

    // The box means shown while the stored flag means hidden, hence the negation.
    connect(m_visible, &QCheckBox::clicked, this, [this](bool on) {
        m_tab.edits().setHidden(this->id(), !on);
        m_tab.showRows();
    });
}

void MenuOrderRowView::showState(const MenuOrderItem& row, bool canBeAlternate, bool dragged)
{
    m_visible->setChecked(!row.hidden);
    // The box is locked for a row that is marked as alternate although it cannot be one now.
    m_visible->setEnabled(!(row.alternate && !canBeAlternate));
    if (m_alternate) {
        const MenuEntry* entry = menuEntry(this->id());
        // Whether the box shows depends on the entry itself; whether it can be used depends on the
        // row's present state, two lines down.
        m_alternate->setVisible(entry && entry->canBeAlternate && entry->kind != MenuEntryKind::separator);
        m_alternate->setChecked(row.alternate);
        // A ticked box stays usable even when the row no longer qualifies, so the user can still
        // untick it. An unticked one is greyed out until the row qualifies.
        m_alternate->setEnabled(row.alternate || canBeAlternate);
    }
    if (m_image) {
        // A picture the user switched off shows faint.
        QGraphicsOpacityEffect* faint = nullptr;
        if (!row.imageVisible.value_or(true)) {
            faint = new QGraphicsOpacityEffect(m_image);
            faint->setOpacity(0.35);
        }
        // The button owns its effect and deletes the previous one, so a new effect can be made at
        // each call. Null takes the fading away.
        m_image->setGraphicsEffect(faint);
    }
    setDragged(dragged);
}

ContextMenuTab::ContextMenuTab(SettingsWindow& window, QWidget* parent)
    : QWidget(parent)
    , m_window(window)
    , m_edits(window.preferences())
{
    const ReorderablePage page = makeReorderablePage(this,
        settingsMarkup(settingsText("Drag to reorder. Items marked as alternate are initially invisible and "
                                    "replace the preceding item while holding **Alt**. Click an icon to "
                                    "toggle its visibility in the menu.")));
    // Has to be set before the first showRows(), which puts the row views into this layout and
    // takes their parent from it.
    m_rowsLayout = page.rows;
    SettingsForm* form = page.form;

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
        m_edits.restoreDefaults();
        showRows();
    });
    showRows();
}

void ContextMenuTab::showEvent(QShowEvent* event)
{
    // The stored order again, as another window or settings sync may have changed it.
    if (m_draggedId.isEmpty()) {
        // Not during a drag: its moves are saved only by droppedOnRow(), and loading the stored
        // order now would lose them.
        m_edits.reload();
        showRows();
    }
    QWidget::showEvent(event);
}

void ContextMenuTab::showRows()
{
    const QList<MenuOrderItem>& rows = m_edits.rows();
    QHash<QString, MenuOrderRowView*> kept;
    for (const MenuOrderItem& row : rows) {
        // take() moves each listed view out of m_views, so what is left there after the loop is
        // what is no longer listed.
        MenuOrderRowView* view = m_views.take(row.id);
        if (!view)
            view = new MenuOrderRowView(*this, row.id, m_rowsLayout->parentWidget());
        kept.insert(row.id, view);
    }
    // Rows no longer listed (a removed separator) go once their own click has returned.
    for (MenuOrderRowView* gone : std::as_const(m_views)) {
        // Hidden at once, because deleteLater() waits for the event loop and the row would stay in
        // sight until then.
        gone->hide();
        gone->deleteLater();
    }
    m_views = kept;
    // Deletes only the layout's items. The views belong to the parent widget and are added again
    // below in the new order.
    while (m_rowsLayout->count() > 0)
        delete m_rowsLayout->takeAt(0);
    for (const MenuOrderItem& row : rows) {
        MenuOrderRowView* view = m_views.value(row.id);
        m_rowsLayout->addWidget(view);
        view->showState(row, m_edits.canBeAlternate(row.id), row.id == m_draggedId);
        // An entry that is never shown still gets a view and a place in the layout, so the
        // positions here match those in m_edits.
        view->setVisible(!view->neverShown());
    }
}

void ContextMenuTab::dragStarted(const QString& id)
{
    m_draggedId = id;
    // Passes over all rows, which marks the dragged one through showState().
    showRows();
}

void ContextMenuTab::dragEnded()
{
    // After droppedOnRow() the id is already empty and nothing is left to do.
    if (m_draggedId.isEmpty())
        return;
    m_draggedId.clear();
    showRows();
}

void ContextMenuTab::dragEnteredRow(const QString& targetId)
{
    // Rows change places while the drag is still under way, ahead of the drop. A false answer
    // leaves the list as it is.
    if (m_edits.dragEntered(m_draggedId, targetId))
        showRows();
}

void ContextMenuTab::droppedOnRow()
{
    // dragEnteredRow() has already put the rows in order, so the drop only has to store it. The id
    // is cleared before showRows(), or the row would still be drawn as dragged.
    m_edits.save();
    m_draggedId.clear();
    showRows();
}

QWidget* makeContextMenuTab(SettingsWindow& window)
{
    // Created without a parent, so the caller has to take ownership of the widget.
    return new ContextMenuTab(window);
}
