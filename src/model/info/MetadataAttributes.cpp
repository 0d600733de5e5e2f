/*
 * Holds the fixed tables that turn attribute names into display labels, and uses them to pick out
 * and label a file's attributes. Each table or key set is a function-local static, built on the
 * first call of its accessor and only read afterwards, so the returned references stay valid and
 * simultaneous first calls wait for one construction. allAttributeLabels merges five of the
 * section tables, and allAttributeKeys follows from it, so a row added to one of those five
 * reaches both. Entries pass first through attributesWithLabels or the predicates, which find
 * those with a row, and then through labelledRows or labelledImageRows, which rely on that
 * filtering.
 */
#include "model/info/MetadataAttributes.h"

#include "model/info/MetadataFormatting.h"

#include <QCoreApplication>

namespace {

// Gives the English text itself when no translation is found. The tables store the result while
// they are built, so a translator must be installed before the first accessor call; a later
// language change leaves built tables as they are.
QString attributeLabelText(const QString& english)
{
    return QCoreApplication::translate("MetadataAttributes", english.toUtf8().constData());
}

// Names are plain ASCII, so Latin-1 is enough for them, while labels are read as UTF-8 and may
// hold other characters. The order of the pairs becomes the order of the table's rows.
QList<MetadataAttributeLabel> labelRowsOf(std::initializer_list<std::pair<const char*, const char*>> rows)
{
    QList<MetadataAttributeLabel> list;
    list.reserve(qsizetype(rows.size()));
    for (const auto& [name, label] : rows)
        list.append({QString::fromLatin1(name), attributeLabelText(QString::fromUtf8(label))});
    return list;
}

// "kMDItemStateOrProvince" reads "State or province"; a run of capitals stays one word ("URL").
QString labelFromAttributeName(const QString& name)
{
    // Drops the seven characters of "kMDItem" without checking for them, so the name must carry
    // that prefix. A name of seven characters or fewer ends as an empty label.
    const QString rest = name.mid(7);
    QStringList words;
    QString word;
    for (qsizetype i = 0; i < rest.size(); ++i) {
        const QChar c = rest[i];
        // A capital opens a new word after a lower-case letter or before one. The second test ends
        // a run of capitals: in "URLName" the N starts a word because "a" follows it, while R and
        // L stay with the U.
        const bool startsWord = c.isUpper() && !word.isEmpty()
            && (word.back().isLower() || (i + 1 < rest.size() && rest[i + 1].isLower()));
        if (startsWord) {
            words.append(word);
            word.clear();
        }
        word.append(c);
    }
    // The last word has no capital after it to close it, so it is added here.
    if (!word.isEmpty())
        words.append(word);
    for (qsizetype i = 0; i < words.size(); ++i) {
        // A run keeps its capitals, so "URLName" ends as "URL name". A single capital is no run:
        // it is lowered like the other words unless it comes first.
        const bool run = words[i].size() > 1 && words[i] == words[i].toUpper();
        if (run)
            continue;
        words[i] = i == 0 ? words[i].left(1).toUpper() + words[i].mid(1).toLower() : words[i].toLower();
    }
    return words.join(QLatin1Char(' '));
}

} // namespace

AttributeLabelTable::AttributeLabelTable(QList<MetadataAttributeLabel> rows)
    : m_rows(std::move(rows))
{
    m_labels.reserve(m_rows.size());
    // Reads m_rows because the parameter has already been moved from. With a repeated name both
    // rows would stay, but the lookup would give the later label; allAttributeLabels therefore
    // drops repeats before it builds its table.
    for (const MetadataAttributeLabel& row : m_rows)
        m_labels.insert(row.name, row.label);
}

