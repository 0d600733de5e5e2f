#include "model/files/SortOrder.h"

#include "model/prefs/FolderViewOptions.h"
#include "model/utilities/NameCollation.h"
#include "platform/BackgroundPool.h"
#include "platform/FileSystem.h"

#include <QDate>
#include <QFileInfo>
#include <QLocale>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>
#include <bit>
#include <cmath>
#include <numeric>
#include <span>
#include <utility>
#include <vector>

namespace {

// A missing date counts as 1 January 1970 00:00 UTC.
qint64 dateKey(const std::optional<QDateTime>& date, bool dateOnly)
{
    const QDateTime value = date.value_or(QDateTime::fromMSecsSinceEpoch(0, Qt::UTC));
    if (!dateOnly)
        return value.toMSecsSinceEpoch();
    return QDate(1970, 1, 1).daysTo(value.toLocalTime().date());
}

QString plainKey(const QString& text, bool lowerCase)
{
    return (lowerCase ? text.toLower() : text).normalized(QString::NormalizationForm_C);
}

std::optional<bool> orderedBy(int comparison, bool ascending)
{
    if (comparison == 0)
        return std::nullopt;
    return ascending ? comparison < 0 : comparison > 0;
}

int compareNumbers(qint64 a, qint64 b)
{
    return a < b ? -1 : (a > b ? 1 : 0);
}

// The first bytes of a key as a number that orders as the bytes do. When two prefixes differ, they
// order the keys as the whole keys would: a padding zero meets either a zero or a larger byte.
quint64 bytePrefix(QByteArrayView key)
{
    quint64 prefix = 0;
    const qsizetype n = std::min<qsizetype>(key.size(), 8);
    for (qsizetype i = 0; i < 8; ++i)
        prefix = (prefix << 8) | (i < n ? quint64(uchar(key[i])) : 0);
    return prefix;
}

int compareNameKeys(const FileSortKey& a, const FileSortKey& b)
{
    if (a.namePrefix != b.namePrefix)
        return a.namePrefix < b.namePrefix ? -1 : 1;
    const QByteArrayView x = a.nameKey();
    const QByteArrayView y = b.nameKey();
    const qsizetype common = std::min(x.size(), y.size());
    const int c = common > 0 ? std::memcmp(x.constData(), y.constData(), size_t(common)) : 0;
    if (c != 0)
        return c;
    return x.size() < y.size() ? -1 : (x.size() > y.size() ? 1 : 0);
}

// The tie-break of every key: the name order with both folder options off; no decision is false.
bool nameTieBreak(const FileSortKey& a, const FileSortKey& b, bool ascending)
{
    return compareByName(a, b, ascending, false, false).value_or(false);
}

// std::stable_sort on several threads: runs sorted each on its own, then neighbouring runs merged,
// the earlier run first on ties, so the result is the stable order.
template <class Less> void parallelStableSort(std::vector<qsizetype>& order, Less less)
{
    constexpr size_t smallestRun = 8192;
    const size_t count = order.size();
    const size_t threads = size_t(std::max(1, backgroundPool().maxThreadCount()));
    size_t runs = 1;
    while (runs < threads && count / (runs * 2) >= smallestRun)
        runs *= 2;
    if (runs == 1) {
        std::stable_sort(order.begin(), order.end(), less);
        return;
    }
    std::vector<size_t> bounds(runs + 1);
    for (size_t r = 0; r <= runs; ++r)
        bounds[r] = count * r / runs;
    std::vector<size_t> firsts(runs);
    std::iota(firsts.begin(), firsts.end(), size_t(0));
    const auto at = [&order](size_t offset) { return order.begin() + std::ptrdiff_t(offset); };
    QtConcurrent::blockingMap(&backgroundPool(), firsts,
        [&](size_t r) { std::stable_sort(at(bounds[r]), at(bounds[r + 1]), less); });
    std::vector<qsizetype> merged(count);
    for (size_t width = 1; width < runs; width *= 2) {
        firsts.clear();
        for (size_t r = 0; r < runs; r += 2 * width)
            firsts.push_back(r);
        QtConcurrent::blockingMap(&backgroundPool(), firsts, [&](size_t r) {
            const size_t begin = bounds[r];
            const size_t middle = bounds[r + width];
            const size_t end = bounds[r + 2 * width];
            std::merge(
                at(begin), at(middle), at(middle), at(end), merged.begin() + std::ptrdiff_t(begin), less);
        });
        order.swap(merged);
    }
}

// Moves `from[order[k]]` to `to[k]` for every k, a large order in pieces on the pool at once: each
// read lands anywhere in a large array and waits on memory, and the waits of several threads overlap.
template <class T> void gatherInOrder(T* to, T* from, const std::vector<qsizetype>& order)
{
    constexpr qsizetype piece = 16384;
    foldInPieces<bool>(
        qsizetype(order.size()),
        [&](qsizetype begin, qsizetype end) {
            for (qsizetype k = begin; k < end; ++k)
                to[k] = std::move(from[size_t(order[size_t(k)])]);
            return true;
        },
        [](bool&, bool) {}, piece);
}

} // namespace

