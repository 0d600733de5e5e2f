#pragma once

#include <QString>
#include <QUrl>

#include <functional>

// The application's mounter of share URLs. Main thread.
class NetworkMounter
{
public:
    static NetworkMounter& shared();

    // Starts mounting `url` and returns at once; a URL already being mounted is not mounted twice.
    // A failure is reported to the user (the error alert); `done`, when given, then runs with the
    // error text, empty on success.
    void mount(const QUrl& url, std::function<void(const QString& error)> done = {});
};
