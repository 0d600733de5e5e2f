#pragma once

#include "platform/NetworkMount.h"
#include "platform/Workspace.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

// The desktop's application registry and its share mounts through GIO (module "desktop"). GIO and
// GObject, with the libraries they bring, are loaded by the first application looked up or share
// mounted, not by every start. The calls mean what those of Workspace, applicationsForType and
// NetworkMount say.
class DesktopServices
{
public:
    static constexpr const char* moduleName = "desktop";
    static constexpr const char* interfaceName = "DesktopServices 2";

    virtual ~DesktopServices() = default;

    virtual Workspace::LaunchedApplication openURL(const QUrl& url) = 0;
    virtual Workspace::LaunchedApplication openURLs(const QList<QUrl>& urls, const QUrl& applicationURL) = 0;
    virtual Workspace::LaunchedApplication launchApplication(
        const QUrl& applicationURL, const QString& workingDirectory)
        = 0;
    virtual std::optional<QString> defaultApplicationIdForType(const QString& mimeType) = 0;
    virtual std::optional<QString> applicationPathForId(const QString& desktopFileId) = 0;
    virtual std::optional<QString> applicationDisplayName(const QUrl& applicationURL) = 0;
    virtual QString applicationIconName(const QUrl& applicationURL) = 0;
    virtual QStringList applicationSupportedTypes(const QUrl& applicationURL) = 0;
    virtual QList<QUrl> installedApplications() = 0;
    virtual void setDefaultApplicationForType(const QUrl& applicationURL, const QString& mimeType) = 0;
    virtual QList<QUrl> applicationsForType(const QString& mimeType) = 0;

    // Who answers a server's questions during one mount. Each answers false when nobody is there to
    // ask (the server then hears that nobody answers); otherwise `reply` is called once, later.
    struct MountAskers
    {
        std::function<bool(
            const MountCredentialRequest& request, std::function<void(MountCredentials)> reply)>
            credentials;
        std::function<bool(
            const QString& message, const QStringList& choices, std::function<void(int)> reply)>
            question;
    };

    // How a mount ended: the result without its status, and the GIO error code it failed with (none
    // when it did not fail, -1 for an error outside GIO's own domain).
    using MountEnded = std::function<void(MountResult result, std::optional<int> gioErrorCode)>;

    // A mount under way; going away gives up only the means to cancel it.
    class RunningMount
    {
    public:
        virtual ~RunningMount() = default;
        virtual void cancel() = 0;
    };

    // Starts mounting `uri` (a gvfs URI without a password), for the share `url` (without its
    // password), with `presetPassword` as the first answer to a password question. Null when GIO
    // cannot mount such a URI (then `ended` is not called); otherwise `ended` runs once, on the main
    // thread. Main thread.
    virtual std::unique_ptr<RunningMount> mount(
        const QByteArray& uri, const QUrl& url, QString presetPassword, MountAskers askers, MountEnded ended)
        = 0;

    // Unmounts what is mounted at `location`: a gvfs URI, or a path in its file-name bytes when
    // `isPath`. `ended` runs once on the main thread, with an empty text or the desktop's reason.
    virtual void unmount(
        const QByteArray& location, bool isPath, std::function<void(const QString& error)> ended)
        = 0;

    // What a mounted gvfs location holds (a server's browse location: its shares), by name. `ended`
    // runs once on the main thread, with the names, or with the GIO error code (-1 outside GIO's
    // own domain) and gvfs's words. Main thread.
    using ListingEnded = std::function<void(
        const QStringList& names, std::optional<int> gioErrorCode, const QString& message)>;
    virtual void listChildren(const QByteArray& uri, ListingEnded ended) = 0;
};
