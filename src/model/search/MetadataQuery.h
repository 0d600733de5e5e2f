#pragma once

#include "model/files/TaskHandle.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>

#include <functional>
#include <vector>

// The item attributes a query can ask about, read from the file itself, cheapest first: the name,
// then what one statx tells, then extended attributes, then the type, then the contents.
enum class MetadataAttribute {
    FSName,
    FSSize,
    CreationDate,
    ContentChangeDate,
    AttributeChangeDate,
    OwnerUserID,
    OwnerGroupID,
    LastUsedDate, // from the desktop's list of recently used files
    UserTags, // the tag texts' names, without their colour digit
    FSLabel, // the colour label numbers of the colour tags
    StarRating,
    ContentType, // the item's uniform type identifier
    ContentTypeTree, // that identifier and every one it conforms to
    Kind, // the type's description
    NodeCount, // the number of entries of a folder; other items have none
    // An attribute of the pictures and media readers, named by `QueryNode::attributeName`.
    Metadata,
    TextContent, // the text of a text file, read up to a cap
    // "*": the name, the tags and the text content.
    AnyText,
    // An attribute the files' own data cannot answer: never matches.
    Unsupported,
};

// One node of a query: a comparison of an attribute with a value, or an and/or/not of other nodes.
struct QueryNode
{
    enum class Kind { Compare, And, Or, Not };
    enum class Comparison { Equal, NotEqual, Less, Greater, LessOrEqual, GreaterOrEqual };

    Kind kind = Kind::Compare;
    MetadataAttribute attribute = MetadataAttribute::FSName;
    Comparison comparison = Comparison::Equal;
    // A text, an integer or a date.
    QVariant value;
    // Texts compared without regard to case.
    bool caseInsensitive = false;
    // Texts compared without regard to accents and other diacritics.
    bool diacriticInsensitive = false;
    // The text matches at the start of any word of the value.
    bool wordBased = false;
    // "*" in the text is a character, not a wildcard (a tag's name).
    bool literal = false;
    // The text holds when the value contains it, both lower-cased (a name search's term).
    bool substring = false;
    // The attribute's name for `MetadataAttribute::Metadata` ("kMDItemPixelWidth").
    QString attributeName;
    std::vector<QueryNode> children;

    static QueryNode compare(MetadataAttribute attribute, Comparison comparison, QVariant value);
    static QueryNode all(std::vector<QueryNode> children);
    static QueryNode any(std::vector<QueryNode> children);
    // Whether the node can only hold for a file that has a last-use date.
    bool needsLastUse() const;
    // What answering the node costs, as the attributes' order has it.
    int cost() const;
};

// The attribute a query text names ("kMDItemFSSize"), `Unsupported` for one the files cannot
// answer. `attributeName` receives the name of a pictures and media attribute.
MetadataAttribute metadataAttributeNamed(const QString& name);

// The largest part of a text file whose contents a query reads.
inline constexpr qint64 textContentLimit = 4 * 1024 * 1024;

// The recently used files the desktop lists ($XDG_DATA_HOME/recently-used.xbel): local paths with the
// time of their last use (the later of the entry's modified and visited times). Missing or malformed
// file: empty.
QHash<QString, QDateTime> readRecentlyUsed(const QString& xbelPath);
QString recentlyUsedFilePath();

// Whether the file at `path` satisfies `query`. `lastUse` holds the known last-use times. Reads only
// the attributes the query asks for. Any thread; blocks on the file system.
bool fileMatches(const QueryNode& query, const QString& path, const QHash<QString, QDateTime>& lastUse);

// Whether an entry named `name` satisfies a query of names alone (a device's entry, known by its
// name only); a comparison of any other attribute does not hold. Any thread.
bool nameMatches(const QueryNode& query, const QString& name);

// Runs a query over its scopes off the interface thread and hands its matches on in batches.
namespace MetadataQuery {

// What a walk visits besides the plain items.
struct WalkOptions
{
    // Items whose names start with "." are tested and hidden folders entered.
    bool hidden = false;
    // Symbolic links are tested as items of their own (never followed).
    bool links = false;
};

// At most this many recently used files come back for a last-use query.
inline constexpr qsizetype recentLimit = 500;

// The folders a query of the whole computer searches: "/" and every other local volume, each walked
// without crossing into another file system; network volumes and the kernel's and memory's own file
// systems are left out.
QStringList computerScopes();

// Evaluates `query` over every item below `scopes` (hidden folders, symbolic links and other file
// systems' mount points are not entered; named volumes are searched as scopes of their own), or,
// when the query needs a last-use date, over the recently used files alone, newest first. Several
// threads walk at once. `batch` receives the matches as they come, a little at a time, one call at a
// time from any of the walking threads; it is not called again once `task` is cancelled. Blocks:
// never on the main thread.
// Answers the folders it went through, to be watched for changes.
QStringList run(const QueryNode& query, const QStringList& scopes, const TaskHandle& task,
    const std::function<void(const QList<QUrl>&)>& batch, const WalkOptions& options = {});

// What changed entries mean for a query's results.
struct Recheck
{
    QList<QUrl> matching;
    // Gone, or no longer matching.
    QList<QUrl> notMatching;
    // Folders that came and were searched through, to be watched too.
    QStringList newFolders;
};

// Evaluates `query` again for the items at `paths`; a folder not in `knownFolders` is searched
// through as a new one. Blocks: never on the main thread.
Recheck recheck(const QueryNode& query, const QStringList& paths, const QSet<QString>& knownFolders,
    const TaskHandle& task);

} // namespace MetadataQuery