// Labels here are derived from the names, so a new attribute needs only its name in the array
// unless the derived text reads badly. Array order is row order, and these rows lead
// allAttributeLabels.
const AttributeLabelTable& commonAttributeLabels()
{
    static const AttributeLabelTable table = [] {
        static const char* const names[] = {"kMDItemAlbum", "kMDItemAttributeChangeDate", "kMDItemAudiences",
            "kMDItemAuthors", "kMDItemAuthorAddresses", "kMDItemCity", "kMDItemComment",
            "kMDItemContactKeywords", "kMDItemContributors", "kMDItemCopyright", "kMDItemCountry",
            "kMDItemCoverage", "kMDItemCreator", "kMDItemDescription", "kMDItemDueDate",
            "kMDItemDurationSeconds", "kMDItemEmailAddresses", "kMDItemEncodingApplications",
            "kMDItemFinderComment", "kMDItemFonts", "kMDItemHeadline", "kMDItemIdentifier",
            "kMDItemInstantMessageAddresses", "kMDItemInstructions", "kMDItemKeywords", "kMDItemLanguages",
            "kMDItemNumberOfPages", "kMDItemOrganizations", "kMDItemPageHeight", "kMDItemPageWidth",
            "kMDItemParticipants", "kMDItemPhoneNumbers", "kMDItemPixelHeight", "kMDItemPixelWidth",
            "kMDItemProjects", "kMDItemPublishers", "kMDItemRecipients", "kMDItemRecipientAddresses",
            "kMDItemRights", "kMDItemStateOrProvince", "kMDItemTextContent", "kMDItemTitle", "kMDItemVersion",
            "kMDItemWhereFroms", "kMDItemAuthorEmailAddresses", "kMDItemRecipientEmailAddresses",
            "kMDItemTheme", "kMDItemSubject", "kMDItemInformation", "kMDItemURL"};
        // Names whose derived label would lack its unit or read oddly: "kMDItemPageHeight" would
        // give just "Page height", and "kMDItemWhereFroms" would give "Where froms".
        const QHash<QString, QString> exceptions {
            {QStringLiteral("kMDItemDurationSeconds"), QStringLiteral("Duration (seconds)")},
            {QStringLiteral("kMDItemPageHeight"), QStringLiteral("Page height (points)")},
            {QStringLiteral("kMDItemPageWidth"), QStringLiteral("Page width (points)")},
            {QStringLiteral("kMDItemWhereFroms"), QStringLiteral("Where from")},
        };
        QList<MetadataAttributeLabel> rows;
        for (const char* name : names) {
            const QString key = QString::fromLatin1(name);
            // An exception wins over the derived text, and either one is the lookup key for
            // translation. A derived text such as "Author email addresses" appears nowhere as a
            // literal, so a translation has to match what labelFromAttributeName produces.
            rows.append({key, attributeLabelText(exceptions.value(key, labelFromAttributeName(key)))});
        }
        return AttributeLabelTable(rows);
    }();
    return table;
}

// Some labels carry the unit because formatMetadataValue leaves such values bare: "50" stands
// beside "Focal length (mm)". kMDItemBitsPerSample is also an audio row, so one entry can match
// both sections.
const AttributeLabelTable& imageAttributeLabels()
{
    static const AttributeLabelTable table(labelRowsOf({
        {"kMDItemAperture", "Aperture (APEX)"},
        {"kMDItemMaxAperture", "Max aperture (APEX)"},
        {"kMDItemBitsPerSample", "Bits per sample"},
        {"kMDItemEXIFVersion", "EXIF version"},
        {"kMDItemExposureMode", "Exposure mode"},
        {"kMDItemFlashOnOff", "Flash"},
        {"kMDItemFocalLength", "Focal length (mm)"},
        {"kMDItemHasAlphaChannel", "Has alpha channel"},
        {"kMDItemLayerNames", "Layer names"},
        {"kMDItemOrientation", "Orientation"},
        {"kMDItemRedEyeOnOff", "Red-eye reduction"},
        {"kMDItemWhiteBalance", "White balance"},
    }));
    return table;
}

// In the merged table these rows come before the video and image ones, so an attribute shared with
// either keeps its place and label from here.
const AttributeLabelTable& audioAttributeLabels()
{
    static const AttributeLabelTable table(labelRowsOf({
        {"kMDItemAudioBitRate", "Audio bit rate"},
        {"kMDItemAudioChannelCount", "Audio channel count"},
        {"kMDItemAudioEncodingApplication", "Audio encoding application"},
        {"kMDItemAudioSampleRate", "Audio sample rate"},
        {"kMDItemAudioTrackNumber", "Audio track number"},
        {"kMDItemBitsPerSample", "Bits per sample"},
        {"kMDItemCodecs", "Codecs"},
        {"kMDItemComposer", "Composer"},
        {"kMDItemKeySignature", "Key signature"},
        {"kMDItemLyricist", "Lyricist"},
        {"kMDItemMediaTypes", "Media types"},
        {"kMDItemMusicalGenre", "Musical genre"},
        {"kMDItemMusicalInstrumentCategory", "Musical instrument category"},
        {"kMDItemMusicalInstrumentName", "Musical instrument name"},
        {"kMDItemRecordingDate", "Recording date"},
        {"kMDItemRecordingYear", "Recording year"},
        {"kMDItemTempo", "Tempo (bpm)"},
        {"kMDItemTimeSignature", "Time signature"},
        {"kMDItemTotalBitRate", "Total bit rate"},
    }));
    return table;
}

