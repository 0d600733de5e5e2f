/*
 * Turns an item's indexed attributes into the labelled rows of an information panel, and builds
 * the address that shows a position on a map. readMetadataSections picks the keys and reads them
 * through MetadataReaders; metadataSectionsOf then writes each value as text and sorts the rows
 * into a common section and one per kind of media. The map functions stand apart: one supplies the
 * configured base address, the other checks a base and adds the coordinates.
 */
#include "model/info/MetadataSections.h"

#include "model/info/MetadataAttributes.h"
#include "model/info/MetadataReaders.h"
#include "model/utilities/VolumeProbes.h"
#include "platform/UserDefaults.h"

#include <QDateTime>
#include <QLocale>

#include <charconv>
#include <cmath>

// Texts here ignore the locale, unlike those of metadataText.
QString attributeValueText(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::QStringList:
    case QMetaType::QVariantList: {
        // Leading empty elements vanish; an empty list is an empty text.
        QString text;
        // An element that is not a string counts as empty but still takes a line once text has
        // begun: "a", 5, "b" gives "a", a blank line and "b".
        for (const QVariant& element : value.toList()) {
            const QString piece = element.typeId() == QMetaType::QString ? element.toString() : QString();
            text = text.isEmpty() ? piece : text + QLatin1Char('\n') + piece;
        }
        return text;
    }
    // Converted to UTC first, which makes the fixed "+0000" true: 14:30 at two hours east of UTC
    // is written as 12:30:00 +0000.
    case QMetaType::QDateTime:
        return value.toDateTime().toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
            + QStringLiteral(" +0000");
    case QMetaType::Double: {
        const double number = value.toDouble();
        return QString::number(number, 'g', QLocale::FloatingPointShortest);
    }
    default:
        return value.toString();
    }
}

MetadataSections metadataSectionsOf(const QVariantMap& attributes, bool image, bool audio, bool video)
{
    QList<AttributeEntry> entries;
    for (auto it = attributes.cbegin(); it != attributes.cend(); ++it) {
        if (isIndexedAttributeKey(it.key()))
            entries.append({it.key(), attributeValueText(it.value())});
    }
    // Rows with the same label collapse into one, the later replacing the earlier. With joinLines,
    // a list of two authors held on two lines becomes "A, B"; the common section keeps its line
    // breaks.
    const auto mapOf = [](const QList<AttributeEntry>& rows, bool joinLines) {
        QMap<QString, QString> map;
        for (const AttributeEntry& row : rows)
            map.insert(row.first,
                joinLines ? QString(row.second).replace(QLatin1Char('\n'), QStringLiteral(", "))
                          : row.second);
        return map;
    };
    MetadataSections sections;
    // Sizes and the playing time have rows of their own elsewhere in the panel.
    static const QSet<QString> notCommon {QStringLiteral("kMDItemPixelWidth"),
        QStringLiteral("kMDItemPixelHeight"), QStringLiteral("kMDItemDurationSeconds")};
    sections.common = mapOf(labelledRows(attributesWithLabels(entries, commonAttributeLabels(), notCommon),
                                commonAttributeLabels()),
        false);
    // The three flags are independent, and a section whose flag is false is left as it was
    // constructed.
    if (image)
        sections.image
            = mapOf(labelledImageRows(attributesWithLabels(entries, imageAttributeLabels())), true);
    if (audio)
        sections.audio = mapOf(
            labelledRows(attributesWithLabels(entries, audioAttributeLabels()), audioAttributeLabels()),
            true);
    if (video)
        sections.video = mapOf(
            labelledRows(attributesWithLabels(entries, videoAttributeLabels()), videoAttributeLabels()),
            true);
    return sections;
}

std::optional<MetadataSections> readMetadataSections(const FileItem& item)
{
    // A volume has no sections at all. Any other directory does get a result, built from the empty
    // map that the reader returns for directories.
    if (item.isDirectory && volumeNameOfPath(item.path()))
        return std::nullopt;
    QSet<QString> keys;
    for (const QString& key : allAttributeKeys()) {
        // Text content is never a row.
        if (isIndexedAttributeKey(key) && key != u"kMDItemTextContent")
            keys.insert(key);
    }
    // Reads the file before returning, so it must not be called on the interface thread.
    const QVariantMap values = MetadataReaders::readImageMetadata(item, keys);
    return metadataSectionsOf(values, item.isImage, item.isAudio, item.isVideo);
}

// Gives no address unless the base is a valid https one with a host and both coordinates are
// finite.
std::optional<QUrl> mapsAddress(const QString& base, double latitude,
    const std::optional<QString>& latitudeRef, double longitude, const QString& longitudeRef)
{
    const QUrl address(base);
    if (!address.isValid() || address.scheme() != u"https" || address.host().isEmpty())
        return std::nullopt;
    // Only "S" and "W" turn the sign: 33.5 with "S" becomes -33.5. A missing letter leaves the
    // number as it is.
    const float lat = float(latitude) * (latitudeRef == QStringLiteral("S") ? -1.0f : 1.0f);
    const float lon = float(longitude) * (longitudeRef == u"W" ? -1.0f : 1.0f);
    if (!std::isfinite(lat) || !std::isfinite(lon))
        return std::nullopt;
    // The shortest text that reads back as the same single-precision number, always with a fraction.
    const auto text = [](float value) {
        // The shortest form of a float fits well within 32 characters, so the conversion's error
        // code needs no check.
        char buffer[32];
        const std::to_chars_result end = std::to_chars(buffer, buffer + sizeof buffer, value);
        QString number = QString::fromLatin1(buffer, end.ptr - buffer);
        // 48 becomes "48.0"; a number written with an exponent is left alone, since a suffix would
        // spoil it.
        if (!number.contains(u'.') && !number.contains(u'e'))
            number += QStringLiteral(".0");
        return number;
    };
    // A query already in the base is cut off, because the result starts its own with "?ll=".
    // Latitude comes first, as in "?ll=48.5,2.25".
    QString whole = base;
    const qsizetype query = whole.indexOf(u'?');
    if (query >= 0)
        whole.truncate(query);
    return QUrl(
        whole + QStringLiteral("?ll=") + text(lat) + u',' + text(lon) + QStringLiteral("&q=GPS%20Location"));
}

// The stored setting is returned unchecked; mapsAddress is where scheme and host are tested.
QString configuredMapsServiceAddress()
{
    return UserDefaults::standard().string(
        QStringLiteral("mapsServiceAddress"), QStringLiteral("https://maps.apple.com/"));
}
