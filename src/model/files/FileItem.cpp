/*
 * Keeps a file record small and announces changes to its published fields. Seldom-set values sit
 * in a separate block that reads as empty until the first write makes it, and the texts and list
 * links that many records hold alike are shared through per-thread caches. Observers sit in one
 * process-wide table, and a flag in the record tells whether the table need be looked at. Each
 * published setter calls willChange() before it stores, so observers still read the old value. The
 * status and cloud texts are worked out from the fields on every call.
 */
#include "model/files/FileItem.h"

#include "model/prefs/Preferences.h"
#include "model/utilities/ByteCounts.h"
#include "model/utilities/Formatters.h"

#include <QCoreApplication>
#include <QLocale>
#include <QTime>

#include <algorithm>
#include <array>
#include <cmath>
#include <unordered_map>
#include <unordered_set>

namespace {

bool sameList(const std::weak_ptr<FileList>& a, const std::weak_ptr<FileList>& b)
{
    // Compares the control blocks, not the lists, so it still works once a list is gone, when
    // lock() would give null for every expired one. Two references that never had a list count as
    // the same.
    return !a.owner_before(b) && !b.owner_before(a);
}

} // namespace

ParentList::ParentList(const std::weak_ptr<FileList>& list)
{
    // Only a reference that never had a list leaves the link null; one to an expired list still
    // gets a link.
    if (!sameList(list, {}))
        m_link = std::make_shared<const std::weak_ptr<FileList>>(list);
}

ParentList ParentList::onThisThread(const std::weak_ptr<FileList>& list)
{
    if (sameList(list, {}))
        return {};
    // Holds the list's count alone, never the list: a list gone meanwhile is told from a new one.
    thread_local ParentList last;
    // Records made earlier share ownership of the old link, so replacing it here leaves them on
    // their own list.
    if (!last.m_link || !sameList(*last.m_link, list))
        last = ParentList(list);
    return last;
}

SharedText& SharedText::operator=(const QString& text)
{
    // Null stands for the empty text, which isEmpty() relies on.
    if (text.isEmpty()) {
        m_text = nullptr;
        return *this;
    }
    // The records of a folder are built on a few threads at once, of a few kinds taken in turn: each
    // thread keeps the texts it took lately, so that the shared set's lock is taken once per kind.
    // A kind's text is mostly a copy of one string, told apart by its characters' address.
    thread_local std::array<const QString*, 16> recent {};
    thread_local size_t nextRecent = 0;
    for (const QString* kept : recent) {
        // The size is compared first because equal addresses prove equal texts only at equal
        // length; the characters are read last.
        if (kept && kept->size() == text.size() && (kept->constData() == text.constData() || *kept == text)) {
            m_text = kept;
            return *this;
        }
    }
    static std::mutex mutex;
    // A node set: a text kept there never moves.
    static auto* const texts = new std::unordered_set<QString>;
    {
        const std::lock_guard lock(mutex);
        // Inserting a text already there yields the kept one, so equal texts end at the same
        // pointer on every thread.
        m_text = &*texts->insert(text).first;
    }
    recent[nextRecent] = m_text;
    // Overwrites the oldest entry next: after slot 15, (15 + 1) % 16 leads back to slot 0.
    nextRecent = (nextRecent + 1) % recent.size();
    return *this;
}

const QString& SharedText::text() const
{
    static const QString none;
    return m_text ? *m_text : none;
}

FileItem::FileItem(const ItemLocation& url)
    : url(url)
{ }

namespace {

// The observers of the records a panel or sheet watches, beside the records: a list in each record
// would take room in every record of a large folder, and a selection of many records subscribes to
// each of them. Records are told on the main thread; one may end on any thread.
struct ObserverTable
{
    std::mutex mutex;
    std::unordered_map<const FileItem*, std::vector<std::pair<int, FileItem::Observer>>> lists;
};

ObserverTable& observerTable()
{
    // Never deleted, so a record that ends while the program shuts down still finds the mutex and
    // the map.
    static auto* const table = new ObserverTable;
    return *table;
}

} // namespace

FileItem::~FileItem()
{
    // The table is keyed by address: a list left behind would pass to a later record made at the
    // same place.
    if (m_observed) {
        ObserverTable& table = observerTable();
        const std::lock_guard lock(table.mutex);
        table.lists.erase(this);
    }
    if (!m_rare)
        return;
    for (const std::optional<TaskHandle>* task :
        {&m_rare->enumerationTask, &m_rare->itemCountTask, &m_rare->metadataTask}) {
        if (*task)
            (*task)->cancel();
    }
}

const FileItemRareValues& FileItem::rare() const
{
    // A reference taken while the record has no block stays on this shared empty object and does
    // not show what editRare() stores later.
    static const FileItemRareValues none;
    return m_rare ? *m_rare : none;
}

FileItemRareValues& FileItem::editRare()
{
    if (!m_rare)
        m_rare = std::make_unique<FileItemRareValues>();
    return *m_rare;
}

void FileItem::setFinderComment(const QString& value)
{
    // An empty value needs no block of its own, but must be written into an existing one to clear
    // the old comment.
    if (m_rare || !value.isEmpty())
        editRare().finderComment = value;
}

void FileItem::setDuration(const std::optional<std::chrono::milliseconds>& value)
{
    if (m_rare || value)
        editRare().duration = value;
}

FileItemSettings FileItemSettings::current()
{
    const Preferences& preferences = Preferences::shared();
    return {preferences.showExtension(), preferences.showFolderExtension(), preferences.iconSize()};
}

size_t qHash(const FileItem& item, size_t seed)
{
    // Equality compares the URLs alone, so the hash must use nothing else.
    return qHash(item.url, seed);
}

