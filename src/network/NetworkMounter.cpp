/*
 * Passes share URLs to the platform's NetworkMount and shows an error when a mount fails, before
 * telling the caller.
 */
#include "network/NetworkMounter.h"

#include "model/prefs/ErrorReporting.h"
#include "model/utilities/MyError.h"
#include "platform/NetworkMount.h"

#include <QCoreApplication>

NetworkMounter& NetworkMounter::shared()
{
    static NetworkMounter mounter;
    return mounter;
}

void NetworkMounter::mount(const QUrl& url, std::function<void(const QString& error)> done)
{
    // The URL is captured by value because the result may arrive after the caller's is gone; its
    // password is kept out of the message.
    NetworkMount::shared().mount(url, [url, done = std::move(done)](const QString& error) {
        if (!error.isEmpty()) {
            showError(MyError(QCoreApplication::translate("NetworkMounter", "Could not connect to %1: %2")
                                  .arg(url.toDisplayString(QUrl::RemovePassword), error)));
        }
        if (done)
            done(error);
    });
}
