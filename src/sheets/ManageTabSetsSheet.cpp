/*
 * Lists the stored tab sets in a dialog where each row can rename or delete its set. Rows write
 * straight to the store, and the sheet follows the store's setsChanged signal by matching rows to
 * sets by id. A typed name stays in its field until the row is removed or the dialog is done; only
 * then does commitRename() offer it to the store. The store is held by plain pointer and must
 * outlive sheet and rows.
 */
#include "sheets/ManageTabSetsSheet.h"

#include "model/prefs/States.h"
#include "platform/ThemeIcons.h"
#include "sheets/SheetParts.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

ManageTabSetRow::ManageTabSetRow(const TabSet& set, TabSetStore& store, QWidget* parent)
    : QWidget(parent)
    , m_set(set)
    , m_store(&store)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(3, 3, 3, 3);
    layout->setSpacing(10);
    m_name = new QLineEdit(set.name, this);
    m_name->setPlaceholderText(tr("Name"));
    layout->addWidget(m_name, 1);
    // The badge is a child of the field and in no layout of the row, so the field's resize events
    // are watched to keep it in place.
    m_name->installEventFilter(this);

    // The tab count over the trailing end of the field; clicks go through to the field.
    m_countBadge = new QWidget(m_name);
    m_countBadge->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* badge = new QHBoxLayout(m_countBadge);
    badge->setContentsMargins(0, 0, 4, 0);
    badge->setSpacing(3);
    m_count = new QLabel(m_countBadge);
    QFont caption = m_count->font();
    caption.setPointSizeF(caption.pointSizeF() * 0.85);
    m_count->setFont(caption);
    m_count->setForegroundRole(QPalette::PlaceholderText);
    badge->addWidget(m_count);
    auto* stack = new QLabel(m_countBadge);
    stack->setPixmap(ThemeIcons::icon(ThemeIcons::namesForSymbol(QStringLiteral("rectangle.stack"))).pixmap(12, 12));
    badge->addWidget(stack);

    m_delete = new QToolButton(this);
    m_delete->setIcon(ThemeIcons::icon({QStringLiteral("user-trash-symbolic"), QStringLiteral("edit-delete")}));
    m_delete->setAutoRaise(true);
    m_delete->setToolTip(tr("Delete this tab set"));
    layout->addWidget(m_delete);
    connect(m_delete, &QToolButton::clicked, this, [this] { m_store->deleteSet(m_set.id); });
    setSet(set);
}

void ManageTabSetRow::setSet(const TabSet& set)
{
    // commitRename() compares the typed name with this copy and falls back to it, so it has to
    // follow the store.
    m_set = set;
    m_count->setText(tr("%1").arg(set.tabs.size()));
    placeCount();
}

void ManageTabSetRow::commitRename()
{
    // Spaces at the ends don't count: " Work " for a set named "Work" is no change, and the store
    // isn't called.
    const QString trimmed = m_name->text().trimmed();
    if (trimmed == m_set.name)
        return;
    if (!m_store->renameSet(m_set.id, trimmed))
        m_name->setText(m_set.name);
}

bool ManageTabSetRow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_name && event->type() == QEvent::Resize)
        placeCount();
    // The event is passed on, not consumed, so the field still handles its own resize.
    return QWidget::eventFilter(watched, event);
}

void ManageTabSetRow::placeCount()
{
    m_countBadge->adjustSize();
    const QSize badge = m_countBadge->sizeHint();
    // Right edge, centred in height: in a field of 200 by 24, a badge of 30 by 16 goes to x 170, y
    // 4, and the text gets a right margin of 30.
    m_countBadge->setGeometry(m_name->width() - badge.width(), (m_name->height() - badge.height()) / 2,
        badge.width(), badge.height());
    // Typed text stops before the count.
    m_name->setTextMargins(0, 0, badge.width(), 0);
}

