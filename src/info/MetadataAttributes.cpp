/*
 * Holds the tables that pair metadata attribute names with translated labels, one for each group
 * of attributes, and derives two collections from them. metadataColumnAttributes joins the group
 * tables without repeating a name, and knownMetadataAttributeKeys takes its set of names from that
 * joined list, so an attribute added to a group table reaches both. Each collection is built on
 * first use and then shared by reference.
 */
#include "info/MetadataAttributes.h"

#include <QCoreApplication>

namespace {

// The label is looked up in the "MetadataAttributes" translation context at the time of the call.
// As the tables are static, their labels keep the language in force when each was first used.
MetadataAttributeLabel attribute(const char* name, const char* label)
{
    return {QString::fromLatin1(name), QCoreApplication::translate("MetadataAttributes", label)};
}

} // namespace

const QList<MetadataAttributeLabel>& commonMetadataAttributes()
{
    static const QList<MetadataAttributeLabel> table {
        attribute("kMDItemTitle", "Title"),
        attribute("kMDItemAuthors", "Authors"),
        attribute("kMDItemCopyright", "Copyright"),
        attribute("kMDItemDescription", "Description"),
        attribute("kMDItemKeywords", "Keywords"),
        attribute("kMDItemCreator", "Content Creator"),
        attribute("kMDItemContentCreationDate", "Content Created"),
        attribute("kMDItemAttributeChangeDate", "Attribute Change Date"),
        attribute("kMDItemWhereFroms", "Where From"),
    };
    return table;
}

const QList<MetadataAttributeLabel>& audioMetadataAttributes()
{
    static const QList<MetadataAttributeLabel> table {
        attribute("kMDItemAlbum", "Album"),
        attribute("kMDItemComposer", "Composer"),
        attribute("kMDItemMusicalGenre", "Genre"),
        attribute("kMDItemRecordingYear", "Year Recorded"),
        attribute("kMDItemAudioTrackNumber", "Track Number"),
        attribute("kMDItemDurationSeconds", "Duration"),
        attribute("kMDItemCodecs", "Codecs"),
        attribute("kMDItemAudioBitRate", "Audio Bit Rate"),
        attribute("kMDItemAudioSampleRate", "Sample Rate"),
        attribute("kMDItemAudioChannelCount", "Audio Channels"),
    };
    return table;
}

const QList<MetadataAttributeLabel>& videoMetadataAttributes()
{
    // Four names in this table also occur in others: duration and codecs in the audio table, pixel
    // width and height in the image table. A group's own table may word the label its own way, as
    // "Length" does here.
    static const QList<MetadataAttributeLabel> table {
        attribute("kMDItemDurationSeconds", "Length"),
        attribute("kMDItemCodecs", "Video Codecs"),
        attribute("kMDItemVideoBitRate", "Video Bit Rate"),
        attribute("kMDItemTotalBitRate", "Total Bit Rate"),
        attribute("kMDItemPixelWidth", "Pixel Width"),
        attribute("kMDItemPixelHeight", "Pixel Height"),
    };
    return table;
}

const QList<MetadataAttributeLabel>& imageMetadataAttributes()
{
    static const QList<MetadataAttributeLabel> table {
        attribute("kMDItemPixelWidth", "Pixel Width"),
        attribute("kMDItemPixelHeight", "Pixel Height"),
        attribute("kMDItemPixelCount", "Pixel Count"),
        attribute("kMDItemResolutionWidthDPI", "Horizontal Resolution"),
        attribute("kMDItemResolutionHeightDPI", "Vertical Resolution"),
        attribute("kMDItemColorSpace", "Color Space"),
    };
    return table;
}

const QList<MetadataAttributeLabel>& exifMetadataAttributes()
{
    static const QList<MetadataAttributeLabel> table {
        attribute("kMDItemAcquisitionMake", "Device Make"),
        attribute("kMDItemAcquisitionModel", "Device Model"),
        attribute("kMDItemExposureTimeSeconds", "Exposure Time"),
        attribute("kMDItemFNumber", "F Number"),
        attribute("kMDItemISOSpeed", "ISO Speed"),
        attribute("kMDItemFocalLength", "Focal Length"),
        attribute("kMDItemFocalLength35mm", "Focal Length (35 mm)"),
        attribute("kMDItemFlashOnOff", "Flash"),
        attribute("kMDItemWhiteBalance", "White Balance"),
        attribute("kMDItemExposureProgram", "Exposure Program"),
        attribute("kMDItemMeteringMode", "Metering Mode"),
        attribute("kMDItemEXIFVersion", "EXIF Version"),
        attribute("kMDItemLatitude", "Latitude"),
        attribute("kMDItemLongitude", "Longitude"),
        attribute("kMDItemAltitude", "Altitude"),
    };
    return table;
}

const QList<MetadataAttributeLabel>& metadataColumnAttributes()
{
    static const QList<MetadataAttributeLabel> merged = [] {
        QList<MetadataAttributeLabel> list;
        QSet<QString> seen;
        // The order of the tables decides both the order of the list and whose label wins, since
        // the first entry for a name is kept. kMDItemDurationSeconds comes in as "Duration" from
        // the audio table, and the video table's "Length" is passed over. The 46 entries of the
        // five tables become 42.
        for (const QList<MetadataAttributeLabel>* table :
            {&commonMetadataAttributes(), &audioMetadataAttributes(), &videoMetadataAttributes(),
                &imageMetadataAttributes(), &exifMetadataAttributes()}) {
            for (const MetadataAttributeLabel& entry : *table) {
                if (!seen.contains(entry.name)) {
                    seen.insert(entry.name);
                    list.append(entry);
                }
            }
        }
        return list;
    }();
    // Callers get a reference to the static list, which stays valid until the program's statics
    // are destroyed.
    return merged;
}

const QSet<QString>& knownMetadataAttributeKeys()
{
    // A set for quick membership tests; it has the same names as the column list but neither their
    // order nor their labels.
    static const QSet<QString> keys = [] {
        QSet<QString> names;
        for (const MetadataAttributeLabel& entry : metadataColumnAttributes())
            names.insert(entry.name);
        return names;
    }();
    return keys;
}
