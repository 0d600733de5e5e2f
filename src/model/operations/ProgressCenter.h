#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QUuid>

#include <memory>
#include <optional>

class OperationRun;
class States;

// One running operation as the progress views list it.
struct ProgressEntry
{
    QUuid id = QUuid::createUuid();
    std::shared_ptr<OperationRun> operation;
    std::optional<QString> iconSystemImage;
    QPointer<States> global;
};
using ProgressEntryPtr = std::shared_ptr<ProgressEntry>;

// The running file operations of the application: which are shown (only 0.4 s after they start, so
// short ones never flash), whether as stripes in their windows or as floating panels, and which one
// may put a question on screen now. Main thread.
class ProgressCenter : public QObject
{
    Q_OBJECT

public:
    static ProgressCenter& shared();

    const QList<ProgressEntryPtr>& entries() const { return m_entries; }
    const QSet<QUuid>& shown() const { return m_shown; }
    bool stripeMode() const { return m_stripeMode; }
    std::optional<QUuid> sheetOwner() const { return m_sheetOwner; }
    const QList<QUuid>& sheetQueue() const { return m_sheetQueue; }

    void addEntry(const ProgressEntryPtr& entry);
    void markShown(const QUuid& id);
    void removeEntry(const OperationRun* operation);
    bool hasEntry(const OperationRun* operation) const;
    ProgressEntryPtr entryFor(const OperationRun* operation) const;
    // The shown entries of a window, and, in the key window, those whose window is gone.
    QList<ProgressEntryPtr> entriesForWindow(const States* window) const;

    void requestSheet(const QUuid& id);
    void releaseSheet(const QUuid& id);

    void setStripeMode(bool on);
    void preferencesChanged();
    void applyStripeMode();

    // How long an entry waits before it is shown.
    static constexpr int showDelayMilliseconds = 400;

signals:
    void changed();
    // An entry became shown; panels appear for it when stripes are off.
    void entryShown(const ProgressEntryPtr& entry);
    void entryRemoved(const QUuid& id);
    // Stripes were switched on or off for every running operation.
    void stripeModeApplied(bool on);

private:
    ProgressCenter();

    QList<ProgressEntryPtr> m_entries;
    QSet<QUuid> m_shown;
    bool m_stripeMode = false;
    std::optional<QUuid> m_sheetOwner;
    QList<QUuid> m_sheetQueue;
};
