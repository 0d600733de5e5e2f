/*
 * Edits a toolbar's item list through two list widgets, with the chosen list as the only record of
 * the current choice. Adding, removing and restoring change that list first and then rebuild the
 * available list from it, so the two agree after each of these steps. Nothing is stored here: the
 * caller reads the identifiers back once the dialog is accepted.
 */
#include "app/ToolbarCustomizationDialog.h"

#include "app/MainToolbar.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The row's text is only a label to show; the identifier is kept under this role, so reading a row
// back doesn't depend on its wording.
constexpr int identifierRole = Qt::UserRole + 1;

QListWidgetItem* makeToolbarRow(const QString& identifier)
{
    auto* item = new QListWidgetItem(MainToolbar::itemLabel(identifier));
    item->setData(identifierRole, identifier);
    return item;
}

// Spaces may occur several times in a toolbar, so they stay on offer after being chosen.
bool repeatable(const QString& identifier)
{
    return identifier == MainToolbar::space || identifier == MainToolbar::flexibleSpace;
}

} // namespace

ToolbarCustomizationDialog::ToolbarCustomizationDialog(const QStringList& current, QWidget* parent)
    : QDialog(parent)
    , m_available(new QListWidget(this))
    , m_chosen(new QListWidget(this))
{
    setWindowTitle(tr("Customize Toolbar"));
    setWindowModality(Qt::WindowModal);
    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(tr("Available items:"), this), 0, 0);
    grid->addWidget(new QLabel(tr("Toolbar items, in order:"), this), 0, 2);
    grid->addWidget(m_available, 1, 0);
    auto* buttons = new QVBoxLayout;
    auto* add = new QPushButton(tr("Add"), this);
    auto* remove = new QPushButton(tr("Remove"), this);
    buttons->addStretch(1);
    buttons->addWidget(add);
    buttons->addWidget(remove);
    buttons->addStretch(1);
    grid->addLayout(buttons, 1, 1);
    grid->addWidget(m_chosen, 1, 2);
    layout->addLayout(grid);

    // Internal moves reorder rows within this list, and the new order is picked up when the rows
    // are next read.
    m_chosen->setDragDropMode(QAbstractItemView::InternalMove);
    m_chosen->setDefaultDropAction(Qt::MoveAction);
    m_chosen->setSelectionMode(QAbstractItemView::SingleSelection);
    m_available->setSelectionMode(QAbstractItemView::SingleSelection);

    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // A button with the reset role neither accepts nor rejects, so the dialog stays open and the
    // click needs its own connection.
    QPushButton* defaults = box->addButton(tr("Restore Defaults"), QDialogButtonBox::ResetRole);
    layout->addWidget(box);
    connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(defaults, &QPushButton::clicked, this, &ToolbarCustomizationDialog::restoreDefaults);
    connect(add, &QPushButton::clicked, this, &ToolbarCustomizationDialog::addSelected);
    connect(remove, &QPushButton::clicked, this, &ToolbarCustomizationDialog::removeSelected);
    connect(m_available, &QListWidget::itemDoubleClicked, this, &ToolbarCustomizationDialog::addSelected);
    connect(m_chosen, &QListWidget::itemDoubleClicked, this, &ToolbarCustomizationDialog::removeSelected);
    // Fills both lists, so it has to come after they are set up.
    setItemIdentifiers(current);
    resize(520, 420);
}

QStringList ToolbarCustomizationDialog::itemIdentifiers() const
{
    QStringList result;
    for (int row = 0; row < m_chosen->count(); ++row)
        result << m_chosen->item(row)->data(identifierRole).toString();
    return result;
}

void ToolbarCustomizationDialog::setItemIdentifiers(const QStringList& identifiers)
{
    m_chosen->clear();
    for (const QString& identifier : identifiers)
        m_chosen->addItem(makeToolbarRow(identifier));
    refillAvailable();
}

void ToolbarCustomizationDialog::refillAvailable()
{
    m_available->clear();
    const QStringList chosen = itemIdentifiers();
    // Walks the allowed list, so an item that is removed returns to its usual place instead of the
    // end.
    for (const QString& identifier : MainToolbar::allowedItemIdentifiers()) {
        if (repeatable(identifier) || !chosen.contains(identifier))
            m_available->addItem(makeToolbarRow(identifier));
    }
}

void ToolbarCustomizationDialog::addSelected()
{
    QListWidgetItem* item = m_available->currentItem();
    if (!item)
        return;
    // The new row goes below the current one: with row 1 current it lands at 2. With no current
    // row (-1) it is appended.
    const int at = m_chosen->currentRow() >= 0 ? m_chosen->currentRow() + 1 : m_chosen->count();
    // A fresh row is made from the identifier because the refill below clears the available list
    // and deletes `item` with it.
    m_chosen->insertItem(at, makeToolbarRow(item->data(identifierRole).toString()));
    refillAvailable();
}

void ToolbarCustomizationDialog::removeSelected()
{
    // Taking a row hands its ownership to the caller, hence the delete. With no current row the
    // result is null and deleting it does nothing.
    delete m_chosen->takeItem(m_chosen->currentRow());
    refillAvailable();
}

void ToolbarCustomizationDialog::restoreDefaults()
{
    setItemIdentifiers(MainToolbar::defaultItemIdentifiers());
}
