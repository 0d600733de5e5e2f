#pragma once

#include "model/devices/AfcClient.h"

#include <QMap>
#include <QSet>
#include <QString>
#include <QUrl>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

// The file service of an iOS device, standing in for a phone this machine lacks: device paths
// ("/DCIM/IMG_1.JPG") are items below a real local folder. Failures are put in by the test.
class FolderAfcClient : public AfcClient
{
public:
    // The file service's code a vanished device answers with.
    static constexpr int deviceGone = -1000;

    explicit FolderAfcClient(QString root);

    const QString& root() const { return m_root; }
    QString localPath(const QString& devicePath) const;

    // Every request fails as if the device had been unplugged.
    std::atomic<bool> disconnected {false};
    // Set when any request came from the interface thread, which must never wait on a device.
    mutable std::atomic<bool> calledOnMainThread {false};
    // Requests about these device paths fail with a service error (not "no such object").
    void failPath(const QString& devicePath);
    // Requests about any item of this name, wherever it is (in a folder under construction too),
    // fail with a service error.
    void failItemsNamed(const QString& name);
    void clearFailures();
    // Names the device lists in `folder` beyond the items there: names no local folder can hold.
    void listAlso(const QString& folder, const QStringList& names);

    // Attribute requests hold until `width` of them are in flight together (or a second has passed),
    // so that reads one at a time show as such; 0 lets each answer at once.
    void holdAttributeReadsUntil(int width);
    int mostAttributeReadsInFlight() const { return m_mostInFlight.load(); }
    int attributeReads() const { return m_reads.load(); }

    // Bytes the device still takes before its writes fail as on a full disk; -1: no limit.
    std::atomic<qint64> writeBudget {-1};
    // Bytes the device still gives before it is unplugged in the middle of a read; -1: no limit.
    std::atomic<qint64> readBudget {-1};
    // Runs on the requesting thread as a device file is opened (set it before any request); it may
    // throw to fail the opening.
    std::function<void(const QString& devicePath)> onOpen;

    QStringList contentsOfDirectory(const QString& path) override;
    AfcAttributes fileInfo(const QString& path) override;
    // The figures of the local volume that holds the folder, as a device tells its own, unless the
    // test put in its own answer.
    AfcAttributes deviceInfo() override;
    void setDeviceInfo(std::optional<AfcAttributes> information);
    void makeDirectory(const QString& path) override;
    void removePath(const QString& path) override;
    void removePathAndContents(const QString& path) override;
    void renamePath(const QString& from, const QString& to) override;
    void setModificationTime(const QString& path, uint64_t nanoseconds) override;
    std::unique_ptr<AfcFile> openFile(const QString& path, AfcFileMode mode) override;

private:
    friend class FolderAfcFile;
    void check(const QString& operation, const QString& path) const;

    QString m_root;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    QSet<QString> m_failing;
    QSet<QString> m_failingNames;
    QMap<QString, QStringList> m_extraNames;
    std::optional<AfcAttributes> m_deviceInfo;
    int m_holdWidth = 0;
    int m_inFlight = 0;
    std::atomic<int> m_mostInFlight {0};
    std::atomic<int> m_reads {0};
};

// A device whose files are those below `root`, connected under `udid` for the object's life.
class ConnectedFolderDevice
{
public:
    ConnectedFolderDevice(QString udid, const QString& root);
    ~ConnectedFolderDevice();
    ConnectedFolderDevice(const ConnectedFolderDevice&) = delete;
    ConnectedFolderDevice& operator=(const ConnectedFolderDevice&) = delete;

    // The item's address on the device ("/DCIM/IMG_1.JPG").
    QUrl url(const QString& devicePath) const;
    const QString& udid() const { return m_udid; }

    const std::shared_ptr<FolderAfcClient> afc;

private:
    QString m_udid;
};
