/*
 * Keeps the window's sort keys in step with its view options and turns them into the order the
 * file area sorts by. One table links sort types and column identifiers and is searched in both
 * directions. After the options change, `nextSortDescriptors` has to rebuild the list, since
 * `viewSortOptions` takes the later keys only from a list whose first key is still the options'
 * own.
 */
#include "model/listing/SortDescriptors.h"

#include "model/info/MetadataAttributes.h"
#include "model/prefs/FolderViewOptions.h"

namespace {

struct SortKeyPair
{
    FileSortType sorting;
    const char* key;
};

// Each sort type and each identifier stands here once, so the two look-ups undo one another; a
// second row with either value would never be found by it.
constexpr SortKeyPair sortKeys[] = {
    {FileSortType::Name, "fileName"},
    {FileSortType::Kind, "fileType"},
    {FileSortType::DateCreated, "dateCreated"},
    {FileSortType::DateAdded, "dateAdded"},
    {FileSortType::DateModified, "dateModified"},
    {FileSortType::DateOpened, "dateOpened"},
    {FileSortType::Size, "fileSize"},
    {FileSortType::Tags, "tags"},
    {FileSortType::Folder, "folder"},
    {FileSortType::Rating, "rating"},
    {FileSortType::FinderComment, "finderComment"},
    {FileSortType::PixelSize, "pixelSize"},
    {FileSortType::DateDeleted, "dateDeleted"},
    {FileSortType::OriginalLocation, "originalLocation"},
};

// May be an empty string for a metadata sort, so a caller has to check for that as well as for
// none.
std::optional<QString> primaryKey(const FolderViewOptions& options)
{
    if (options.sorting == FileSortType::Other)
        return options.metadataSortKey;
    return sortKeyForSorting(options.sorting);
}

} // namespace

std::optional<QString> sortKeyForSorting(FileSortType sorting)
{
    for (const SortKeyPair& pair : sortKeys) {
        if (pair.sorting == sorting)
            return QString::fromLatin1(pair.key);
    }
    return std::nullopt;
}

std::optional<FileSortType> sortingForKey(const QString& key)
{
    for (const SortKeyPair& pair : sortKeys) {
        if (key == QLatin1String(pair.key))
            return pair.sorting;
    }
    return std::nullopt;
}

bool isColumnShownByDefault(const QString& key)
{
    return key == u"fileName" || key == u"dateModified" || key == u"fileSize" || key == u"fileType";
}

bool isColumnShown(const ColumnSettingsMap& layout, const QString& key)
{
    const auto stored = layout.constFind(key);
    // A stored entry wins either way: it can hide even the name column, and show one that is
    // hidden by default.
    return stored != layout.cend() ? !stored->isHidden : isColumnShownByDefault(key);
}

QList<SortDescriptor> nextSortDescriptors(
    const QList<SortDescriptor>& current, const FolderViewOptions& options, bool keepFolder)
{
    const std::optional<QString> key = primaryKey(options);
    if (!key || key->isEmpty())
        return current;
    // With size descending, then name ascending, a change to date modified ascending gives date
    // modified, size, name, the last two keeping their directions while their columns show.
    QList<SortDescriptor> next {{*key, options.sortOrder == FileOrderType::Ascending}};
    for (const SortDescriptor& earlier : current) {
        // The new primary key would otherwise stand twice, the second time with its old direction.
        if (earlier.key == *key || earlier.key.isEmpty())
            continue;
        // The folder key is judged by `keepFolder` alone, whatever the layout stores for its
        // column.
        const bool kept
            = earlier.key == u"folder" ? keepFolder : isColumnShown(options.tableSettings, earlier.key);
        if (kept)
            next.append(earlier);
    }
    return next;
}

SortOptions viewSortOptions(const FolderViewOptions& options, const QList<SortDescriptor>& descriptors)
{
    SortOptions sort = sortOptionsOf(options);
    const QSet<QString>& known = allAttributeKeys();
    // A stored attribute name the application does not know orders nothing.
    if (!sort.metadataKey.isEmpty() && !known.contains(sort.metadataKey))
        sort.metadataKey.clear();
    // The later keys count only behind the primary key they were kept for.
    const std::optional<QString> key = primaryKey(options);
    // The key comes from the options, not from the attribute cleared above, so behind an unknown
    // attribute the later keys still count.
    if (!key || descriptors.isEmpty() || descriptors.first().key != *key)
        return sort;
    // Starts at 1 because the first entry is already the options' own order. A key that is neither
    // a column with a sort type nor a known attribute is passed over.
    for (qsizetype i = 1; i < descriptors.size(); ++i) {
        const SortDescriptor& then = descriptors[i];
        if (const std::optional<FileSortType> sorting = sortingForKey(then.key))
            sort.thenBy.append({*sorting, then.ascending, {}});
        else if (known.contains(then.key))
            sort.thenBy.append({FileSortType::Other, then.ascending, then.key});
    }
    return sort;
}
