/*
 * Runs one metadata query at a time off the main thread, shows its matches as they arrive and then
 * keeps them current. Starting a query first stops the one before, which steps m_generation; work
 * posted back to the main thread carries the generation it began with and is dropped once that is
 * out of date. Batches come in through receive() and the end through finish(), which starts
 * watching folders unless the results are a snapshot. File events then lead to a recheck of the
 * touched paths on the change queue, or to a whole new run that leaves the old results up until it
 * is done. Members are touched on the main thread only; background work gets copies.
 */
#include "model/search/SpotlightSearch.h"

#include "model/dirs/DirTree.h"
#include "model/files/TagVocabulary.h"
#include "model/prefs/Preferences.h"
#include "model/prefs/States.h"
#include "model/search/DeviceNameSearch.h"
#include "model/search/RawQuery.h"
#include "platform/DispatchQueue.h"
#include "platform/FileEventStream.h"
#include "platform/FileSystem.h"
#include "platform/SystemError.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QRegularExpression>
#include <QTimer>

namespace {

// Searches walk whole folder trees: they get threads of their own, never the interface thread's.
DispatchQueue& searchQueue()
{
    // Made on first use and never deleted, so a walk still running at exit does not find its queue
    // destroyed.
    static DispatchQueue* queue = new DispatchQueue(
        QStringLiteral("com.quenlith.arvenzo.metadata-query"), DispatchQueue::Kind::Concurrent, 2);
    return *queue;
}

// Changes of the files found are checked one batch after another, so that they apply in order.
DispatchQueue& changeQueue()
{
    static DispatchQueue* queue
        = new DispatchQueue(QStringLiteral("com.quenlith.arvenzo.metadata-query-changes"));
    return *queue;
}

// Folders watched for one search at most; results in folders beyond them are brought up to date when
// the location is opened again.
constexpr int searchWatchLimit = 8192;

// "tag3:" → 3 for a number from 1 to `last`; none for anything else.
std::optional<int> numberedLocation(const QString& key, QLatin1String stem, int last)
{
    // The pattern takes a single digit, so "tag12:" fails here, while "rating6:" passes and is
    // turned away by the check against `last`.
    static const QRegularExpression pattern(QStringLiteral("^([a-z]+)([1-9])\\:$"));
    const QRegularExpressionMatch match = pattern.match(key);
    if (!match.hasMatch() || match.capturedView(1) != stem)
        return std::nullopt;
    const int number = match.capturedView(2).toInt();
    if (number > last)
        return std::nullopt;
    return number;
}

} // namespace

SpotlightSearch::SpotlightSearch(QObject* parent)
    : QObject(parent)
    , m_rescanTimer(new QTimer(this))
{
    // Only the interval is set here. The timer runs once watch() has met the folder limit, and
    // stopQuery() halts it.
    m_rescanTimer->setInterval(rescanInterval);
    // Folders beyond the watches' reach change unseen: the whole query runs again, its results shown.
    connect(m_rescanTimer, &QTimer::timeout, this, [this] {
        // A tick during a running query does nothing, since starting over would throw away what
        // that query has gathered.
        if (!m_task)
            start(m_query, m_scopes, true);
    });
}

SpotlightSearch::~SpotlightSearch()
{
    // Blocks already queued hold a QPointer, which is null from here on, so they end without
    // touching the object.
    if (m_task)
        m_task->cancel();
}

QStringList SpotlightSearch::computerScopes() const
{
    return m_computerScopes ? *m_computerScopes : MetadataQuery::computerScopes();
}

QueryNode SpotlightSearch::recentPredicate(const QDateTime& now, qint64 days)
{
    // With 7 days the bound lies 604800 seconds before `now`. Both dates must be later than it, so
    // a file opened yesterday but last changed a month ago is left out.
    const QDateTime since = now.addSecs(-days * 86400);
    return QueryNode::all({
        QueryNode::compare(MetadataAttribute::ContentChangeDate, QueryNode::Comparison::Greater, since),
        QueryNode::compare(MetadataAttribute::LastUsedDate, QueryNode::Comparison::Greater, since),
    });
}

