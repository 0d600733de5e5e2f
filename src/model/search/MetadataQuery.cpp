/*
 * Evaluates a tree of metadata comparisons against local files and hands on those that satisfy it.
 * A search either checks the files the desktop lists as recently used, when no other file could
 * match, or walks the scopes on several threads that share one store of pending folders. For each
 * file a facts object reads what the comparisons ask for while the tree is descended, and a walk
 * first orders the tree so that cheap terms can settle the answer. Matches from all threads pass
 * through one locked batcher, which must be flushed after the walk or the last ones stay
 * undelivered.
 */
#include "model/search/MetadataQuery.h"

#include "model/dirs/TagTables.h"
#include "model/files/FileItem.h"
#include "model/files/TagVocabulary.h"
#include "model/info/MetadataAttributes.h"
#include "model/info/MetadataReaders.h"
#include "model/search/PendingFolders.h"
#include "platform/ExtendedAttributes.h"
#include "platform/FileSystem.h"
#include "platform/PropertyList.h"
#include "platform/SmallFiles.h"
#include "platform/SystemError.h"
#include "platform/UniformType.h"
#include "platform/Volumes.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QXmlStreamReader>

#include <QThread>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

// What one file's evaluation has read so far; each attribute is read at most once, and only when the
// query asks for it.
class QueryFileFacts
{
public:
    // For a path known in full. m_entry stays null, which is how the members tell the two kinds
    // apart. The map is kept by reference and must outlive the facts.
    QueryFileFacts(const QString& path, const QHash<QString, QDateTime>& lastUse)
        : m_path(path)
        , m_lastUse(lastUse)
    { }
    // An entry of a folder being walked: the path is made only when something needs it.
    QueryFileFacts(const QString& folderPrefix, const DirectoryEntry& entry, int folderFd,
        const QHash<QString, QDateTime>& lastUse)
        : m_prefix(&folderPrefix)
        , m_entry(&entry)
        , m_folderFd(folderFd)
        , m_lastUse(lastUse)
    { }

    const QString& path()
    {
        // The prefix already ends in a slash: "/home/" and "a.txt" give "/home/a.txt". A plain
        // file whose name fails the query never needs this text.
        if (m_path.isEmpty() && m_entry)
            m_path = *m_prefix + name();
        return m_path;
    }

    const QString& name()
    {
        if (!m_name) {
            if (m_entry) {
                m_name = m_entry->fileName();
            } else {
                // Without a slash lastIndexOf() gives -1, and mid(0) then takes the whole text.
                const qsizetype slash = m_path.lastIndexOf(u'/');
                m_name = m_path.mid(slash + 1);
            }
        }
        return *m_name;
    }

    const QStringList& tagTexts()
    {
        if (!m_tags) {
            m_tags = QStringList();
            // An own record that is present but does not decode is passed on as an empty list, an
            // absent one as none, so that tagListInForce() can tell the two cases apart.
            std::optional<QStringList> record;
            if (const std::optional<QByteArray> bytes = attribute(userTagsAttributeName))
                record = TagVocabulary::decodeStringArray(*bytes).value_or(QStringList());
            // Tags another program set through the desktop's attribute are found too.
            m_tags = tagListInForce(record, attribute(desktopTagsAttributeName)).value_or(QStringList());
        }
        return *m_tags;
    }

    qint64 rating()
    {
        if (!m_rating) {
            // A file without a rating counts as 0, so "rating < 3" holds for it.
            m_rating = 0;
            if (const std::optional<QByteArray> bytes = attribute(starRatingAttributeName)) {
                const std::optional<QVariant> value = PropertyList::parse(*bytes);
                // A value of another type, such as a text or a real number, leaves the 0 in place.
                if (value && value->typeId() == QMetaType::LongLong)
                    m_rating = value->toLongLong();
            }
            // As the item's own reading: another program's rating is the one in force.
            if (const std::optional<QByteArray> desktop = attribute(desktopRatingAttributeName))
                if (const std::optional<int> stars = starsOfDesktopRating(*desktop))
                    m_rating = *stars;
        }
        return *m_rating;
    }

    const std::optional<FileAttributes>& stat()
    {
        // A flag of its own is needed because an empty m_stat also stands for a failed read, which
        // is then not tried again.
        if (!m_statRead) {
            m_statRead = true;
            try {
                // An entry is looked up by name relative to the open folder, which saves making
                // its path. The enumerator that owns the descriptor must still exist at this
                // point.
                m_stat = m_entry ? statAttributesAt(m_folderFd, m_entry->name, false)
                                 : statAttributes(m_path, false);
            } catch (const SystemError&) { }
        }
        return m_stat;
    }

    std::optional<QDateTime> lastUse()
    {
        // The keys are cleaned absolute paths and the lookup is exact, so a path with a doubled
        // slash would not be found.
        const auto found = m_lastUse.constFind(path());
        if (found == m_lastUse.constEnd())
            return std::nullopt;
        return *found;
    }

    const UniformType& type()
    {
        if (!m_type)
            m_type = UniformType::forPath(path());
        return *m_type;
    }

    // Hidden entries count; none for an item that is no folder or cannot be listed.
    std::optional<qint64> nodeCount()
    {
        const std::optional<FileAttributes>& facts = stat();
        // An empty folder gives 0 while a plain file gives none: "count == 0" holds for the folder
        // and not for the file.
        if (!facts || !facts->isDirectory())
            return std::nullopt;
        try {
            return qint64(DirectoryEnumerator(path(), DirectoryEnumerator::Option::NamesOnly).readAll().size());
        } catch (const SystemError&) {
            return std::nullopt;
        }
    }

