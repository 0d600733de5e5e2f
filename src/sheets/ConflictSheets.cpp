/*
 * Builds the question for a name clash in stages: the base constructor lays out title, comparison
 * and message, then the subclass constructor adds its answer buttons and, for several items, a
 * checkbox below them. A click on an answer carries its running number to the subclass's answer(),
 * which turns it into the operation's own answer value. Cancel and closing the window go through
 * done() instead, which has the subclass send a stop. Both routes hand over the answer and then
 * clear the old and new item in the operation's progress.
 */
#include "sheets/ConflictSheets.h"

#include "model/files/FileItem.h"
#include "model/operations/OperationRun.h"
#include "platform/TextDirection.h"
#include "platform/ThemeIcons.h"
#include "sheets/ItemWidget.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The labels of both sheets are looked up in the one context "ConflictSheet", not in a context per
// class.
QString conflictText(const char* source)
{
    return QCoreApplication::translate("ConflictSheet", source);
}

} // namespace

ConflictSheet::ConflictSheet(std::shared_ptr<OperationRun> operation, bool directories, QWidget* parent)
    : QDialog(parent)
    , m_operation(std::move(operation))
{
    OperationProgress& progress = m_operation->operationProgress();
    // A name clash is a question, not an error: the title asks it about the item met.
    const FileItemPtr incoming = progress.newItem() ? progress.newItem() : progress.oldItem();
    // fileName() is empty for a URL that ends in a slash, as a folder's may; with the slash
    // stripped, /a/docs/ gives docs. The name stays empty when the progress holds neither item.
    const QString name = !incoming         ? QString()
        : incoming->fullFileName.isEmpty() ? incoming->url.adjusted(QUrl::StripTrailingSlash).fileName()
                                           : incoming->fullFileName;
    // Without a name there is nothing to quote, so the operation's error title takes the place of
    // the question.
    const QString question = name.isEmpty() ? progress.errorTitle()
        : directories                       ? conflictText("Merge folder “%1”?").arg(name)
                                            : conflictText("Replace file “%1”?").arg(name);
    setWindowTitle(question);
    m_layout = new QVBoxLayout(this);
    m_layout->setSpacing(16);
    auto* header = new QHBoxLayout;
    auto* symbol = new QLabel(this);
    symbol->setPixmap(ThemeIcons::icon({QStringLiteral("dialog-question")}).pixmap(24, 24));
    header->addWidget(symbol);
    auto* title = new QLabel(isolatedQuotations(question, layoutDirection()), this);
    // File names may hold characters such as < or &; the plain format keeps the label from reading
    // them as markup.
    title->setTextFormat(Qt::PlainText);
    QFont headline = title->font();
    headline.setBold(true);
    title->setFont(headline);
    header->addWidget(title, 1);
    m_layout->addLayout(header);
    if (progress.oldItem() && progress.newItem())
        m_layout->addWidget(
            new ConflictComparison(progress.oldItem(), progress.newItem(), directories, this));
    auto* message = new QLabel(isolatedQuotations(progress.error(), layoutDirection()), this);
    message->setTextFormat(Qt::PlainText);
    message->setWordWrap(true);
    // Wrapping needs a set width: a long message then grows downwards instead of widening the
    // sheet.
    message->setFixedWidth(450);
    message->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_layout->addWidget(message);
}

void ConflictSheet::done(int result)
{
    // A question closed without an answer stops the operation rather than act on an old answer.
    if (!m_answered) {
        // Set before the call, so that a further done() on this sheet does not cancel a second
        // time.
        m_answered = true;
        cancelConflict();
    }
    QDialog::done(result);
}

// Compares the visible, hence translated, label exactly. Cancel is in the list too; null when no
// label matches.
QPushButton* ConflictSheet::button(const QString& text) const
{
    for (QPushButton* candidate : m_buttons)
        if (candidate->text() == text)
            return candidate;
    return nullptr;
}

