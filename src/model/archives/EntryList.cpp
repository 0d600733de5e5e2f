#include "model/archives/EntryList.h"

#include "model/utilities/ByteCounts.h"
#include "model/utilities/SharedObjects.h"
#include "model/utilities/StableHash.h"

#include <QHash>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <limits>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace {

using Decision = std::optional<bool>;

Decision folderRule(const ArchiveItem& a, const ArchiveItem& b, const ArchiveSortOptions& options)
{
    if (a.isDirectory == b.isDirectory)
        return std::nullopt;
    if (options.foldersFirst)
        return a.isDirectory;
    if (options.foldersLast)
        return !a.isDirectory;
    return std::nullopt;
}

// Plain names before dotted ones, then the names' collation keys, in the direction asked.
Decision nameRule(const ArchiveItem& a, const ArchiveItem& b, bool ascending)
{
    const bool aDotted = a.fileName.startsWith(u'.');
    const bool bDotted = b.fileName.startsWith(u'.');
    if (aDotted != bDotted)
        return ascending ? !aDotted : aDotted;
    const int order = a.nameKey.compare(b.nameKey);
    if (order == 0)
        return std::nullopt;
    return ascending ? order < 0 : order > 0;
}

// The tree is walked recursively (sorting, the visible tree, the outline): a crafted archive nesting
// deeper than this would run those walks out of stack.
constexpr qsizetype maximumPathDepth = 512;

// The path cleaned of leading "./" and "/", empty and "." pieces; none for a path with a ".." piece
// or nested deeper than `maximumPathDepth`.
std::optional<QString> cleanedArchivePath(const QString& path)
{
    // Most paths are clean already ("a/b/c", a folder's with one "/" at the end): checked without
    // splitting them.
    const QStringView body = path.endsWith(u'/') ? QStringView(path).chopped(1) : QStringView(path);
    qsizetype depth = 0;
    bool clean = !body.isEmpty();
    for (const QStringView piece : body.tokenize(u'/')) {
        if (!clean || piece.isEmpty() || piece == u"." || piece == u".." || ++depth > maximumPathDepth) {
            clean = false;
            break;
        }
    }
    if (clean)
        return body.size() == path.size() ? path : path.chopped(1);
    QStringList kept;
    for (const QString& piece : path.split(u'/', Qt::SkipEmptyParts)) {
        if (piece == u".")
            continue;
        if (piece == u".." || kept.size() == maximumPathDepth)
            return std::nullopt;
        kept.append(piece);
    }
    return kept.join(u'/');
}

} // namespace

std::optional<bool> archiveItemOrder(
    const ArchiveItem& a, const ArchiveItem& b, const ArchiveSortOptions& options)
{
    const bool ascending = options.ascending;
    if (options.key == ArchiveSortKey::none)
        return std::nullopt;
    if (const Decision folders = folderRule(a, b, options))
        return folders;
    switch (options.key) {
    case ArchiveSortKey::none:
    case ArchiveSortKey::name:
        return nameRule(a, b, ascending);
    case ArchiveSortKey::kind: {
        const int order = a.fileType.toLower()
                              .normalized(QString::NormalizationForm_C)
                              .compare(b.fileType.toLower().normalized(QString::NormalizationForm_C));
        return order == 0 ? Decision() : Decision(ascending ? order < 0 : order > 0);
    }
    case ArchiveSortKey::dateModified:
        return compareDates(
            a.contentModificationDate, b.contentModificationDate, ascending, options.dateOnly);
    case ArchiveSortKey::originalSize:
        return a.originalSize == b.originalSize
            ? Decision()
            : Decision(ascending ? a.originalSize < b.originalSize : a.originalSize > b.originalSize);
    case ArchiveSortKey::compressedSize:
        return a.compressedSize == b.compressedSize
            ? Decision()
            : Decision(ascending ? a.compressedSize < b.compressedSize : a.compressedSize > b.compressedSize);
    }
    return std::nullopt;
}

