#pragma once

#include <QDialog>
#include <QPointer>

#include <chrono>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class States;

// Commit Changes: commits what is staged in the window's git work tree with the typed message
// (trimmed at both ends, inner lines kept). Git runs off the interface thread; the sheet closes when
// it ends, whatever it answered, and the window reads its git state again. A failure shows git's own
// words. Main thread.
class GitCommitSheet : public QDialog
{
    Q_OBJECT

public:
    GitCommitSheet(States* global, QWidget* parent);

    QPlainTextEdit* messageEditor() const { return m_message; }
    QPushButton* commitButton() const { return m_commit; }
    // "[branch]" beside the title; hidden without a branch.
    QLabel* branchLabel() const { return m_branch; }

    void commit();

    // How long a commit may run, its hooks included, before it is stopped.
    static inline std::chrono::milliseconds commitTimeLimit {std::chrono::minutes(2)};
    // Why the last commit did not end, shown under the message; empty otherwise.
    QLabel* problemLabel() const { return m_problem; }

protected:
    void done(int result) override;

private:
    void update();

    QPointer<States> m_global;
    QLabel* m_branch;
    QPlainTextEdit* m_message;
    QLabel* m_problem;
    QPushButton* m_commit;
    bool m_working = false;
};