QString tagSortText(const QStringList& tags)
{
    QString text;
    for (const QString& tag : tags) {
        qsizetype end = 0;
        while (end < tag.size()) {
            const char16_t u = tag[end].unicode();
            if (u == 0x0A || u == 0x0B || u == 0x0C || u == 0x0D || u == 0x85 || u == 0x2028 || u == 0x2029)
                break;
            ++end;
        }
        if (end == 0)
            continue;
        if (!text.isEmpty())
            text += QStringLiteral(", ");
        text += QStringView(tag).left(end);
        // Items that differ only past this point are in the same place; the name decides.
        if (text.size() >= maximumTagSortTextLength) {
            const bool splitsPair = text.at(maximumTagSortTextLength - 1).isHighSurrogate();
            text.truncate(maximumTagSortTextLength - (splitsPair ? 1 : 0));
            break;
        }
    }
    return text;
}

int comparePlainOrder(QStringView a, QStringView b)
{
    // UTF-16 order differs from scalar order only where a surrogate meets U+E000–U+FFFF: lift the
    // code units at or above U+E000 over the surrogates before comparing.
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        char16_t x = a[i].unicode();
        char16_t y = b[i].unicode();
        if (x == y)
            continue;
        auto fix = [](char16_t c) -> int {
            if (c >= 0xE000)
                return c - 0x800;
            if (c >= 0xD800)
                return c + 0x2000;
            return c;
        };
        return fix(x) < fix(y) ? -1 : 1;
    }
    return compareNumbers(a.size(), b.size());
}

qint64 saturatedPixelCount(std::optional<qint64> width, std::optional<qint64> height)
{
    const __int128 product
        = static_cast<__int128>(width.value_or(0)) * static_cast<__int128>(height.value_or(0));
    if (product > std::numeric_limits<qint64>::max())
        return std::numeric_limits<qint64>::max();
    if (product < std::numeric_limits<qint64>::min())
        return std::numeric_limits<qint64>::min();
    return static_cast<qint64>(product);
}

SortOptions sortOptionsOf(const FolderViewOptions& options)
{
    SortOptions sort;
    sort.sorting = options.sorting;
    sort.ascending = options.sortOrder == FileOrderType::Ascending;
    sort.foldersFirst = options.foldersFirst;
    sort.foldersLast = options.foldersLast;
    sort.dateOnly = options.dateOnly;
    if (options.sorting == FileSortType::Other && options.metadataSortKey)
        sort.metadataKey = *options.metadataSortKey;
    return sort;
}

namespace {

FileSortValue makeSortValue(
    const FileItem& item, FileSortType sorting, const QString& metadataKey, bool dateOnly)
{
    FileSortValue key;
    switch (sorting) {
    case FileSortType::Name:
    case FileSortType::OriginalSize:
    case FileSortType::CompressedSize:
        break;
    case FileSortType::Other:
        if (!metadataKey.isEmpty()) {
            MetadataSortValue value = metadataSortValue(item.rare().metadataRawValues.value(metadataKey));
            key.metadataKind = value.kind;
            key.number = std::bit_cast<qint64>(value.number);
            key.text = std::move(value.text);
        }
        break;
    case FileSortType::Kind:
        key.text = plainKey(item.fileType, true);
        break;
    case FileSortType::DateCreated:
        key.number = dateKey(item.creationDate, dateOnly);
        break;
    case FileSortType::DateAdded:
        key.number = dateKey(item.addedToDirectoryDate, dateOnly);
        break;
    case FileSortType::DateModified:
        key.number = dateKey(item.contentModificationDate, dateOnly);
        break;
    case FileSortType::DateOpened:
        key.number = dateKey(item.contentAccessDate, dateOnly);
        break;
    case FileSortType::Size:
        key.number = item.listedSize();
        break;
    case FileSortType::Tags:
        key.text = plainKey(tagSortText(item.tags()), false);
        break;
    case FileSortType::Folder: {
        key.text = plainKey(item.containingFolderName, true);
        key.secondText
            = plainKey(item.url.adjusted(QUrl::RemoveFilename | QUrl::StripTrailingSlash).path(), false);
        break;
    }
    case FileSortType::Rating:
        key.number = item.starRating;
        break;
    case FileSortType::FinderComment:
        key.text = plainKey(item.finderComment(), true);
        break;
    case FileSortType::PixelSize:
        key.number = saturatedPixelCount(item.imPixelWidth, item.imPixelHeight);
        break;
    case FileSortType::DateDeleted:
        key.number = dateKey(item.rare().trashDeletionDate, dateOnly);
        break;
    case FileSortType::OriginalLocation:
        key.text = plainKey(item.rare().trashOriginalPath, true);
        break;
    }
    return key;
}

} // namespace

