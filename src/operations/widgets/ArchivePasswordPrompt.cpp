/*
 * Asks for archive passwords in two modal dialogs, one for opening a protected archive and one for
 * making a new one. Both run an event loop inside `exec`, so the caller waits for the answer, and
 * both return nothing on cancel. `installArchivePasswordPrompt` hands the first to
 * `FileOperation`.
 */
#include "operations/widgets/ArchivePasswordPrompt.h"

#include "model/utilities/ModalDepth.h"
#include "operations/FileOperation.h"
#include "operations/ProgressCenter.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

// An accepted but empty field comes back as an empty string, which is not the `nullopt` of a
// cancel. `wrongBefore` changes only the label's text.
std::optional<QString> askArchivePasswordForExtraction(const QString& archiveName, bool wrongBefore)
{
    const auto tr
        = [](const char* text) { return QCoreApplication::translate("ArchivePasswordPrompt", text); };
    QInputDialog dialog(QApplication::activeWindow());
    dialog.setWindowTitle(tr("Password Required"));
    dialog.setInputMode(QInputDialog::TextInput);
    dialog.setTextEchoMode(QLineEdit::Password);
    dialog.setOkButtonText(tr("Extract"));
    // The operation's progress panel may show up while the question waits: the question stays above it.
    QObject::connect(&ProgressCenter::shared(), &ProgressCenter::entryShown, &dialog,
        [&dialog] { QTimer::singleShot(0, &dialog, [&dialog] { dialog.raise(); }); });
    dialog.setLabelText(wrongBefore
            ? tr("The password for “%1” is incorrect. Try again:").arg(archiveName)
            : tr("“%1” is protected by a password. Enter it to extract the archive:").arg(archiveName));
    // Lives until the return, so the dialog is counted for the whole of `exec`.
    ModalDepthScope counted;
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.textValue();
}

std::optional<QString> askPasswordForNewArchive(const QString& archiveName)
{
    const auto tr
        = [](const char* text) { return QCoreApplication::translate("ArchivePasswordPrompt", text); };
    // The layout, fields and buttons are children of this stack dialog and go with it, so the
    // password is copied out before the return.
    QDialog dialog(QApplication::activeWindow());
    dialog.setWindowTitle(tr("Protect Archive"));
    dialog.setMinimumWidth(dialog.fontMetrics().averageCharWidth() * 48);
    auto* form = new QFormLayout(&dialog);
    auto* intro = new QLabel(tr("Choose a password for “%1”:").arg(archiveName), &dialog);
    intro->setWordWrap(true);
    form->addRow(intro);
    auto* password = new QLineEdit(&dialog);
    password->setObjectName(QStringLiteral("password"));
    password->setEchoMode(QLineEdit::Password);
    auto* verify = new QLineEdit(&dialog);
    verify->setObjectName(QStringLiteral("verify"));
    verify->setEchoMode(QLineEdit::Password);
    form->addRow(tr("Password:"), password);
    form->addRow(tr("Verify:"), verify);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QPushButton* compress = buttons->button(QDialogButtonBox::Ok);
    compress->setText(tr("Compress"));
    // `check` runs only on a text change and both fields start empty, so the button has to start
    // disabled.
    compress->setEnabled(false);
    form->addRow(buttons);
    // Captures the widget pointers by value and runs whichever field is edited: "abc" against "ab"
    // leaves the button off, and typing the missing "c" turns it on.
    const auto check
        = [=] { compress->setEnabled(!password->text().isEmpty() && password->text() == verify->text()); };
    QObject::connect(password, &QLineEdit::textChanged, &dialog, check);
    QObject::connect(verify, &QLineEdit::textChanged, &dialog, check);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    ModalDepthScope counted;
    // The button's state is tested too, so an accept by another route gives no empty or mismatched
    // password.
    if (dialog.exec() != QDialog::Accepted || !compress->isEnabled())
        return std::nullopt;
    return password->text();
}

void installArchivePasswordPrompt()
{
    FileOperation::setArchivePasswordQuestion(askArchivePasswordForExtraction);
}