// Six rows repeat audio attributes, so a film's sound properties can be labelled from this table
// alone. Their labels equal the audio ones; a change to one side only would make the same
// attribute read differently by section, and the merged table would show the audio wording.
const AttributeLabelTable& videoAttributeLabels()
{
    static const AttributeLabelTable table(labelRowsOf({
        {"kMDItemAudioBitRate", "Audio bit rate"},
        {"kMDItemAudioChannelCount", "Audio channel count"},
        {"kMDItemAudioSampleRate", "Audio sample rate"},
        {"kMDItemCodecs", "Codecs"},
        {"kMDItemMediaTypes", "Media types"},
        {"kMDItemTotalBitRate", "Total bit rate"},
        {"kMDItemVideoBitRate", "Video bit rate"},
        {"kMDItemDirector", "Director"},
        {"kMDItemProducer", "Producer"},
        {"kMDItemGenre", "Genre"},
        {"kMDItemPerformers", "Performers"},
        {"kMDItemOriginalFormat", "Original format"},
        {"kMDItemOriginalSource", "Original source"},
    }));
    return table;
}

// Not part of allAttributeLabels, so these names are absent from allAttributeKeys too and need
// this table for their labels.
const AttributeLabelTable& fileSystemAttributeLabels()
{
    static const AttributeLabelTable table(labelRowsOf({
        {"kMDItemFSName", "File name"},
        {"kMDItemFSSize", "File size"},
        {"kMDItemFSCreationDate", "Creation date"},
        {"kMDItemFSContentChangeDate", "Modification date"},
        {"kMDItemFSOwnerUserID", "Owner user ID"},
        {"kMDItemFSOwnerGroupID", "Owner group ID"},
        {"kMDItemFSNodeCount", "Item count inside a folder"},
        {"kMDItemFSLabel", "Finder label"},
    }));
    return table;
}

// These keys have no "kMDItem" prefix, which is how isIndexedAttributeKey tells them from indexed
// attributes. A new key must keep it that way.
const AttributeLabelTable& imagePropertyLabels()
{
    static const AttributeLabelTable table(labelRowsOf({
        {"colorModel", "Color model"},
        {"colorProfile", "Color profile"},
        {"dateTaken", "Date taken"},
        {"deviceMake", "Device make"},
        {"deviceModel", "Device model"},
        {"dpi", "DPI"},
        {"exposureProgram", "Exposure program"},
        {"exposureTime", "Exposure time"},
        {"fNumber", "F number"},
        {"focalLength35mm", "Focal length (~35 mm)"},
        {"isoSpeed", "ISO speed"},
        {"lensModel", "Lens"},
        {"meteringMode", "Metering mode"},
        {"gpsAltitude", "GPS Altitude"},
        {"gpsLatitude", "GPS Latitude"},
        {"gpsLongitude", "GPS Longitude"},
    }));
    return table;
}

// A plain list, since its order matters and it needs no lookup by name. Wording differs from the
// other tables on purpose of place: kMDItemFSName reads "Name" here and "File name" in
// fileSystemAttributeLabels.
const QList<MetadataAttributeLabel>& searchAttributeLabels()
{
    static const QList<MetadataAttributeLabel> list = labelRowsOf({
        {"kMDItemFSName", "Name"},
        {"kMDItemTextContent", "Text content"},
        {"kMDItemContentTypeTree", "Kind"},
        {"kMDItemFSSize", "File size"},
        {"kMDItemFSCreationDate", "Creation date"},
        {"kMDItemFSContentChangeDate", "Modification date"},
    });
    return list;
}

const AttributeLabelTable& allAttributeLabels()
{
    static const AttributeLabelTable table = [] {
        QList<MetadataAttributeLabel> rows;
        QSet<QString> seen;
        // Pointers to the tables avoid copying them and stay valid because each table is a static.
        // The order of this list decides which label a shared attribute keeps.
        for (const AttributeLabelTable* part : {&commonAttributeLabels(), &audioAttributeLabels(),
                 &videoAttributeLabels(), &imageAttributeLabels(), &imagePropertyLabels()}) {
            for (const MetadataAttributeLabel& row : part->rows()) {
                // The first row with a name wins. kMDItemCodecs, for example, is taken from the
                // audio table and passed over when the video table brings it again.
                if (!seen.contains(row.name)) {
                    seen.insert(row.name);
                    rows.append(row);
                }
            }
        }
        return AttributeLabelTable(rows);
    }();
    return table;
}

const QSet<QString>& allAttributeKeys()
{
    static const QSet<QString> keys = [] {
        QSet<QString> names;
        for (const MetadataAttributeLabel& row : allAttributeLabels().rows())
            names.insert(row.name);
        return names;
    }();
    return keys;
}

