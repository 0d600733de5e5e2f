/*
 * Builds the form that collects a name, a password and an optional domain for one server, and
 * registers the callbacks that put a mount's questions to the user. The constructor creates only
 * the fields the request calls for, so the guest and domain pointers can stay null and the other
 * methods test them first. A change to the name or the guest choice runs updateEnabled, and when
 * the dialog finishes, credentials turns the widgets into the reply.
 */
#include "views/network/MountCredentialsDialog.h"

#include "sheets/SheetParts.h"

#include <QApplication>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

MountCredentialsDialog::MountCredentialsDialog(
    const QUrl& url, const MountCredentialRequest& request, QWidget* parent)
    : QDialog(parent)
    , m_request(request)
{
    const QString host = url.host();
    setWindowTitle(tr("Connect to “%1”").arg(host));
    // Window modality blocks only the parent's windows, so without a parent the dialog has to be
    // modal to the whole application to block anything.
    setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    QVBoxLayout* column = SheetParts::makeColumn(this, 380);
    column->setSpacing(12);
    SheetParts::addHeader(column, this, QStringLiteral("lock"), tr("Connect to “%1”").arg(host));
    auto* message = new QLabel(request.message.isEmpty()
            ? tr("Enter your name and password for the server “%1”.").arg(host)
            : request.message,
        this);
    message->setWordWrap(true);
    column->addWidget(message);
    if (request.refused) {
        m_refusal = new QLabel(tr("The server did not accept that name and password. Try again."), this);
        m_refusal->setWordWrap(true);
        QFont bold = m_refusal->font();
        bold.setBold(true);
        m_refusal->setFont(bold);
        column->addWidget(m_refusal);
    }

    if (request.anonymousAllowed) {
        m_guest = new QRadioButton(tr("Guest"), this);
        m_registered = new QRadioButton(tr("Registered User"), this);
        // Checked before the connection below is made, because updateEnabled uses widgets that do
        // not exist yet. The two radio buttons share a parent and so exclude each other, which
        // makes the guest button's signal enough to catch a change in either direction.
        m_registered->setChecked(true);
        auto* choice = new QHBoxLayout;
        choice->addWidget(new QLabel(tr("Connect as:"), this));
        choice->addWidget(m_guest);
        choice->addWidget(m_registered);
        choice->addStretch(1);
        column->addLayout(choice);
        connect(m_guest, &QRadioButton::toggled, this, &MountCredentialsDialog::updateEnabled);
    }

    auto* form = new QFormLayout;
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    // A name in the request wins over one in the address.
    m_user = new QLineEdit(request.user.isEmpty() ? url.userName() : request.user, this);
    form->addRow(tr("Name:"), m_user);
    if (request.needsDomain) {
        m_domain = new QLineEdit(request.domain, this);
        form->addRow(tr("Domain:"), m_domain);
    }
    m_password = new QLineEdit(this);
    m_password->setEchoMode(QLineEdit::Password);
    // Not offered to input methods' dictionaries or the clipboard's history.
    m_password->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
    form->addRow(tr("Password:"), m_password);
    column->addLayout(form);

    const bool clearText = url.scheme() == u"http" || url.scheme() == u"dav";
    if (clearText) {
        m_warning = new QLabel(
            tr("This server does not encrypt the connection: the name and password can be read by others "
               "on the network."),
            this);
        m_warning->setWordWrap(true);
        QPalette palette = m_warning->palette();
        palette.setColor(QPalette::WindowText, QColor(0xc0, 0x39, 0x2b));
        m_warning->setPalette(palette);
        column->addWidget(m_warning);
    }
    // The first item added becomes current, so forgetting is the default. For an unencrypted
    // scheme the picker is hidden and stays on that item, so credentials reports never.
    m_remember = new QComboBox(this);
    m_remember->addItem(tr("Forget password immediately"), int(MountCredentials::Remember::never));
    m_remember->addItem(
        tr("Remember password until you log out"), int(MountCredentials::Remember::forSession));
    // Kept in the desktop's keyring by gvfs, never by us; not for a connection in the clear.
    if (request.savingSupported && !clearText)
        m_remember->addItem(tr("Remember forever"), int(MountCredentials::Remember::permanently));
    m_remember->setVisible(!clearText);
    column->addWidget(m_remember);

    const QList<QPushButton*> buttons
        = SheetParts::addButtonRow(column, this, {}, {tr("Cancel"), tr("Connect")});
    m_connect = buttons[1];
    connect(buttons[0], &QPushButton::clicked, this, &QDialog::reject);
    connect(m_connect, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_user, &QLineEdit::textChanged, this, &MountCredentialsDialog::updateEnabled);
    // Runs only now that every widget it touches exists. Focus then goes to the first thing left
    // to fill in: the name when neither the request nor the address gives one, otherwise the
    // password.
    updateEnabled();
    (request.user.isEmpty() && url.userName().isEmpty() ? m_user : m_password)->setFocus();
}