QueryNode SpotlightSearch::tagPredicate(int number)
{
    std::vector<QueryNode> terms;
    QStringList names;
    if (number >= 0 && number < int(TagVocabulary::colorNamesByNumber().size()))
        names = TagVocabulary::colorNamesByNumber()[size_t(number)];
    // The label's current name joins the known colour names unless it is one of them, so items
    // tagged under a renamed label are found too.
    const QString label = TagVocabulary::labelNames().value(number);
    if (!label.isEmpty() && !names.contains(label))
        names.prepend(label);
    for (const QString& name : std::as_const(names))
        terms.push_back(textTagPredicate(name));
    // The label number is a term of its own: an item that carries the number but none of the names
    // still matches, and the list is never empty, even for a number without names.
    terms.push_back(
        QueryNode::compare(MetadataAttribute::FSLabel, QueryNode::Comparison::Equal, qint64(number)));
    return QueryNode::any(std::move(terms));
}

QueryNode SpotlightSearch::ratingPredicate(int stars)
{
    return QueryNode::compare(MetadataAttribute::StarRating, QueryNode::Comparison::Equal, qint64(stars));
}

QueryNode SpotlightSearch::textTagPredicate(const QString& name)
{
    QueryNode node = QueryNode::compare(MetadataAttribute::UserTags, QueryNode::Comparison::Equal, name);
    // A tag named "*" is that tag, not every tag.
    node.literal = true;
    return node;
}

void SpotlightSearch::recentQuery()
{
    // The recently used files may lie anywhere on the computer.
    start(recentPredicate(QDateTime::currentDateTimeUtc(), Preferences::shared().recentDays()),
        {QStringLiteral("/")});
}

void SpotlightSearch::tagQuery(int number)
{
    start(tagPredicate(number), computerScopes());
}

void SpotlightSearch::ratingQuery(int stars)
{
    start(ratingPredicate(stars), computerScopes());
}

void SpotlightSearch::textTagQuery(const QString& name)
{
    start(textTagPredicate(name), computerScopes());
}

QStringList splitSearchTerms(const QString& text)
{
    // "Foo, bar;baz" gives "foo", "bar" and "baz": the empty part between the comma and the space
    // is skipped. Tabs do not separate.
    static const QRegularExpression separators(QStringLiteral("[ ,;]"));
    return text.toLower().split(separators, Qt::SkipEmptyParts);
}

QueryNode SpotlightSearch::namePredicate(const QStringList& terms)
{
    std::vector<QueryNode> each;
    for (const QString& term : terms) {
        QueryNode node = QueryNode::compare(MetadataAttribute::FSName, QueryNode::Comparison::Equal, term);
        // Each term may stand anywhere in the name and in any order, so "port" and "re" together
        // find "report".
        node.substring = true;
        each.push_back(std::move(node));
    }
    // No terms: every item.
    return QueryNode::all(std::move(each));
}

void SpotlightSearch::nameSearch(const QStringList& terms, const QUrl& folder, bool wholeComputer)
{
    if (!wholeComputer && folder.scheme() == u"idevice") {
        deviceNameSearch(namePredicate(terms), folder);
        return;
    }
    // Any other location that is not local ends at once with an empty result, and no walk is
    // started.
    if (!wholeComputer && !folder.isLocalFile()) {
        stopQuery();
        m_result.clear();
        announce();
        return;
    }
    // A location named through links is searched where it lies.
    const QString path = QDir::cleanPath(localFilePath(folder));
    // The resolved path can be empty, in which case the cleaned path is searched instead.
    const QString resolved = canonicalFilePath(path);
    const QStringList scopes
        = wholeComputer ? computerScopes() : QStringList {resolved.isEmpty() ? path : resolved};
    MetadataQuery::WalkOptions options;
    options.hidden = true;
    options.links = true;
    start(namePredicate(terms), scopes, false, options);
    // Set after start(), which clears it. finish() reads it from a block on the main queue, so it
    // cannot run before this line.
    m_snapshot = true;
}

