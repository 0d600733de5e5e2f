/*
 * Collects a commit message and runs git with it on a background queue, then returns to the main
 * queue to report the result. m_working spans that time and, with the message text, decides
 * whether the Commit button is enabled. The sheet and the window's state may both be gone when git
 * ends, so the result handler checks each of them before use. A timeout keeps the sheet for
 * another try, while any other end clears the commit flag in the state; both ask for a git
 * refresh.
 */
#include "sheets/GitCommitSheet.h"

#include "model/prefs/ErrorReporting.h"
#include "model/prefs/States.h"
#include "model/tools/GitRepo.h"
#include "platform/DispatchQueue.h"
#include "sheets/SheetParts.h"

#include <QCoreApplication>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

GitCommitSheet::GitCommitSheet(States* global, QWidget* parent)
    : QDialog(parent)
    , m_global(global)
{
    const QString title = QCoreApplication::translate("Standalone", "Commit Changes");
    setWindowTitle(title);
    setWindowModality(Qt::WindowModal);
    QVBoxLayout* column = SheetParts::makeColumn(this, 380);
    SheetParts::addHeader(column, this, QStringLiteral("checkmark.seal"), title);
    // The branch stands beside the title in small capitals, dimmed.
    m_branch = new QLabel(this);
    QFont smallCaps = m_branch->font();
    smallCaps.setCapitalization(QFont::SmallCaps);
    m_branch->setFont(smallCaps);
    auto* dim = new QGraphicsOpacityEffect(m_branch);
    dim->setOpacity(0.6);
    m_branch->setGraphicsEffect(dim);
    // The row addHeader() has just put in last. Item 1 gives up its stretch so that the branch,
    // inserted at 2, stands right beside it; the new stretch at the end takes the free width.
    if (auto* header = qobject_cast<QHBoxLayout*>(column->itemAt(column->count() - 1)->layout())) {
        header->setStretch(1, 0);
        header->insertWidget(2, m_branch);
        header->addStretch(1);
    }
    const GitRepoPtr repo = global ? global->gitRepo() : nullptr;
    // A branch main reads [main]; no state, no repository or an empty branch name gives an empty
    // text, which hides the label.
    m_branch->setText(
        repo && !repo->branch.isEmpty() ? QLatin1Char('[') + repo->branch + QLatin1Char(']') : QString());
    m_branch->setVisible(!m_branch->text().isEmpty());

    m_message = new QPlainTextEdit(this);
    m_message->setFixedHeight(90);
    // Tab moves on to the buttons instead of typing a tab into the message.
    m_message->setTabChangesFocus(true);
    QTextOption option = m_message->document()->defaultTextOption();
    option.setAlignment(layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft);
    m_message->document()->setDefaultTextOption(option);
    column->addWidget(m_message);
    m_problem = new QLabel(this);
    m_problem->setWordWrap(true);
    m_problem->hide();
    column->addWidget(m_problem);

    const QList<QPushButton*> buttons = SheetParts::addButtonRow(
        column, this, {}, {tr("Cancel"), QCoreApplication::translate("Standalone", "Commit")});
    m_commit = buttons[1];
    connect(buttons[0], &QPushButton::clicked, this, &QDialog::reject);
    connect(m_commit, &QPushButton::clicked, this, &GitCommitSheet::commit);
    connect(m_message, &QPlainTextEdit::textChanged, this, &GitCommitSheet::update);
    // The first call disables Commit, as the message is still empty; it needs m_commit and
    // m_message set.
    update();
    m_message->setFocus();
}

// Hides QWidget::update(): a call on this class sets the button's state and requests no repaint
// itself.
void GitCommitSheet::update()
{
    m_commit->setEnabled(!m_working && !m_message->toPlainText().trimmed().isEmpty());
}

// Repeats the button's conditions because it is public and can be called without a click. Without
// a state or a repository it returns and changes nothing.
void GitCommitSheet::commit()
{
    const QString message = m_message->toPlainText().trimmed();
    if (message.isEmpty() || m_working || !m_global)
        return;
    const GitRepoPtr repo = m_global->gitRepo();
    if (!repo)
        return;
    m_working = true;
    m_problem->hide();
    update();
    QPointer<GitCommitSheet> self = this;
    QPointer<States> global = m_global;
    // The root and the time limit are copied here, before the work leaves this thread, so a later
    // change to either does not touch the running commit, and the timeout text names the limit
    // that was in force.
    DispatchQueue::global().async([self, global, message, root = repo->root, limit = commitTimeLimit] {
        const GitResult result
            = runGitCommand({QStringLiteral("commit"), QStringLiteral("-m"), message}, root, limit);
        // Widgets and state may only be touched on the main thread, so the result travels back
        // there first.
        DispatchQueue::main().async([self, global, result, limit] {
            if (self) {
                self->m_working = false;
                self->update();
            }
            if (!global)
                return;
            // A hook that does not end: git and what it started are stopped, and the sheet stays for
            // another try.
            if (result.timedOut) {
                // m_working is already false again, so Commit can be pressed once more. The limit
                // is shown in whole seconds: two minutes, 120000 ms, read as 120.
                if (self) {
                    self->m_problem->setText(
                        QCoreApplication::translate("Standalone",
                            "The commit did not end within %1 seconds and was stopped; a hook of the "
                            "repository may be waiting for something.")
                            .arg(std::chrono::duration_cast<std::chrono::seconds>(limit).count()));
                    self->m_problem->show();
                    // The problem label was hidden until now, so the sheet has to grow to make
                    // room for it.
                    self->adjustSize();
                }
                global->setGitRefresh(true);
                return;
            }
            // Cleared after a failure too; the error is then shown apart from the sheet, with a
            // general sentence when git printed nothing.
            global->setGitCommit(false);
            if (!result.ok)
                showErrorText(result.output.isEmpty()
                        ? QCoreApplication::translate("Standalone", "The git command failed.")
                        : result.output);
            global->setGitRefresh(true);
        });
    });
}

void GitCommitSheet::done(int result)
{
    QDialog::done(result);
    // A commit already running goes on; its end still reports and refreshes.
    if (m_global)
        m_global->setGitCommit(false);
}