namespace {

void setNameKey(FileSortKey& key, const char* bytes, qsizetype size)
{
    key.nameKeyData = bytes;
    key.nameKeySize = quint32(size);
    key.namePrefix = bytePrefix(key.nameKey());
}

// Every part of the key but the name's collation key.
FileSortKey makeKeyWithoutName(const FileItem& item, const SortOptions& options)
{
    FileSortKey key;
    key.folderLike = item.isDirectory;
    if (!item.isDirectory && item.isSymlink && (options.foldersFirst || options.foldersLast))
        key.folderLike = pathIsFolder(item.path());
    key.dotName = item.fileName.startsWith(u'.');
    FileSortValue primary = makeSortValue(item, options.sorting, options.metadataKey, options.dateOnly);
    key.metadataKind = primary.metadataKind;
    key.number = primary.number;
    if (!primary.text.isEmpty() || !primary.secondText.isEmpty() || !options.thenBy.isEmpty()) {
        key.more = std::make_unique<FileSortKey::More>();
        key.more->text = std::move(primary.text);
        key.more->secondText = std::move(primary.secondText);
        key.more->thenBy.reserve(size_t(options.thenBy.size()));
        for (const SortKeySpec& then : options.thenBy)
            key.more->thenBy.push_back(makeSortValue(item, then.sorting, then.metadataKey, options.dateOnly));
    }
    return key;
}

} // namespace

FileSortKey makeFileSortKey(const FileItem& item, const SortOptions& options)
{
    FileSortKey key = makeKeyWithoutName(item, options);
    if (!key.more)
        key.more = std::make_unique<FileSortKey::More>();
    key.more->ownNameKey = NameCollation::sortKey(item.fileName);
    setNameKey(key, key.more->ownNameKey.constData(), key.more->ownNameKey.size());
    return key;
}

MetadataSortValue metadataSortValue(const QVariant& value)
{
    MetadataSortValue prepared;
    switch (value.typeId()) {
    case QMetaType::UnknownType:
        return prepared;
    case QMetaType::QDateTime:
        if (value.toDateTime().isValid()) {
            prepared.kind = MetadataSortValue::Kind::Date;
            prepared.number = double(value.toDateTime().toMSecsSinceEpoch());
        }
        return prepared;
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        if (std::isfinite(value.toDouble())) {
            prepared.kind = MetadataSortValue::Kind::Number;
            prepared.number = value.toDouble();
        }
        return prepared;
    case QMetaType::QStringList:
        prepared.kind = MetadataSortValue::Kind::Text;
        prepared.text = value.toStringList().join(QStringLiteral(", "));
        return prepared;
    case QMetaType::QVariantList: {
        // A list of anything but strings counts as the empty text.
        prepared.kind = MetadataSortValue::Kind::Text;
        QStringList texts;
        for (const QVariant& element : value.toList()) {
            if (element.typeId() != QMetaType::QString)
                return prepared;
            texts.append(element.toString());
        }
        prepared.text = texts.join(QStringLiteral(", "));
        return prepared;
    }
    default:
        prepared.kind = MetadataSortValue::Kind::Text;
        prepared.text = value.toString();
        return prepared;
    }
}

namespace {

std::optional<bool> compareMetadataParts(MetadataSortValue::Kind aKind, double aNumber, const QString& aText,
    MetadataSortValue::Kind bKind, double bNumber, const QString& bText, bool ascending)
{
    using Kind = MetadataSortValue::Kind;
    if (aKind == Kind::Missing && bKind == Kind::Missing)
        return std::nullopt;
    if (aKind == Kind::Missing)
        return ascending;
    if (bKind == Kind::Missing)
        return !ascending;
    int comparison = 0;
    if (aKind != bKind)
        comparison = aKind < bKind ? -1 : 1;
    else if (aKind == Kind::Text)
        comparison = NameCollation::compare(aText, bText);
    else
        comparison = aNumber < bNumber ? -1 : (aNumber > bNumber ? 1 : 0);
    return ascending ? comparison < 0 : comparison > 0;
}

} // namespace

std::optional<bool> compareMetadataValues(
    const MetadataSortValue& a, const MetadataSortValue& b, bool ascending)
{
    return compareMetadataParts(a.kind, a.number, a.text, b.kind, b.number, b.text, ascending);
}