    // The bytes of a text file up to the cap; empty for any other item.
    const QByteArray& textBytes()
    {
        if (!m_textBytes) {
            // Stored before the checks, so an item of another type or a failed read remains an
            // empty text and is not tried again.
            m_textBytes = QByteArray();
            const std::optional<FileAttributes>& facts = stat();
            // The cheap test for a regular file stands first and also keeps named pipes from being
            // opened, where a read could block the thread.
            if (facts && facts->isRegularFile() && type().conformsTo(QStringLiteral("public.text"))) {
                SmallFileRead read = readSmallFile(path(),
                    SmallFileLimits {.maxSize = textContentLimit, .followLinks = true, .prefixOnly = true});
                if (read.outcome == SmallFileRead::Outcome::Read)
                    m_textBytes = std::move(read.bytes);
            }
        }
        return *m_textBytes;
    }

    // The text of a text file up to the cap; empty for any other item.
    const QString& textContent()
    {
        // The conversion waits until someone needs it, as asciiTextHolds() can often answer from
        // the bytes alone.
        if (!m_text)
            m_text = QString::fromUtf8(textBytes());
        return *m_text;
    }

    QVariant metadata(const QString& key)
    {
        // Asks whether the key is present, not whether its value is valid: an invalid value is
        // kept too, so a file without this attribute is read once for it.
        if (!m_metadata.contains(key)) {
            QVariant value;
            const FileItemPtr item = FileItem::fromLocalUrl(localFileURL(path()));
            if (item)
                value = MetadataReaders::readImageMetadata(*item, {key}).value(key);
            m_metadata.insert(key, value);
        }
        return m_metadata.value(key);
    }

private:
    std::optional<QByteArray> attribute(const QString& attributeName)
    {
        // A read that throws becomes "no such attribute", so one unreadable file does not end the
        // whole search.
        try {
            return ExtendedAttributes::get(path(), attributeName, false);
        } catch (const SystemError&) {
            return std::nullopt;
        }
    }

    QString m_path;
    // This pointer and the next are set for entries of a walk and point at the walking function's
    // own variables; nothing here owns them.
    const QString* m_prefix = nullptr;
    const DirectoryEntry* m_entry = nullptr;
    int m_folderFd = -1;
    const QHash<QString, QDateTime>& m_lastUse;
    // In this optional and those below, empty means "not read yet", while an empty text or list
    // inside means "read, and nothing there".
    std::optional<QString> m_name;
    std::optional<QStringList> m_tags;
    std::optional<qint64> m_rating;
    bool m_statRead = false;
    std::optional<FileAttributes> m_stat;
    std::optional<UniformType> m_type;
    std::optional<QByteArray> m_textBytes;
    std::optional<QString> m_text;
    QHash<QString, QVariant> m_metadata;
};

// Texts come through here as well: compareText() passes the result of QString::compare() and 0, so
// "a" Less "b" becomes a negative number < 0.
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

// Case and accents folded away as the node asks.
QString foldedText(const QString& text, const QueryNode& node)
{
    // With both flags "É" becomes "é", then "e" with a separate accent, then "e". The decomposed
    // form remains in the result, so both sides of a comparison must be folded with the same node.
    QString folded = node.caseInsensitive ? text.toCaseFolded() : text;
    if (node.diacriticInsensitive) {
        folded = folded.normalized(QString::NormalizationForm_D);
        folded.removeIf([](QChar c) { return c.category() == QChar::Mark_NonSpacing; });
    }
    return folded;
}

// A query text's value without its escapes: "\\*" is a star, "\\\\" a backslash.
QString unescapedQueryText(const QString& text)
{
    if (!text.contains(u'\\'))
        return text;
    QString plain;
    plain.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        // Steps over the backslash and takes the next character as it stands. A single backslash
        // at the very end has nothing to escape and is kept.
        if (text[i] == u'\\' && i + 1 < text.size())
            ++i;
        plain += text[i];
    }
    return plain;
}

// The x of a wanted text "*x*" with no other star and no escape: it holds for a text that contains x.
std::optional<QStringView> containedPart(const QString& wanted)
{
    // "*" alone is too short to have two ends, while "**" gives an empty part, which an ordinary
    // text contains.
    if (wanted.size() < 2 || wanted.front() != u'*' || wanted.back() != u'*' || wanted.count(u'*') != 2
        || wanted.contains(u'\\'))
        return std::nullopt;
    // The view points into `wanted`, so the caller must keep that string alive as long as the view
    // is used.
    return QStringView(wanted).mid(1, wanted.size() - 2);
}

// Whether `text` equals the node's wanted text, an unescaped "*" standing for any run of characters
// unless the node is literal. The common forms "*x*", "x*" and "*x" need no regular expression.
bool textEquals(const QString& text, const QueryNode& node)
{
    const QString value = foldedText(text, node);
    const QString raw = node.value.toString();
    // For a literal node stars and backslashes are ordinary characters, so neither unescaping nor
    // patterns apply.
    if (node.literal)
        return value == foldedText(raw, node);
    // Without any star there is no wildcard and plain equality is enough, once the escapes are
    // removed.
    if (!raw.contains(u'*'))
        return value == foldedText(unescapedQueryText(raw), node);
    const QString wanted = foldedText(raw, node);
    if (const std::optional<QStringView> part = containedPart(wanted))
        return value.contains(*part);
    // With a backslash present a star may be an escaped one, so the short forms are tried only
    // without it.
    if (!wanted.contains(u'\\')) {
        const qsizetype stars = wanted.count(u'*');
        // "img*" needs just a test of the beginning, with the star chopped off.
        if (wanted.back() == u'*' && stars == 1)
            return value.startsWith(QStringView(wanted).chopped(1));
        if (wanted.front() == u'*' && stars == 1)
            return value.endsWith(QStringView(wanted).mid(1));
    }
    // `piece` gathers plain characters until a star closes it, so that they are escaped for the
    // expression in one go. The wanted text a*b\*c becomes a.*b\*c: the first star is a wildcard,
    // the second a star to be found.
    QString pattern;
    QString piece;
    for (qsizetype i = 0; i < wanted.size(); ++i) {
        if (wanted[i] == u'\\' && i + 1 < wanted.size()) {
            piece += wanted[++i];
        } else if (wanted[i] == u'*') {
            pattern += QRegularExpression::escape(std::exchange(piece, {})) + QStringLiteral(".*");
        } else {
            piece += wanted[i];
        }
    }
    pattern += QRegularExpression::escape(piece);
    // The pattern is anchored because the whole value must match, not a part of it. File names and
    // contents may hold line breaks, which a dot would not match without the option.
    const QRegularExpression expression(
        QRegularExpression::anchoredPattern(pattern), QRegularExpression::DotMatchesEverythingOption);
    return expression.match(value).hasMatch();
}

