/*
 * Searches folders for files that satisfy a query tree and hands the matches on in batches. A full
 * run either walks the scopes folder by folder or, when a match must have a last-use date, goes
 * through the desktop's recently-used list instead. Both ways build a fresh facts object per file
 * and feed it to the recursive evaluation, which reads an attribute only when a comparison asks
 * for it. A recheck evaluates given paths again and walks directories not known before. Cancelling
 * the task stops the loops and keeps waiting matches from being handed on.
 */
#include "search/MetadataQuery.h"

#include "model/dirs/TagTables.h"
#include "model/files/TagVocabulary.h"
#include "platform/ExtendedAttributes.h"
#include "platform/FileSystem.h"
#include "platform/PropertyList.h"
#include "platform/SystemError.h"
#include "platform/Volumes.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QXmlStreamReader>

#include <algorithm>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

// What one file's evaluation has read so far; each attribute is read at most once.
class QueryFileFacts
{
public:
    // The hash is held by reference and must outlive this object. Nothing read is refreshed later,
    // so an object serves one evaluation of one file and is then dropped.
    QueryFileFacts(const QString& path, const QHash<QString, QDateTime>& lastUse)
        : m_path(path)
        , m_lastUse(lastUse)
    { }

    const QString& path() const { return m_path; }

    const QStringList& tagTexts()
    {
        if (!m_tags) {
            // An empty list that is set records that the attribute was looked for and gave
            // nothing. Without it, an untagged file would be read again by every tag comparison in
            // the query.
            m_tags = QStringList();
            if (const std::optional<QByteArray> bytes = attribute(userTagsAttributeName))
                m_tags = TagTables::decodeStringArray(*bytes).value_or(QStringList());
        }
        return *m_tags;
    }

    qint64 rating()
    {
        if (!m_rating) {
            m_rating = 0;
            if (const std::optional<QByteArray> bytes = attribute(starRatingAttributeName)) {
                const std::optional<QVariant> value = PropertyList::parse(*bytes);
                // Only a value parsed as a 64-bit integer counts. A missing, unreadable or
                // differently typed one leaves 0, so an unrated file satisfies a comparison such
                // as "less than 3".
                if (value && value->typeId() == QMetaType::LongLong)
                    m_rating = value->toLongLong();
            }
        }
        return *m_rating;
    }

    std::optional<QDateTime> contentChangeDate()
    {
        // The flag is kept apart from the date because a failed call leaves the date unset, and
        // that outcome has to be remembered too.
        if (!m_statRead) {
            m_statRead = true;
            struct statx facts
            {
            };
            // A link is described itself, not its target, and AT_STATX_DONT_SYNC lets a network
            // file system answer from cached attributes. Nanoseconds are cut down to milliseconds:
            // 5 s and 1999999 ns give 5001.
            if (::statx(AT_FDCWD, QFile::encodeName(m_path).constData(),
                    AT_SYMLINK_NOFOLLOW | AT_STATX_DONT_SYNC, STATX_MTIME, &facts)
                == 0)
                m_modified = QDateTime::fromMSecsSinceEpoch(
                    qint64(facts.stx_mtime.tv_sec) * 1000 + facts.stx_mtime.tv_nsec / 1000000, Qt::UTC);
        }
        return m_modified;
    }

    std::optional<QDateTime> lastUse() const
    {
        // The lookup is by exact text, and the keys are cleaned paths. A path spelled with a
        // doubled slash or ".." would find nothing.
        const auto found = m_lastUse.constFind(m_path);
        if (found == m_lastUse.constEnd())
            return std::nullopt;
        return *found;
    }

private:
    std::optional<QByteArray> attribute(const QString& name) const
    {
        // A failed read counts as an absent attribute, so one unreadable file cannot end the whole
        // search with an exception.
        try {
            return ExtendedAttributes::get(m_path, name, false);
        } catch (const SystemError&) {
            return std::nullopt;
        }
    }

    QString m_path;
    const QHash<QString, QDateTime>& m_lastUse;
    std::optional<QStringList> m_tags;
    std::optional<qint64> m_rating;
    bool m_statRead = false;
    std::optional<QDateTime> m_modified;
};

// Both sides must have the same type, since T is deduced from each. That is why callers convert
// the query's value with toLongLong or toDateTime first.
template <typename T> bool compareOrdered(const T& left, QueryNode::Comparison comparison, const T& right)
{
    switch (comparison) {
    case QueryNode::Comparison::Equal:
        return left == right;
    case QueryNode::Comparison::NotEqual:
        return left != right;
    case QueryNode::Comparison::Less:
        return left < right;
    case QueryNode::Comparison::Greater:
        return left > right;
    case QueryNode::Comparison::LessOrEqual:
        return left <= right;
    case QueryNode::Comparison::GreaterOrEqual:
        return left >= right;
    }
    return false;
}

