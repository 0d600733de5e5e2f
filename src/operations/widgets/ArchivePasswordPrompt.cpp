#include "operations/widgets/ArchivePasswordPrompt.h"

#include "model/utilities/ModalDepth.h"
#include "operations/FileOperation.h"

#include <QApplication>
#include <QInputDialog>
#include <QLineEdit>

std::optional<QString> askArchivePasswordForExtraction(const QString& archiveName, bool wrongBefore)
{
    const auto tr
        = [](const char* text) { return QCoreApplication::translate("ArchivePasswordPrompt", text); };
    QInputDialog dialog(QApplication::activeWindow());
    dialog.setWindowTitle(tr("Password Required"));
    dialog.setInputMode(QInputDialog::TextInput);
    dialog.setTextEchoMode(QLineEdit::Password);
    dialog.setOkButtonText(tr("Extract"));
    dialog.setLabelText(wrongBefore
            ? tr("The password for “%1” is incorrect. Try again:").arg(archiveName)
            : tr("“%1” is protected by a password. Enter it to extract the archive:").arg(archiveName));
    ModalDepthScope counted;
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.textValue();
}

void installArchivePasswordPrompt()
{
    FileOperation::setArchivePasswordQuestion(askArchivePasswordForExtraction);
}
