#pragma once

#include <QString>
#include <QUrl>

#include <optional>

// The figures of the volume that holds an item, as the info panel's volume summary shows them.
// Whenever `freeSpace` is absent, `totalCapacity` is 1.
struct VolumeInfo
{
    QString name;
    double totalCapacity = 1;
    std::optional<double> freeSpace;
};

// Name, capacity and free space of the volume holding `url`: a connected device's from its file
// service ("FSTotalBytes", "FSFreeBytes"), a local volume's from statvfs and the mount table; a
// device that is not connected has none.
// Figures that cannot be read give total 1 and no free space. `allowImportantUsage` asks for the
// space the system could free as well; on Linux that is the plain available space. Blocking: never
// on the main thread.
VolumeInfo deviceVolumeInfo(const QUrl& url, bool allowImportantUsage);

// The whole text as a C-locale floating-point number (decimal or hexadecimal, signs, exponents);
// none for an empty text, leading or trailing white space, or anything after the number.
std::optional<double> doubleFromString(const QString& text);