// A multi-valued attribute equals a value when one of its values does, and differs when none does.
bool nameMatches(
    const QString& name, QueryNode::Comparison comparison, const QString& wanted, bool caseInsensitive);

bool compareAnyOf(const QList<QVariant>& values, QueryNode::Comparison comparison, const QVariant& wanted,
    bool caseInsensitive)
{
    // Not-equal is the opposite of equal over the whole list. With the tags Red and Work, "not
    // Red" finds Red and gives false, whereas testing each value for inequality would let Work
    // make it true. An empty list satisfies not-equal and no other comparison.
    const bool negated = comparison == QueryNode::Comparison::NotEqual;
    const QueryNode::Comparison each = negated ? QueryNode::Comparison::Equal : comparison;
    const bool found = std::any_of(values.begin(), values.end(), [&](const QVariant& value) {
        // Tag names arrive as strings and may meet a wildcard; label numbers arrive as integers
        // and are compared by value.
        if (value.typeId() == QMetaType::QString)
            return nameMatches(value.toString(), each, wanted.toString(), caseInsensitive);
        return compareOrdered(value.toLongLong(), each, wanted.toLongLong());
    });
    return negated ? !found : found;
}

// The label number a tag text stands for: the digit after its line break, else its name looked up
// among the colour names.
std::optional<int> labelNumberOfTagText(const QString& text)
{
    const qsizetype lineBreak = text.indexOf(u'\n');
    if (lineBreak >= 0) {
        bool ok = false;
        const int number = text.mid(lineBreak + 1).toInt(&ok);
        // "Work", a line break and "6" give 6. A number outside 1 to 7, or text that is no number,
        // falls through to the lookup by name.
        if (ok && number >= 1 && number <= 7)
            return number;
    }
    return TagVocabulary::colorNumberOfTagName(TagVocabulary::tagName(text));
}

// Texts compare equal with "*" standing for any run of characters, as the query language has it.
bool nameMatches(
    const QString& name, QueryNode::Comparison comparison, const QString& wanted, bool caseInsensitive)
{
    const Qt::CaseSensitivity sensitivity = caseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive;
    // For an ordering, the sign of the text comparison is compared with 0: "apple" against "pear"
    // gives a negative number, so Less holds. A star is an ordinary character here.
    if (comparison != QueryNode::Comparison::Equal && comparison != QueryNode::Comparison::NotEqual)
        return compareOrdered(QString::compare(name, wanted, sensitivity), comparison, 0);
    bool equal = false;
    if (wanted.contains(u'*')) {
        // The pieces between the stars are escaped so that only the stars are special: "*.txt"
        // becomes an empty piece and an escaped ".txt", joined by ".*". Unescaped, the dot would
        // match any character. The anchoring makes the pattern cover the whole name, so
        // "a.txt.bak" does not match.
        QStringList parts = wanted.split(u'*');
        for (QString& part : parts)
            part = QRegularExpression::escape(part);
        const QString pattern = parts.join(QStringLiteral(".*"));
        const QRegularExpression expression(QRegularExpression::anchoredPattern(pattern),
            caseInsensitive ? QRegularExpression::CaseInsensitiveOption
                            : QRegularExpression::NoPatternOption);
        equal = expression.match(name).hasMatch();
    } else {
        equal = QString::compare(name, wanted, sensitivity) == 0;
    }
    return comparison == QueryNode::Comparison::Equal ? equal : !equal;
}