// Numbers the answers from 0 across all rows: {Skip, Keep Both}, {Replace, Replace Older} become
// 0, 1, 2, 3. The subclass indexes its answers table with that number, so labels and table have to
// change together. Cancel has no number, and it enters the layout with the last row, so `rows`
// must not be empty.
void ConflictSheet::addAnswers(const QList<QStringList>& rows)
{
    int choice = 0;
    auto* cancel = new QPushButton(conflictText("Cancel"), this);
    cancel->setDefault(true);
    cancel->setAutoDefault(true);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    for (int row = 0; row < rows.size(); ++row) {
        auto* line = new QHBoxLayout;
        for (const QString& label : rows[row]) {
            auto* answerButton = new QPushButton(label, this);
            // Without auto-default, Return still reaches the default button, Cancel, while an
            // answer has the focus; Space presses the focused answer.
            answerButton->setAutoDefault(false);
            // `choice` is captured by value, so each button keeps its own number while the counter
            // runs on. m_answered is set before accept(), which ends in done() and would otherwise
            // cancel the question just answered.
            connect(answerButton, &QPushButton::clicked, this, [this, choice] {
                m_answered = true;
                answer(choice);
                accept();
            });
            m_buttons.append(answerButton);
            line->addWidget(answerButton);
            ++choice;
        }
        line->addStretch();
        if (row == rows.size() - 1)
            line->addWidget(cancel);
        m_layout->addLayout(line);
    }
    m_buttons.append(cancel);
    cancel->setFocus();
}

namespace {
// Escape has no answer in these questions: only a button settles them.
class NoEscapeFilter : public QObject
{
public:
    using QObject::QObject;
    // Installed on the dialog itself, it swallows Escape before QDialog can turn it into reject(),
    // which would stop the operation.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape)
            return true;
        return QObject::eventFilter(watched, event);
    }
};
} // namespace

FileExistsSheet::FileExistsSheet(std::shared_ptr<OperationRun> operation, QWidget* parent)
    : ConflictSheet(std::move(operation), false, parent)
{
    addAnswers({{conflictText("Skip"), conflictText("Keep Both")},
        {conflictText("Replace"), conflictText("Replace Older")}});
    if (m_operation->operationProgress().manyItems()) {
        m_applyToAll = new QCheckBox(conflictText("Apply to All Files"), this);
        // Starts from the operation's present flag, so the box shows what already applies.
        m_applyToAll->setChecked(m_operation->applyToAllFiles);
        layout()->addWidget(m_applyToAll);
    }
    installEventFilter(new NoEscapeFilter(this));
}

// Maps by position: choice 1, the second label given to addAnswers(), is keepBoth. Without a
// checkbox the operation's own flag is handed back unchanged.
void FileExistsSheet::answer(int choice)
{
    static const OperationRun::FileAnswer answers[]
        = {OperationRun::FileAnswer::skip, OperationRun::FileAnswer::keepBoth,
            OperationRun::FileAnswer::replace, OperationRun::FileAnswer::replaceOlder};
    const bool all = m_applyToAll ? m_applyToAll->isChecked() : bool(m_operation->applyToAllFiles);
    m_operation->answerFileConflict(answers[choice], all);
    m_operation->operationProgress().setOldItem({});
    m_operation->operationProgress().setNewItem({});
}

// A tick made in the checkbox is not read here: a stop passes on the flag the operation already
// has.
void FileExistsSheet::cancelConflict()
{
    m_operation->answerFileConflict(OperationRun::FileAnswer::stop, bool(m_operation->applyToAllFiles));
    m_operation->operationProgress().setOldItem({});
    m_operation->operationProgress().setNewItem({});
}

DirExistsSheet::DirExistsSheet(std::shared_ptr<OperationRun> operation, QWidget* parent)
    : ConflictSheet(std::move(operation), true, parent)
{
    addAnswers({{conflictText("Skip"), conflictText("Merge"), conflictText("Replace")}});
    if (m_operation->operationProgress().manyItems()) {
        m_applyToAll = new QCheckBox(conflictText("Apply to All Folders"), this);
        m_applyToAll->setChecked(m_operation->applyToAllDirs);
        layout()->addWidget(m_applyToAll);
    }
    installEventFilter(new NoEscapeFilter(this));
}

// Choice 1 means merge here but keepBoth in the file sheet, so each table fits only its own
// labels.
void DirExistsSheet::answer(int choice)
{
    static const OperationRun::DirAnswer answers[]
        = {OperationRun::DirAnswer::skip, OperationRun::DirAnswer::merge, OperationRun::DirAnswer::replace};
    const bool all = m_applyToAll ? m_applyToAll->isChecked() : bool(m_operation->applyToAllDirs);
    m_operation->answerDirConflict(answers[choice], all);
    m_operation->operationProgress().setOldItem({});
    m_operation->operationProgress().setNewItem({});
}

void DirExistsSheet::cancelConflict()
{
    m_operation->answerDirConflict(OperationRun::DirAnswer::stop, bool(m_operation->applyToAllDirs));
    m_operation->operationProgress().setOldItem({});
    m_operation->operationProgress().setNewItem({});
}
