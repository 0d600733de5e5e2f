#pragma once

#include "model/files/FileItem.h"

#include <QMap>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <optional>

// The indexed attributes of one file in the panel's four sections, each label → value text (a map:
// rows come sorted by label). Read with the metadata readers; labelled with the attribute tables.
struct MetadataSections
{
    QMap<QString, QString> common;
    QMap<QString, QString> image;
    QMap<QString, QString> audio;
    QMap<QString, QString> video;
};

// A value as the sections show it: lists one element per line, numbers in plain decimals.
QString attributeValueText(const QVariant& value);

// The sections of these attribute values; only the kinds the flags ask for besides the common one.
MetadataSections metadataSectionsOf(const QVariantMap& attributes, bool image, bool audio, bool video);

// Reads `item`'s file (a copy of the item's flags): none for a folder on another volume. Blocking:
// off the interface thread.
std::optional<MetadataSections> readMetadataSections(const FileItem& item);

// The address that shows a photo's position in the configured maps service: the base address (the
// setting "mapsServiceAddress", "https://maps.apple.com/" by default) with "?ll=lat,lon&q=GPS%20Location".
// None unless the address is https: the position is never sent in the clear.
std::optional<QUrl> mapsAddress(const QString& base, double latitude, const std::optional<QString>& latitudeRef,
    double longitude, const QString& longitudeRef);
QString configuredMapsServiceAddress();
