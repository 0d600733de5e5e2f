#pragma once

#include "views/operations/OperationQuestions.h"

#include <QWidget>

#include <memory>
#include <optional>

class OperationRun;
class QDialog;
class QLabel;
class QProgressBar;
class QToolButton;

// The question the operation waits on (file exists, folder exists, no access) as a window-modal
// sheet on `window`, answered through the operation; none when no question is open.
QDialog* makeOperationQuestion(const std::shared_ptr<OperationRun>& operation, QWidget* window);

// The content of an operation's progress panel: its icon, a bar with the title, a status line, the
// file in hand and the byte and speed text, with Pause or Resume, Cancel and the stripes switch. It
// puts up the operation's conflict and permission questions while they are open. Main thread.
class OpProgressView : public QWidget
{
    Q_OBJECT

public:
    OpProgressView(std::shared_ptr<OperationRun> operation, std::optional<QString> iconSystemImage,
        QWidget* parent = nullptr);

    // What the status line under the bar reads now.
    QString statusText() const;
    QDialog* openQuestion() const { return m_questions.openQuestion(); }

    QProgressBar* bar() const { return m_bar; }
    QToolButton* pauseButton() const { return m_pause; }
    QToolButton* cancelButton() const { return m_cancel; }
    QToolButton* stripesButton() const { return m_stripes; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();

    std::shared_ptr<OperationRun> m_operation;
    QLabel* m_icon = nullptr;
    QLabel* m_title = nullptr;
    QProgressBar* m_bar = nullptr;
    QLabel* m_status = nullptr;
    QLabel* m_fileName = nullptr;
    QLabel* m_description = nullptr;
    QToolButton* m_pause = nullptr;
    QToolButton* m_cancel = nullptr;
    QToolButton* m_stripes = nullptr;
    OperationQuestions m_questions;
};