// "pixelSize" has no row in imagePropertyLabels, so asking that table for its label gives an empty
// string.
const QSet<QString>& imagePropertyKeys()
{
    static const QSet<QString> keys = [] {
        QSet<QString> names {QStringLiteral("pixelSize")};
        for (const MetadataAttributeLabel& row : imagePropertyLabels().rows())
            names.insert(row.name);
        return names;
    }();
    return keys;
}

// Kept by hand, so a new date attribute must be added here as well as to its label table. The
// image property "dateTaken" is not a member.
const QSet<QString>& dateAttributeKeys()
{
    static const QSet<QString> keys {QStringLiteral("kMDItemAttributeChangeDate"),
        QStringLiteral("kMDItemDueDate"), QStringLiteral("kMDItemRecordingDate"),
        QStringLiteral("kMDItemFSCreationDate"), QStringLiteral("kMDItemFSContentChangeDate")};
    return keys;
}

// Also kept by hand. Coded attributes such as kMDItemOrientation are not members, although
// formatIndexedAttributeValue accepts them as numbers.
const QSet<QString>& numericAttributeKeys()
{
    static const QSet<QString> keys = [] {
        QSet<QString> names;
        for (const char* name :
            {"kMDItemDurationSeconds", "kMDItemPageHeight", "kMDItemPageWidth", "kMDItemNumberOfPages",
                "kMDItemPixelHeight", "kMDItemPixelWidth", "kMDItemAudioBitRate", "kMDItemTotalBitRate",
                "kMDItemVideoBitRate", "kMDItemAudioSampleRate", "kMDItemTempo", "kMDItemAudioChannelCount",
                "kMDItemAudioTrackNumber", "kMDItemRecordingYear", "kMDItemBitsPerSample", "kMDItemFSSize",
                "kMDItemFSOwnerUserID", "kMDItemFSOwnerGroupID", "kMDItemFSNodeCount"})
            names.insert(QString::fromLatin1(name));
        return names;
    }();
    return keys;
}

// Looks at the prefix alone, so a name that has no row in the tables still counts as indexed.
bool isIndexedAttributeKey(const QString& key)
{
    return key.startsWith(QLatin1String("kMDItem"));
}

bool hasAttributeLabel(const AttributeEntry& entry, const AttributeLabelTable& table)
{
    return table.contains(entry.first);
}

// This test and the two below do not exclude one another: kMDItemBitsPerSample is both image and
// audio, and kMDItemCodecs both audio and video.
bool isImageAttribute(const AttributeEntry& entry)
{
    return hasAttributeLabel(entry, imageAttributeLabels());
}

bool isAudioAttribute(const AttributeEntry& entry)
{
    return hasAttributeLabel(entry, audioAttributeLabels());
}

bool isVideoAttribute(const AttributeEntry& entry)
{
    return hasAttributeLabel(entry, videoAttributeLabels());
}

// `excluded` lets a caller leave out names shown elsewhere, such as those shared by two sections.
// Repeated entries are all kept.
QList<AttributeEntry> attributesWithLabels(
    const QList<AttributeEntry>& attributes, const AttributeLabelTable& table, const QSet<QString>& excluded)
{
    QList<AttributeEntry> kept;
    for (const AttributeEntry& entry : attributes) {
        if (hasAttributeLabel(entry, table) && !excluded.contains(entry.first))
            kept.append(entry);
    }
    return kept;
}

QList<AttributeEntry> labelledRows(const QList<AttributeEntry>& entries, const AttributeLabelTable& table)
{
    QList<AttributeEntry> rows;
    if (entries.isEmpty())
        return rows;
    rows.reserve(entries.size());
    for (const AttributeEntry& entry : entries) {
        // Checked only in builds with assertions; elsewhere an entry without a row would come out
        // with an empty label.
        Q_ASSERT(table.contains(entry.first));
        rows.append({table.label(entry.first), entry.second});
    }
    return rows;
}

// Differs from labelledRows in that values are translated too: ("kMDItemOrientation", "6") becomes
// ("Orientation", "Rotated 90° CW") when no translation is installed.
QList<AttributeEntry> labelledImageRows(const QList<AttributeEntry>& entries)
{
    QList<AttributeEntry> rows;
    if (entries.isEmpty())
        return rows;
    rows.reserve(entries.size());
    for (const AttributeEntry& entry : entries) {
        Q_ASSERT(imageAttributeLabels().contains(entry.first));
        rows.append(
            {imageAttributeLabels().label(entry.first), formatMetadataValue(entry.first, entry.second)});
    }
    return rows;
}