// A word-based comparison: the wanted text matches at the start of a word of the value.
bool wordMatches(const QString& text, const QueryNode& node)
{
    QString wanted = node.value.toString();
    // Outer stars add nothing to a test at word starts: "*rep*" becomes "rep". A star escaped at
    // the end belongs to the wanted text and stays.
    while (wanted.startsWith(u'*'))
        wanted.remove(0, 1);
    while (wanted.endsWith(u'*') && !wanted.endsWith(QStringLiteral("\\*")))
        wanted.chop(1);
    // Plain texts are settled by a prefix test at each word; only inner stars or escapes need
    // textEquals().
    const bool plain = node.literal || (!wanted.contains(u'*') && !wanted.contains(u'\\'));
    QueryNode each = node;
    // Turned off in the copy, which is an ordinary comparison from one position on; the star added
    // next lets the rest of the value follow.
    each.wordBased = false;
    each.value = wanted + u'*';
    const QString value = foldedText(text, node);
    const QString prefix = foldedText(node.literal ? wanted : unescapedQueryText(wanted), node);
    qsizetype at = 0;
    while (at < value.size()) {
        // Words are runs of letters and digits, so "my_file-2" has the words "my", "file" and "2".
        while (at < value.size() && !value[at].isLetterOrNumber())
            ++at;
        if (at >= value.size())
            break;
        // The test runs on past the word's end: "annual rep" matches "The annual report" at its
        // second word, while "port" does not match, as no word starts with it.
        if (plain ? QStringView(value).mid(at).startsWith(prefix) : textEquals(value.mid(at), each))
            return true;
        while (at < value.size() && value[at].isLetterOrNumber())
            ++at;
    }
    return false;
}

// No early exit in these, so that the loops are vectorised.
bool isAscii(QByteArrayView bytes)
{
    // Gathers all bits with or: 0x61 and 0xC3 give 0xE3, which is not below 0x80. Empty input
    // leaves 0 and counts as ASCII.
    uchar seen = 0;
    for (const char c : bytes)
        seen |= uchar(c);
    return seen < 0x80;
}

bool isAscii(QStringView text)
{
    char16_t seen = 0;
    for (const QChar c : text)
        seen |= c.unicode();
    return seen < 0x80;
}

// Whether a text file's bytes hold "*x*" (or a name search's term), answered without converting them
// where that gives the general comparison's answer: when both are plain ASCII, each folding the
// comparison makes is ASCII's own. Nothing where the general comparison must answer.
std::optional<bool> asciiTextHolds(const QByteArray& bytes, const QueryNode& node)
{
    // A literal star, word boundaries, an ordering or a value that is no text cannot be settled by
    // a search for bytes.
    if ((node.comparison != QueryNode::Comparison::Equal && node.comparison != QueryNode::Comparison::NotEqual)
        || node.literal || node.wordBased || node.value.typeId() != QMetaType::QString)
        return std::nullopt;
    QString wanted;
    // A substring comparison ignores case whatever the node's flags say, as compareText() does.
    bool lowered = true;
    if (node.substring) {
        wanted = node.value.toString().normalized(QString::NormalizationForm_C).toLower();
    } else {
        const QString folded = foldedText(node.value.toString(), node);
        const std::optional<QStringView> part = containedPart(folded);
        if (!part)
            return std::nullopt;
        // Copied because the part is a view into `folded`, which ends with this block.
        wanted = part->toString();
        lowered = node.caseInsensitive;
    }
    // Both sides must be checked. The Kelvin sign U+212A lowers to a plain "k", so the general
    // comparison finds "k" in a text where a search for the byte would not.
    if (!isAscii(wanted) || !isAscii(bytes))
        return std::nullopt;
    const QByteArray needle = wanted.toLatin1();
    const QByteArray haystack = lowered ? bytes.toLower() : bytes;
    // The lengths are passed on, so a zero byte inside the file does not end the search.
    const bool found = ::memmem(haystack.constData(), size_t(haystack.size()), needle.constData(),
                           size_t(needle.size()))
        != nullptr;
    return node.comparison == QueryNode::Comparison::NotEqual ? !found : found;
}

bool compareText(const QString& text, const QueryNode& node)
{
    // Looks for the wanted text anywhere, its stars and backslashes being ordinary characters.
    // Case is ignored, but "e" does not find "é".
    if (node.substring) {
        // Canonically equivalent forms are one text; no other folding.
        const bool found
            = text.normalized(QString::NormalizationForm_C)
                  .toLower()
                  .contains(node.value.toString().normalized(QString::NormalizationForm_C).toLower());
        return node.comparison == QueryNode::Comparison::NotEqual ? !found : found;
    }
    const bool equality = node.comparison == QueryNode::Comparison::Equal
        || node.comparison == QueryNode::Comparison::NotEqual;
    if (!equality) {
        // Ordered comparisons know no wildcards: the escapes are removed and any star takes part
        // as a character.
        const QString wanted
            = node.literal ? node.value.toString() : unescapedQueryText(node.value.toString());
        return compareOrdered(
            QString::compare(foldedText(text, node), foldedText(wanted, node)), node.comparison, 0);
    }
    const bool equal = node.wordBased ? wordMatches(text, node) : textEquals(text, node);
    // Inequality is the negated match, so wildcards work there too: != "*.txt" holds for "a.pdf".
    return node.comparison == QueryNode::Comparison::Equal ? equal : !equal;
}