std::mutex& thumbnailClaimLock()
{
    static std::mutex lock;
    return lock;
}

// --- published fields ----------------------------------------------------------------------------

void FileItem::willChange()
{
    if (!m_observed)
        return;
    ObserverTable& table = observerTable();
    // A copy: an observer may unsubscribe while it is told.
    std::vector<std::pair<int, Observer>> observers;
    {
        // The lock ends before the observers run, since subscribe() and unsubscribe() take the
        // same non-recursive mutex. An observer removed by an earlier one in this round is still
        // called once.
        const std::lock_guard lock(table.mutex);
        if (const auto found = table.lists.find(this); found != table.lists.end())
            observers = found->second;
    }
    for (const auto& [token, observer] : observers)
        observer();
}

void FileItem::announceChange()
{
    willChange();
}

int FileItem::subscribe(Observer observer)
{
    // One count for all records, raised outside the table's lock: this relies on the main thread.
    static int nextToken = 0;
    const int token = ++nextToken;
    ObserverTable& table = observerTable();
    const std::lock_guard lock(table.mutex);
    table.lists[this].emplace_back(token, std::move(observer));
    m_observed = true;
    return token;
}

void FileItem::unsubscribe(int token)
{
    if (!m_observed)
        return;
    ObserverTable& table = observerTable();
    const std::lock_guard lock(table.mutex);
    const auto found = table.lists.find(this);
    if (found == table.lists.end())
        return;
    std::erase_if(found->second, [token](const auto& entry) { return entry.first == token; });
    // Clearing the flag with the last observer lets willChange() and the destructor skip the lock
    // again.
    if (found->second.empty()) {
        table.lists.erase(found);
        m_observed = false;
    }
}

qint64 FileItem::listedSize() const
{
    const std::optional<qint64>& allocated = rare().allocatedSize;
    // With a size of 10 and 4096 allocated, a folder gives 4096 and a plain file 10. A size of -1
    // is passed on even when an allocated size is known.
    return (isDirectory || isApp || isPackage) && allocated && m_fileSize != -1 ? *allocated : m_fileSize;
}

void FileItem::setFileSize(qint64 value)
{
    willChange();
    m_fileSize = value;
}

void FileItem::setTags(const QStringList& value)
{
    willChange();
    if (m_rare || !value.isEmpty())
        editRare().tags = value;
}

void FileItem::setColorTags(const QList<QColor>& value)
{
    willChange();
    if (m_rare || !value.isEmpty())
        editRare().colorTags = value;
}

void FileItem::setTagValues(const DecodedTags& values)
{
    // Observers are told three times; at the third, tags and colours are new and the numbers still
    // old.
    setTags(values.tags);
    setColorTags(values.colorTags);
    willChange();
    if (m_rare || !values.colorTagNumbers.isEmpty())
        editRare().colorTagNumbers = values.colorTagNumbers;
}

void FileItem::setIsText(bool value)
{
    willChange();
    m_isText = value;
}

void FileItem::setMetadataStrings(const QMap<QString, QString>& value)
{
    willChange();
    if (m_rare || !value.isEmpty())
        editRare().metadataStrings = value;
}

void FileItem::setHasGps(bool value)
{
    willChange();
    m_hasGps = value;
}

// --- derived texts ---------------------------------------------------------------------------------

namespace {

QString itemTr(const char* text)
{
    return QCoreApplication::translate("FileItem", text);
}

bool isToday(const std::optional<QDateTime>& date)
{
    return date && date->toLocalTime().date() == QDate::currentDate();
}

} // namespace

// The first case that applies wins, so the order of the tests is the priority.
QString FileItem::statusText() const
{
    // A rating of 3 gives three filled and two hollow stars; 0 or a value above 5 falls through.
    if (starRating >= 1 && starRating <= 5)
        return QString(starRating, QChar(0x2605)) + QString(5 - starRating, QChar(0x2606));
    if (!finderComment().isEmpty())
        return finderComment();
    if (isApp || isAlias || isSymlink)
        return fileType;
    if (isImage && imPixelWidth && imPixelHeight) {
        const QLocale locale;
        const QString thin(QChar(0x2009));
        return locale.toString(*imPixelWidth) + thin + QChar(0x00D7) + thin + locale.toString(*imPixelHeight);
    }
    if (duration())
        return formatPlayingTime(*duration());
    if (isDirectory && itemCount) {
        if (*itemCount == 0)
            return itemTr("Empty");
        if (*itemCount > 0)
            return QCoreApplication::translate("FileItem", "%Ln items", nullptr, int(*itemCount));
        if (*itemCount == -1)
            return itemTr("No access");
    }
    // Tested before the modification date, so a file both created and changed today reads as
    // created.
    if (isToday(creationDate))
        return itemTr("Created today");
    if (isToday(contentModificationDate))
        return itemTr("Modified today");
    if (cloudState == CloudState::Stale)
        return itemTr("Not synchronized");
    if (cloudState == CloudState::NotDownloaded)
        return itemTr("Not downloaded");
    // -1 means no known size; an empty file's 0 is still formatted.
    if (m_fileSize != -1)
        return formatByteCount(m_fileSize, false, false);
    return {};
}

std::optional<std::pair<QString, QString>> FileItem::stateText() const
{
    if (!cloudState)
        return std::nullopt;
    return cloudStateSymbolAndText(*cloudState);
}

bool FileItem::showsCloudStatus() const
{
    return isUbiquitousItem && stateText().has_value();
}

bool FileItem::isAwaitingDownload() const
{
    return cloudState == CloudState::NotDownloaded || cloudState == CloudState::Downloading;
}