bool compareArchiveItems(const ArchiveItem& a, const ArchiveItem& b, const ArchiveSortOptions& options)
{
    if (options.key == ArchiveSortKey::none)
        return false;
    Decision decision = archiveItemOrder(a, b, options);
    if (!decision)
        decision = nameRule(a, b, options.ascending);
    return decision.value_or(false);
}

void sortArchiveItemsRecursively(ArchiveItemList& items, const ArchiveItemComparator& comparator)
{
    for (const MutableArchiveItemPtr& item : std::as_const(items)) {
        if (item->children)
            sortArchiveItemsRecursively(*item->children, comparator);
    }
    std::stable_sort(items.begin(), items.end(),
        [&](const MutableArchiveItemPtr& a, const MutableArchiveItemPtr& b) { return comparator(*a, *b); });
}

MutableArchiveItemPtr archiveItemInTree(const ArchiveItemList& items, const QString& path)
{
    for (const MutableArchiveItemPtr& element : items) {
        if (element->path == path)
            return element;
        if (element->children) {
            if (MutableArchiveItemPtr found = archiveItemInTree(*element->children, path))
                return found;
        }
    }
    return nullptr;
}

bool archiveItemTreeContains(const ArchiveItemList& items, const ArchiveItem& item)
{
    return archiveItemInTree(items, item.path) != nullptr;
}

bool archiveItemTreesMatch(const ArchiveItemList& first, const ArchiveItemList& second)
{
    if (first.size() != second.size())
        return false;
    QHash<QString, const ArchiveItem*> byPath;
    byPath.reserve(first.size());
    for (const MutableArchiveItemPtr& item : first)
        byPath.insert(item->path, item.get());
    for (const MutableArchiveItemPtr& item : second) {
        const ArchiveItem* other = byPath.value(item->path);
        if (!other || other->children.has_value() != item->children.has_value())
            return false;
        if (item->children && !archiveItemTreesMatch(*other->children, *item->children))
            return false;
    }
    return true;
}

namespace {

// The items at and below `item`, each after its parent. The trees a crafted archive makes can be deep
// (up to the deepest path there is), so the walks keep no call stack.
QList<ArchiveItem*> itemsParentsFirst(ArchiveItem& item)
{
    QList<ArchiveItem*> order {&item};
    for (qsizetype i = 0; i < order.size(); ++i) {
        if (order[i]->children) {
            for (const MutableArchiveItemPtr& child : std::as_const(*order[i]->children))
                order.append(child.get());
        }
    }
    return order;
}

} // namespace

void sumFolderSizes(ArchiveItem& item)
{
    // An archive states its sizes as it likes: the sums stop at the largest size there is.
    const auto sum = [](qint64 total, qint64 more) {
        return more > std::numeric_limits<qint64>::max() - total ? std::numeric_limits<qint64>::max()
                                                                 : total + more;
    };
    const QList<ArchiveItem*> order = itemsParentsFirst(item);
    for (auto it = order.crbegin(); it != order.crend(); ++it) {
        ArchiveItem& folder = **it;
        if (!folder.isDirectory || !folder.children)
            continue;
        qint64 original = 0, compressed = 0;
        for (const MutableArchiveItemPtr& child : std::as_const(*folder.children)) {
            original = sum(original, child->originalSize);
            compressed = sum(compressed, child->compressedSize);
        }
        folder.originalSize = original;
        folder.compressedSize = compressed;
    }
}

void hideBundleContents(ArchiveItem& item)
{
    for (ArchiveItem* folder : itemsParentsFirst(item)) {
        if (!folder->children)
            continue;
        if (folder->isHidden || folder->contentType == UniformType::application()
            || folder->contentType == UniformType::package()) {
            for (const MutableArchiveItemPtr& child : std::as_const(*folder->children))
                child->isHidden = true;
        }
    }
}

