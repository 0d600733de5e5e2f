#pragma once

#include <QList>
#include <QSet>
#include <QString>

// The indexed-metadata attributes the file views can show as columns, in five kinds. The attribute
// names are the identifiers of the columns, stored in every folder's column layout; each table lists
// only attributes this system can read from the files themselves. Made once; any thread.

struct MetadataAttributeLabel
{
    QString name; // "kMDItemAcquisitionMake"
    QString label; // localised
};

const QList<MetadataAttributeLabel>& commonMetadataAttributes();
const QList<MetadataAttributeLabel>& audioMetadataAttributes();
const QList<MetadataAttributeLabel>& videoMetadataAttributes();
const QList<MetadataAttributeLabel>& imageMetadataAttributes();
const QList<MetadataAttributeLabel>& exifMetadataAttributes();

// The five tables merged in that order: an attribute in several gives one entry, labelled by the
// first table that has it.
const QList<MetadataAttributeLabel>& metadataColumnAttributes();

// Every attribute name the application knows: the names of the five tables.
const QSet<QString>& knownMetadataAttributeKeys();
