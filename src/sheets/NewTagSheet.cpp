/*
 * Asks for one tag and applies it to the items held in the window's affectedItems. Typing only
 * switches the Add button; add() turns the items into change requests, passes them on and accepts,
 * and done() then empties the list and lowers the flag, whichever way the sheet was closed.
 */
#include "sheets/NewTagSheet.h"

#include "model/files/FileItem.h"
#include "model/files/TagChanges.h"
#include "model/prefs/States.h"
#include "sheets/SheetParts.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

NewTagSheet::NewTagSheet(States* global, QWidget* parent)
    : QDialog(parent)
    , m_global(global)
{
    setWindowTitle(tr("Add a New Text Tag"));
    setWindowModality(Qt::WindowModal);
    QVBoxLayout* column = SheetParts::makeColumn(this, 320);
    column->setSpacing(14);
    SheetParts::addHeader(column, this, QStringLiteral("t.circle"), tr("Add a New Text Tag"));
    column->addWidget(new QLabel(tr("Enter a new tag: "), this));
    m_tag = new QLineEdit(this);
    m_tag->setMinimumWidth(120);
    column->addWidget(m_tag);
    const QList<QPushButton*> buttons = SheetParts::addButtonRow(column, this, {}, {tr("Cancel"), tr("Add")});
    m_add = buttons[1];
    connect(buttons[0], &QPushButton::clicked, this, &QDialog::reject);
    connect(m_add, &QPushButton::clicked, this, &NewTagSheet::add);
    // A tag with no name would stand on every item as an empty label.
    const auto update = [this] { m_add->setEnabled(!m_tag->text().isEmpty()); };
    connect(m_tag, &QLineEdit::textChanged, this, update);
    // The field starts empty and has sent no textChanged yet, so the button is disabled by hand.
    update();
    m_tag->setFocus();
}

void NewTagSheet::add()
{
    if (!m_global || m_tag->text().isEmpty())
        return;
    // Built before accept(), because that leads to done(), which clears affectedItems.
    QList<TextTagChange> requests;
    for (const FileItemPtr& item : std::as_const(m_global->affectedItems))
        requests.append(TextTagChange {item->url, true});
    FileItem::changeTextTag(requests, m_tag->text(), *m_global);
    accept();
}

void NewTagSheet::done(int result)
{
    QDialog::done(result);
    // The QPointer turns null if the States object is destroyed before the sheet.
    if (!m_global)
        return;
    // The next command starts from its own items.
    m_global->affectedItems.clear();
    m_global->setNewTextTagSheet(false);
}
