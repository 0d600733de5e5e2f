/*
 * Gathers the plain tag names from a live query's results and from items the application tagged
 * itself, then puts them into shared lists. Control runs from collectResults on the main thread to
 * readTextTags on a worker, then back to keepWritten and publish on the main thread. The worker
 * gets copies and calls static functions, so it needs no lock on the members. m_reading and
 * m_readAgain fold all changes during a reading into one further reading. keepWritten must run
 * before publish, because publish may start that reading, which copies m_written and clears
 * m_writtenSince.
 */
#include "model/search/TagSearch.h"

#include "model/dirs/DirTree.h"
#include "model/dirs/TagTables.h"
#include "model/files/TagChanges.h"
#include "model/files/TagVocabulary.h"
#include "model/search/SpotlightSearch.h"
#include "model/utilities/PathHelpers.h"
#include "platform/DispatchQueue.h"
#include "platform/FileSystem.h"
#include "platform/NotificationCenter.h"
#include "platform/SmallFiles.h"
#include "platform/Diagnostics.h"

#include <QCollator>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QStandardPaths>

#include <algorithm>
#include <cstdio>

TagSearch::TagSearch(QObject* parent, const QString& listPath)
    : QObject(parent)
    , m_query(std::make_unique<SpotlightSearch>())
    , m_listPath(listPath.isEmpty() ? taggedItemsListPath() : listPath)
{
    const auto changed = [this] {
        // The batches of the first walk wait for its end; later changes come one by one.
        if (!m_query->isGathering())
            collectResults();
    };
    connect(m_query.get(), &SpotlightSearch::updaterChanged, this, changed);
    connect(m_query.get(), &SpotlightSearch::resultItemsChanged, this, changed);
    NotificationCenter::defaultCenter().addObserver(
        textTagsWrittenNotification, this, [this, changed](const Notification& note) {
            for (const QVariant& url : note.userInfo.value(QStringLiteral("urls")).toList()) {
                if (!url.toUrl().isLocalFile())
                    continue;
                const QString path = localFilePath(url.toUrl());
                // Removing before appending moves an item tagged again to the end: with a, b, c in
                // the list, tagging a gives b, c, a. The size limit cuts from the front, so this
                // order decides which items survive.
                m_written.removeOne(path);
                m_written.append(path);
                // Recorded even while the query is gathering or a reading runs, since changed()
                // may not start a reading at once.
                m_writtenSince.insert(path);
            }
            changed();
        });
}

TagSearch::~TagSearch() = default;

void TagSearch::start(const QString& folder)
{
    // Set before the query starts, so that keepWritten can already tell inside from outside when
    // the first results arrive.
    m_folder = QDir::cleanPath(folder.isEmpty() ? QDir::homePath() : folder);
    // Every item with at least one tag.
    m_query->rawQuery(QStringLiteral("kMDItemUserTags == \"*\""),
        localFileURL(folder.isEmpty() ? QDir::homePath() : folder));
}

void TagSearch::collectResults()
{
    if (m_reading) {
        // The running reading may already have passed the changed item, so a repeat is noted; ten
        // changes still cost one repeat.
        m_readAgain = true;
        return;
    }
    m_reading = true;
    // Cleared together with taking the snapshot below: whatever is in the set when the reading
    // ends was tagged after the snapshot.
    m_writtenSince.clear();
    QSet<QString> unique(m_written.begin(), m_written.end());
    for (const QUrl& url : m_query->result()) {
        if (url.isLocalFile())
            unique.insert(localFilePath(url));
    }
    const QStringList snapshot = m_written;
    // The exchange gives the list's path to the first reading only; later ones get a null string
    // and leave `listed` unset, which keepWritten takes as "no list was read".
    const QString listPath = std::exchange(m_listLoaded, true) ? QString() : m_listPath;
    QPointer<TagSearch> self(this);
    DispatchQueue::global().async([self, unique, snapshot, listPath]() mutable {
        // The items tagged in earlier runs are read on the first reading, so that the first list
        // published has them.
        std::optional<QStringList> listed;
        if (!listPath.isEmpty())
            listed = readTaggedItemsList(listPath);
        for (const QString& path : listed.value_or(QStringList()))
            unique.insert(path);
        QSet<QString> tagged;
        QSet<QString> names = readTextTags(QStringList(unique.begin(), unique.end()), &tagged);
        DispatchQueue::main().async(
            [self, names = std::move(names), snapshot, listed, tagged = std::move(tagged)] {
                // The object may have been destroyed while the worker ran. Destruction and this
                // check both belong to the main thread, so the pointer stays valid for the two
                // calls after it.
                if (!self)
                    return;
                self->keepWritten(snapshot, listed, tagged);
                self->publish(names);
            });
    });
}

QString TagSearch::taggedItemsListPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
        + QStringLiteral("/tagged-items");
}

