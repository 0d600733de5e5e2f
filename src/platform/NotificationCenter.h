#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <mutex>
#include <vector>

struct Notification
{
    QString name;
    QVariantMap userInfo;
    // The object the notification is about, if any; observers may filter on it.
    const QObject* object = nullptr;
};

// Notifications by name between subsystems. Observers run on the main thread, whatever thread posts:
// a post on the main thread delivers before it returns, a post elsewhere delivers through the main
// queue. Every method may be called from any thread.
class NotificationCenter
{
public:
    using Token = quint64;
    using Observer = std::function<void(const Notification&)>;

    static NotificationCenter& defaultCenter();

    NotificationCenter() = default;
    NotificationCenter(const NotificationCenter&) = delete;
    NotificationCenter& operator=(const NotificationCenter&) = delete;

    // An empty name observes every notification; a non-null `object` only those about it. With a
    // `context`, the observer is removed when that object is destroyed.
    Token addObserver(const QString& name, QObject* context, Observer observer,
                      const QObject* object = nullptr);
    void removeObserver(Token token);
    void removeObservers(const QObject* context);

    void post(const QString& name, const QVariantMap& userInfo = {}, const QObject* object = nullptr);

private:
    struct Entry
    {
        Token token;
        QString name;
        QPointer<QObject> context;
        bool hasContext;
        const QObject* object;
        std::shared_ptr<Observer> observer;
    };

    void deliver(const Notification& notification);
    bool isRegistered(Token token) const;

    mutable std::mutex m_mutex;
    std::vector<Entry> m_entries;
    Token m_nextToken = 1;
};
