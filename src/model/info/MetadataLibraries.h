#pragma once

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>
#include <utility>

// A sound's tags as TagLib names them ("TITLE", "ARTIST"), in TagLib's order, each with its values.
using AudioProperties = QList<std::pair<QString, QStringList>>;

// exiv2, Little CMS and TagLib, in the module "metadata" loaded the first time a picture's or a
// sound's metadata is read or kept: a start maps none of them. Any thread.
class MetadataLibraries
{
public:
    static constexpr const char* moduleName = "metadata";
    static constexpr const char* interfaceName = "MetadataLibraries 1";

    // Adds to `raw` what the EXIF, IPTC and XMP records and the colour profile of the picture open on
    // `fd` say (the values MetadataReaders::readImageMetadata gives); the descriptor stays the
    // caller's. A picture exiv2 cannot read adds nothing and says why in `problem`.
    virtual void readPictureMetadata(int fd, const QSet<QString>& keys, QVariantMap& raw, QString& problem)
        = 0;

    // The tags of the file open on `fd`, as TagLib reads them (ID3, Vorbis comments, MP4 atoms, RIFF
    // INFO...); none when TagLib cannot read it. Takes the descriptor.
    virtual std::optional<AudioProperties> audioProperties(int fd) = 0;

    // `encoded`, the picture `original` turned to `size`, with the original's EXIF, IPTC and XMP
    // records, upright, with the new dimensions and without the EXIF thumbnail; `encoded` as it is
    // when the original has no metadata or it cannot be read. Empty, with why in `problem`, when the
    // metadata cannot be written.
    virtual QByteArray withSourceMetadata(
        const QByteArray& original, const QByteArray& encoded, const QSize& size, QString& problem)
        = 0;

protected:
    ~MetadataLibraries() = default;
};
