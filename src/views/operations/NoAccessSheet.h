#pragma once

#include <QDialog>

#include <memory>

class OperationRun;
class QPushButton;

// The question an operation asks when an item fails for lack of permission (or another error):
// Skip, Skip All (several items), Retry or Retry as Administrator, and Cancel (the default).
// Main thread.
class NoAccessSheet : public QDialog
{
    Q_OBJECT

public:
    explicit NoAccessSheet(std::shared_ptr<OperationRun> operation, QWidget* parent = nullptr);

    QPushButton* button(const QString& text) const;
    void done(int result) override;

private:
    void answer(int choice);

    std::shared_ptr<OperationRun> m_operation;
    QList<QPushButton*> m_buttons;
    bool m_answered = false;
};