// And and Or stop at the first child that settles the answer, so later children may cost no file
// access at all; the order of children affects speed, not the result. Without children, And is
// true while Or and Not are false.
bool evaluate(const QueryNode& node, QueryFileFacts& facts)
{
    switch (node.kind) {
    case QueryNode::Kind::And:
        return std::all_of(node.children.begin(), node.children.end(),
            [&](const QueryNode& child) { return evaluate(child, facts); });
    case QueryNode::Kind::Or:
        return std::any_of(node.children.begin(), node.children.end(),
            [&](const QueryNode& child) { return evaluate(child, facts); });
    case QueryNode::Kind::Not:
        return !node.children.empty() && !evaluate(node.children.front(), facts);
    case QueryNode::Kind::Compare:
        break;
    }
    switch (node.attribute) {
    case MetadataAttribute::UserTags: {
        QList<QVariant> names;
        for (const QString& text : facts.tagTexts())
            names << TagVocabulary::tagName(text);
        return compareAnyOf(names, node.comparison, node.value, node.caseInsensitive);
    }
    case MetadataAttribute::FSLabel: {
        QList<QVariant> numbers;
        for (const QString& text : facts.tagTexts()) {
            if (const std::optional<int> number = labelNumberOfTagText(text))
                numbers << qint64(*number);
        }
        return compareAnyOf(numbers, node.comparison, node.value, false);
    }
    case MetadataAttribute::StarRating:
        return compareOrdered(facts.rating(), node.comparison, node.value.toLongLong());
    case MetadataAttribute::ContentChangeDate: {
        const std::optional<QDateTime> date = facts.contentChangeDate();
        // A missing date fails every comparison, not-equal included. QueryNode::needsLastUse
        // relies on the same rule for the last-use date below.
        return date && compareOrdered(*date, node.comparison, node.value.toDateTime());
    }
    case MetadataAttribute::LastUsedDate: {
        const std::optional<QDateTime> date = facts.lastUse();
        return date && compareOrdered(*date, node.comparison, node.value.toDateTime());
    }
    case MetadataAttribute::FSName: {
        const qsizetype slash = facts.path().lastIndexOf(u'/');
        return nameMatches(
            facts.path().mid(slash + 1), node.comparison, node.value.toString(), node.caseInsensitive);
    }
    case MetadataAttribute::Unsupported:
        return false;
    }
    return false;
}

// The xbel times carry microseconds; the date parser takes milliseconds.
QDateTime xbelTime(QStringView text)
{
    // Only digits after the third are dropped: "10:20:30.123456Z" becomes "10:20:30.123Z". A time
    // with three digits or no fraction stays as it is.
    static const QRegularExpression longFraction(QStringLiteral("(\\.\\d{3})\\d+"));
    QString trimmed = text.toString();
    trimmed.replace(longFraction, QStringLiteral("\\1"));
    return QDateTime::fromString(trimmed, Qt::ISODateWithMs);
}

// Hands on the matches a little at a time: often enough to show the first ones soon, seldom enough
// that the listing is not read again for every match.
class MatchBatcher
{
public:
    // The callback is kept by reference, so the caller's function object must live until the last
    // flush. A lambda passed in directly would become a temporary that is gone after this line.
    MatchBatcher(const TaskHandle& task, const std::function<void(const QList<QUrl>&)>& batch)
        : m_task(task)
        , m_batch(batch)
    {
        m_sinceFlush.start();
    }

    void add(const QString& path)
    {
        m_pending << localFileURL(path);
        // No timer runs; the age is looked at only in calls to add and tick. The clock goes on
        // while nothing waits, so a match after a quiet quarter of a second is handed on at once.
        if (m_pending.size() >= 512 || m_sinceFlush.elapsed() >= 250)
            flush();
    }
    void tick()
    {
        // Called after each folder that was read, so waiting matches are not held back by a long
        // stretch of folders without any.
        if (!m_pending.isEmpty() && m_sinceFlush.elapsed() >= 250)
            flush();
    }
    void flush()
    {
        m_sinceFlush.restart();
        if (m_pending.isEmpty() || m_task.isCancelled())
            return;
        // The exchange leaves the pending list empty before the callback runs, so no entry is
        // handed on twice.
        m_batch(std::exchange(m_pending, {}));
    }

private:
    TaskHandle m_task;
    const std::function<void(const QList<QUrl>&)>& m_batch;
    QList<QUrl> m_pending;
    QElapsedTimer m_sinceFlush;
};