// Numbers compare as numbers, dates as dates, texts as texts; a value of another kind than the
// wanted one never matches.
bool compareValue(const QVariant& value, const QueryNode& node)
{
    const QVariant& wanted = node.value;
    switch (value.typeId()) {
    case QMetaType::QString:
        return wanted.typeId() == QMetaType::QString && compareText(value.toString(), node);
    case QMetaType::QDateTime:
        return wanted.typeId() == QMetaType::QDateTime
            && compareOrdered(value.toDateTime(), node.comparison, wanted.toDateTime());
    case QMetaType::LongLong:
    case QMetaType::Double:
    case QMetaType::Int:
    case QMetaType::Bool:
        // Whole numbers are compared as such, because a double cannot tell 9007199254740993 from
        // 9007199254740992.
        if (wanted.typeId() == QMetaType::LongLong && value.typeId() != QMetaType::Double)
            return compareOrdered(value.toLongLong(), node.comparison, wanted.toLongLong());
        // Comes before the conversion below, since a wanted text or date must fail and not be
        // turned into a number.
        if (wanted.typeId() != QMetaType::LongLong && wanted.typeId() != QMetaType::Double)
            return false;
        return compareOrdered(value.toDouble(), node.comparison, wanted.toDouble());
    default:
        return false;
    }
}

// A multi-valued attribute equals a value when one of its values does, and differs when none does;
// the ordered comparisons hold when one value satisfies them.
bool compareAnyOf(const QList<QVariant>& values, const QueryNode& node)
{
    const bool negated = node.comparison == QueryNode::Comparison::NotEqual;
    if (!negated)
        return std::any_of(
            values.begin(), values.end(), [&](const QVariant& value) { return compareValue(value, node); });
    // Each value is asked for equality and the result negated. For the tags "red" and "work", !=
    // "red" is false, although "work" alone differs from it. An empty list satisfies the
    // inequality.
    QueryNode each = node;
    each.comparison = QueryNode::Comparison::Equal;
    return std::none_of(
        values.begin(), values.end(), [&](const QVariant& value) { return compareValue(value, each); });
}

// The label number a tag text stands for: the digit after its line break, else its name looked up
// among the colour names.
std::optional<int> labelNumberOfTagText(const QString& text)
{
    // "Work\n4" gives 4 at once. "Work\n0" and "Work\nx" are outside 1 to 7 and go on to the
    // lookup by name.
    const qsizetype lineBreak = text.indexOf(u'\n');
    if (lineBreak >= 0) {
        bool ok = false;
        const int number = text.mid(lineBreak + 1).toInt(&ok);
        if (ok && number >= 1 && number <= 7)
            return number;
    }
    return TagVocabulary::colorNumberOfTagName(TagVocabulary::tagName(text));
}

QList<QVariant> listValues(const QVariant& value)
{
    if (value.typeId() == QMetaType::QStringList) {
        QList<QVariant> values;
        for (const QString& text : value.toStringList())
            values << text;
        return values;
    }
    if (value.typeId() == QMetaType::QVariantList)
        return value.toList();
    // A missing attribute becomes an empty list, so of the comparisons only "differs" holds for
    // it.
    if (!value.isValid())
        return {};
    return {value};
}

std::optional<QDateTime> fileTimeDate(const std::optional<FileTime>& time)
{
    // Without a recorded time no date comparison holds, not even "differs".
    if (!time)
        return std::nullopt;
    return toDateTime(*time);
}

bool evaluate(const QueryNode& node, QueryFileFacts& facts);

