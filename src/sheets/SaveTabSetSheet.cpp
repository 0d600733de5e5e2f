/*
 * Saves the window's tabs as a named set, asking first if the name is taken. save() collects the
 * tabs and either stores them at once or keeps them in m_pendingTabs and opens a question, whose
 * Replace button continues in replaceExisting(). Both routes end in accept(), and done() lowers
 * the window's flag.
 */
#include "sheets/SaveTabSetSheet.h"

#include "sheets/TabSetStore.h"
#include "model/prefs/States.h"
#include "sheets/SheetParts.h"

#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

// The store is kept as a plain pointer, so it has to outlive the sheet.
SaveTabSetSheet::SaveTabSetSheet(
    States* global, std::function<QList<TabSpec>()> collectTabs, TabSetStore& store, QWidget* parent)
    : QDialog(parent)
    , m_global(global)
    , m_collectTabs(std::move(collectTabs))
    , m_store(&store)
{
    setWindowTitle(tr("Save This Tab Set"));
    setWindowModality(Qt::WindowModal);
    QVBoxLayout* column = SheetParts::makeColumn(this, 320);
    SheetParts::addHeader(column, this, QStringLiteral("square.stack"), tr("Save This Tab Set"));

    m_name = new QLineEdit(this);
    m_name->setPlaceholderText(tr("Name"));
    column->addWidget(m_name);

    // Return in the name field saves (while there is a name); Escape cancels.
    const QList<QPushButton*> buttons = SheetParts::addButtonRow(column, this, {}, {tr("Cancel"), tr("Save")});
    QPushButton* cancel = buttons[0];
    m_save = buttons[1];
    m_save->setEnabled(false);

    connect(m_name, &QLineEdit::textChanged, this,
        [this](const QString& text) { m_save->setEnabled(!text.trimmed().isEmpty()); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_save, &QPushButton::clicked, this, &SaveTabSetSheet::save);
    m_name->setFocus();
}

void SaveTabSetSheet::save()
{
    const QString trimmed = m_name->text().trimmed();
    // Needed besides the disabled button, since save() is public; a name of spaces only counts as
    // empty.
    if (trimmed.isEmpty())
        return;
    const QList<TabSpec> tabs = m_collectTabs ? m_collectTabs() : QList<TabSpec>();
    // With no tabs to store, the sheet closes as if cancelled and the store is left alone.
    if (tabs.isEmpty()) {
        reject();
        return;
    }
    if (!m_store->findSet(trimmed)) {
        m_store->saveTabSet(m_name->text(), tabs);
        accept();
        return;
    }
    // open() returns at once, so the tabs must outlast this call until the user answers.
    m_pendingTabs = tabs;
    auto* question = new QMessageBox(QMessageBox::Warning,
        tr("A tab set named \u201C%1\u201D already exists.").arg(trimmed), QString(), QMessageBox::Cancel, this);
    question->setText(tr("A tab set named \u201C%1\u201D already exists.").arg(trimmed));
    question->setInformativeText(tr("Do you want to replace it?"));
    QPushButton* replace = question->addButton(tr("Replace"), QMessageBox::DestructiveRole);
    question->setDefaultButton(QMessageBox::Cancel);
    question->setWindowModality(Qt::WindowModal);
    // The box deletes itself on closing, and the QPointer m_question then becomes null on its own.
    question->setAttribute(Qt::WA_DeleteOnClose);
    m_question = question;
    // Only Replace is connected; Cancel closes just the question and leaves the sheet open for
    // another name.
    connect(replace, &QPushButton::clicked, this, &SaveTabSetSheet::replaceExisting);
    question->open();
}

void SaveTabSetSheet::replaceExisting()
{
    // The tabs of the moment Save was pressed, under the name as it is typed now.
    m_store->saveTabSet(m_name->text(), m_pendingTabs);
    if (m_question)
        m_question->close();
    accept();
}

void SaveTabSetSheet::done(int result)
{
    QDialog::done(result);
    if (m_global && m_global->showSaveTabSet())
        m_global->setShowSaveTabSet(false);
}
