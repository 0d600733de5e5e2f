#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

class OperationRun;
class QDialog;
class QToolButton;
class QWidget;

// Follows one operation for a progress widget: reads its progress again on a 500 ms tick and when it
// changes (the progress object itself is not observable), and puts the question it waits on up as a
// window-modal sheet over the widget's window, looking again once the sheet goes. With a progress
// entry, the sheet shows only while that entry holds the progress centre's sheet, which it asks for
// while a question is open. A question still open when the follower goes stays asked. It also takes
// the widget's Pause and Cancel buttons. A member of the widget it serves, declared last so that it
// goes first. Main thread.
class OperationQuestions : public QObject
{
public:
    OperationQuestions(std::shared_ptr<OperationRun> operation, QWidget* owner,
        std::optional<QUuid> sheetEntry = std::nullopt);
    ~OperationQuestions() override;

    // Starts following once the widget is built: `refresh` shows the progress as it stands; `pause`
    // pauses or resumes the operation, `cancel` cancels it.
    void start(std::function<void()> refresh, QToolButton* pause, QToolButton* cancel);
    QDialog* openQuestion() const { return m_question; }

private:
    void follow();

    std::shared_ptr<OperationRun> m_operation;
    QWidget* m_owner;
    std::optional<QUuid> m_sheetEntry;
    std::function<void()> m_refresh;
    bool m_requestedSheet = false;
    QTimer m_ticker;
    QPointer<QDialog> m_question;
};