MountCredentialsDialog::~MountCredentialsDialog()
{
    // The field's own buffer is the only other copy.
    m_password->clear();
}

void MountCredentialsDialog::updateEnabled()
{
    const bool guest = m_guest && m_guest->isChecked();
    m_user->setEnabled(!guest);
    m_password->setEnabled(!guest);
    if (m_domain)
        m_domain->setEnabled(!guest);
    m_remember->setEnabled(!guest);
    // A name made only of spaces counts as empty: with needsUser set it leaves Connect disabled
    // unless Guest is chosen. Without needsUser the button is always enabled.
    m_connect->setEnabled(guest || !m_user->text().trimmed().isEmpty() || !m_request.needsUser);
}

MountCredentials MountCredentialsDialog::credentials() const
{
    MountCredentials answer;
    // The result is Accepted only after accept(), so a call while the dialog is still open reports
    // a cancelled answer too.
    if (result() != QDialog::Accepted) {
        answer.cancelled = true;
        return answer;
    }
    answer.anonymous = m_guest && m_guest->isChecked();
    if (answer.anonymous)
        return answer;
    answer.user = m_user->text().trimmed();
    // Without a domain field the request's own domain goes back unchanged. Name and domain are
    // trimmed but the password is not, since spaces can belong to it.
    answer.domain = m_domain ? m_domain->text().trimmed() : m_request.domain;
    answer.password = m_password->text();
    answer.remember = MountCredentials::Remember(m_remember->currentData().toInt());
    return answer;
}

void installMountAskers()
{
    NetworkMount::shared().setAskers(
        [](const QUrl& url, const MountCredentialRequest& request,
            std::function<void(MountCredentials)> reply) {
            auto* dialog = new MountCredentialsDialog(url, request, QApplication::activeWindow());
            dialog->setAttribute(Qt::WA_DeleteOnClose);
            // This signal comes for accepting and cancelling alike, so both give a reply. Deletion
            // on close waits for the event loop, which keeps the widgets readable here.
            QObject::connect(dialog, &QDialog::finished, dialog,
                [dialog, reply = std::move(reply)](int) { reply(dialog->credentials()); });
            dialog->open();
        },
        [](const QUrl& url, const QString& message, const QStringList& choices,
            std::function<void(int)> reply) {
            auto* box = new QMessageBox(QMessageBox::Question,
                QCoreApplication::translate("MountCredentialsDialog", "Connect to “%1”").arg(url.host()),
                message, QMessageBox::NoButton, QApplication::activeWindow());
            box->setAttribute(Qt::WA_DeleteOnClose);
            QList<QAbstractButton*> buttons;
            for (const QString& choice : choices)
                buttons << box->addButton(choice, QMessageBox::AcceptRole);
            box->addButton(QMessageBox::Cancel);
            // The reply is the position among the choices. Cancel is not in the list, so with
            // “Yes” and “No” offered, “No” replies 1 and Cancel replies -1.
            QObject::connect(box, &QMessageBox::finished, box, [box, buttons, reply = std::move(reply)](int) {
                reply(int(buttons.indexOf(box->clickedButton())));
            });
            box->open();
        });
}