QStringList TagSearch::readTaggedItemsList(const QString& listPath)
{
    const SmallFileRead read = readSmallFile(listPath, {.maxSize = 16 * 1024 * 1024});
    if (read.outcome == SmallFileRead::Outcome::Unreadable)
        writeDiagnostic(QStringLiteral("TagSearch.readTaggedItemsList: ") + read.error);
    QStringList paths;
    // Lines that are not strict local file URLs are dropped, including the empty piece after the
    // final line break.
    for (const QByteArray& line : read.bytes.split('\n')) {
        const QUrl url = QUrl::fromEncoded(line.trimmed(), QUrl::StrictMode);
        if (url.isLocalFile() && !localFilePath(url).isEmpty())
            paths << QDir::cleanPath(localFilePath(url));
    }
    if (paths.size() > taggedItemsLimit)
        paths = paths.mid(paths.size() - taggedItemsLimit);
    return paths;
}

void TagSearch::keepWritten(
    const QStringList& snapshot, const std::optional<QStringList>& listed, const QSet<QString>& tagged)
{
    // Remembering what the file held lets the comparison below skip the write when nothing
    // changed.
    if (listed)
        m_saved = *listed;
    QStringList kept;
    // Drops an item that the reading found untagged or unreadable, unless it was tagged after the
    // reading began, as the reading may have seen its older state.
    const auto keep = [&](const QString& path) {
        // Items below the searched folder are found by the query itself.
        const bool inside = isSameOrInsidePath(path, m_folder);
        if (!inside && !kept.contains(path) && (tagged.contains(path) || m_writtenSince.contains(path)))
            kept << path;
    };
    // Listed items come from earlier runs, so they go in ahead of this run's and are the first to
    // fall to the limit.
    for (const QString& path : listed.value_or(QStringList()))
        keep(path);
    const QSet<QString> read(snapshot.begin(), snapshot.end());
    for (const QString& path : std::as_const(m_written)) {
        if (read.contains(path) || m_writtenSince.contains(path))
            keep(path);
        else if (!kept.contains(path))
            kept << path;
    }
    if (kept.size() > taggedItemsLimit)
        kept = kept.mid(kept.size() - taggedItemsLimit);
    m_written = kept;
    if (m_written == m_saved)
        return;
    m_saved = m_written;
    QByteArray bytes;
    // Encoding turns a line break within a file name into %0A, so that each item keeps to one line
    // of the list.
    for (const QString& path : std::as_const(m_written))
        bytes += localFileURL(path).toEncoded() + '\n';
    const QString listPath = m_listPath;
    // One write after another, so that the last list is the one kept.
    static DispatchQueue* writes = new DispatchQueue(QStringLiteral("com.quenlith.arvenzo.tagged-items"));
    // Path and bytes are captured by value, so a queued write does not depend on this object still
    // existing.
    writes->async([listPath, bytes] {
        QDir().mkpath(QFileInfo(listPath).absolutePath());
        if (const std::optional<QString> failure = replaceFileContents(listPath, bytes, true))
            writeDiagnostic(QStringLiteral("TagSearch.keepWritten: ") + *failure);
    });
}

QSet<QString> TagSearch::readTextTags(const QStringList& paths, QSet<QString>* tagged)
{
    QSet<QString> names;
    for (const QString& path : paths) {
        // Empty when the path leads to no existing item; such an item gives no names and is not
        // marked as tagged.
        const QString target = canonicalFilePath(path);
        if (target.isEmpty())
            continue;
        std::optional<QStringList> tags;
        try {
            tags = readTagList(target);
        } catch (const std::exception&) {
            continue;
        }
        if (!tags)
            continue;
        // Holds the path as it was passed in, not the link's target, because keepWritten looks up
        // its own paths in this set. An item with colour tags alone counts as tagged too, though
        // it adds no name.
        if (tagged && !tags->isEmpty())
            tagged->insert(path);
        for (const QString& text : *tags) {
            if (!TagVocabulary::hasLineBreak(text) && !text.isEmpty())
                names.insert(text);
        }
    }
    return names;
}

QStringList TagSearch::sortedTagNames(const QSet<QString>& names)
{
    QStringList sorted(names.begin(), names.end());
    // Case decides only between names otherwise equal, so they stay together.
    std::sort(sorted.begin(), sorted.end());
    // The C locale compares code points alone: names are still ordered as people read them.
    QLocale locale;
    if (locale.language() == QLocale::C)
        locale = QLocale(QLocale::English, QLocale::UnitedStates);
    QCollator collator(locale);
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // Must be stable to keep the code point order among names the collator finds equal. Work, Work
    // 10, Work 2, work from the first sort become Work, work, Work 2, Work 10. Without the first
    // sort, equal names would follow the set's unspecified order.
    std::stable_sort(sorted.begin(), sorted.end(),
        [&](const QString& a, const QString& b) { return collator.compare(a, b) < 0; });
    return sorted;
}

void TagSearch::publish(const QSet<QString>& names)
{
    m_result = names;
    const QStringList sorted = sortedTagNames(names);
    // Both shared lists are replaced before the notification, so that an observer reading them in
    // answer to it finds the new names.
    TagTables::textTags() = sorted;
    TagVocabulary::allTagNames() = sorted;
    NotificationCenter::defaultCenter().post(fileLabelsChangedNotification);
    ++m_updater;
    emit updaterChanged();
    // Released only after the announcements: a change that an observer causes meanwhile sets
    // m_readAgain rather than starting a second reading inside this one.
    m_reading = false;
    if (m_readAgain) {
        // Reset before the call, or the next publish would start yet another reading without a
        // change.
        m_readAgain = false;
        collectResults();
    }
}
