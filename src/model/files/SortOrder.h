#pragma once

#include "model/files/FileItem.h"
#include "model/prefs/ViewEnums.h"

struct FolderViewOptions;

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QVariant>
#include <memory>

#include <deque>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

// The order of items in a folder view. Every key an order needs is computed once per item before a
// sort (a symbolic link's target is looked at once, not inside the comparison), so a comparison never
// touches the file system and never changes its answer during a sort.

// A key the order falls back on where the keys before it tie: a sort the user chose earlier.
struct SortKeySpec
{
    FileSortType sorting = FileSortType::Name;
    bool ascending = true;
    // With sorting Other: the metadata attribute; empty orders nothing.
    QString metadataKey;

    friend bool operator==(const SortKeySpec&, const SortKeySpec&) = default;
};

struct SortOptions
{
    FileSortType sorting = FileSortType::Name;
    bool ascending = true;
    bool foldersFirst = false;
    bool foldersLast = false;
    bool dateOnly = false;
    // With sorting Other: the metadata attribute sorted by; empty for none.
    QString metadataKey;
    // Where the primary key ties, these decide in turn before the name.
    QList<SortKeySpec> thenBy;

    friend bool operator==(const SortOptions&, const SortOptions&) = default;
};

// The order a folder's view options ask for.
SortOptions sortOptionsOf(const FolderViewOptions& options);

// A metadata value prepared for comparing: its kind and what it is compared by.
struct MetadataSortValue
{
    enum class Kind : quint8 { Missing, Date, Number, Text };
    Kind kind = Kind::Missing;
    double number = 0; // milliseconds since 1970 for a date
    QString text; // a list's strings joined with ", "
};

MetadataSortValue metadataSortValue(const QVariant& value);

// The order of two metadata values: a missing value is the smallest; dates and numbers by value,
// texts in the names' order. Equal values answer "b first" (false), so a later key never decides;
// none only when both are missing. Values of different kinds order by kind (dates, numbers, texts),
// which keeps the order consistent where a textual comparison would not be.
std::optional<bool> compareMetadataValues(
    const MetadataSortValue& a, const MetadataSortValue& b, bool ascending);

// One key's value of an item, prepared for comparing.
struct FileSortValue
{
    // Sorted by a metadata key: the kind of the item's value; the value itself is in `number` (a
    // double's bits) and `text`.
    MetadataSortValue::Kind metadataKind = MetadataSortValue::Kind::Missing;
    qint64 number = 0; // size, rating, date or saturated pixel count
    QString text; // kind, comment, tag text or parent folder name, prepared for plain order
    QString secondText; // the parent folder's path for the Folder key
};

// What one item is compared by, taken from the item once. A large folder holds one key per item
// while it sorts, so the primary key's number is inline and its texts and the `thenBy` values sit
// apart, made only for the sorts that need them.
struct FileSortKey
{
    bool folderLike = false;
    bool dotName = false;
    MetadataSortValue::Kind metadataKind = MetadataSortValue::Kind::Missing; // of the primary key
    // The collation key of the lower-cased name (numeric runs by value): its bytes are in a block
    // that the maker of many keys keeps, or in `more->ownNameKey` for a key made alone.
    quint32 nameKeySize = 0;
    const char* nameKeyData = nullptr;
    quint64 namePrefix = 0; // the key's first 8 bytes, big-endian, zero-padded: most names differ there
    qint64 number = 0; // of the primary key

    struct More
    {
        QString text; // of the primary key
        QString secondText; // of the primary key
        std::vector<FileSortValue> thenBy; // of each of the options' `thenBy` keys
        QByteArray ownNameKey;
    };
    std::unique_ptr<More> more;

    size_t thenByCount() const { return more ? more->thenBy.size() : 0; }
    QByteArrayView nameKey() const { return {nameKeyData, qsizetype(nameKeySize)}; }
};

// Any thread; may read the file system (the target of a symbolic link). The key holds what `sorting`
// needs besides folder placement and name.
FileSortKey makeFileSortKey(const FileItem& item, const SortOptions& options);

