// Names and paths a connected iOS device reports for its files. Fields: UDID, folder, entry name,
// NUL-separated.
#include "FuzzSupport.h"

#include "model/devices/DevicePaths.h"

#include <QUrl>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QList<QByteArray> fields = fuzzFields(data, size, '\0');
    const QString udid = QString::fromUtf8(fields.value(0));
    const QString folder = QString::fromUtf8(fields.value(1));
    const QString name = QString::fromUtf8(fields.value(2));

    if (const std::optional<QString> found = udidOfDevicePrefix(QStringLiteral("idevice-") + udid + u':'))
        fuzzCheck(*found == udid, "a device prefix gives back its UDID");
    if (!isUsableDeviceName(name))
        return 0;
    const QString path = deviceChildPath(folder, name);
    fuzzCheck(path.endsWith(u'/' + name), "a child path ends in the entry's name");
    if (!path.startsWith(u'/'))
        return 0;
    // The entry's URL leads back to the entry's path.
    if (const std::optional<QUrl> url = deviceEntryURL(udid, path)) {
        fuzzCheck(devicePathOf(*url) == path, "a device entry's URL gives back its path");
        fuzzCheck(devicePathOf(QUrl(url->toString(QUrl::FullyEncoded))) == path,
            "a device entry's URL as text gives back its path");
        fuzzCheck(devicePathOf(QUrl(url->toString())) == path, "a device entry's URL as shown gives back its path");
    }
    return 0;
}