// Evaluates what lies below the scope, not the scope folder itself. A scope that is missing or no
// directory adds nothing. The walked list receives just the folders whose listing could be read.
void walkScope(const QString& scope, const QueryNode& query, const QHash<QString, QDateTime>& lastUse,
    const TaskHandle& task, MatchBatcher& batcher, QStringList& walked)
{
    const QString root = QDir::cleanPath(scope);
    uint64_t rootDevice = 0;
    try {
        const FileAttributes facts = statAttributes(root, true);
        if (!facts.isDirectory())
            return;
        rootDevice = facts.device;
    } catch (const SystemError&) {
        return;
    }
    // An explicit stack takes the place of recursion, so deep nesting does not use up the call
    // stack. The folder pushed last is read first.
    std::vector<QString> pending {root};
    while (!pending.empty()) {
        if (task.isCancelled())
            return;
        const QString folder = std::move(pending.back());
        pending.pop_back();
        std::vector<DirectoryEntry> entries;
        try {
            entries = DirectoryEnumerator(folder).readAll();
        } catch (const SystemError&) {
            continue;
        }
        walked << folder;
        // The root folder already ends in a slash; adding another would give "//home", which no
        // key of the last-use hash equals.
        const QString prefix = folder == u"/" ? folder : folder + u'/';
        for (const DirectoryEntry& entry : entries) {
            if (task.isCancelled())
                break;
            // Hidden items are not searched; a link is found where it points, not twice.
            if (entry.name.startsWith('.') || entry.type == DirectoryEntryType::SymbolicLink
                || entry.type == DirectoryEntryType::Unknown)
                continue;
            const QString path = prefix + entry.fileName();
            QueryFileFacts fileFacts(path, lastUse);
            // A folder is evaluated like a file, and its contents are searched whether or not it
            // matches itself.
            if (evaluate(query, fileFacts))
                batcher.add(path);
            if (entry.type != DirectoryEntryType::Directory)
                continue;
            // Another file system mounted here is searched only as a scope of its own.
            try {
                // A mount point can still match as an item; only its contents are left out. A
                // folder that vanished since the listing is left out in the same way.
                if (statAttributes(path, false).device == rootDevice)
                    pending.push_back(path);
            } catch (const SystemError&) {
            }
        }
        batcher.tick();
    }
}

} // namespace

QueryNode QueryNode::compare(MetadataAttribute attribute, Comparison comparison, QVariant value)
{
    QueryNode node;
    node.attribute = attribute;
    node.comparison = comparison;
    node.value = std::move(value);
    return node;
}

QueryNode QueryNode::all(std::vector<QueryNode> children)
{
    QueryNode node;
    node.kind = Kind::And;
    node.children = std::move(children);
    return node;
}

QueryNode QueryNode::any(std::vector<QueryNode> children)
{
    QueryNode node;
    node.kind = Kind::Or;
    node.children = std::move(children);
    return node;
}

// True when a file without a last-use date cannot match, which lets a run go through the
// recently-used list instead of the disk. A last-use comparison joined by And to a name comparison
// qualifies; the same two joined by Or do not, since the name alone may match.
bool QueryNode::needsLastUse() const
{
    switch (kind) {
    case Kind::Compare:
        return attribute == MetadataAttribute::LastUsedDate;
    case Kind::And:
        return std::any_of(
            children.begin(), children.end(), [](const QueryNode& child) { return child.needsLastUse(); });
    case Kind::Or:
        // all_of is true for an empty list, so a childless Or has to be ruled out by hand.
        return !children.empty() && std::all_of(children.begin(), children.end(), [](const QueryNode& child) {
            return child.needsLastUse();
        });
    case Kind::Not:
        // Negating a last-use comparison gives true for a file that has no date, so such files
        // must be looked for on disk.
        return false;
    }
    return false;
}

QString recentlyUsedFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
        + QStringLiteral("/recently-used.xbel");
}

QHash<QString, QDateTime> readRecentlyUsed(const QString& xbelPath)
{
    QHash<QString, QDateTime> used;
    QFile file(xbelPath);
    // A missing or unreadable list gives an empty hash, the same as when nothing was used.
    if (!file.open(QIODevice::ReadOnly))
        return used;
    QXmlStreamReader reader(&file);
    while (!reader.atEnd()) {
        if (reader.readNext() != QXmlStreamReader::StartElement || reader.name() != u"bookmark")
            continue;
        const QXmlStreamAttributes attributes = reader.attributes();
        const QUrl url(attributes.value(QLatin1String("href")).toString(), QUrl::StrictMode);
        if (!url.isValid() || !url.isLocalFile())
            continue;
        QDateTime last;
        // The latest valid time of the three counts. An entry with none of them valid is skipped
        // below.
        for (const char* key : {"modified", "visited", "added"}) {
            const QDateTime time = xbelTime(attributes.value(QLatin1String(key)));
            if (time.isValid() && (!last.isValid() || time > last))
                last = time;
        }
        if (!last.isValid())
            continue;
        const QString path = QDir::cleanPath(localFilePath(url));
        const auto known = used.constFind(path);
        // Two entries can clean to the same path; the later time wins, whatever their order in the
        // list.
        if (known == used.constEnd() || *known < last)
            used.insert(path, last);
    }
    // A damaged file gives what was read before the damage.
    return used;
}

