#include "model/operations/ProgressCenter.h"

#include "model/prefs/Preferences.h"
#include "model/prefs/States.h"

#include <QTimer>

ProgressCenter& ProgressCenter::shared()
{
    static ProgressCenter* center = new ProgressCenter;
    return *center;
}

ProgressCenter::ProgressCenter()
    : m_stripeMode(Preferences::shared().showProgressStripe())
{
    connect(&Preferences::shared(), &Preferences::settingChanged, this, [this] { preferencesChanged(); });
}

void ProgressCenter::addEntry(const ProgressEntryPtr& entry)
{
    const auto old = std::find_if(m_entries.begin(), m_entries.end(),
        [&](const ProgressEntryPtr& listed) { return listed->operation == entry->operation; });
    if (old != m_entries.end()) {
        const QUuid oldId = (*old)->id;
        releaseSheet(oldId);
        if (m_shown.remove(oldId))
            m_shown.insert(entry->id);
        *old = entry;
    } else {
        m_entries.append(entry);
    }
    emit changed();
    QPointer<ProgressCenter> self(this);
    QTimer::singleShot(showDelayMilliseconds, this, [self, id = entry->id] {
        if (self)
            self->markShown(id);
    });
}

void ProgressCenter::markShown(const QUuid& id)
{
    for (const ProgressEntryPtr& entry : std::as_const(m_entries)) {
        if (entry->id == id && !m_shown.contains(id)) {
            m_shown.insert(id);
            emit changed();
            emit entryShown(entry);
            return;
        }
    }
}

void ProgressCenter::removeEntry(const OperationRun* operation)
{
    QList<QUuid> removed;
    for (const ProgressEntryPtr& entry : std::as_const(m_entries)) {
        if (entry->operation.get() == operation) {
            releaseSheet(entry->id);
            m_shown.remove(entry->id);
            removed.append(entry->id);
        }
    }
    if (removed.isEmpty())
        return;
    // Keep the operations alive until the observers have let go of the entries.
    const QList<ProgressEntryPtr> keep = m_entries;
    m_entries.removeIf([&](const ProgressEntryPtr& entry) { return entry->operation.get() == operation; });
    emit changed();
    for (const QUuid& id : removed)
        emit entryRemoved(id);
}

bool ProgressCenter::hasEntry(const OperationRun* operation) const
{
    return entryFor(operation) != nullptr;
}

ProgressEntryPtr ProgressCenter::entryFor(const OperationRun* operation) const
{
    for (const ProgressEntryPtr& entry : m_entries)
        if (entry->operation.get() == operation)
            return entry;
    return nullptr;
}

QList<ProgressEntryPtr> ProgressCenter::entriesForWindow(const States* window) const
{
    QList<ProgressEntryPtr> result;
    for (const ProgressEntryPtr& entry : m_entries) {
        if (!m_shown.contains(entry->id))
            continue;
        if (entry->global == window || (!entry->global && window && window->isKeyWindow()))
            result.append(entry);
    }
    return result;
}

void ProgressCenter::requestSheet(const QUuid& id)
{
    if (m_sheetOwner == id || m_sheetQueue.contains(id))
        return;
    if (!m_sheetOwner)
        m_sheetOwner = id;
    else
        m_sheetQueue.append(id);
    emit changed();
}

void ProgressCenter::releaseSheet(const QUuid& id)
{
    const bool wasQueued = m_sheetQueue.removeAll(id) > 0;
    if (m_sheetOwner == id) {
        if (m_sheetQueue.isEmpty())
            m_sheetOwner.reset();
        else
            m_sheetOwner = m_sheetQueue.takeFirst();
        emit changed();
    } else if (wasQueued) {
        emit changed();
    }
}

void ProgressCenter::setStripeMode(bool on)
{
    if (Preferences::shared().showProgressStripe() == on && m_stripeMode == on)
        return;
    Preferences::shared().setShowProgressStripe(on);
    applyStripeMode();
}

void ProgressCenter::preferencesChanged()
{
    if (m_stripeMode != Preferences::shared().showProgressStripe())
        applyStripeMode();
}

void ProgressCenter::applyStripeMode()
{
    m_stripeMode = Preferences::shared().showProgressStripe();
    if (!m_stripeMode) {
        m_sheetQueue.clear();
        m_sheetOwner.reset();
    }
    emit changed();
    emit stripeModeApplied(m_stripeMode);
}
