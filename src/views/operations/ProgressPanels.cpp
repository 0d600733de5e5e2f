#include "views/operations/ProgressPanels.h"

#include "model/operations/OperationRun.h"
#include "model/operations/ProgressCenter.h"
#include "model/utilities/ModalDepth.h"
#include "views/operations/FloatingPanel.h"
#include "views/operations/OpProgressView.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

namespace {

// The alert for a failure that does not stop the operation: Continue, Don't show again (several
// items) and Cancel, which Return presses.
int showMinorErrorAlert(const QString& title, const QString& text, bool manyItems)
{
    QMessageBox alert(QApplication::activeWindow());
    alert.setIcon(QMessageBox::Warning);
    alert.setText(title);
    alert.setInformativeText(text);
    QPushButton* proceed
        = alert.addButton(QCoreApplication::translate("FileOperation", "Continue"), QMessageBox::AcceptRole);
    QPushButton* quiet = manyItems
        ? alert.addButton(
            QCoreApplication::translate("FileOperation", "Don’t show again"), QMessageBox::AcceptRole)
        : nullptr;
    QPushButton* cancel
        = alert.addButton(QCoreApplication::translate("FileOperation", "Cancel"), QMessageBox::RejectRole);
    alert.setDefaultButton(cancel);
    {
        ModalDepthScope counted;
        alert.exec();
    }
    if (alert.clickedButton() == proceed)
        return 0;
    if (quiet && alert.clickedButton() == quiet)
        return 1;
    return 2;
}

// Whether the user wants to stop an operation that is still running, asked over its panel; the
// answer comes later, so the panel stays meanwhile. Stop cancels it, and its end closes the panel.
void askToStop(FloatingPanel* panel, const std::weak_ptr<OperationRun>& operation)
{
    if (panel->findChild<QMessageBox*>(QStringLiteral("stopQuestion")))
        return;
    const std::shared_ptr<OperationRun> running = operation.lock();
    auto* question = new QMessageBox(panel);
    question->setObjectName(QStringLiteral("stopQuestion"));
    question->setIcon(QMessageBox::Question);
    question->setText(running && !running->panelTitle().isEmpty()
            ? QCoreApplication::translate("FileOperation", "Stop “%1”?").arg(running->panelTitle())
            : QCoreApplication::translate("FileOperation", "Stop the operation?"));
    question->setInformativeText(
        QCoreApplication::translate("FileOperation", "What was done so far stays as it is."));
    QPushButton* stop = question->addButton(
        QCoreApplication::translate("FileOperation", "Stop"), QMessageBox::DestructiveRole);
    QPushButton* goOn = question->addButton(
        QCoreApplication::translate("FileOperation", "Continue"), QMessageBox::RejectRole);
    question->setDefaultButton(goOn);
    question->setEscapeButton(goOn);
    question->setWindowModality(Qt::WindowModal);
    question->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(
        question, &QMessageBox::buttonClicked, question, [operation, stop](QAbstractButton* clicked) {
            if (clicked != stop)
                return;
            if (auto stopping = operation.lock())
                stopping->operationProgress().progress.cancel();
        });
    question->open();
}

} // namespace

ProgressPanels& ProgressPanels::install()
{
    static ProgressPanels* panels = new ProgressPanels;
    return *panels;
}

ProgressPanels::ProgressPanels()
{
    OperationRun::setMinorErrorAlert(showMinorErrorAlert);
    ProgressCenter& center = ProgressCenter::shared();
    connect(&center, &ProgressCenter::entryShown, this,
        [this](const ProgressEntryPtr& entry) { show(entry->id); });
    connect(&center, &ProgressCenter::entryRemoved, this, &ProgressPanels::close);
    // Switching to stripes puts the panels away (an open question goes on in the stripe); switching
    // back brings a panel up for every operation shown.
    connect(&center, &ProgressCenter::stripeModeApplied, this, [this](bool stripes) {
        if (stripes) {
            for (const QUuid& id : m_panels.keys())
                close(id);
            return;
        }
        for (const ProgressEntryPtr& entry : ProgressCenter::shared().entries())
            if (ProgressCenter::shared().shown().contains(entry->id))
                show(entry->id);
    });
    for (const QUuid& id : center.shown())
        show(id);
}

FloatingPanel* ProgressPanels::panelFor(const QUuid& entryId) const
{
    return m_panels.value(entryId);
}

void ProgressPanels::show(const QUuid& id)
{
    ProgressEntryPtr entry;
    for (const ProgressEntryPtr& listed : ProgressCenter::shared().entries())
        if (listed->id == id)
            entry = listed;
    if (!entry || m_panels.value(id) || ProgressCenter::shared().stripeMode())
        return;
    auto* panel = new FloatingPanel;
    panel->global = entry->global;
    panel->setWindowTitle(entry->operation->panelTitle());
    panel->setContentView(new OpProgressView(entry->operation, entry->iconSystemImage, panel));
    std::weak_ptr<OperationRun> operation = entry->operation;
    // Closing the panel by hand cancels the operation; its end then removes the entry.
    panel->onClose = [operation] {
        if (auto running = operation.lock())
            running->operationProgress().progress.cancel();
    };
    // A close by hand while the operation runs asks first instead of stopping it on the spot.
    panel->mayClose = [operation, guarded = QPointer<FloatingPanel>(panel)] {
        const std::shared_ptr<OperationRun> running = operation.lock();
        if (!running || running->isCancelled || !guarded)
            return true;
        askToStop(guarded, operation);
        return false;
    };
    m_panels.insert(id, panel);
    panel->placeOnScreen();
    panel->raise();
    panel->activateWindow();
}

void ProgressPanels::close(const QUuid& id)
{
    QPointer<FloatingPanel> panel = m_panels.take(id);
    if (!panel)
        return;
    panel->onClose = nullptr;
    panel->mayClose = nullptr;
    // The content goes first: a question it shows is put away unanswered, not cancelled.
    delete panel->findChild<OpProgressView*>();
    panel->close();
    panel->deleteLater();
}