// The home folder and the local volumes mounted under the usual folders for media. Volumes are
// listed separately because a walk does not cross into another file system.
QStringList MetadataQuery::computerScopes()
{
    QStringList scopes {QDir::homePath()};
    for (const MountEntry& mount : Volumes::shared().mounts()) {
        const QString& point = mount.mountPoint;
        const bool named = point.startsWith(QLatin1String("/media/"))
            || point.startsWith(QLatin1String("/run/media/")) || point.startsWith(QLatin1String("/mnt/"));
        if (named && !Volumes::isPseudoFileSystem(mount.fileSystemType)
            && !Volumes::isNetworkFileSystem(mount.fileSystemType) && !scopes.contains(point))
            scopes << point;
    }
    return scopes;
}

// Returns the folders that were read. The list stays empty when the recently-used list answered
// the query, as no folder is walked then.
QStringList MetadataQuery::run(const QueryNode& query, const QStringList& scopes, const TaskHandle& task,
    const std::function<void(const QList<QUrl>&)>& batch)
{
    QStringList walked;
    const QHash<QString, QDateTime> lastUse = readRecentlyUsed(recentlyUsedFilePath());
    MatchBatcher batcher(task, batch);
    if (query.needsLastUse()) {
        // Only a file the desktop lists as used can have a last-use date.
        std::vector<std::pair<QDateTime, QString>> candidates;
        candidates.reserve(size_t(lastUse.size()));
        for (auto it = lastUse.constBegin(); it != lastUse.constEnd(); ++it)
            candidates.emplace_back(it.value(), it.key());
        // Newest first, so that stopping at recentLimit matches keeps the most recently used ones.
        std::sort(candidates.begin(), candidates.end(),
            [](const auto& a, const auto& b) { return a.first > b.first; });
        QStringList roots;
        // The closing slash limits the prefix test to whole folder names: "/home/a/" does not take
        // in "/home/ab/x".
        for (const QString& scope : scopes)
            roots << (scope.endsWith(u'/') ? scope : scope + u'/');
        qsizetype found = 0;
        for (const auto& candidate : candidates) {
            const QString& path = candidate.second;
            if (task.isCancelled() || found >= recentLimit)
                break;
            const bool inScope = std::any_of(roots.begin(), roots.end(),
                [&](const QString& root) { return root == u"/" || path.startsWith(root); });
            QueryFileFacts facts(path, lastUse);
            // A file that is gone has no content change date, so it never matches.
            if (inScope && evaluate(query, facts)) {
                batcher.add(path);
                ++found;
            }
        }
    } else {
        for (const QString& scope : scopes)
            walkScope(scope, query, lastUse, task, batcher, walked);
    }
    batcher.flush();
    return walked;
}

// Sorts the given paths into matching and not matching, and reports folders it had to walk as new.
// When cancelled, the answer covers only part of the paths and may lack matches already found.
MetadataQuery::Recheck MetadataQuery::recheck(const QueryNode& query, const QStringList& paths,
    const QSet<QString>& knownFolders, const TaskHandle& task)
{
    Recheck answer;
    const QHash<QString, QDateTime> lastUse
        = query.needsLastUse() ? readRecentlyUsed(recentlyUsedFilePath()) : QHash<QString, QDateTime>();
    // This needs a name of its own, as the batcher keeps only a reference to it. It writes into
    // the answer, so matches appear there when the batcher flushes.
    const std::function<void(const QList<QUrl>&)> collect
        = [&answer](const QList<QUrl>& urls) { answer.matching += urls; };
    MatchBatcher batcher(task, collect);
    for (const QString& path : paths) {
        if (task.isCancelled())
            break;
        const qsizetype slash = path.lastIndexOf(u'/');
        struct stat facts
        {
        };
        // Mirrors what a walk passes over: hidden items and links count as not matching without
        // being evaluated. lstat is what lets a link be seen as one, and a path that is gone fails
        // here too.
        if (path.mid(slash + 1).startsWith(u'.') || ::lstat(QFile::encodeName(path).constData(), &facts) != 0
            || S_ISLNK(facts.st_mode)) {
            answer.notMatching << localFileURL(path);
            continue;
        }
        QueryFileFacts fileFacts(path, lastUse);
        if (evaluate(query, fileFacts))
            batcher.add(path);
        else
            answer.notMatching << localFileURL(path);
        // A folder that appeared, for example by a move, may bring contents that no path in the
        // list names. The walk leaves out the folder itself, which was evaluated just above.
        if (S_ISDIR(facts.st_mode) && !knownFolders.contains(path))
            walkScope(path, query, lastUse, task, batcher, answer.newFolders);
    }
    batcher.flush();
    return answer;
}