std::optional<bool> folderPlacementOrder(
    const FileSortKey& a, const FileSortKey& b, bool foldersFirst, bool foldersLast)
{
    if (foldersFirst && a.folderLike != b.folderLike)
        return a.folderLike;
    if (foldersLast && a.folderLike != b.folderLike)
        return !a.folderLike;
    return std::nullopt;
}

namespace {

// The order by name, the names compared by `compareNames` (below zero when `a`'s comes first).
template <class CompareNames>
std::optional<bool> orderByName(const FileSortKey& a, const FileSortKey& b, bool ascending, bool foldersFirst,
    bool foldersLast, CompareNames compareNames)
{
    if (const std::optional<bool> placed = folderPlacementOrder(a, b, foldersFirst, foldersLast))
        return placed;
    // Names beginning with "." follow the others in ascending order and lead in descending order.
    if (a.dotName != b.dotName)
        return ascending ? b.dotName : a.dotName;
    return orderedBy(compareNames(), ascending);
}

} // namespace

std::optional<bool> compareByName(
    const FileSortKey& a, const FileSortKey& b, bool ascending, bool foldersFirst, bool foldersLast)
{
    return orderByName(a, b, ascending, foldersFirst, foldersLast, [&] { return compareNameKeys(a, b); });
}

namespace {

// One key's value as the comparisons read it, wherever the key keeps it.
struct SortValueRef
{
    MetadataSortValue::Kind metadataKind;
    qint64 number;
    const QString& text;
    const QString& secondText;
};

const QString& noText()
{
    static const QString empty;
    return empty;
}

SortValueRef primaryValue(const FileSortKey& key)
{
    return {key.metadataKind, key.number, key.more ? key.more->text : noText(),
        key.more ? key.more->secondText : noText()};
}

SortValueRef valueRef(const FileSortValue& value)
{
    return {value.metadataKind, value.number, value.text, value.secondText};
}

// One key's rule for a pair; no decision where the pair ties on it.
std::optional<bool> keyOrder(const FileSortKey& a, const SortValueRef& x, const FileSortKey& b,
    const SortValueRef& y, FileSortType sorting, bool hasMetadataKey, bool ascending, bool foldersFirst,
    bool foldersLast)
{
    switch (sorting) {
    case FileSortType::Name:
        return compareByName(a, b, ascending, foldersFirst, foldersLast);
    case FileSortType::OriginalSize:
    case FileSortType::CompressedSize:
        return std::nullopt;
    case FileSortType::Other:
        // No folder placement: only the values decide.
        if (!hasMetadataKey)
            return std::nullopt;
        return compareMetadataParts(x.metadataKind, std::bit_cast<double>(x.number), x.text, y.metadataKind,
            std::bit_cast<double>(y.number), y.text, ascending);
    default:
        break;
    }
    if (const std::optional<bool> placed = folderPlacementOrder(a, b, foldersFirst, foldersLast))
        return placed;
    switch (sorting) {
    case FileSortType::Kind:
    case FileSortType::FinderComment:
    case FileSortType::Tags:
    case FileSortType::OriginalLocation:
        return orderedBy(comparePlainOrder(x.text, y.text), ascending);
    case FileSortType::Folder:
        if (const std::optional<bool> ordered = orderedBy(comparePlainOrder(x.text, y.text), ascending))
            return ordered;
        return orderedBy(comparePlainOrder(x.secondText, y.secondText), ascending);
    default:
        return orderedBy(compareNumbers(x.number, y.number), ascending);
    }
}

} // namespace

bool compareFileItems(const FileSortKey& a, const FileSortKey& b, const SortOptions& o)
{
    // Keys no item value stands for keep the order as it is.
    if (o.sorting == FileSortType::OriginalSize || o.sorting == FileSortType::CompressedSize
        || (o.sorting == FileSortType::Other && o.metadataKey.isEmpty()))
        return false;
    // By name, the usual order of a large folder's many comparisons, no value of the keys is read.
    if (const std::optional<bool> ordered = o.sorting == FileSortType::Name
            ? compareByName(a, b, o.ascending, o.foldersFirst, o.foldersLast)
            : keyOrder(a, primaryValue(a), b, primaryValue(b), o.sorting, !o.metadataKey.isEmpty(),
                o.ascending, o.foldersFirst, o.foldersLast))
        return *ordered;
    const size_t then = std::min({size_t(o.thenBy.size()), a.thenByCount(), b.thenByCount()});
    for (size_t i = 0; i < then; ++i) {
        const SortKeySpec& spec = o.thenBy[qsizetype(i)];
        if (const std::optional<bool> ordered
            = keyOrder(a, valueRef(a.more->thenBy[i]), b, valueRef(b.more->thenBy[i]), spec.sorting,
                !spec.metadataKey.isEmpty(), spec.ascending, o.foldersFirst, o.foldersLast))
            return *ordered;
    }
    return nameTieBreak(a, b, o.ascending);
}

