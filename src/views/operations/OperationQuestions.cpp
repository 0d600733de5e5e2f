/*
 * Ties a widget's buttons, its redraws and the operation's questions together. start() makes the
 * connections, and follow() then decides, each time something may have changed, whether a sheet is
 * due. With a sheet entry, follow() first asks the progress centre for its sheet and goes on only
 * as its owner; without one it shows the question directly.
 */
#include "views/operations/OperationQuestions.h"

#include "model/operations/OperationRun.h"
#include "model/operations/ProgressCenter.h"
#include "views/operations/OpProgressView.h"

#include <QDialog>
#include <QToolButton>
#include <QWidget>

OperationQuestions::OperationQuestions(
    std::shared_ptr<OperationRun> operation, QWidget* owner, std::optional<QUuid> sheetEntry)
    : m_operation(std::move(operation))
    , m_owner(owner)
    , m_sheetEntry(std::move(sheetEntry))
{ }

OperationQuestions::~OperationQuestions()
{
    // A question still open stays asked: the flags stay up for whoever shows the operation next.
    if (m_question) {
        // Disconnected before the delete so that the finished handler, which clears isPaused,
        // cannot run for a question nobody answered.
        m_question->disconnect(this);
        delete m_question.data();
    }
    if (m_requestedSheet)
        ProgressCenter::shared().releaseSheet(*m_sheetEntry);
}

void OperationQuestions::start(std::function<void()> refresh, QToolButton* pause, QToolButton* cancel)
{
    m_refresh = std::move(refresh);
    OperationRun* op = m_operation.get();
    connect(pause, &QToolButton::clicked, this, [op] {
        if (op->isUserPaused)
            op->operationProgress().progress.resume();
        else
            op->operationProgress().progress.pause();
    });
    connect(cancel, &QToolButton::clicked, this, [this, op] {
        op->operationProgress().progress.cancel();
        m_refresh();
    });
    connect(&m_operation->operationProgress(), &OperationProgress::changed, this, [this] {
        m_refresh();
        follow();
    });
    // Another entry giving up the sheet changes the centre, and that is when a waiting question
    // here gets its turn.
    if (m_sheetEntry)
        connect(&ProgressCenter::shared(), &ProgressCenter::changed, this, &OperationQuestions::follow);
    m_ticker.setInterval(500);
    connect(&m_ticker, &QTimer::timeout, this, [this] { m_refresh(); });
    m_ticker.start();
    m_refresh();
    // Left to the event loop because start() runs inside the widget's constructor, when the widget
    // may not be in its final window yet.
    QTimer::singleShot(0, this, &OperationQuestions::follow);
}

void OperationQuestions::follow()
{
    if (m_sheetEntry) {
        const OperationProgress& record = m_operation->operationProgress();
        const bool asking = record.fileExists() || record.dirExists() || record.noAccess();
        ProgressCenter& center = ProgressCenter::shared();
        if (asking && !m_requestedSheet) {
            // Set before the call: if the centre emits changed from within it, follow() runs again
            // and must not ask a second time.
            m_requestedSheet = true;
            center.requestSheet(*m_sheetEntry);
        } else if (!asking && m_requestedSheet) {
            m_requestedSheet = false;
            center.releaseSheet(*m_sheetEntry);
        }
        if (!asking || center.sheetOwner() != m_sheetEntry)
            return;
    }
    // One sheet at a time; the finished handler looks again for the next question.
    if (m_question)
        return;
    QDialog* sheet = makeOperationQuestion(m_operation, m_owner->window());
    if (!sheet)
        return;
    m_question = sheet;
    connect(sheet, &QDialog::finished, this, [this, sheet] {
        // However the question goes away, the waiting work goes on.
        m_operation->isPaused = false;
        // Cleared here because a closed sheet may still exist until its deferred deletion, and
        // follow() would take it for an open question.
        if (m_question == sheet)
            m_question = nullptr;
        QTimer::singleShot(0, this, &OperationQuestions::follow);
    });
    sheet->show();
}
