#include "model/devices/DevicePaths.h"

bool isUsableDeviceName(const QString& name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
        && !name.contains(QLatin1Char('/')) && !name.contains(QChar(0));
}

std::optional<QString> udidOfDevicePrefix(const QString& prefix)
{
    static const QLatin1String start("idevice-");
    if (!prefix.startsWith(start) || !prefix.endsWith(QLatin1Char(':')) || prefix.size() <= start.size() + 1)
        return std::nullopt;
    return prefix.mid(start.size(), prefix.size() - start.size() - 1);
}

QString devicePathOf(const QUrl& url)
{
    const QString path = url.path();
    return path.isEmpty() ? QStringLiteral("/") : path;
}

QString deviceChildPath(const QString& folder, const QString& name)
{
    if (folder.isEmpty())
        return QLatin1Char('/') + name;
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

std::optional<QUrl> deviceEntryURL(const QString& udid, const QString& fullPath)
{
    QUrl url;
    url.setScheme(QStringLiteral("idevice"));
    url.setHost(udid);
    // Decoded mode: Qt encodes what a path may not hold (spaces, "%", non-ASCII) itself.
    url.setPath(fullPath, QUrl::DecodedMode);
    if (!url.isValid() || url.host().isEmpty())
        return std::nullopt;
    return url;
}