bool compareFileItems(const FileItem& a, const FileItem& b, const SortOptions& options)
{
    return compareFileItems(makeFileSortKey(a, options), makeFileSortKey(b, options), options);
}

namespace {

// The keys of `items`, made on several threads for large lists. Their name keys point into `blocks`
// (one per piece of work, at its exact size), which must outlive them: one allocation per key would
// cost its header and the allocator's rounding on every item of a large folder.
std::vector<FileSortKey> sortKeysOf(
    const QList<FileItemPtr>& items, const SortOptions& options, std::vector<QByteArray>& blocks)
{
    const qsizetype count = items.size();
    std::vector<FileSortKey> keys(static_cast<size_t>(count));
    // Read through a const pointer taken once: the workers must not detach a list shared with
    // another owner, each on its own.
    const FileItemPtr* const source = items.constData();
    constexpr qsizetype chunk = 4096;
    const size_t firstBlock = blocks.size();
    blocks.resize(firstBlock + size_t((count + chunk - 1) / chunk));
    auto prepare = [&](qsizetype begin) {
        const qsizetype end = std::min(begin + chunk, count);
        QByteArray& block = blocks[firstBlock + size_t(begin / chunk)];
        std::vector<qsizetype> ends(size_t(end - begin));
        for (qsizetype i = begin; i < end; ++i) {
            keys[size_t(i)] = makeKeyWithoutName(*source[i], options);
            NameCollation::appendSortKey(source[i]->fileName, block);
            ends[size_t(i - begin)] = block.size();
        }
        // The block moves no more: the keys can point into it.
        block.squeeze();
        qsizetype start = 0;
        for (qsizetype i = begin; i < end; ++i) {
            FileSortKey& key = keys[size_t(i)];
            const qsizetype stop = ends[size_t(i - begin)];
            setNameKey(key, block.constData() + start, stop - start);
            start = stop;
        }
    };
    if (count <= chunk) {
        prepare(0);
    } else {
        std::vector<qsizetype> starts;
        for (qsizetype start = 0; start < count; start += chunk)
            starts.push_back(start);
        QtConcurrent::blockingMap(&backgroundPool(), starts, [&](qsizetype start) { prepare(start); });
    }
    return keys;
}

// The stable order of `keys`: positions, the first in order first.
std::vector<qsizetype> sortedOrder(const std::vector<FileSortKey>& keys, const SortOptions& options)
{
    std::vector<qsizetype> order(keys.size());
    std::iota(order.begin(), order.end(), 0);
    parallelStableSort(order, [&](qsizetype a, qsizetype b) {
        return compareFileItems(keys[size_t(a)], keys[size_t(b)], options);
    });
    return order;
}

} // namespace

void sortFileItems(QList<FileItemPtr>& items, const SortOptions& options)
{
    const qsizetype count = items.size();
    if (count < 2)
        return;
    std::vector<QByteArray> nameKeys;
    const std::vector<FileSortKey> keys = sortKeysOf(std::as_const(items), options, nameKeys);
    const std::vector<qsizetype> order = sortedOrder(keys, options);
    QList<FileItemPtr> sorted(count);
    gatherInOrder(sorted.data(), items.data(), order);
    items = std::move(sorted);
}

namespace {

// The order by name of two items at known positions: the earlier position first on ties, as in the
// stable sort of the whole listing.
bool beforeByName(const FileSortKey& a, qsizetype positionA, const FileSortKey& b, qsizetype positionB,
    const SortOptions& options)
{
    if (const std::optional<bool> ordered
        = compareByName(a, b, options.ascending, options.foldersFirst, options.foldersLast))
        return *ordered;
    return positionA < positionB;
}

// The first `count` of a batch's entries at `order` (indices into `keys`, the batch at `offset`) by
// name, in that order; the others are dropped.
void keepFirstByName(std::vector<qsizetype>& order, const std::vector<FileSortKey>& keys, qsizetype offset,
    qsizetype count, const SortOptions& options)
{
    const auto chosen
        = order.begin() + std::ptrdiff_t(std::clamp<qsizetype>(count, 0, qsizetype(order.size())));
    std::partial_sort(order.begin(), chosen, order.end(), [&](qsizetype a, qsizetype b) {
        return beforeByName(keys[size_t(a)], offset + a, keys[size_t(b)], offset + b, options);
    });
    order.erase(chosen, order.end());
}

} // namespace

struct FirstItemsByName::Candidate
{
    qsizetype position;
    FileSortKey key;
    // The name as the order reads it, to compare later names with this one without their keys.
    QString foldedName;