std::optional<QUrl> EntryList::temporaryFolderOf(const QUrl& archiveUrl)
{
    const std::optional<QUrl> work = workingFolders().appWorkFolderURL();
    if (!work)
        return std::nullopt;
    return appendedURL(*work, stableHashName(stableHash(archiveUrl)) + u'/');
}

namespace {

// Nests items as buildTree says, entered a batch at a time as they are made.
class ArchiveTreeBuilder
{
public:
    explicit ArchiveTreeBuilder(const QUrl& archiveUrl)
        : m_archiveUrl(archiveUrl)
        // The folder itself is made by whatever extracts into it, off the interface thread.
        , m_temporaryFolder(EntryList::temporaryFolderOf(archiveUrl))
    { }

    void reserve(qsizetype count)
    {
        m_index.reserve(count);
        m_items.reserve(count);
    }

    void add(const ArchiveItemList& items)
    {
        for (const MutableArchiveItemPtr& item : items) {
            const std::optional<QString> cleaned = cleanedArchivePath(item->path);
            if (!cleaned) {
                m_refused.append(item->path);
                continue;
            }
            if (cleaned->isEmpty())
                continue;
            item->path = *cleaned;
            item->tmpDirUrl = m_temporaryFolder;
            enter(item);
        }
    }

    // The roots; the paths refused on the way in `refused`.
    ArchiveItemList finish(QStringList& refused);

private:
    // A later item of a path takes the earlier one's place.
    void enter(const MutableArchiveItemPtr& item)
    {
        qsizetype& place = m_index[item->path];
        if (place == 0) {
            m_items.append(item);
            place = m_items.size();
        } else {
            m_items[place - 1] = item;
        }
    }

    QUrl m_archiveUrl;
    std::optional<QUrl> m_temporaryFolder;
    QStringList m_refused;
    // Where each path's item is in `m_items`, counted from 1.
    QHash<QString, qsizetype> m_index;
    // The items in the order their paths were first entered.
    ArchiveItemList m_items;
};

ArchiveItemList ArchiveTreeBuilder::finish(QStringList& refused)
{
    // Folders that entries lie under without an entry of their own.
    QStringList missing;
    // The folder of the path before: the folders above it are all entered already.
    QStringView checkedFolder;
    for (qsizetype i = 0, count = m_items.size(); i < count; ++i) {
        const QString& path = m_items[i]->path;
        const QStringView folderOfPath
            = QStringView(path).left(std::max<qsizetype>(path.lastIndexOf(u'/'), 0));
        if (!folderOfPath.isEmpty() && folderOfPath == checkedFolder)
            continue;
        checkedFolder = folderOfPath;
        // The folders above it, outermost first, as they are entered.
        missing.clear();
        for (qsizetype slash = path.lastIndexOf(u'/'); slash > 0; slash = path.lastIndexOf(u'/', slash - 1)) {
            QString prefix = path.left(slash);
            if (!m_index.contains(prefix))
                missing.append(std::move(prefix));
        }
        for (auto prefix = missing.crbegin(); prefix != missing.crend(); ++prefix) {
            auto folder = std::make_shared<ArchiveItem>(*prefix, m_archiveUrl);
            folder->tmpDirUrl = m_temporaryFolder;
            enter(folder);
        }
    }
    ArchiveItemList roots;
    // Entries of one folder mostly come together: its item is looked up once for them.
    QStringView parentPath;
    ArchiveItem* parent = nullptr;
    for (const MutableArchiveItemPtr& item : std::as_const(m_items)) {
        const QString& path = item->path;
        const qsizetype slash = path.lastIndexOf(u'/');
        if (slash < 0) {
            roots.append(item);
            continue;
        }
        if (!parent || QStringView(path).left(slash) != parentPath) {
            parentPath = QStringView(path).left(slash);
            parent = m_items[m_index.value(parentPath.toString()) - 1].get();
        }
        if (!parent->children)
            parent->children = ArchiveItemList();
        parent->children->append(item);
    }
    for (const MutableArchiveItemPtr& root : std::as_const(roots)) {
        sumFolderSizes(*root);
        hideBundleContents(*root);
    }
    refused = std::move(m_refused);
    return roots;
}

} // namespace