void SpotlightSearch::deviceNameSearch(const QueryNode& query, const QUrl& location)
{
    stopQuery();
    m_failure.clear();
    m_query = query;
    m_scopes.clear();
    m_result.clear();
    m_snapshot = true;
    announce();
    // Read after stopQuery() has stepped it; a value taken earlier would make this search's own
    // batches look out of date.
    const quint64 generation = m_generation;
    const TaskHandle task;
    m_task = task;
    QPointer<SpotlightSearch> self(this);
    searchQueue().async([self, query, location, task, generation] {
        walkDeviceNames(location, query, task, [self, generation](QList<DeviceNameMatch> matches) {
            DispatchQueue::main().async([self, generation, matches = std::move(matches)] {
                // receive() makes the same check, but the attributes below are stored before it is
                // called: a late batch would otherwise put entries back into the hash that
                // stopQuery() emptied.
                if (!self || generation != self->m_generation)
                    return;
                QList<QUrl> urls;
                for (const DeviceNameMatch& match : matches) {
                    urls << match.url;
                    // Stored before receive() announces the batch, so whoever reacts to that
                    // signal finds the attributes of each new entry.
                    self->m_deviceAttributes.insert(match.url, match.attributes);
                }
                self->receive(generation, urls);
            });
        });
        if (task.isCancelled())
            return;
        // No folders are handed over, and finish() returns before watching anyway, as the results
        // are a snapshot.
        DispatchQueue::main().async([self, generation] {
            if (self)
                self->finish(generation, {});
        });
    });
}

void SpotlightSearch::nameQuery(const QString& text, const QUrl& folder)
{
    nameSearch(splitSearchTerms(text), folder);
}

void SpotlightSearch::rawQuery(
    const QString& text, const QUrl& scopeUrl, const std::optional<QString>& scopeConstant)
{
    const std::optional<QueryNode> query = parseRawQuery(text, QDateTime::currentDateTime());
    if (!query) {
        // Blank text gets a message of its own; otherwise the message quotes at most the first 200
        // characters, however long the query is.
        fail(text.trimmed().isEmpty() ? tr("The search has no query.")
                                      : tr("The search could not be understood: %1").arg(text.left(200)));
        return;
    }
    // A scope constant takes precedence over `scopeUrl`. A network scope leaves this list empty,
    // and a constant that is neither home nor network stands for the whole computer.
    QStringList scopes;
    if (scopeConstant) {
        // The network is not walked; the computer is the home folder and the local volumes.
        if (scopeConstant->startsWith(QLatin1String("kMDQueryScopeHome")))
            scopes << QDir::homePath();
        else if (!scopeConstant->startsWith(QLatin1String("kMDQueryScopeNetwork")))
            scopes = computerScopes();
    } else {
        const QString path = QDir::cleanPath(localFilePath(scopeUrl));
        scopes = path.isEmpty() || path == u"/" ? computerScopes() : QStringList {path};
    }
    start(*query, scopes);
    // Must follow start(), whose stopQuery() sets the flag to false. The first batch, or the end
    // of the query, clears it again.
    setIsSearching(true);
}

void SpotlightSearch::fail(const QString& why)
{
    stopQuery();
    m_result.clear();
    // Filled in before the signals below, so that a slot reading failure() already gets the
    // reason.
    m_failure = why;
    setIsSearching(false);
    announce();
    emit failed(m_failure);
}

void SpotlightSearch::setIsSearching(bool value)
{
    if (m_isSearching == value)
        return;
    m_isSearching = value;
    emit isSearchingChanged();
}

void SpotlightSearch::stopQuery()
{
    // Cancelling cannot call back batches that already wait on the main queue; stepping the
    // generation makes receive() and finish() ignore them. m_result is left alone, and callers
    // that want it empty clear it themselves.
    ++m_generation;
    m_deviceAttributes.clear();
    if (m_task)
        m_task->cancel();
    m_task.reset();
    // Drops what a repeated run had gathered so far; the results on show stay.
    m_nextResult.reset();
    // Destroys the event stream, so this must not be reached from within the stream's own
    // callback.
    m_events.reset();
    m_watched.clear();
    m_watchLimited = false;
    if (m_rescanTimer)
        m_rescanTimer->stop();
    // A stopped query waits for nothing more.
    setIsSearching(false);
}

void SpotlightSearch::clear()
{
    stopQuery();
    m_result.clear();
    m_failure.clear();
    announce();
}

void SpotlightSearch::announce()
{
    ++m_updater;
    emit updaterChanged();
}