    // A candidate whose key keeps its own name bytes.
    static Candidate holding(qsizetype position, const FileSortKey& from, QString foldedName)
    {
        Candidate candidate {position, {}, std::move(foldedName)};
        candidate.key.folderLike = from.folderLike;
        candidate.key.dotName = from.dotName;
        candidate.key.more = std::make_unique<FileSortKey::More>();
        candidate.key.more->ownNameKey = QByteArray(from.nameKeyData, qsizetype(from.nameKeySize));
        setNameKey(
            candidate.key, candidate.key.more->ownNameKey.constData(), candidate.key.more->ownNameKey.size());
        return candidate;
    }
};

FirstItemsByName::FirstItemsByName(SortOptions options, qsizetype count)
    : m_options(std::move(options))
    , m_count(count)
{ }

FirstItemsByName::~FirstItemsByName() = default;

std::vector<qsizetype> FirstItemsByName::add(
    qsizetype offset, std::span<const QByteArrayView> names, const std::vector<bool>& folderLike)
{
    const qsizetype total = qsizetype(names.size());
    std::vector<FileSortKey> keys(static_cast<size_t>(total));
    for (qsizetype i = 0; i < total; ++i) {
        keys[size_t(i)].folderLike = folderLike[size_t(i)];
        keys[size_t(i)].dotName = names[size_t(i)].startsWith('.');
    }
    // Decoded only for a key, or for an order the bytes do not tell.
    std::vector<QString> decoded(static_cast<size_t>(total));
    const auto nameAt = [&](qsizetype i) -> const QString& {
        QString& name = decoded[size_t(i)];
        if (name.isNull())
            name = decodedFileName(QByteArray::fromRawData(names[size_t(i)].data(), names[size_t(i)].size()));
        return name;
    };
    // Compared with a copy of the cut: the other batches move it meanwhile, only ever forward.
    std::optional<Candidate> cut;
    {
        const std::lock_guard lock(m_mutex);
        if (m_cut)
            cut = Candidate::holding(m_cut->position, m_cut->key, m_cut->foldedName);
    }
    // Most names of a large folder sort after the cut: those are told by comparing the names, which
    // stops at their first difference, and only the others get a key.
    const auto mayBeAmongTheFirst = [&](qsizetype i) {
        if (!cut)
            return true;
        const std::optional<bool> cutFirst = orderByName(cut->key, keys[size_t(i)], m_options.ascending,
            m_options.foldersFirst, m_options.foldersLast, [&] {
                const std::optional<int> order
                    = NameCollation::compareAsciiWithFolded(names[size_t(i)], cut->foldedName);
                return -(order ? *order : NameCollation::compareWithFolded(nameAt(i), cut->foldedName));
            });
        return cutFirst ? !*cutFirst : offset + i < cut->position;
    };
    std::vector<qsizetype> order;
    order.reserve(static_cast<size_t>(total));
    for (qsizetype i = 0; i < total; ++i) {
        if (mayBeAmongTheFirst(i))
            order.push_back(i);
    }
    QByteArray block;
    std::vector<qsizetype> ends;
    ends.reserve(order.size());
    for (const qsizetype i : order) {
        NameCollation::appendSortKey(nameAt(i), block);
        ends.push_back(block.size());
    }
    for (size_t k = 0, from = 0; k < order.size(); from = size_t(ends[k]), ++k)
        setNameKey(keys[size_t(order[k])], block.constData() + from, ends[k] - qsizetype(from));
    keepFirstByName(order, keys, offset, m_count, m_options);
    // The chosen keys keep their own name bytes: the batch's block goes.
    std::vector<Candidate> chosen;
    chosen.reserve(order.size());
    std::vector<bool> kept(static_cast<size_t>(total));
    for (const qsizetype i : order) {
        chosen.push_back(Candidate::holding(offset + i, keys[size_t(i)], NameCollation::folded(nameAt(i))));
        kept[size_t(i)] = true;
    }
    std::vector<qsizetype> never;
    for (qsizetype i = 0; i < total; ++i) {
        if (!kept[size_t(i)])
            never.push_back(offset + i);
    }
    const std::lock_guard lock(m_mutex);
    // Both are in order: merged, the first `count` of them are the first of all added so far.
    std::vector<Candidate> merged;
    merged.reserve(size_t(std::min(m_count, qsizetype(m_candidates.size() + chosen.size()))));
    auto present = m_candidates.begin();
    auto coming = chosen.begin();
    while (qsizetype(merged.size()) < m_count && (present != m_candidates.end() || coming != chosen.end())) {
        const bool comingFirst = present == m_candidates.end()
            || (coming != chosen.end()
                && beforeByName(coming->key, coming->position, present->key, present->position, m_options));
        merged.push_back(std::move(comingFirst ? *coming++ : *present++));
    }
    m_candidates.swap(merged);
    if (qsizetype(m_candidates.size()) >= m_count) {
        const Candidate& last = m_candidates.back();
        m_cut = std::make_unique<Candidate>(Candidate::holding(last.position, last.key, last.foldedName));
    }
    return never;
}