ManageTabSetsSheet::ManageTabSetsSheet(States* global, TabSetStore& store, QWidget* parent)
    : QDialog(parent)
    , m_global(global)
    , m_store(&store)
{
    setWindowTitle(tr("Manage Tab Sets"));
    setWindowModality(Qt::WindowModal);
    QVBoxLayout* column = SheetParts::makeColumn(this, 380);
    SheetParts::addHeader(column, this, QStringLiteral("square.stack"), tr("Manage Tab Sets"));

    m_empty = new QLabel(tr("No saved tab sets."), this);
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setMinimumHeight(80);
    m_empty->setForegroundRole(QPalette::PlaceholderText);
    column->addWidget(m_empty);

    m_scroll = new QScrollArea(this);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list = new QWidget(m_scroll);
    m_listLayout = new QVBoxLayout(m_list);
    m_listLayout->setContentsMargins(0, 0, 0, 0);
    m_listLayout->setSpacing(0);
    // The stretch stays last, as rows are inserted before it. It takes up spare height, so that a
    // few rows keep to the top.
    m_listLayout->addStretch(1);
    m_scroll->setWidget(m_list);
    column->addWidget(m_scroll);

    QPushButton* doneButton = SheetParts::addButtonRow(column, this, {}, {tr("Done")}).first();
    connect(doneButton, &QPushButton::clicked, this, &QDialog::accept);

    connect(m_store, &TabSetStore::setsChanged, this, &ManageTabSetsSheet::rebuildRows);
    rebuildRows();
}

void ManageTabSetsSheet::rebuildRows()
{
    // The renames in done() can make the store signal while that loop runs; the rows must not be
    // rebuilt under it.
    if (m_closing)
        return;
    const QList<TabSet>& sets = m_store->sets();
    // Rows follow their set by id, so a row keeps what was typed into it while others come and go.
    for (ManageTabSetRow* row : QList<ManageTabSetRow*>(m_rows)) {
        // The loop walks a copy of the list, because removeRow() takes rows out of m_rows.
        const bool kept = std::any_of(sets.begin(), sets.end(), [&](const TabSet& set) { return set.id == row->set().id; });
        if (!kept)
            removeRow(row);
    }
    QList<ManageTabSetRow*> ordered;
    for (const TabSet& set : sets) {
        // A known set keeps its row and a new one gets a fresh row. With rows A, B and the store
        // at B, C, A, the result is old B, new C, old A.
        auto found = std::find_if(m_rows.begin(), m_rows.end(), [&](ManageTabSetRow* row) { return row->set().id == set.id; });
        ManageTabSetRow* row = found != m_rows.end() ? *found : new ManageTabSetRow(set, *m_store, m_list);
        row->setSet(set);
        ordered << row;
    }
    // Inserting a widget that is already in the layout moves it. After step i the first i + 1
    // places are right, so one pass is enough.
    for (int i = 0; i < ordered.size(); ++i)
        m_listLayout->insertWidget(i, ordered[i]);
    m_rows = ordered;
    m_empty->setVisible(m_rows.isEmpty());
    m_scroll->setVisible(!m_rows.isEmpty());
    // The list is as high as its rows, up to 185, and the sheet follows.
    m_listLayout->activate();
    // Rows adding up to 90 give a height of 90; 300 gives 185 and scrolling. The layout is
    // activated first so that its hint takes in the rows just inserted.
    m_scroll->setFixedHeight(std::min(m_listLayout->sizeHint().height(), 185));
    adjustSize();
}

void ManageTabSetsSheet::removeRow(ManageTabSetRow* row)
{
    // The row leaves the list before its rename is committed: the rename can make the store signal
    // and re-enter rebuildRows(), which must not find this row again. Deletion is deferred because
    // the click on the row's own delete button may still be running, and because commitRename()
    // below still needs the row.
    m_rows.removeOne(row);
    m_listLayout->removeWidget(row);
    row->hide();
    row->deleteLater();
    // A row that goes applies its rename; after a delete the store refuses it.
    row->commitRename();
}

void ManageTabSetsSheet::done(int result)
{
    // Commits the renames once, even if done() is entered again, for example when clearing the
    // window's flag leads to another close.
    if (!m_closing) {
        m_closing = true;
        const QList<ManageTabSetRow*> rows = m_rows;
        for (ManageTabSetRow* row : rows)
            row->commitRename();
    }
    QDialog::done(result);
    // Written only while still true, so a close that began with the flag being cleared doesn't
    // write it again. The pointer is null once the window's state has gone.
    if (m_global && m_global->showManageTabSets())
        m_global->setShowManageTabSets(false);
}
