/*
 * Turns a location of the folder tree into a metadata query, runs it away from the interface
 * thread and gathers the URLs it finds. A start cancels the query before it, takes a new
 * generation number and empties the result; batches then come back through the main queue,
 * followed by one closing step. Each delivery carries the generation it was started under, so
 * whatever an older query still sends is dropped. Listeners learn of the start, the batches and
 * the end through the same signal, updaterChanged().
 */
#include "search/SpotlightSearch.h"

#include "model/files/TagVocabulary.h"
#include "model/prefs/Preferences.h"
#include "platform/DispatchQueue.h"

#include <QPointer>
#include <QRegularExpression>

namespace {

// Searches walk whole folder trees: they get threads of their own, never the interface thread's.
DispatchQueue& searchQueue()
{
    // Never deleted, so work that is still queued while the program exits does not meet a
    // destroyed queue.
    static DispatchQueue* queue = new DispatchQueue(
        QStringLiteral("com.quenlith.arvenzo.metadata-query"), DispatchQueue::Kind::Concurrent, 2);
    return *queue;
}

// "tag3:" → 3 for a number from 1 to `last`; none for anything else.
std::optional<int> numberedLocation(const QString& key, QLatin1String stem, int last)
{
    // Takes a single digit, so "tag0:" and "tag12:" do not match.
    static const QRegularExpression pattern(QStringLiteral("^([a-z]+)([1-9])\\:$"));
    const QRegularExpressionMatch match = pattern.match(key);
    if (!match.hasMatch() || match.capturedView(1) != stem)
        return std::nullopt;
    const int number = match.capturedView(2).toInt();
    // The pattern lets digits up to 9 through: "rating7:" gets here and is turned down by a `last`
    // of 5.
    if (number > last)
        return std::nullopt;
    return number;
}

} // namespace

SpotlightSearch::SpotlightSearch(QObject* parent)
    : QObject(parent)
{ }

SpotlightSearch::~SpotlightSearch()
{
    // The walk holds its own copy of the task and would go on without this object, so it has to be
    // told to end.
    if (m_task)
        m_task->cancel();
}

QStringList SpotlightSearch::computerScopes() const
{
    return m_computerScopes ? *m_computerScopes : MetadataQuery::computerScopes();
}

QueryNode SpotlightSearch::recentPredicate(const QDateTime& now, qint64 days)
{
    // Days of 86400 seconds, not calendar days: for 7 days the limit lies 604800 seconds before
    // `now`.
    const QDateTime since = now.addSecs(-days * 86400);
    // Both dates must be later than the limit: a file changed yesterday but last used before the
    // limit is not listed.
    return QueryNode::all({
        QueryNode::compare(MetadataAttribute::ContentChangeDate, QueryNode::Comparison::Greater, since),
        QueryNode::compare(MetadataAttribute::LastUsedDate, QueryNode::Comparison::Greater, since),
    });
}

// Matches an item that carries one of the names known for the colour, or whose label number is
// `number`. The label's name goes first unless the list already has it. A number outside both
// tables leaves the label number as the only term.
QueryNode SpotlightSearch::tagPredicate(int number)
{
    std::vector<QueryNode> terms;
    QStringList names;
    if (number >= 0 && number < int(TagVocabulary::colorNamesByNumber().size()))
        names = TagVocabulary::colorNamesByNumber()[size_t(number)];
    const QString label = TagVocabulary::labelNames().value(number);
    if (!label.isEmpty() && !names.contains(label))
        names.prepend(label);
    for (const QString& name : std::as_const(names))
        terms.push_back(textTagPredicate(name));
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
    return QueryNode::compare(MetadataAttribute::UserTags, QueryNode::Comparison::Equal, name);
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

void SpotlightSearch::stopQuery()
{
    // Raising the generation drops deliveries that already wait on the main queue, which
    // cancelling the task cannot reach. The files found so far stay in the result.
    ++m_generation;
    if (m_task)
        m_task->cancel();
    m_task.reset();
}

void SpotlightSearch::start(const QueryNode& query, const QStringList& scopes)
{
    stopQuery();
    // Read after stopQuery() has raised it, so the number belongs to this query alone.
    const quint64 generation = m_generation;
    const TaskHandle task;
    m_task = task;
    // The previous query's files are not this one's.
    m_result.clear();
    ++m_updater;
    emit updaterChanged();
    // The closures may outlive this object. They pass the pointer along on the search thread but
    // look into it only on the main queue.
    QPointer<SpotlightSearch> self(this);
    searchQueue().async([self, query, scopes, task, generation] {
        MetadataQuery::run(query, scopes, task, [self, generation](const QList<QUrl>& urls) {
            DispatchQueue::main().async([self, generation, urls] {
                if (self)
                    self->receive(generation, urls);
            });
        });
        // A cancelled query reports no end. One that is stopped after this check is caught by the
        // generation in finish().
        if (task.isCancelled())
            return;
        DispatchQueue::main().async([self, generation] {
            if (self)
                self->finish(generation);
        });
    });
}

void SpotlightSearch::receive(quint64 generation, const QList<QUrl>& urls)
{
    if (generation != m_generation)
        return;
    m_result += urls;
    ++m_updater;
    emit updaterChanged();
}

void SpotlightSearch::finish(quint64 generation)
{
    if (generation != m_generation)
        return;
    m_task.reset();
    // Steps even when no batch came, so listeners also hear of a query that found nothing.
    ++m_updater;
    emit updaterChanged();
}

bool listsSearchResults(const DirItem& node)
{
    // These tests must stay the same as those in startQueryForLocation(), or a location would
    // count as a search that never starts.
    const QString key = node.key();
    return key == u"recent:" || numberedLocation(key, QLatin1String("tag"), 7)
        || numberedLocation(key, QLatin1String("rating"), 5) || (node.isNonEnumerable && node.isTextTagNode);
}

bool startQueryForLocation(SpotlightSearch& search, const DirItem& node)
{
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
        // Going to an ordinary folder ends the running query, which would otherwise keep adding
        // files.
        search.stopQuery();
        return false;
    }
    return true;
}
