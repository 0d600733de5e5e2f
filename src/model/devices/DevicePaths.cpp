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
    // Decoded from the bytes: Qt's own decoding leaves some sequences encoded (a non-character after
    // a "%"), which names another entry.
    const QString path
        = QString::fromUtf8(QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()));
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
    // Every byte but the separators encoded here: Qt's own encoding of some names (a "%" before
    // characters outside ASCII) reads back as another name.
    url.setPath(QString::fromLatin1(fullPath.toUtf8().toPercentEncoding("/")), QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return std::nullopt;
    return url;
}