QStringList EntryList::buildTree(ArchiveItemList& items, const QUrl& archiveUrl)
{
    ArchiveTreeBuilder tree(archiveUrl);
    tree.reserve(items.size());
    tree.add(items);
    QStringList refused;
    items = tree.finish(refused);
    return refused;
}

QStringList EntryList::readTree(SomeArchive& archive, const QUrl& archiveUrl, ArchiveItemList& items)
{
    if (!archive.entriesComeInManyBatches()) {
        items = archiveItemsOf(archiveUrl, archive.entries());
        return buildTree(items, archiveUrl);
    }
    // The headers are read on a thread of their own while this one makes and enters the items: for
    // an archive of many small entries each takes about as long. The items are made on the calling
    // thread, so that where it lets them go they return to its own memory pool.
    struct Stopped
    {
    };
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<QList<SomeArchiveEntry>> waiting;
    bool ended = false;
    bool stopping = false;
    std::exception_ptr readFailure;
    std::thread reader([&] {
        try {
            archive.entries([&](QList<SomeArchiveEntry>&& batch) {
                {
                    const std::lock_guard lock(mutex);
                    if (stopping)
                        throw Stopped();
                    waiting.push_back(std::move(batch));
                }
                changed.notify_one();
            });
        } catch (const Stopped&) {
            // The items could not be made: the rest is not wanted.
        } catch (...) {
            readFailure = std::current_exception();
        }
        {
            const std::lock_guard lock(mutex);
            ended = true;
        }
        changed.notify_one();
    });
    ArchiveTreeBuilder tree(archiveUrl);
    CompressedSizeEstimate estimate;
    // The items whose compressed size is an estimate, with their entry's size; held, since a later
    // entry of the same path takes an item's place in the tree.
    std::vector<std::pair<MutableArchiveItemPtr, uint64_t>> estimated;
    try {
        ArchiveItemKinds kinds;
        for (;;) {
            QList<SomeArchiveEntry> batch;
            {
                std::unique_lock lock(mutex);
                changed.wait(lock, [&] { return ended || !waiting.empty(); });
                if (waiting.empty())
                    break;
                batch = std::move(waiting.front());
                waiting.pop_front();
            }
            ArchiveItemList made;
            made.reserve(batch.size());
            for (const SomeArchiveEntry& entry : std::as_const(batch)) {
                estimate.add(entry);
                auto item = std::make_shared<ArchiveItem>(archiveUrl, entry, kinds);
                if (entry.type != ArchiveEntryType::directory)
                    estimated.emplace_back(item, entry.uncompressedSize);
                made.append(std::move(item));
            }
            tree.add(made);
        }
    } catch (...) {
        {
            const std::lock_guard lock(mutex);
            stopping = true;
        }
        reader.join();
        throw;
    }
    reader.join();
    if (readFailure)
        std::rethrow_exception(readFailure);
    // Zip entries come with their compressed sizes.
    if (const std::optional<double> share
        = archive.isZip() ? std::nullopt : archive.compressedShare(estimate)) {
        for (const auto& [item, size] : estimated)
            item->compressedSize
                = qint64(std::min<uint64_t>(uint64_t(double(size) * *share), uint64_t(INT64_MAX)));
    }
    estimated.clear();
    QStringList refused;
    items = tree.finish(refused);
    return refused;
}

ArchiveItemList EntryList::visibleItems(const ArchiveItemList& items)
{
    ArchiveItemList visible;
    for (const MutableArchiveItemPtr& item : items) {
        if (item->isHidden)
            continue;
        MutableArchiveItemPtr copy = ArchiveItem::copying(*item);
        if (item->children) {
            ArchiveItemList children = visibleItems(*item->children);
            if (!children.isEmpty())
                copy->children = std::move(children);
        }
        visible.append(copy);
    }
    return visible;
}
