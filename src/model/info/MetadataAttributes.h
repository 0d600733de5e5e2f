#pragma once

#include <QHash>
#include <QList>
#include <QPair>
#include <QSet>
#include <QString>

// The metadata vocabulary: which attributes exist, under which label, in which section. The
// attribute names ("kMDItemTitle") and the image-property keys ("fNumber") are the identifiers of
// the file views' metadata columns, stored in every folder's column layout. Made once; any thread.

struct MetadataAttributeLabel
{
    QString name; // "kMDItemTitle", "deviceMake"
    QString label; // localised
};

// One label table: its rows in their order and a lookup by name.
class AttributeLabelTable
{
public:
    explicit AttributeLabelTable(QList<MetadataAttributeLabel> rows);
    const QList<MetadataAttributeLabel>& rows() const { return m_rows; }
    bool contains(const QString& name) const { return m_labels.contains(name); }
    // Empty for a name without a row.
    QString label(const QString& name) const { return m_labels.value(name); }
    qsizetype size() const { return m_rows.size(); }

private:
    QList<MetadataAttributeLabel> m_rows;
    QHash<QString, QString> m_labels;
};

const AttributeLabelTable& commonAttributeLabels();
const AttributeLabelTable& imageAttributeLabels();
const AttributeLabelTable& audioAttributeLabels();
const AttributeLabelTable& videoAttributeLabels();
const AttributeLabelTable& fileSystemAttributeLabels();
// The image-property keys of the image reader ("colorModel", "gpsLatitude").
const AttributeLabelTable& imagePropertyLabels();
// Search's own names, in lookup order.
const QList<MetadataAttributeLabel>& searchAttributeLabels();

// The common, audio, video, image and image-property tables merged in that order (an attribute in
// several keeps the first label): the file views' metadata columns.
const AttributeLabelTable& allAttributeLabels();
const QSet<QString>& allAttributeKeys();
// imagePropertyLabels' keys and "pixelSize".
const QSet<QString>& imagePropertyKeys();
const QSet<QString>& dateAttributeKeys();
const QSet<QString>& numericAttributeKeys();

// Whether `key` names an indexed attribute ("kMDItem…", case-sensitive) rather than an image property.
bool isIndexedAttributeKey(const QString& key);

// Labelling a file's attributes for the metadata sections: (name, value text) entries in, (label,
// value text) rows out, in the entries' order.
using AttributeEntry = QPair<QString, QString>;
bool hasAttributeLabel(const AttributeEntry& entry, const AttributeLabelTable& table);
bool isImageAttribute(const AttributeEntry& entry);
bool isAudioAttribute(const AttributeEntry& entry);
bool isVideoAttribute(const AttributeEntry& entry);
// The entries whose name has a row in `table` and is not `excluded`, texts and order unchanged.
QList<AttributeEntry> attributesWithLabels(const QList<AttributeEntry>& attributes,
    const AttributeLabelTable& table, const QSet<QString>& excluded = {});
// Every entry must have a row in the table (filter first).
QList<AttributeEntry> labelledRows(const QList<AttributeEntry>& entries, const AttributeLabelTable& table);
// The image table's labels, values named by formatMetadataValue.
QList<AttributeEntry> labelledImageRows(const QList<AttributeEntry>& entries);
