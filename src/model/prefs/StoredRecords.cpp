/*
 * Turns the settings records into JSON and back, hashes five of them, and supplies the default
 * sidebar sections and their translated labels. Each encode writes the literal keys that its
 * decode reads, so a key renamed on one side only no longer round-trips. Fields that may be unset
 * go through putOptional and optionalMember, the rest are required. The section ids tie
 * defaultTreeOrder to treeSectionLabel: both hold the same fourteen, and a new section needs an
 * entry in each.
 */
#include "model/prefs/StoredRecords.h"

#include <QCoreApplication>

using JsonCoding::member;
using JsonCoding::optionalMember;
using JsonCoding::putOptional;
using JsonCoding::requireObject;

// Hashes the same fields that the defaulted operator== compares, as do the overloads below, so
// equal records hash alike. Hashing anything equality ignores would break lookups; leaving a field
// out would only add collisions.
size_t qHash(const HistoryEntry& entry, size_t seed)
{
    return qHashMulti(seed, entry.name, entry.path);
}

size_t qHash(const NetworkEntry& entry, size_t seed)
{
    return qHashMulti(seed, entry.name, entry.url);
}

size_t qHash(const NetworkEntry2& entry, size_t seed)
{
    // Each result seeds the next call, so all three steps end up in the final hash.
    size_t h = qHashMulti(seed, entry.name, entry.url, entry.pinned);
    // Presence is hashed beside the value: unset gives (false, false) and an explicit false gives
    // (true, false), which operator== also tells apart.
    h = qHashMulti(h, entry.hidden.has_value(), entry.hidden.value_or(false));
    // Milliseconds since the epoch name an instant, so equal times expressed in different time
    // zones give the same hash input.
    return qHashMulti(h, entry.rootCreated.has_value(),
        entry.rootCreated ? entry.rootCreated->toMSecsSinceEpoch() : qint64(0));
}

size_t qHash(const TreeOrderItem& item, size_t seed)
{
    return qHashMulti(seed, item.id, item.label, item.icon, item.disabled);
}

size_t qHash(const TreeOrderItem2& item, size_t seed)
{
    // The colour index counts here because two sections that differ only in colour compare
    // unequal.
    return qHashMulti(seed, item.id, item.label, item.icon, item.disabled, item.colorIndex);
}

QJsonValue JsonCoder<HistoryEntry>::encode(const HistoryEntry& value)
{
    return QJsonObject {{QStringLiteral("name"), value.name}, {QStringLiteral("path"), value.path}};
}

HistoryEntry JsonCoder<HistoryEntry>::decode(const QJsonValue& value)
{
    const QJsonObject object = requireObject(value);
    // The values fill the struct by position, so their order must follow the declaration. Both are
    // strings, and a swap would still compile.
    return {member<QString>(object, "name"), member<QString>(object, "path")};
}

QJsonValue JsonCoder<NetworkEntry>::encode(const NetworkEntry& value)
{
    // A QUrl does not convert to a JSON value by itself, hence jsonEncode here and member<QUrl> in
    // decode.
    return QJsonObject {{QStringLiteral("name"), value.name}, {QStringLiteral("url"), jsonEncode(value.url)}};
}

NetworkEntry JsonCoder<NetworkEntry>::decode(const QJsonValue& value)
{
    const QJsonObject object = requireObject(value);
    return {member<QString>(object, "name"), member<QUrl>(object, "url")};
}

QJsonValue JsonCoder<NetworkEntry2>::encode(const NetworkEntry2& value)
{
    QJsonObject object {{QStringLiteral("name"), value.name}, {QStringLiteral("url"), jsonEncode(value.url)},
        {QStringLiteral("pinned"), value.pinned}};
    putOptional(object, "hidden", value.hidden);
    putOptional(object, "rootCreated", value.rootCreated);
    return object;
}

NetworkEntry2 JsonCoder<NetworkEntry2>::decode(const QJsonValue& value)
{
    const QJsonObject object = requireObject(value);
    // Fields are assigned by name, so this decode does not depend on the order of the struct's
    // members, unlike the braced returns.
    NetworkEntry2 entry;
    entry.name = member<QString>(object, "name");
    entry.url = member<QUrl>(object, "url");
    // An object in the older form, with just name and url, does not decode here, because pinned is
    // required.
    entry.pinned = member<bool>(object, "pinned");
    entry.hidden = optionalMember<bool>(object, "hidden");
    entry.rootCreated = optionalMember<QDateTime>(object, "rootCreated");
    return entry;
}

QJsonValue JsonCoder<TreeOrderItem>::encode(const TreeOrderItem& value)
{
    return QJsonObject {{QStringLiteral("id"), value.id}, {QStringLiteral("label"), value.label},
        {QStringLiteral("icon"), value.icon}, {QStringLiteral("disabled"), value.disabled}};
}

TreeOrderItem JsonCoder<TreeOrderItem>::decode(const QJsonValue& value)
{
    const QJsonObject object = requireObject(value);
    // Three strings in a row: id, label and icon must stay in declaration order, as the compiler
    // cannot notice a mix-up.
    return {member<QString>(object, "id"), member<QString>(object, "label"), member<QString>(object, "icon"),
        member<bool>(object, "disabled")};
}

QJsonValue JsonCoder<TreeOrderItem2>::encode(const TreeOrderItem2& value)
{
    return QJsonObject {{QStringLiteral("id"), value.id}, {QStringLiteral("label"), value.label},
        {QStringLiteral("icon"), value.icon}, {QStringLiteral("disabled"), value.disabled},
        {QStringLiteral("colorIndex"), value.colorIndex}};
}