void SpotlightSearch::start(const QueryNode& query, const QStringList& scopes, bool keepShown,
    const MetadataQuery::WalkOptions& options)
{
    // A repeated run passes m_query and m_scopes themselves, and the parameters are references to
    // them: stopQuery() must leave both members unchanged.
    stopQuery();
    m_snapshot = false;
    m_failure.clear();
    m_query = query;
    m_scopes = scopes;
    const quint64 generation = m_generation;
    // The walk checks this handle while stopQuery() cancels the copy in m_task. That m_task holds
    // a value is also what marks a query as running.
    const TaskHandle task;
    m_task = task;
    if (keepShown) {
        // It is the presence of this list, though empty, that makes receive() gather out of sight.
        m_nextResult = QList<QUrl>();
    } else {
        // The previous query's files are not this one's.
        m_result.clear();
        announce();
    }
    QPointer<SpotlightSearch> self(this);
    searchQueue().async([self, query, scopes, task, generation, options] {
        // Matches leave through the callback while the walk goes on; the return value is the
        // folders it went through, which finish() watches.
        const QStringList walked = MetadataQuery::run(
            query, scopes, task,
            [self, generation](const QList<QUrl>& urls) {
                DispatchQueue::main().async([self, generation, urls] {
                    if (self)
                        self->receive(generation, urls);
                });
            },
            options);
        // Whoever cancelled has already reset the state, so a cancelled walk reports no end.
        if (task.isCancelled())
            return;
        DispatchQueue::main().async([self, generation, walked] {
            if (self)
                self->finish(generation, walked);
        });
    });
}

void SpotlightSearch::receive(quint64 generation, const QList<QUrl>& urls)
{
    if (generation != m_generation)
        return;
    // A repeated run adds its batches silently. Shown one by one, they would shrink the list and
    // let it grow again at each rescan.
    if (m_nextResult) {
        *m_nextResult += urls;
        return;
    }
    m_result += urls;
    // The first batch ends the searching state even though the walk may go on; isGathering() stays
    // true until finish().
    setIsSearching(false);
    announce();
}

void SpotlightSearch::finish(quint64 generation, const QStringList& walked)
{
    if (generation != m_generation)
        return;
    // Reset before announce(), so that a slot asking isGathering() hears that the query is over.
    // The announcement comes even when nothing was found.
    m_task.reset();
    // Swaps in the complete list in one step and ends the silent gathering. Files that no longer
    // match vanish here, as they are not in the new list.
    if (m_nextResult)
        m_result = *std::exchange(m_nextResult, std::nullopt);
    setIsSearching(false);
    announce();
    if (m_snapshot)
        return;
    // The recently used files change when the desktop's list of them does.
    if (m_query.needsLastUse())
        watch({QFileInfo(recentlyUsedFilePath()).absolutePath()});
    else
        watch(walked);
}

void SpotlightSearch::waitUntilWatching()
{
    if (m_events)
        m_events->waitUntilApplied();
}

void SpotlightSearch::watch(const QStringList& folders)
{
    for (const QString& folder : folders) {
        // Once the set holds 8192 folders the rest are left out, and m_watchLimited stays true
        // until the query is stopped.
        if (m_watched.size() >= searchWatchLimit) {
            m_watchLimited = true;
            break;
        }
        m_watched.insert(folder);
    }
    // Later calls leave a running timer as it is; starting it again would push the next rescan
    // back with each batch of new folders.
    if (m_watchLimited && !m_rescanTimer->isActive())
        m_rescanTimer->start();
    // The first call makes the stream and later ones reuse it. It belongs to one generation, since
    // stopQuery() steps the number and drops the stream together. If starting fails, m_events
    // stays null and isLive() is false.
    if (!m_events) {
        const quint64 generation = m_generation;
        QPointer<SpotlightSearch> self(this);
        FileEventStream::Options options;
        options.maxWatches = std::min(options.maxWatches, searchWatchLimit);
        auto events = std::make_unique<FileEventStream>(
            DispatchQueue::main(),
            [self, generation](const FileEventBatch& batch) {
                if (self)
                    self->onFileEvents(generation, batch);
            },
            options);
        // Without file events the results stay as found.
        if (events->start())
            return;
        m_events = std::move(events);
    }
    // The whole set is handed over, not just the additions, so folders that applyRecheck() took
    // out are dropped from the stream as well.
    m_events->setWatchedFolders(QStringList(m_watched.begin(), m_watched.end()), {});
}

