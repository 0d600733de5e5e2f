#pragma once

#include <QObject>
#include <QUrl>

#include <atomic>
#include <memory>
#include <optional>

// The one local copy of the device file a view shows (the gallery's preview, the info panel): films,
// sounds and live previews play only from local files. Each view keeps its own; at most one copy
// lives per instance. Interface thread only; the copy itself is read in the background.
class AFCLocalPreview : public QObject
{
    Q_OBJECT

public:
    explicit AFCLocalPreview(QObject* parent = nullptr);
    ~AFCLocalPreview() override;

    // The local copy now offered for the shown item; none until it is there.
    const std::optional<QUrl>& url() const { return m_url; }
    // Whether a copy is being read.
    bool isPreparing() const { return bool(m_cancelled); }

    // Drops the earlier copy and, for a file on a device (an "idevice" URL), reads a fresh one and
    // publishes it; any other URL only drops the earlier copy. Failures (the device gone, a full
    // disk) leave `url` none and are only logged.
    void prepare(const QUrl& item);
    // Stops a copy still being read: it is removed when it arrives, never published.
    void cancel();
    // Stops a running copy and removes the current one.
    void removeTemporaryCopy();

signals:
    // `url` was set or cleared.
    void urlChanged();
    // The copy of the item last prepared could not be made.
    void failed();

private:
    std::optional<QUrl> m_url;
    std::shared_ptr<std::atomic_bool> m_cancelled;
};
