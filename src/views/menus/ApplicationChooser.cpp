/*
 * Runs a modal dialog that lists the installed applications and returns the chosen one's URL. The
 * dialog opens with an empty list while a background task collects and sorts the applications,
 * then fill() adds them on the main thread. A choice comes from the list or from a file dialog;
 * both store m_chosen before accepting, and chooseApplication() reads it afterwards.
 */
#include "views/menus/ApplicationChooser.h"

#include "platform/DispatchQueue.h"
#include "platform/FileSystem.h"
#include "platform/Workspace.h"
#include "views/menus/OpenWithMenu.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Looks the text up in the "OpenWithMenu" translation context, so the dialog's strings must be
// translated there.
QString chooserText(const char* text)
{
    return QCoreApplication::translate("OpenWithMenu", text);
}

} // namespace

ApplicationChooser::ApplicationChooser(const QString& message, QWidget* parent)
    : QDialog(parent)
    , m_filter(new QLineEdit(this))
    , m_list(new QListWidget(this))
{
    setObjectName(QStringLiteral("applicationChooser"));
    setWindowTitle(chooserText("Choose Application"));
    auto* column = new QVBoxLayout(this);
    auto* label = new QLabel(message, this);
    label->setWordWrap(true);
    column->addWidget(label);
    m_filter->setPlaceholderText(chooserText("Search"));
    m_filter->setClearButtonEnabled(true);
    column->addWidget(m_filter);
    m_list->setIconSize(QSize(24, 24));
    m_list->setUniformItemSizes(true);
    m_list->setMinimumSize(360, 320);
    column->addWidget(m_list, 1);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* program
        = buttons->addButton(chooserText("Choose Program File..."), QDialogButtonBox::ActionRole);
    buttons->addButton(QDialogButtonBox::Cancel);
    m_open = buttons->addButton(chooserText("Open"), QDialogButtonBox::AcceptRole);
    m_open->setEnabled(false);
    m_open->setDefault(true);
    column->addWidget(buttons);

    connect(m_filter, &QLineEdit::textChanged, this, &ApplicationChooser::applyFilter);
    connect(m_list, &QListWidget::currentItemChanged, this,
        [this](QListWidgetItem* item) { m_open->setEnabled(item && !item->isHidden()); });
    // Goes through the button because click() does nothing while it is disabled.
    connect(m_list, &QListWidget::itemActivated, this, [this] { m_open->click(); });
    // Without a current item the dialog stays open.
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        if (QListWidgetItem* item = m_list->currentItem()) {
            m_chosen = item->data(Qt::UserRole).toUrl();
            accept();
        }
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(program, &QPushButton::clicked, this, &ApplicationChooser::chooseProgramFile);

    // The dialog can be closed and destroyed while the task runs, so the tasks hold a guarded
    // pointer instead of `this`.
    QPointer<ApplicationChooser> guard(this);
    DispatchQueue::global().async([guard] {
        QList<QUrl> apps = Workspace::installedApplications();
        // Names are looked up once per application, then serve both the sort and the item texts.
        QHash<QUrl, QString> names;
        for (const QUrl& app : std::as_const(apps))
            names.insert(app, OpenWithMenu::applicationDisplayName(app));
        OpenWithMenu::sortByDisplayName(apps, names);
        QStringList ordered;
        for (const QUrl& app : std::as_const(apps))
            ordered.append(names.value(app));
        // Widgets may be touched only on the main thread, and the guard is tested there, right
        // before use.
        DispatchQueue::main().async([guard, apps, ordered] {
            if (guard)
                guard->fill(apps, ordered);
        });
    });
}

// `apps` and `names` run in parallel: names.at(i) belongs to apps.at(i), so both need the same
// length and order.
void ApplicationChooser::fill(const QList<QUrl>& apps, const QStringList& names)
{
    for (qsizetype i = 0; i < apps.size(); ++i) {
        auto* item = new QListWidgetItem(OpenWithMenu::applicationIcon(apps.at(i)), names.at(i), m_list);
        item->setData(Qt::UserRole, apps.at(i));
        item->setToolTip(localFilePath(apps.at(i)));
    }
    m_loaded = true;
    // Applies whatever was typed before the list arrived.
    applyFilter();
}

// Hides the items whose name lacks the trimmed text, ignoring case: " edi " keeps "Text Editor". A
// hidden item can remain current, so Open is set again here, as currentItemChanged would not fire.
void ApplicationChooser::applyFilter()
{
    const QString text = m_filter->text().trimmed();
    for (int i = 0; i < m_list->count(); ++i) {
        QListWidgetItem* item = m_list->item(i);
        item->setHidden(!text.isEmpty() && !item->text().contains(text, Qt::CaseInsensitive));
    }
    QListWidgetItem* current = m_list->currentItem();
    m_open->setEnabled(current && !current->isHidden());
}

void ApplicationChooser::chooseProgramFile()
{
    const QString chosen = QFileDialog::getOpenFileName(
        this, chooserText("Choose a program"), QDir::homePath(), chooserText("Programs (*)"));
    // Cancelling the file dialog returns to the chooser with its list unchanged.
    if (chosen.isEmpty())
        return;
    m_chosen = localFileURL(chosen);
    accept();
}

// Blocks in exec() until the dialog closes; gives nullopt when it was cancelled.
std::optional<QUrl> chooseApplication(QWidget* parent, const QString& message)
{
    ApplicationChooser chooser(message, parent);
    if (chooser.exec() != QDialog::Accepted)
        return std::nullopt;
    return chooser.chosenApplication();
}