void SpotlightSearch::onFileEvents(quint64 generation, const FileEventBatch& batch)
{
    if (generation != m_generation || m_task)
        return;
    if (batch.overflow || m_query.needsLastUse()) {
        const QString listName = QFileInfo(recentlyUsedFilePath()).fileName();
        // A folder without an entry in changedNames counts as changed, since the list may be what
        // changed there. Where names are given, changes to other files in the folder start
        // nothing.
        const bool listChanged
            = std::any_of(batch.paths.begin(), batch.paths.end(), [&](const QString& folder) {
                  const auto names = batch.changedNames.constFind(folder);
                  return names == batch.changedNames.constEnd() || names->contains(encodedFileName(listName));
              });
        // Not from within the stream's own delivery, which the new start ends.
        if (batch.overflow || listChanged) {
            QPointer<SpotlightSearch> self(this);
            DispatchQueue::main().async([self, generation] {
                // Another query may have started while this block waited; without the check it
                // would be replaced by a repeat of the old one.
                if (self && self->m_generation == generation)
                    self->start(self->m_query, self->m_scopes, true);
            });
        }
        return;
    }
    // Entries of a folder whose change no name tells are all looked at again, and so are the files
    // found there before.
    QStringList named;
    QStringList unnamed;
    for (const QString& folder : batch.paths) {
        const auto names = batch.changedNames.constFind(folder);
        if (names == batch.changedNames.constEnd()) {
            unnamed << folder;
            continue;
        }
        for (const QByteArray& name : *names)
            named << folder + u'/' + decodedFileName(name);
    }
    // A deleted file no longer turns up when its folder is read, so earlier results directly in
    // the folder are named here to be tested and reported as gone. For "/a/b" this takes
    // "/a/b/c.txt" but not "/a/b/d/e.txt".
    for (const QString& folder : std::as_const(unnamed)) {
        for (const QUrl& url : std::as_const(m_result)) {
            const QString path = localFilePath(url);
            if (QFileInfo(path).path() == folder)
                named << path;
        }
    }
    // Copies for the change queue, as the members may change on the main thread while the recheck
    // runs.
    const QueryNode query = m_query;
    const QSet<QString> known = m_watched;
    const QStringList removed = batch.removedPaths;
    const TaskHandle task;
    QPointer<SpotlightSearch> self(this);
    changeQueue().async([self, generation, query, known, named, unnamed, removed, task] {
        QStringList paths = named;
        for (const QString& folder : unnamed) {
            // By the names' own bytes: a name that is not UTF-8 is checked as itself.
            try {
                for (const DirectoryEntry& entry :
                    DirectoryEnumerator(folder, DirectoryEnumerator::Option::NamesOnly).readAll())
                    paths << folder + u'/' + entry.fileName();
            } catch (const SystemError&) {
                // A folder that went or cannot be read names nothing more.
            }
        }
        // In a folder without names, a file found earlier that still exists is listed twice, once
        // from the results and once from the folder.
        paths.removeDuplicates();
        const MetadataQuery::Recheck recheck = MetadataQuery::recheck(query, paths, known, task);
        DispatchQueue::main().async([self, generation, recheck, removed] {
            if (self)
                self->applyRecheck(generation, recheck, removed);
        });
    });
}

void SpotlightSearch::applyRecheck(
    quint64 generation, const MetadataQuery::Recheck& recheck, const QStringList& removedFolders)
{
    if (generation != m_generation)
        return;
    const qsizetype before = m_result.size();
    const QSet<QUrl> gone(recheck.notMatching.begin(), recheck.notMatching.end());
    QStringList removedPrefixes;
    for (const QString& folder : removedFolders) {
        // The slash keeps neighbours apart: removing "/a/b" takes "/a/b/c" but not "/a/bc". The
        // folder's own path does not match the prefix either, so as a result it goes only when the
        // recheck lists it as not matching.
        removedPrefixes << folder + u'/';
        for (auto it = m_watched.begin(); it != m_watched.end();) {
            if (*it == folder || it->startsWith(removedPrefixes.last()))
                it = m_watched.erase(it);
            else
                ++it;
        }
    }
    bool changed = false;
    changed |= m_result.removeIf([&](const QUrl& url) {
        if (gone.contains(url))
            return true;
        const QString path = localFilePath(url);
        return std::any_of(removedPrefixes.begin(), removedPrefixes.end(),
            [&](const QString& prefix) { return path.startsWith(prefix); });
    }) > 0;
    // Built after the removals, so that a file dropped above and matching again is appended. Items
    // that stay keep their order, and new ones go to the end.
    QSet<QUrl> present(m_result.begin(), m_result.end());
    bool itemsChanged = false;
    for (const QUrl& url : recheck.matching) {
        if (!present.contains(url)) {
            present.insert(url);
            m_result << url;
            changed = true;
        } else {
            itemsChanged = true;
        }
    }
    // Called even with no new folders when some were removed, because only watch() passes the
    // reduced set on to the stream.
    if (!recheck.newFolders.isEmpty() || !removedFolders.isEmpty())
        watch(recheck.newFolders);
    // One signal at most. With ten results, one gone and one new, the size is still ten, but
    // `changed` leads to announce(); resultItemsChanged() is left for a list that is itself the
    // same.
    if (changed || m_result.size() != before)
        announce();
    else if (itemsChanged)
        emit resultItemsChanged();
}