bool evaluateAttribute(const QueryNode& node, QueryFileFacts& facts)
{
    // Both a missing date and a wanted value that is no date fail here, whatever the comparison.
    const auto compareDate = [&](const std::optional<QDateTime>& date) {
        return date && node.value.typeId() == QMetaType::QDateTime
            && compareOrdered(*date, node.comparison, node.value.toDateTime());
    };
    // `field` picks a number from the file's facts. It is widened to qint64, so that
    // compareValue() takes its whole-number path when the wanted number is whole too.
    const auto statNumber = [&](auto field) {
        const std::optional<FileAttributes>& stat = facts.stat();
        return stat && compareValue(QVariant(qint64(field(*stat))), node);
    };
    switch (node.attribute) {
    case MetadataAttribute::FSName:
        return compareText(facts.name(), node);
    // A folder compares as 0, so "size < 100" holds for folders as well.
    case MetadataAttribute::FSSize:
        // Folders have no size of their own.
        return statNumber([](const FileAttributes& a) { return a.isDirectory() ? 0 : a.size; });
    case MetadataAttribute::OwnerUserID:
        return statNumber([](const FileAttributes& a) { return a.uid; });
    case MetadataAttribute::OwnerGroupID:
        return statNumber([](const FileAttributes& a) { return a.gid; });
    case MetadataAttribute::CreationDate: {
        const std::optional<FileAttributes>& stat = facts.stat();
        return stat && compareDate(fileTimeDate(stat->created));
    }
    case MetadataAttribute::ContentChangeDate: {
        const std::optional<FileAttributes>& stat = facts.stat();
        return stat && compareDate(toDateTime(stat->modified));
    }
    case MetadataAttribute::AttributeChangeDate: {
        const std::optional<FileAttributes>& stat = facts.stat();
        return stat && compareDate(toDateTime(stat->changed));
    }
    case MetadataAttribute::LastUsedDate:
        return compareDate(facts.lastUse());
    case MetadataAttribute::UserTags: {
        QList<QVariant> names;
        // Compares names without the colour part that may follow a line break in the stored text.
        for (const QString& text : facts.tagTexts())
            names << TagVocabulary::tagName(text);
        return compareAnyOf(names, node);
    }
    case MetadataAttribute::FSLabel: {
        QList<QVariant> numbers;
        for (const QString& text : facts.tagTexts()) {
            if (const std::optional<int> number = labelNumberOfTagText(text))
                numbers << qint64(*number);
        }
        return compareAnyOf(numbers, node);
    }
    case MetadataAttribute::StarRating:
        return compareValue(QVariant(facts.rating()), node);
    case MetadataAttribute::ContentType:
        return compareText(facts.type().identifier(), node);
    case MetadataAttribute::ContentTypeTree: {
        QList<QVariant> identifiers;
        for (const QString& identifier : facts.type().conformanceTree())
            identifiers << identifier;
        return compareAnyOf(identifiers, node);
    }
    case MetadataAttribute::Kind:
        return compareText(facts.type().localizedDescription(), node);
    case MetadataAttribute::NodeCount: {
        const std::optional<qint64> count = facts.nodeCount();
        // A missing count fails every comparison, so plain files do not match "count != 3" either.
        return count && compareValue(QVariant(*count), node);
    }
    case MetadataAttribute::Metadata:
        return compareAnyOf(listValues(facts.metadata(node.attributeName)), node);
    case MetadataAttribute::TextContent:
        // The bytes are tried first; just when they give no answer is the file's text converted
        // and compared in the general way.
        if (const std::optional<bool> holds = asciiTextHolds(facts.textBytes(), node))
            return *holds;
        return compareText(facts.textContent(), node);
    case MetadataAttribute::AnyText: {
        // Any of them: a negated comparison holds when none of them equals the text.
        QueryNode each = node;
        // Passing "not equal" on would hold as soon as one of the three differs. Equality is asked
        // instead and the answer turned round after the loop.
        const bool negated = node.comparison == QueryNode::Comparison::NotEqual;
        if (negated)
            each.comparison = QueryNode::Comparison::Equal;
        bool found = false;
        // The name comes first and the contents last, so a matching name or tag spares reading the
        // file.
        for (const MetadataAttribute attribute :
            {MetadataAttribute::FSName, MetadataAttribute::UserTags, MetadataAttribute::TextContent}) {
            each.attribute = attribute;
            if (evaluateAttribute(each, facts)) {
                found = true;
                break;
            }
        }
        return negated ? !found : found;
    }
    case MetadataAttribute::Unsupported:
        // An unknown attribute fails each comparison, "differs" included; a "not" around it
        // therefore holds.
        return false;
    }
    return false;
}

bool evaluate(const QueryNode& node, QueryFileFacts& facts)
{
    switch (node.kind) {
    case QueryNode::Kind::And:
        // Stops at the first child that fails, and "or" at the first that holds, which is why the
        // order of the children decides what gets read. An empty "and" is true, an empty "or"
        // false.
        return std::all_of(node.children.begin(), node.children.end(),
            [&](const QueryNode& child) { return evaluate(child, facts); });
    case QueryNode::Kind::Or:
        return std::any_of(node.children.begin(), node.children.end(),
            [&](const QueryNode& child) { return evaluate(child, facts); });
    case QueryNode::Kind::Not:
        // Only the first child is negated, and a "not" without children holds for nothing.
        return !node.children.empty() && !evaluate(node.children.front(), facts);
    case QueryNode::Kind::Compare:
        break;
    }
    return evaluateAttribute(node, facts);
}

bool namesMatch(const QueryNode& node, const QString& name)
{
    switch (node.kind) {
    case QueryNode::Kind::And:
        return std::all_of(node.children.begin(), node.children.end(),
            [&](const QueryNode& child) { return namesMatch(child, name); });
    case QueryNode::Kind::Or:
        return std::any_of(node.children.begin(), node.children.end(),
            [&](const QueryNode& child) { return namesMatch(child, name); });
    case QueryNode::Kind::Not:
        return !node.children.empty() && !namesMatch(node.children.front(), name);
    case QueryNode::Kind::Compare:
        break;
    }
    // With just a name at hand a comparison on any other attribute is false, and so true under a
    // "not".
    return node.attribute == MetadataAttribute::FSName && compareValue(QVariant(name), node);
}

// The same query with the cheapest terms of every and and or first, so that a name or a size decides
// before an attribute, a type or the contents are read.
QueryNode cheapestFirst(QueryNode node)
{
    // Children are ordered before their parent, so the whole tree is done in one pass.
    for (QueryNode& child : node.children)
        child = cheapestFirst(std::move(child));
    // The children of a "not" keep their places, since its first child is the one that is negated.
    // The stable sort keeps terms of equal cost in the order the query gave them.
    if (node.kind == QueryNode::Kind::And || node.kind == QueryNode::Kind::Or)
        std::stable_sort(node.children.begin(), node.children.end(),
            [](const QueryNode& a, const QueryNode& b) { return a.cost() < b.cost(); });
    return node;
}

// The xbel times carry microseconds; the date parser takes milliseconds.
QDateTime xbelTime(QStringView text)
{
    // "10:20:30.123456Z" becomes "10:20:30.123Z"; fractions of three digits or fewer do not match
    // and stay. A missing attribute arrives as an empty text and gives an invalid date.
    static const QRegularExpression longFraction(QStringLiteral("(\\.\\d{3})\\d+"));
    QString trimmed = text.toString();
    trimmed.replace(longFraction, QStringLiteral("\\1"));
    return QDateTime::fromString(trimmed, Qt::ISODateWithMs);
}

// Hands on the matches a little at a time: often enough to show the first ones soon, seldom enough
// that the listing is not read again for every match. Any walking thread may add.
class MatchBatcher
{
public:
    // The callback is kept by reference, so the function object passed in must outlive the
    // batcher.
    MatchBatcher(const TaskHandle& task, const std::function<void(const QList<QUrl>&)>& batch)
        : m_task(task)
        , m_batch(batch)
    {
        m_sinceFlush.start();
    }