std::vector<qsizetype> FirstItemsByName::take()
{
    const std::lock_guard lock(m_mutex);
    std::vector<qsizetype> positions;
    positions.reserve(m_candidates.size());
    for (const Candidate& candidate : m_candidates)
        positions.push_back(candidate.position);
    std::vector<Candidate>().swap(m_candidates);
    m_cut.reset();
    return positions;
}

GrowingItemSort::GrowingItemSort(SortOptions options)
    : m_options(std::move(options))
{ }

GrowingItemSort::~GrowingItemSort() = default;

namespace {

// Merges `run` (sorted, with its keys) into `items` and their keys, from the back, so that no second
// copy of a large list is ever held; on ties the present item stays first: it came first. The run is
// moved from. Without `keepKeys` the keys are only read, left where they were: the last merge, whose
// keys go right after, then never grows them by the run's.
template <typename Items, typename Keys, typename Run>
void mergeSortedRun(Items& items, Keys& keys, Run& run, std::vector<FileSortKey>& runKeys,
    const SortOptions& options, bool keepKeys = true)
{
    qsizetype present = qsizetype(items.size()) - 1;
    qsizetype place = qsizetype(items.size() + run.size()) - 1;
    // At the exact size: a list shared with the rows shown would be copied into room for half as
    // many again.
    using Size = decltype(items.size());
    items.reserve(Size(place + 1));
    items.resize(Size(place + 1));
    if (keepKeys)
        keys.resize(size_t(place + 1));
    FileItemPtr* const out = items.data();
    for (qsizetype next = qsizetype(run.size()) - 1; next >= 0; --next, --place) {
        FileSortKey& key = runKeys[size_t(next)];
        // The present items' keys are read where they were: moves only ever write above them.
        while (present >= 0 && compareFileItems(key, keys[size_t(present)], options)) {
            out[place] = std::move(out[present]);
            if (keepKeys)
                keys[size_t(place)] = std::move(keys[size_t(present)]);
            --present;
            --place;
        }
        out[place] = std::move(run[size_t(next)]);
        if (keepKeys)
            keys[size_t(place)] = std::move(key);
    }
}

// Below this many, a merge into a list shared with the rows shown copies it at once on one thread.
constexpr qsizetype smallestParallelMerge = 65536;

// A sorted run of records with their keys, moved from by a merge.
struct SortedRun
{
    std::vector<FileItemPtr> items;
    std::vector<FileSortKey> keys;
};

// What merging `runs` (each sorted, with its keys, the earlier first on ties) into `items` and their
// keys gives, as mergeSortedRun would one run after the other, in a new list made in pieces on the
// pool at once: a list shared with the rows shown is copied by any merge, and copying a record's
// pointer reaches into the record, which a large folder's many records make slow on one thread. The
// runs are moved from; the items and keys are only read.
QList<FileItemPtr> mergedInParallel(const QList<FileItemPtr>& items, const std::deque<FileSortKey>& keys,
    std::span<SortedRun> runs, const SortOptions& options)
{
    // Source 0 is the items, then the runs in their order.
    const size_t sources = runs.size() + 1;
    const auto sizeOf = [&](size_t source) {
        return source == 0 ? items.size() : qsizetype(runs[source - 1].items.size());
    };
    const auto keyOf = [&](size_t source, qsizetype at) -> const FileSortKey& {
        return source == 0 ? keys[size_t(at)] : runs[source - 1].keys[size_t(at)];
    };
    qsizetype total = 0;
    size_t largest = 0;
    for (size_t source = 0; source < sources; ++source) {
        total += sizeOf(source);
        if (sizeOf(source) > sizeOf(largest))
            largest = source;
    }
    const int pieces = std::max(1, backgroundPool().maxThreadCount());
    // Where each piece starts in every source: the largest source cut evenly, the others where the
    // merged order puts the cut's key, an earlier source going first on ties.
    std::vector<std::vector<qsizetype>> starts(size_t(pieces) + 1, std::vector<qsizetype>(sources));
    for (int piece = 1; piece <= pieces; ++piece) {
        const qsizetype cut = sizeOf(largest) * piece / pieces;
        for (size_t source = 0; source < sources; ++source) {
            qsizetype low = 0;
            qsizetype high = sizeOf(source);
            if (source == largest || cut == sizeOf(largest)) {
                starts[size_t(piece)][source] = source == largest ? cut : high;
                continue;
            }
            const FileSortKey& at = keyOf(largest, cut);
            // The first position of `source` that goes after the cut's item.
            while (low < high) {
                const qsizetype middle = (low + high) / 2;
                const FileSortKey& key = keyOf(source, middle);
                const bool before = source < largest ? !compareFileItems(at, key, options)
                                                     : compareFileItems(key, at, options);
                if (before)
                    low = middle + 1;
                else
                    high = middle;
            }
            starts[size_t(piece)][source] = low;
        }
    }
    QList<FileItemPtr> merged(total);
    FileItemPtr* const out = merged.data();
    const FileItemPtr* const in = items.constData();
    std::vector<size_t> all(static_cast<size_t>(pieces));
    std::iota(all.begin(), all.end(), size_t(0));
    QtConcurrent::blockingMap(&backgroundPool(), all, [&](size_t piece) {
        std::vector<qsizetype> next = starts[piece];
        const std::vector<qsizetype>& end = starts[piece + 1];
        qsizetype place = std::accumulate(next.begin(), next.end(), qsizetype(0));
        for (;; ++place) {
            // The first of the sources' next items; an earlier source's on ties.
            size_t chosen = sources;
            for (size_t source = 0; source < sources; ++source) {
                if (next[source] < end[source]
                    && (chosen == sources
                        || compareFileItems(
                            keyOf(source, next[source]), keyOf(chosen, next[chosen]), options)))
                    chosen = source;
            }
            if (chosen == sources)
                break;
            const qsizetype at = next[chosen]++;
            if (chosen == 0)
                out[place] = in[at];
            else
                out[place] = std::move(runs[chosen - 1].items[size_t(at)]);
        }
    });
    return merged;
}

// `run` sorted, with its keys, whose name keys go into `blocks`.
SortedRun sortedRun(QList<FileItemPtr> run, const SortOptions& options, std::vector<QByteArray>& blocks)
{
    std::vector<FileSortKey> runKeys = sortKeysOf(std::as_const(run), options, blocks);
    const std::vector<qsizetype> order = sortedOrder(runKeys, options);
    SortedRun sorted;
    sorted.items.resize(order.size());
    sorted.keys.resize(order.size());
    gatherInOrder(sorted.items.data(), run.data(), order);
    gatherInOrder(sorted.keys.data(), runKeys.data(), order);
    return sorted;
}

} // namespace

