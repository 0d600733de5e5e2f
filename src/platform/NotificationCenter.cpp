/*
 * Keeps a list of observers under a mutex and calls the matching ones on the main thread. A post
 * from another thread is copied into the main queue first. Delivery picks its targets under the
 * lock but calls them after releasing it, so observers may add, remove or post themselves.
 */
#include "platform/NotificationCenter.h"

#include "platform/DispatchQueue.h"

#include <algorithm>

NotificationCenter& NotificationCenter::defaultCenter()
{
    // Never destroyed: process-wide objects unregister their observers during exit in any order.
    static NotificationCenter* center = new NotificationCenter;
    return *center;
}

NotificationCenter::Token NotificationCenter::addObserver(const QString& name, QObject* context,
                                                          Observer observer, const QObject* object)
{
    Token token;
    {
        std::lock_guard lock(m_mutex);
        token = m_nextToken++;
        // `hasContext` tells an observer that never had a context from one whose context has died,
        // as the pointer is null in both cases.
        m_entries.push_back(Entry{token, name, context, context != nullptr, object,
                                  std::make_shared<Observer>(std::move(observer))});
    }
    if (context) {
        // Runs in the thread that destroys the context and uses `this`, so the center must outlive
        // its contexts.
        QObject::connect(context, &QObject::destroyed, [this, token] { removeObserver(token); });
    }
    return token;
}

void NotificationCenter::removeObserver(Token token)
{
    std::lock_guard lock(m_mutex);
    // An unknown token removes nothing, so removal by hand and again by the context's end do no
    // harm.
    std::erase_if(m_entries, [token](const Entry& entry) { return entry.token == token; });
}

void NotificationCenter::removeObservers(const QObject* context)
{
    std::lock_guard lock(m_mutex);
    std::erase_if(m_entries, [context](const Entry& entry) {
        // Without the flag, a null `context` would remove every observer registered without one.
        return entry.hasContext && entry.context.data() == context;
    });
}

void NotificationCenter::post(const QString& name, const QVariantMap& userInfo, const QObject* object)
{
    Notification notification{name, userInfo, object};
    auto& main = DispatchQueue::main();
    if (main.isCurrent())
        deliver(notification);
    else
        main.async([this, notification] { deliver(notification); });
}

bool NotificationCenter::isRegistered(Token token) const
{
    std::lock_guard lock(m_mutex);
    return std::any_of(m_entries.begin(), m_entries.end(),
                       [token](const Entry& entry) { return entry.token == token; });
}

void NotificationCenter::deliver(const Notification& notification)
{
    std::vector<std::pair<Token, std::shared_ptr<Observer>>> targets;
    {
        std::lock_guard lock(m_mutex);
        for (const Entry& entry : m_entries) {
            if (!entry.name.isEmpty() && entry.name != notification.name)
                continue;
            if (entry.object && entry.object != notification.object)
                continue;
            // The context is being destroyed, but its entry has not been removed yet.
            if (entry.hasContext && !entry.context)
                continue;
            targets.emplace_back(entry.token, entry.observer);
        }
    }
    // An observer may remove others (or itself) while this delivery runs.
    for (const auto& [token, observer] : targets) {
        // Asked again before each call: if the first of three targets removes the third, the
        // second still runs and the third does not. The shared pointer keeps an observer that
        // removes itself alive until its call returns.
        if (isRegistered(token))
            (*observer)(notification);
    }
}
