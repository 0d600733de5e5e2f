/*
 * Asks for a folder name and starts the operation that creates it. update() derives the texts and
 * the buttons' state from the typed name and the window's state, and runs again when either
 * changes. create() submits at most once and takes one of two routes, depending on whether items
 * wait in urlsToAdd. done() clears the pending request from the window's state unless newFolder is
 * already false.
 */
#include "sheets/NewFolderSheet.h"

#include "model/dirs/DirItem.h"
#include "model/prefs/States.h"
#include "operations/FileOperation.h"
#include "sheets/SheetParts.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

DirItemPtr newFolderTarget(const States& global)
{
    // A node set by the command wins over the window's folder. The result can be null, so callers
    // check it.
    return global.newFolderAtDir ? global.newFolderAtDir : global.currDir();
}

QString displayNameOf(const DirItemPtr& node)
{
    if (!node)
        return QString();
    if (node->name)
        return *node->name;
    const QString path = node->originalUrl.path();
    // Empty sections are skipped, so "/home/a/" gives "a" and not an empty string; "/" alone gives
    // an empty one.
    return path.section(QLatin1Char('/'), -1, -1, QString::SectionSkipEmpty);
}

} // namespace

NewFolderSheet::NewFolderSheet(States* global, QWidget* parent)
    : QDialog(parent)
    , m_global(global)
{
    setWindowTitle(tr("New Folder"));
    setWindowModality(Qt::WindowModal);
    QVBoxLayout* column = SheetParts::makeColumn(this, 320);
    SheetParts::addHeader(column, this, QStringLiteral("folder.badge.plus"), tr("New Folder"));

    m_message = new QLabel(this);
    m_message->setWordWrap(true);
    column->addWidget(m_message);
    m_name = new QLineEdit(tr("Untitled folder"), this);
    m_name->setPlaceholderText(tr("New Folder"));
    column->addWidget(m_name);
    m_refusal = new QLabel(this);
    m_refusal->setWordWrap(true);
    m_refusal->setForegroundRole(QPalette::PlaceholderText);
    column->addWidget(m_refusal);
    m_moveNote = new QLabel(tr("The selected items will be moved to the newly created folder."), this);
    m_moveNote->setWordWrap(true);
    column->addWidget(m_moveNote);

    // The buttons come back in the order of the titles, which the two indexes below rely on.
    const QList<QPushButton*> buttons = SheetParts::addButtonRow(column, this, {}, {tr("Cancel"), tr("OK")});
    QPushButton* cancel = buttons[0];
    m_ok = buttons[1];

    connect(m_name, &QLineEdit::textChanged, this, &NewFolderSheet::update);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_ok, &QPushButton::clicked, this, &NewFolderSheet::create);
    if (m_global)
        connect(m_global, &States::changed, this, &NewFolderSheet::update);
    m_name->setFocus();
    // Sets the texts and the OK button for the suggested name; until then the message is empty.
    update();
}

bool NewFolderSheet::isSingleComponent(const QString& name)
{
    // "..." and "a b" pass, "a/b" and ".." don't. A null character is refused as well, since
    // system calls would take it as the end of the path.
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
        && !name.contains(QLatin1Char('/')) && !name.contains(QChar(0));
}

// Hides QWidget::update(), so a plain update() in this class refreshes the contents rather than
// asking for a repaint.
void NewFolderSheet::update()
{
    if (!m_global)
        return;
    m_message->setText(tr("A new folder will be created inside \u201C%1\u201D").arg(displayNameOf(newFolderTarget(*m_global))));
    m_moveNote->setVisible(!m_global->urlsToAdd.isEmpty());
    const QString name = m_name->text();
    const bool acceptable = isSingleComponent(name);
    // An empty name gets no message; the disabled OK button is enough while the user is still
    // typing.
    if (acceptable || name.isEmpty())
        m_refusal->clear();
    else if (name.contains(QLatin1Char('/')))
        m_refusal->setText(tr("A folder name can\u2019t contain \u201C/\u201D."));
    else
        m_refusal->setText(tr("\u201C%1\u201D can\u2019t be used as a folder name.").arg(name));
    m_refusal->setVisible(!m_refusal->text().isEmpty());
    m_ok->setEnabled(acceptable && !m_submitted);
    m_name->setEnabled(!m_submitted);
    adjustSize();
}

void NewFolderSheet::create()
{
    const QString name = m_name->text();
    // create() is public and can be called without the OK button, so the conditions behind that
    // button are tested again.
    if (!m_global || m_submitted || !isSingleComponent(name))
        return;
    States* global = m_global;
    // The operation closes the sheet once it has tried; until then nothing is sent twice.
    m_submitted = true;
    update();
    if (global->urlsToAdd.isEmpty()) {
        const DirItemPtr target = newFolderTarget(*global);
        if (!target)
            return;
        QUrl url = target->destinationUrl;
        QString path = url.path();
        // Adds a slash only if there is none: "/home/a" and "b" give "/home/a/b", while the root
        // gives "/b" and not "//b".
        if (!path.endsWith(QLatin1Char('/')))
            path += QLatin1Char('/');
        url.setPath(path + name);
        // The URL is captured by value, so the operation needs nothing from the sheet.
        FileOperation::performOnNewOperation(global, [url](FileOperation& operation) { operation.createFolder(url); });
        return;
    }
    const DirItemPtr current = global->currDir();
    if (!current)
        return;
    // Copied before the list is cleared, as the operation needs the URLs. The list is a plain
    // member, so sendChange() has to announce that it was emptied.
    const QList<QUrl> urls = global->urlsToAdd;
    const QString path = current->path + QLatin1Char('/') + name;
    global->urlsToAdd.clear();
    global->sendChange();
    FileOperation::performOnNewOperation(
        global, [urls, path](FileOperation& operation) { operation.createFolderWithSelection(urls, path); });
}

void NewFolderSheet::done(int result)
{
    QDialog::done(result);
    // Closed by the user rather than by the operation: nothing is made, nothing stays pending.
    if (m_global && m_global->newFolder()) {
        // The pending values go before the flag, so whoever reacts to newFolder turning false
        // finds them already cleared.
        m_global->newFolderAtDir = nullptr;
        m_global->urlsToAdd.clear();
        m_global->setNewFolder(false);
    }
}
