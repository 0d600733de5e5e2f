#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

class QThread;
struct ServiceBrowserLink;

// One service announced over mDNS, resolved to its address.
struct DiscoveredService
{
    // The service's instance name ("Office Files"), as announced.
    QString name;
    // Its type ("_smb._tcp") and domain ("local").
    QString type;
    QString domain;
    // The network interface it was seen on ("eth0").
    QString interfaceName;
    QString hostName;
    // Its IPv4 address in dotted form.
    QString address;
    quint16 port = 0;
};

// Browses the local network for services of the given types through the Avahi daemon and resolves each
// to its IPv4 address. The Avahi client runs on a thread of its own, since it talks to the daemon over
// the system bus with blocking calls: a daemon that does not answer never holds the interface. Results
// arrive on the thread that made the browser. Services seen on a loopback interface are left out.
// Deleting the browser ends the browsing; a client still waiting on the daemon is left to finish
// alone.
class ServiceBrowser : public QObject
{
    Q_OBJECT

public:
    explicit ServiceBrowser(const QStringList& types, QObject* parent = nullptr);
    ~ServiceBrowser() override;

    // Why browsing did not start (no daemon, no system bus); empty while it runs or before it started.
    const QString& failure() const { return m_failure; }

signals:
    void found(const DiscoveredService& service);
    void failed(const QString& why);

private:
    QThread* m_thread;
    QObject* m_worker;
    std::shared_ptr<ServiceBrowserLink> m_link;
    QString m_failure;
};
