#pragma once

#include <QWidget>

class QLabel;
class QListWidget;
class QPlainTextEdit;
class QPushButton;

// The one window that shows what custom actions wrote: a list of the runs of this session (name and
// state) and, for the chosen run, its standard output and errors as they came, then the errors of
// the commands that failed. A running run can be stopped from here. Main thread.
class ActionOutputWindow : public QWidget
{
    Q_OBJECT
public:
    // The window, made on first use.
    static ActionOutputWindow& shared();
    // Shows it for the run with that number, raised.
    void showRun(quint64 id);
    // Brings the window up when a run writes something, fails, or runs long enough to be stopped.
    static void followRuns();

    quint64 shownRun() const { return m_shown; }

private:
    explicit ActionOutputWindow(QWidget* parent = nullptr);
    void rebuildList();
    void showText();
    void updateButtons();

    QListWidget* m_list = nullptr;
    QPlainTextEdit* m_text = nullptr;
    QLabel* m_state = nullptr;
    QPushButton* m_stop = nullptr;
    QPushButton* m_clear = nullptr;
    quint64 m_shown = 0;
};
