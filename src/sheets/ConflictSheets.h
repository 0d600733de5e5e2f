#pragma once

#include <QDialog>

#include <memory>

class OperationRun;
class QCheckBox;
class QPushButton;

// The questions an operation asks when an item it brings into a folder meets one of the same name:
// the existing and the incoming item side by side, the answers, Cancel (the default: Return stops
// the whole operation) and, for several items, the apply-to-all checkbox. The answer goes into the
// operation, which then goes on. Main thread.
class ConflictSheet : public QDialog
{
    Q_OBJECT

public:
    QPushButton* button(const QString& text) const;
    QCheckBox* applyToAll() const { return m_applyToAll; }
    void done(int result) override;

protected:
    ConflictSheet(std::shared_ptr<OperationRun> operation, bool directories, QWidget* parent);
    void addAnswers(const QList<QStringList>& rows);
    virtual void answer(int choice) = 0;
    virtual void cancelConflict() = 0;

    std::shared_ptr<OperationRun> m_operation;
    QCheckBox* m_applyToAll = nullptr;

private:
    QList<QPushButton*> m_buttons;
    bool m_answered = false;
    class QVBoxLayout* m_layout = nullptr;
};

class FileExistsSheet : public ConflictSheet
{
    Q_OBJECT

public:
    FileExistsSheet(std::shared_ptr<OperationRun> operation, QWidget* parent = nullptr);

protected:
    void answer(int choice) override;
    void cancelConflict() override;
};

class DirExistsSheet : public ConflictSheet
{
    Q_OBJECT

public:
    DirExistsSheet(std::shared_ptr<OperationRun> operation, QWidget* parent = nullptr);

protected:
    void answer(int choice) override;
    void cancelConflict() override;
};