void GrowingItemSort::add(QList<FileItemPtr> run)
{
    if (run.isEmpty())
        return;
    SortedRun sorted = sortedRun(std::move(run), m_options, m_nameKeys);
    if (m_waiting.empty()) {
        m_waiting = std::move(sorted.items);
        m_waitingKeys = std::move(sorted.keys);
        return;
    }
    // Grown by half again at most, not to the exact size: the waiting runs are this sort's own.
    const size_t total = m_waiting.size() + sorted.items.size();
    if (m_waiting.capacity() < total) {
        m_waiting.reserve(std::max(total, m_waiting.capacity() * 3 / 2));
        m_waitingKeys.reserve(m_waiting.capacity());
    }
    mergeSortedRun(m_waiting, m_waitingKeys, sorted.items, sorted.keys, m_options);
}

void GrowingItemSort::mergeWaiting(bool keepKeys)
{
    if (m_waiting.empty())
        return;
    mergeSortedRun(m_items, m_keys, m_waiting, m_waitingKeys, m_options, keepKeys);
    std::vector<FileItemPtr>().swap(m_waiting);
    std::vector<FileSortKey>().swap(m_waitingKeys);
}

const QList<FileItemPtr>& GrowingItemSort::items()
{
    mergeWaiting(true);
    return m_items;
}

QList<FileItemPtr> GrowingItemSort::take(QList<FileItemPtr> last)
{
    const bool large = m_items.size() + qsizetype(m_waiting.size()) + last.size() >= smallestParallelMerge;
    if (!m_items.isDetached() && large) {
        // The waiting runs and the last one are merged into the items at once: merged into the
        // waiting ones first, the last would move them all on one thread.
        std::vector<SortedRun> runs(1);
        runs[0].items = std::exchange(m_waiting, {});
        runs[0].keys = std::exchange(m_waitingKeys, {});
        if (!last.isEmpty())
            runs.push_back(sortedRun(std::move(last), m_options, m_nameKeys));
        m_items = mergedInParallel(m_items, m_keys, runs, m_options);
        releaseInBackground(std::move(runs));
    } else {
        add(std::move(last));
    }
    // The keys go next: merged in without being moved.
    mergeWaiting(false);
    if (large) {
        releaseInBackground(std::make_pair(std::exchange(m_keys, {}), std::exchange(m_nameKeys, {})));
    } else {
        std::deque<FileSortKey>().swap(m_keys);
        std::vector<QByteArray>().swap(m_nameKeys);
    }
    return std::exchange(m_items, {});
}