TreeOrderItem2 JsonCoder<TreeOrderItem2>::decode(const QJsonValue& value)
{
    const QJsonObject object = requireObject(value);
    // The colour index is required too, so an entry with only the four older keys is not accepted
    // as this type.
    return {member<QString>(object, "id"), member<QString>(object, "label"), member<QString>(object, "icon"),
        member<bool>(object, "disabled"), member<qint64>(object, "colorIndex")};
}

QJsonValue JsonCoder<FolderSorting>::encode(const FolderSorting& value)
{
    // These ten keys are written every time; the enum values go through jsonEncode, while the
    // flags are plain JSON booleans.
    QJsonObject object {{QStringLiteral("view"), jsonEncode(value.view)},
        {QStringLiteral("sorting"), jsonEncode(value.sorting)},
        {QStringLiteral("sortOrder"), jsonEncode(value.sortOrder)},
        {QStringLiteral("foldersFirst"), value.foldersFirst},
        {QStringLiteral("foldersLast"), value.foldersLast},
        {QStringLiteral("showFileInfo"), value.showFileInfo},
        {QStringLiteral("showHiddenFiles"), value.showHiddenFiles},
        {QStringLiteral("showThumbnails"), value.showThumbnails},
        {QStringLiteral("showSupplement"), value.showSupplement},
        {QStringLiteral("calcFolderSizes"), value.calcFolderSizes}};
    putOptional(object, "tableSettings", value.tableSettings);
    putOptional(object, "metadataSortKey", value.metadataSortKey);
    putOptional(object, "dateOnly", value.dateOnly);
    putOptional(object, "grouping", value.grouping);
    return object;
}

FolderSorting JsonCoder<FolderSorting>::decode(const QJsonValue& value)
{
    const QJsonObject object = requireObject(value);
    // The struct's initial values, such as the Table view, do not stand in for missing keys: every
    // field is assigned below.
    FolderSorting sorting;
    sorting.view = member<FileViewType>(object, "view");
    sorting.sorting = member<FileSortType>(object, "sorting");
    sorting.sortOrder = member<FileOrderType>(object, "sortOrder");
    sorting.foldersFirst = member<bool>(object, "foldersFirst");
    sorting.foldersLast = member<bool>(object, "foldersLast");
    sorting.showFileInfo = member<bool>(object, "showFileInfo");
    sorting.showHiddenFiles = member<bool>(object, "showHiddenFiles");
    sorting.showThumbnails = member<bool>(object, "showThumbnails");
    sorting.showSupplement = member<bool>(object, "showSupplement");
    sorting.tableSettings = optionalMember<ColumnSettingsMap>(object, "tableSettings");
    sorting.calcFolderSizes = member<bool>(object, "calcFolderSizes");
    sorting.metadataSortKey = optionalMember<QString>(object, "metadataSortKey");
    sorting.dateOnly = optionalMember<bool>(object, "dateOnly");
    sorting.grouping = optionalMember<FileGroupType>(object, "grouping");
    return sorting;
}

// Builds a fresh list on each call. The labels are untranslated English and can differ from the
// text treeSectionLabel looks up: "ratings" carries "Star Rating" here but "Star ratings" there.
QList<TreeOrderItem2> defaultTreeOrder()
{
    // Every section starts enabled, with colour 0 unless one is given: item("home", "Home",
    // "house") yields {home, Home, house, false, 0}. The texts are read as Latin-1, so UTF-8
    // characters beyond ASCII would come out garbled.
    const auto item = [](const char* id, const char* label, const char* icon, qint64 color = 0) {
        return TreeOrderItem2 {
            QString::fromLatin1(id), QString::fromLatin1(label), QString::fromLatin1(icon), false, color};
    };
    return {item("favorites", "Favorites", "star", 7), item("home", "Home", "house"),
        item("hd", "Hard drives", "internaldrive"), item("ed", "External drives", "externaldrive"),
        item("nd", "Network shares", "externaldrive.connected.to.line.below"),
        item("remote", "Remote connections", "network"), item("icloud", "iCloud Drive folder", "icloud"),
        item("cs", "Cloud storage", "globe.americas"), item("idevice", "iOS Devices", "iphone"),
        item("recent", "Recent Files", "clock"), item("tags", "Tags", "circlebadge.2"),
        item("ratings", "Star Rating", "star.circle"), item("searches", "Saved Searches", "magnifyingglass"),
        item("trash", "Trash", "trash")};
}

std::optional<QString> treeSectionLabel(const QString& sectionId)
{
    struct Label
    {
        const char* id;
        const char* text;
        // Chooses the translation context: "Standalone" when true, otherwise "Localizable".
        bool standalone;
    };
    // The text is also the key for the translation lookup, so rewording it loses existing
    // translations and the English text is shown. The order of the rows does not affect the
    // sidebar.
    static constexpr Label labels[] = {
        {"favorites", "Favorites", false},
        {"home", "Home", false},
        {"hd", "Hard drives", false},
        {"ed", "External drives", false},
        {"nd", "Network shares", false},
        {"remote", "Remote connections", false},
        {"icloud", "iCloud Drive folder", false},
        {"cs", "Cloud storage", false},
        {"recent", "Recent files", false},
        {"tags", "Tags", false},
        {"ratings", "Star ratings", false},
        {"searches", "Saved searches", false},
        {"trash", "Trash", true},
        {"idevice", "iOS Devices", true},
    };
    for (const auto& label : labels) {
        // The match is exact and case-sensitive: "hd" finds "Hard drives", "HD" finds nothing.
        if (sectionId == QLatin1String(label.id))
            return QCoreApplication::translate(label.standalone ? "Standalone" : "Localizable", label.text);
    }
    return std::nullopt;
}