    void add(const QStringList& paths)
    {
        // Returns before taking the lock, so folders without matches do not make the threads wait
        // for each other.
        if (paths.isEmpty())
            return;
        const std::lock_guard lock(m_mutex);
        // If the first match goes out at 0 ms, one at 30 ms waits, and one at 120 ms takes it
        // along.
        for (const QString& path : paths)
            m_pending << localFileURL(path);
        // The first matches at once, then at most every 100 ms: each batch makes the window read its
        // list again.
        if (!m_flushed || m_sinceFlush.elapsed() >= 100)
            flushLocked();
    }
    // Lets matches that wait go out when no new ones arrive, since add() looks at the clock only
    // when it is given some.
    void tick()
    {
        const std::lock_guard lock(m_mutex);
        if (!m_pending.isEmpty() && m_sinceFlush.elapsed() >= 100)
            flushLocked();
    }
    // Ignores the interval and belongs at the end of a search, when nothing else would send the
    // remainder.
    void flush()
    {
        const std::lock_guard lock(m_mutex);
        flushLocked();
    }

private:
    // The caller must hold m_mutex. The callback runs under it on whichever thread got here, so it
    // must not call back into the batcher: the mutex is not recursive.
    void flushLocked()
    {
        m_sinceFlush.restart();
        m_flushed = true;
        // After a cancellation nothing more is delivered, even if matches are waiting.
        if (m_pending.isEmpty() || m_task.isCancelled())
            return;
        // Under the lock: the batches arrive one at a time and in order.
        m_batch(std::exchange(m_pending, {}));
    }

    TaskHandle m_task;
    const std::function<void(const QList<QUrl>&)>& m_batch;
    std::mutex m_mutex;
    QList<QUrl> m_pending;
    QElapsedTimer m_sinceFlush;
    // Lets the very first matches skip the wait of 100 ms.
    bool m_flushed = false;
};

// Reads one folder: its matches go to the batcher, its subfolders on the same device to the pending
// ones.
void walkFolder(const QString& folder, uint64_t device, const QueryNode& query,
    const QHash<QString, QDateTime>& lastUse, const QSet<QString>& mountPoints,
    const MetadataQuery::WalkOptions& options, const TaskHandle& task, MatchBatcher& batcher,
    PendingFolders& pending)
{
    std::optional<DirectoryEnumerator> enumerator;
    try {
        enumerator.emplace(folder);
    } catch (const SystemError&) {
        // A folder that cannot be opened is left out of the walked ones too, as it is recorded
        // only after this point.
        return;
    }
    pending.addWalked(folder);
    // The root already ends in a slash; adding another would give "//etc", which matches neither
    // the mount points nor the last-use keys.
    const QString prefix = folder == u"/" ? folder : folder + u'/';
    QStringList matches;
    std::vector<std::pair<QString, uint64_t>> subfolders;
    while (!task.isCancelled()) {
        std::vector<DirectoryEntry> entries;
        try {
            entries = enumerator->nextBatch();
        } catch (const SystemError&) {
            // Ends this folder early but keeps what was found: matches of earlier batches are
            // handed on already, and the subfolders seen are still pushed below.
            break;
        }
        if (entries.empty())
            break;
        for (const DirectoryEntry& entry : entries) {
            if (task.isCancelled())
                break;
            // Hidden items are searched only when asked for; a link is found where it points, not
            // twice, unless links are asked for as items of their own.
            if ((entry.name.startsWith('.') && !options.hidden)
                || ((entry.type == DirectoryEntryType::SymbolicLink
                        || entry.type == DirectoryEntryType::Unknown)
                    && !options.links))
                continue;
            // Made anew for each entry and gone with it, so the pointers to the prefix and the
            // entry stay valid.
            QueryFileFacts facts(prefix, entry, enumerator->fd(), lastUse);
            if (evaluate(query, facts))
                matches << facts.path();
            // Just real folders go further. A link to a folder can match when links are asked for,
            // but it is not descended into.
            if (entry.type != DirectoryEntryType::Directory)
                continue;
            // Another file system mounted here is searched only as a scope of its own; a mount
            // point is not even looked at, since a dead server's would hang the look.
            if (mountPoints.contains(facts.path()))
                continue;
            try {
                // Compares with the device of the scope's root, which each subfolder inherits, so
                // the walk stays on one file system however deep it goes.
                if (statAttributesAt(enumerator->fd(), entry.name, false).device == device)
                    subfolders.emplace_back(facts.path(), device);
            } catch (const SystemError&) { }
        }
        // Handed on after every batch of entries, so a very large folder shows matches while it is
        // still being read.
        batcher.add(std::exchange(matches, {}));
    }
    // Pushed before walkFolder() returns, and so before the worker reports this folder done;
    // otherwise the store could look finished while subfolders are still to come.
    pending.push(std::move(subfolders));
    batcher.tick();
}

