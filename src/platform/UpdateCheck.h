#pragma once

#include "platform/NetworkServices.h"

#include <QObject>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>

// Compares version texts the way people read them: numbers inside the texts by value (1.10 is
// above 1.9), everything else character by character, over the whole text and without a locale.
// Negative, 0 or positive.
int compareVersions(const QString& left, const QString& right);

// The newest release an appcast (an RSS feed in the Sparkle form) announces.
struct AppcastRelease
{
    QString version; // sparkle:shortVersionString, else sparkle:version
    QString title;
    QUrl notesURL; // the item's link or release-notes link; https only, else empty
};
// The newest item of the feed; none when it announces nothing readable.
std::optional<AppcastRelease> newestAppcastRelease(const QByteArray& feed);

// Asks the appcast address the build names whether a newer version exists. It only reads the feed:
// nothing is downloaded or run. Main thread.
class UpdateCheck : public QObject
{
    Q_OBJECT

public:
    // The build's appcast address; empty when the build names none.
    static QUrl appcastURL();

    explicit UpdateCheck(QObject* parent = nullptr);
    ~UpdateCheck() override;

    // Reads the feed at `url` (https, or a local file) and compares with `runningVersion`; ends with
    // one of the signals.
    void check(const QUrl& url, const QString& runningVersion);

signals:
    void updateAvailable(const AppcastRelease& release);
    void upToDate(const QString& runningVersion);
    void failed(const QString& reason);

private:
    std::unique_ptr<NetworkServices::HttpClient> m_network;
};
