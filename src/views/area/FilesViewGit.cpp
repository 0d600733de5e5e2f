/*
 * Builds a message box on the heap, opens it and returns while it is still on screen. The answer
 * arrives later through `finished`, whose handler owns all that it needs by then: the continuation
 * and the scope that marks a modal dialog as open.
 */
#include "views/area/FilesViewGit.h"

#include "model/utilities/Localization.h"
#include "model/utilities/ModalDepth.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QPushButton>

#include <memory>

namespace {

// Beyond these the list would outgrow the screen: the rest are counted.
constexpr qsizetype listedNames = 12;

} // namespace

void confirmGitDiscard(QWidget* parent, const QStringList& names, std::function<void()> proceed)
{
    auto* alert = new QMessageBox(QMessageBox::Warning,
        standaloneString("Discard Changes", QStringLiteral("Discard Changes")),
        names.size() == 1 ? standaloneString(
            "Discard the changes of this item?", QStringLiteral("Discard the changes of this item?"))
                          : standaloneString("Discard the changes of these items?",
                              QStringLiteral("Discard the changes of these %1 items?"))
                                .arg(names.size()),
        QMessageBox::NoButton, parent);
    // With 15 names the text has 12 lines and then "and 3 more"; with exactly 12 all are listed
    // and no count follows.
    QStringList shown = names.mid(0, listedNames);
    if (names.size() > listedNames)
        shown.append(
            standaloneString("and more", QStringLiteral("and %1 more")).arg(names.size() - listedNames));
    alert->setInformativeText(shown.join(u'\n') + QStringLiteral("\n\n")
        + standaloneString("Discard changes note",
            QStringLiteral("Each item is saved before its changes go, so Edit > Undo can bring them back.")));
    alert->setObjectName(QStringLiteral("gitDiscardConfirmation"));
    // `open` doesn't wait, so no caller is left to delete the box; it deletes itself when closed.
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->setWindowModality(Qt::WindowModal);
    QPushButton* cancel
        = alert->addButton(QCoreApplication::translate("Standalone", "Cancel"), QMessageBox::RejectRole);
    QPushButton* discard = alert->addButton(
        standaloneString("Discard Changes", QStringLiteral("Discard Changes")), QMessageBox::DestructiveRole);
    // Return picks Cancel, so a discard takes a deliberate choice.
    alert->setDefaultButton(cancel);
    // Shared so that the handler's copy keeps the scope alive after this function returns. The
    // handler drops it before calling `proceed`, so whatever `proceed` does, including opening
    // another dialog, starts with this scope ended.
    auto modal = std::make_shared<ModalDepthScope>();
    QObject::connect(alert, &QMessageBox::finished, alert, [alert, discard, modal, proceed]() mutable {
        modal.reset();
        // Any way of closing other than the discard button leaves the changes alone, and an empty
        // `proceed` is skipped.
        if (alert->clickedButton() == discard && proceed)
            proceed();
    });
    alert->open();
}