// Walks the scopes on several threads at once; answers the folders it went through.
QStringList walkScopes(const QStringList& scopes, const QueryNode& query,
    const QHash<QString, QDateTime>& lastUse, const TaskHandle& task, MatchBatcher& batcher,
    const MetadataQuery::WalkOptions& options = {})
{
    PendingFolders pending;
    std::vector<std::pair<QString, uint64_t>> roots;
    for (const QString& scope : scopes) {
        // Cleaning makes "/data/" and "/data" alike, as the paths built from the root are compared
        // with cleaned mount points and last-use keys.
        const QString root = QDir::cleanPath(scope);
        try {
            const FileAttributes facts = statAttributes(root, true);
            // A scope that is no folder or cannot be read is left out, and the others are still
            // searched.
            if (facts.isDirectory())
                roots.emplace_back(root, facts.device);
        } catch (const SystemError&) { }
    }
    QSet<QString> mountPoints;
    for (const MountEntry& mount : Volumes::shared().mounts())
        mountPoints.insert(QDir::cleanPath(mount.mountPoint));
    // A scope that is itself a mount point must not be skipped by the check in walkFolder(). Met
    // below another scope it still has to pass the device comparison there.
    for (const auto& root : roots)
        mountPoints.remove(root.first);
    pending.push(std::move(roots));
    // Ordered once, before the threads start; they share the result and just read it.
    const QueryNode ordered = cheapestFirst(query);
    // One core still gives 2 threads, and sixteen give 8.
    const int threadCount = std::clamp(QThread::idealThreadCount(), 2, 8);
    std::vector<std::thread> threads;
    threads.reserve(size_t(threadCount));
    for (int i = 0; i < threadCount; ++i) {
        // The lambda captures this function's variables by reference, which holds because the
        // threads are joined before those variables end.
        threads.emplace_back([&] {
            while (const std::optional<PendingFolders::Folder> folder = pending.next(task)) {
                walkFolder(folder->first, folder->second, ordered, lastUse, mountPoints, options, task,
                    batcher, pending);
                // Each folder taken is reported done exactly once, after its subfolders have been
                // pushed.
                pending.done();
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    return pending.walked();
}

} // namespace

bool nameMatches(const QueryNode& query, const QString& name)
{
    return namesMatch(query, name);
}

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

// True when no file without a last-use date can satisfy the query, so that the list of used files
// is enough to search. "used > d && name == n" qualifies; "used > d || name == n" does not, as the
// name alone may match.
bool QueryNode::needsLastUse() const
{
    switch (kind) {
    case Kind::Compare:
        return attribute == MetadataAttribute::LastUsedDate;
    case Kind::And:
        return std::any_of(
            children.begin(), children.end(), [](const QueryNode& child) { return child.needsLastUse(); });
    case Kind::Or:
        // all_of() is true for an empty list, hence the check that there are children.
        return !children.empty() && std::all_of(children.begin(), children.end(), [](const QueryNode& child) {
            return child.needsLastUse();
        });
    case Kind::Not:
        // A negated date comparison also holds for files without a date, and those are found only
        // by a walk.
        return false;
    }
    return false;
}

int QueryNode::cost() const
{
    // The enumerator's number is its rank, so the order in which MetadataAttribute declares its
    // values decides what is read first. Moving one changes the speed, not the matches.
    if (kind == Kind::Compare)
        return int(attribute);
    // A group is as dear as its dearest term, which may have to be read: children of 2 and 9 give
    // 9.
    int most = 0;
    for (const QueryNode& child : children)
        most = std::max(most, child.cost());
    return most;
}

MetadataAttribute metadataAttributeNamed(const QString& name)
{
    static const QHash<QString, MetadataAttribute> table {
        {QStringLiteral("kMDItemFSName"), MetadataAttribute::FSName},
        {QStringLiteral("kMDItemDisplayName"), MetadataAttribute::FSName},
        {QStringLiteral("kMDItemFSSize"), MetadataAttribute::FSSize},
        {QStringLiteral("kMDItemFSCreationDate"), MetadataAttribute::CreationDate},
        {QStringLiteral("kMDItemContentCreationDate"), MetadataAttribute::CreationDate},
        {QStringLiteral("kMDItemFSContentChangeDate"), MetadataAttribute::ContentChangeDate},
        {QStringLiteral("kMDItemContentModificationDate"), MetadataAttribute::ContentChangeDate},
        {QStringLiteral("kMDItemAttributeChangeDate"), MetadataAttribute::AttributeChangeDate},
        {QStringLiteral("kMDItemFSOwnerUserID"), MetadataAttribute::OwnerUserID},
        {QStringLiteral("kMDItemFSOwnerGroupID"), MetadataAttribute::OwnerGroupID},
        {QStringLiteral("kMDItemLastUsedDate"), MetadataAttribute::LastUsedDate},
        {QStringLiteral("kMDItemUserTags"), MetadataAttribute::UserTags},
        {QStringLiteral("kMDItemFSLabel"), MetadataAttribute::FSLabel},
        {QStringLiteral("kMDItemStarRating"), MetadataAttribute::StarRating},
        {QStringLiteral("kMDItemContentType"), MetadataAttribute::ContentType},
        {QStringLiteral("kMDItemContentTypeTree"), MetadataAttribute::ContentTypeTree},
        {QStringLiteral("kMDItemKind"), MetadataAttribute::Kind},
        {QStringLiteral("kMDItemFSNodeCount"), MetadataAttribute::NodeCount},
        {QStringLiteral("kMDItemTextContent"), MetadataAttribute::TextContent},
        {QStringLiteral("*"), MetadataAttribute::AnyText},
    };
    // The table goes first, so a name listed there is answered from the file's own facts even if
    // the media readers know it as well.
    const auto found = table.constFind(name);
    if (found != table.constEnd())
        return *found;
    // The pictures' and media's own attributes, read by the information readers.
    if (allAttributeKeys().contains(name))
        return MetadataAttribute::Metadata;
    return MetadataAttribute::Unsupported;
}

QString recentlyUsedFilePath()
{
    // The desktop's shared list in the user's data folder, on Linux "~/.local/share" unless
    // XDG_DATA_HOME says otherwise.
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
        + QStringLiteral("/recently-used.xbel");
}

QHash<QString, QDateTime> readRecentlyUsed(const QString& xbelPath)
{
    // Stays empty when the file is missing or unreadable, and then no last-use comparison holds.
    QHash<QString, QDateTime> used;
    QFile file(xbelPath);
    if (!file.open(QIODevice::ReadOnly))
        return used;
    QXmlStreamReader reader(&file);
    while (!reader.atEnd()) {
        if (reader.readNext() != QXmlStreamReader::StartElement || reader.name() != u"bookmark")
            continue;
        const QXmlStreamAttributes attributes = reader.attributes();
        const QUrl url(attributes.value(QLatin1String("href")).toString(), QUrl::StrictMode);
        // Bookmarks can name remote places, which have no local path to look up.
        if (!url.isValid() || !url.isLocalFile())
            continue;
        QDateTime last;
        // The latest of the three times counts, and those missing or unreadable are passed over.
        // An entry with none of them is left out below.
        for (const char* key : {"modified", "visited", "added"}) {
            const QDateTime time = xbelTime(attributes.value(QLatin1String(key)));
            if (time.isValid() && (!last.isValid() || time > last))
                last = time;
        }
        if (!last.isValid())
            continue;
        // Cleaned to the form in which a walk builds its paths, as the map is searched by exact
        // text.
        const QString path = QDir::cleanPath(localFilePath(url));
        const auto known = used.constFind(path);
        // If a path is listed twice, the later time is kept whatever the order in the file.
        if (known == used.constEnd() || *known < last)
            used.insert(path, last);
    }
    // A damaged file gives what was read before the damage.
    return used;
}

QStringList MetadataQuery::computerScopes()
{
    // Mounted file systems need entries of their own because a walk does not cross from one to the
    // next. The check for known points keeps "/" and places mounted over twice from being listed
    // again.
    QStringList scopes {QStringLiteral("/")};
    for (const MountEntry& mount : Volumes::shared().mounts()) {
        const QString point = QDir::cleanPath(mount.mountPoint);
        // The kernel's own trees are pseudo file systems, and so is what lives in memory.
        if (!Volumes::isPseudoFileSystem(mount.fileSystemType)
            && !Volumes::isNetworkFileSystem(mount.fileSystemType)
            && !mount.fileSystemType.startsWith(QLatin1String("fuse")) && !scopes.contains(point))
            scopes << point;
    }
    return scopes;
}

QStringList MetadataQuery::run(const QueryNode& query, const QStringList& scopes, const TaskHandle& task,
    const std::function<void(const QList<QUrl>&)>& batch, const WalkOptions& options)
{
    // Stays empty when the used files answer the query, as no folder is gone through then.
    QStringList walked;
    // Read for a walk too: an "or" may hold a last-use comparison without needing one for every
    // match.
    const QHash<QString, QDateTime> lastUse = readRecentlyUsed(recentlyUsedFilePath());
    MatchBatcher batcher(task, batch);
    if (query.needsLastUse()) {
        // Only a file the desktop lists as used can have a last-use date.
        std::vector<std::pair<QDateTime, QString>> candidates;
        candidates.reserve(size_t(lastUse.size()));
        for (auto it = lastUse.constBegin(); it != lastUse.constEnd(); ++it)
            candidates.emplace_back(it.value(), it.key());
        // Newest first, so that stopping at the limit keeps the most recently used matches.
        std::sort(candidates.begin(), candidates.end(),
            [](const auto& a, const auto& b) { return a.first > b.first; });
        QStringList roots;
        // The slash at the end keeps "/home/a" from taking in "/home/ab/x".
        for (const QString& scope : scopes)
            roots << (scope.endsWith(u'/') ? scope : scope + u'/');
        qsizetype found = 0;
        for (const auto& candidate : candidates) {
            const QString& path = candidate.second;
            // The limit counts matches, not candidates looked at.
            if (task.isCancelled() || found >= recentLimit)
                break;
            // Settled before the evaluation, so files outside the scopes are not read at all.
            const bool inScope = std::any_of(roots.begin(), roots.end(),
                [&](const QString& root) { return root == u"/" || path.startsWith(root); });
            QueryFileFacts facts(path, lastUse);
            // A file that is gone has no content change date, so it never matches.
            if (inScope && evaluate(query, facts)) {
                batcher.add({path});
                ++found;
            }
        }
    } else {
        walked = walkScopes(scopes, query, lastUse, task, batcher, options);
    }
    // By now the walking threads have ended, and what still waits for its interval goes out here.
    batcher.flush();
    return walked;
}

MetadataQuery::Recheck MetadataQuery::recheck(const QueryNode& query, const QStringList& paths,
    const QSet<QString>& knownFolders, const TaskHandle& task)
{
    Recheck answer;
    const QHash<QString, QDateTime> lastUse
        = query.needsLastUse() ? readRecentlyUsed(recentlyUsedFilePath()) : QHash<QString, QDateTime>();
    // A named function object, because the batcher just refers to it. During the walk below it
    // runs on the walking threads, one at a time under the batcher's lock, so `answer` needs no
    // lock of its own.
    const std::function<void(const QList<QUrl>&)> collect
        = [&answer](const QList<QUrl>& urls) { answer.matching += urls; };
    MatchBatcher batcher(task, collect);
    QStringList newFolders;
    for (const QString& path : paths) {
        // Paths after a cancellation land in neither list, so the answer is then incomplete.
        if (task.isCancelled())
            break;
        const qsizetype slash = path.lastIndexOf(u'/');
        struct stat facts
        {
        };
        // lstat() looks at the link itself. A path that is gone, hidden by its own name or a link
        // is reported as not matching without asking the query, so the caller can drop it from its
        // results.
        if (path.mid(slash + 1).startsWith(u'.') || ::lstat(encodedFileName(path).constData(), &facts) != 0
            || S_ISLNK(facts.st_mode)) {
            answer.notMatching << localFileURL(path);
            continue;
        }
        QueryFileFacts fileFacts(path, lastUse);
        if (evaluate(query, fileFacts))
            batcher.add({path});
        else
            answer.notMatching << localFileURL(path);
        // A folder already known gets just its own test above. One that is new may have arrived
        // with contents nobody has looked at, so it is walked below.
        if (S_ISDIR(facts.st_mode) && !knownFolders.contains(path))
            newFolders << path;
    }
    // The answer names the subfolders gone through as well, not just the new folders given.
    if (!newFolders.isEmpty())
        answer.newFolders = walkScopes(newFolders, query, lastUse, task, batcher);
    // Needed before returning: matches still waiting in the batcher are not yet in `answer`.
    batcher.flush();
    return answer;
}