bool isSavedSearchFile(const QString& fileName)
{
    // The ending is 12 characters long, so a file named just ".savedSearch" does not count, while
    // "a.savedSearch" with 13 does.
    return fileName.endsWith(QLatin1String(".savedSearch")) && fileName.size() > 12;
}

DirItemPtr savedSearchLocation(const QString& filePath)
{
    // The sidebar's nodes are compared by exact path, so doubled slashes and "." parts have to go
    // first.
    const QString path = QDir::cleanPath(filePath);
    for (const DirItemPtr& root : DirTree::shared().allData) {
        if (!root || root->nodeType != u"searches" || !root->children)
            continue;
        for (const DirItemPtr& node : *root->children) {
            if (node && node->isSearchNode && node->path == path)
                return node;
        }
    }
    // Not added to the sidebar's tree. Only the last ending is cut from the name:
    // "a.b.savedSearch" shows as "a.b".
    return DirItem::create({.path = path,
        .prefix = QStringLiteral("searches:"),
        .name = QFileInfo(path).completeBaseName(),
        .isSearchNode = true});
}

bool listsSearchResults(const DirItem& node)
{
    // These cases mirror those of startQueryForLocation(): a kind of location added to one must be
    // added to the other, or the window lists results no query fills.
    const QString key = node.key();
    return key == u"recent:" || numberedLocation(key, QLatin1String("tag"), 7)
        || numberedLocation(key, QLatin1String("rating"), 5) || (node.isNonEnumerable && node.isTextTagNode)
        || node.isSearchNode;
}

bool startQueryForLocation(SpotlightSearch& search, const DirItem& node, States* states)
{
    if (node.isSearchNode) {
        const std::optional<SavedSearch> saved = readSavedSearch(localFilePath(node.destinationUrl));
        if (!saved) {
            // Another location's results under this one's name would be wrong.
            search.fail(SpotlightSearch::tr("The saved search “%1” could not be read.")
                            .arg(QFileInfo(localFilePath(node.destinationUrl)).completeBaseName()));
            return false;
        }
        // Searches saved by other programs write dates and ranges in forms the parser does not run.
        const QString query = normalizeRawQuery(saved->query);
        // Set before the query runs, so the text and scope are shown even when rawQuery() cannot
        // understand the text.
        if (states) {
            states->setQueryString(query);
            states->setQueryScope(searchScopeName(saved->scopeUrl, saved->scopeConstant));
        }
        search.rawQuery(query, saved->scopeUrl, saved->scopeConstant);
        // True tells that the file was read. A text that cannot be parsed is reported by
        // rawQuery() through failure() and failed().
        return true;
    }
    const QString key = node.key();
    if (key == u"recent:") {
        search.recentQuery();
    } else if (const std::optional<int> number = numberedLocation(key, QLatin1String("tag"), 7)) {
        search.tagQuery(*number);
    } else if (const std::optional<int> stars = numberedLocation(key, QLatin1String("rating"), 5)) {
        search.ratingQuery(*stars);
    } else if (node.isNonEnumerable && node.isTextTagNode) {
        search.textTagQuery(node.tagName);
    } else {
        // Ends the query and its watching but keeps the last results in `result`, as no
        // announcement is made here.
        search.stopQuery();
        return false;
    }
    return true;
}
