#pragma once

#include "model/prefs/ColumnSettings.h"
#include "model/prefs/FileGroupType.h"
#include "model/prefs/ViewEnums.h"
#include "model/utilities/JsonCoding.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

// The records that structured settings keep as JSON. Each is a plain struct; its JSON object uses the
// member names as keys, required members must be present, and unknown keys are ignored.

// One folder of the folder history ("history").
struct HistoryEntry
{
    QString name;
    QString path;

    friend bool operator==(const HistoryEntry&, const HistoryEntry&) = default;
};

// A server history entry in its older form ("netHistory"); read for the carry-over only.
struct NetworkEntry
{
    QString name;
    QUrl url;

    friend bool operator==(const NetworkEntry&, const NetworkEntry&) = default;
};

// One server of the server history ("netHistory2").
struct NetworkEntry2
{
    QString name;
    QUrl url;
    bool pinned = false;
    std::optional<bool> hidden;
    std::optional<QDateTime> rootCreated;

    friend bool operator==(const NetworkEntry2&, const NetworkEntry2&) = default;
};

// A sidebar section entry in its older form ("treeOrderByType").
struct TreeOrderItem
{
    QString id;
    QString label;
    QString icon;
    bool disabled = false;

    friend bool operator==(const TreeOrderItem&, const TreeOrderItem&) = default;
};

// One sidebar section in the user's order ("treeOrderByType2").
struct TreeOrderItem2
{
    QString id;
    QString label;
    QString icon;
    bool disabled = false;
    qint64 colorIndex = 0;

    friend bool operator==(const TreeOrderItem2&, const TreeOrderItem2&) = default;
};

// The remembered view options of one folder ("folderSorting" maps a folder URL to one).
struct FolderSorting
{
    FileViewType view = FileViewType::Table;
    FileSortType sorting = FileSortType::Name;
    FileOrderType sortOrder = FileOrderType::Ascending;
    bool foldersFirst = true;
    bool foldersLast = false;
    bool showFileInfo = false;
    bool showHiddenFiles = false;
    bool showThumbnails = false;
    bool showSupplement = false;
    std::optional<ColumnSettingsMap> tableSettings;
    bool calcFolderSizes = false;
    std::optional<QString> metadataSortKey;
    std::optional<bool> dateOnly;
    std::optional<FileGroupType> grouping;
};

using FolderSortingMap = QHash<QUrl, FolderSorting>;

size_t qHash(const HistoryEntry& entry, size_t seed = 0);
size_t qHash(const NetworkEntry& entry, size_t seed = 0);
size_t qHash(const NetworkEntry2& entry, size_t seed = 0);
size_t qHash(const TreeOrderItem& item, size_t seed = 0);
size_t qHash(const TreeOrderItem2& item, size_t seed = 0);

// The sidebar sections in their default order: the value of "treeOrderByType2" while it holds
// nothing decodable.
QList<TreeOrderItem2> defaultTreeOrder();

// The display label of a sidebar section in the user's language, or nothing for an unknown id.
std::optional<QString> treeSectionLabel(const QString& sectionId);

#define ARVENZO_DECLARE_JSON_CODER(Type)                                                                     \
    template <> struct JsonCoder<Type>                                                                       \
    {                                                                                                        \
        static QJsonValue encode(const Type& value);                                                         \
        static Type decode(const QJsonValue& value);                                                         \
    };

ARVENZO_DECLARE_JSON_CODER(HistoryEntry)
ARVENZO_DECLARE_JSON_CODER(NetworkEntry)
ARVENZO_DECLARE_JSON_CODER(NetworkEntry2)
ARVENZO_DECLARE_JSON_CODER(TreeOrderItem)
ARVENZO_DECLARE_JSON_CODER(TreeOrderItem2)
ARVENZO_DECLARE_JSON_CODER(FolderSorting)

#undef ARVENZO_DECLARE_JSON_CODER
