#pragma once

#include <QHash>
#include <QSet>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

// Quick Look of files on iOS devices: each previewed device file is copied in the background, and
// the panel is answered with the copy once it is there. Interface thread only.
class AFCQuickLook
{
public:
    static AFCQuickLook& shared();

    // The URL the panel should show for a selected item: the item itself when it is no device
    // item, its copy once made, none while the copy runs or after it failed.
    std::optional<QUrl> prepare(const QUrl& url);
    // The URL the views know for an item the panel shows: the device URL a copy came from.
    QUrl localURL(const QUrl& shown) const;
    // Removes the copies (when the panel's control ends).
    void cleanUp();

    // Called when a copy was made or failed, so that the panel asks for its items again.
    std::function<void()> onCopyFinished;

    // For tests: copies still running.
    int copiesInFlight() const { return int(m_inFlight.size()); }

private:
    QHash<QString, QString> m_temps; // device URL → copy path
    QSet<QString> m_inFlight;
    QSet<QString> m_failed;
};