// Three-valued orders over prepared keys: true (a goes first), false, or no decision.
std::optional<bool> folderPlacementOrder(
    const FileSortKey& a, const FileSortKey& b, bool foldersFirst, bool foldersLast);
std::optional<bool> compareByName(
    const FileSortKey& a, const FileSortKey& b, bool ascending, bool foldersFirst, bool foldersLast);
// The comes-before predicate of the views. No decision is false.
bool compareFileItems(const FileSortKey& a, const FileSortKey& b, const SortOptions& options);

// For one pair of items (each call prepares both keys again: not for use inside a sort).
bool compareFileItems(const FileItem& a, const FileItem& b, const SortOptions& options);

// Sorts items in place, stable. Prepares every key first, on several threads for large lists.
void sortFileItems(QList<FileItemPtr>& items, const SortOptions& options);

// The first items of a large folder in an order by name (`options`' sorting is Name), found from
// the names alone while they are read batch by batch: each batch's own first ones as it comes, on
// any thread, and the first of those once all came.
class FirstItemsByName
{
public:
    FirstItemsByName(SortOptions options, qsizetype count);
    ~FirstItemsByName();

    // The names of the items at positions `offset` on, as the file system gives them, and which of
    // them stand for folders. Any thread, several at once. Gives the positions of those that can
    // never be among the first `count` (ascending): they sort after that many of the items added so
    // far. Most names are told without being decoded.
    std::vector<qsizetype> add(
        qsizetype offset, std::span<const QByteArrayView> names, const std::vector<bool>& folderLike);
    // The positions of the first `count` items of all that were added, first first.
    std::vector<qsizetype> take();

private:
    struct Candidate;
    SortOptions m_options;
    qsizetype m_count;
    std::mutex m_mutex;
    // The first `count` of the names added so far, first first.
    std::vector<Candidate> m_candidates;
    // The last of the first `count` of the candidates, once there are that many: what sorts after it
    // is never among the first.
    std::unique_ptr<Candidate> m_cut;
};

// Items kept sorted while they arrive in runs (a folder's records, batch by batch): each run is
// sorted and merged in after the items it ties with, so the items are at every step what sorting
// all of those that came, in the order they came, gives. The runs that came since the items were
// last asked for wait merged among themselves: a large list, shared with the rows shown, is then
// copied and moved once for each time it is asked for, not once for each run. Every key is made once
// and kept until `take`. One thread at a time.
class GrowingItemSort
{
public:
    explicit GrowingItemSort(SortOptions options);
    ~GrowingItemSort();

    void add(QList<FileItemPtr> run);
    const QList<FileItemPtr>& items();
    qsizetype size() const { return m_items.size() + qsizetype(m_waiting.size()); }
    // The sorted items with `last` added; the sort is empty afterwards.
    QList<FileItemPtr> take(QList<FileItemPtr> last = {});

private:
    // Merges the waiting runs into the items; `keepKeys` keeps the keys in order for later merges.
    void mergeWaiting(bool keepKeys);

    SortOptions m_options;
    QList<FileItemPtr> m_items;
    // A deque: it grows without moving its keys or holding spare room for as many again.
    std::deque<FileSortKey> m_keys;
    // The runs since the items were last asked for, sorted, with their keys.
    std::vector<FileItemPtr> m_waiting;
    std::vector<FileSortKey> m_waitingKeys;
    // The bytes the keys' name keys point into.
    std::vector<QByteArray> m_nameKeys;
};

// The tag text of an item: each tag's name (cut at its first line break), joined by ", ", cut at
// maximumTagSortTextLength characters so that comparing two keys stays cheap.
constexpr qsizetype maximumTagSortTextLength = 256;
QString tagSortText(const QStringList& tags);
// Ordering of texts by Unicode scalar values; the texts must be normalised (NFC) by the caller.
int comparePlainOrder(QStringView a, QStringView b);
// The product of two pixel dimensions, saturated at the bounds of a signed 64-bit integer.
qint64 saturatedPixelCount(std::optional<qint64> width, std::optional<qint64> height);
