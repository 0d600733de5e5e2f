#pragma once

#include "model/operations/ProgressCenter.h"
#include "views/operations/OperationQuestions.h"

#include <QPointer>
#include <QWidget>

#include <memory>

class OperationRun;
class QDialog;
class QLabel;
class QProgressBar;
class QToolButton;
class QVBoxLayout;
class States;

// One running operation as a thin row inside its window: icon, status, bar, title, current file,
// byte text, Pause or Resume, Cancel and the switch back to panels. It asks the operation's
// questions as window-modal sheets, one at a time across all windows (the progress centre's sheet
// slot). Main thread.
class OpProgressStripe : public QWidget
{
    Q_OBJECT

public:
    explicit OpProgressStripe(ProgressEntryPtr entry, QWidget* parent = nullptr);

    const ProgressEntryPtr& entry() const { return m_entry; }
    // "Cancelling...", "Operation paused", "In progress...", "42%" and the others, as now.
    QString statusText() const;
    // The byte text for the stripe's width: none below 640, the two byte counts up to 900, the
    // progress description above; none unless the operation shows bytes.
    QString byteText() const;
    int stripeWidth() const { return m_stripeWidth; }
    QDialog* openQuestion() const { return m_questions.openQuestion(); }

    QProgressBar* bar() const { return m_bar; }
    QLabel* statusLabel() const { return m_status; }
    QLabel* titleLabel() const { return m_title; }
    QLabel* byteLabel() const { return m_bytes; }
    QToolButton* pauseButton() const { return m_pause; }
    QToolButton* cancelButton() const { return m_cancel; }
    QToolButton* expandButton() const { return m_expand; }

    static constexpr int stripeHeight = 32;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();

    ProgressEntryPtr m_entry;
    std::shared_ptr<OperationRun> m_operation;
    int m_stripeWidth = 0;
    QLabel* m_icon = nullptr;
    QLabel* m_status = nullptr;
    QProgressBar* m_bar = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_fileName = nullptr;
    QWidget* m_spacer = nullptr;
    QLabel* m_bytes = nullptr;
    QToolButton* m_pause = nullptr;
    QToolButton* m_cancel = nullptr;
    QToolButton* m_expand = nullptr;
    OperationQuestions m_questions;
};

// The stripes of one window, above its file area: one per running operation of the window that
// the progress centre shows (and, in the key window, those whose window is gone), only while
// operations are shown as stripes. Empty and hidden otherwise. Main thread.
class OpProgressStripes : public QWidget
{
    Q_OBJECT

public:
    explicit OpProgressStripes(States* global, QWidget* parent = nullptr);

    QList<OpProgressStripe*> stripes() const;

private:
    void rebuild();
    void rebuildOnce();

    QPointer<States> m_global;
    bool m_rebuilding = false;
    bool m_rebuildAgain = false;
    QVBoxLayout* m_layout = nullptr;
};
