// Reading and writing an item's tags, star rating and comment.
#include "model/files/FileItem.h"

#include "model/files/TagVocabulary.h"

#include "platform/Diagnostics.h"
#include "platform/ExtendedAttributes.h"
#include "platform/FileSystem.h"
#include "platform/PropertyList.h"
#include "platform/SystemError.h"

#include <QFileInfo>

#include <cstdio>

namespace {

// The attribute's bytes; none when it is missing or cannot be read.
std::optional<QByteArray> readAttribute(const QString& path, const QString& name)
{
    try {
        return ExtendedAttributes::get(path, name);
    } catch (const SystemError&) {
        return std::nullopt;
    }
}

// The attributes hold small property lists: an integer, a string. Anything else reads as no value.
std::optional<qint64> decodeInteger(const QByteArray& bytes)
{
    const std::optional<QVariant> root = PropertyList::parse(bytes);
    if (!root || root->typeId() != QMetaType::LongLong)
        return std::nullopt;
    return root->toLongLong();
}

std::optional<QString> decodeString(const QByteArray& bytes)
{
    const std::optional<QVariant> root = PropertyList::parse(bytes);
    if (!root || root->typeId() != QMetaType::QString)
        return std::nullopt;
    return root->toString();
}

// The binary property list of a value; a SystemError when a text cannot be stored (it holds a NUL).
QByteArray encoded(const QVariant& value, const QString& path)
{
    if (std::optional<QByteArray> bytes = PropertyList::serialize(value))
        return *bytes;
    throw SystemError::posix(EINVAL, QStringLiteral("setxattr"), path);
}

} // namespace

QString FileItem::attributePath() const
{
    const QString own = path();
    if (!isSymlink)
        return own;
    const QString target = canonicalFilePath(own);
    return target.isEmpty() ? own : target;
}

std::optional<DecodedTags> FileItem::loadTags() const
{
    if (actualized || isOnIDevice)
        return std::nullopt;
    std::optional<QStringList> list;
    try {
        list = readTagList(attributePath());
    } catch (const SystemError&) {
        return std::nullopt;
    }
    if (!list)
        return std::nullopt;
    return TagVocabulary::decodeTagList(*list);
}

bool FileItem::readTags()
{
    const std::optional<DecodedTags> decoded = loadTags();
    if (!decoded)
        return false;
    setTagValues(*decoded);
    return !decoded->tags.isEmpty();
}

bool FileItem::readStarRating()
{
    if (starRating != 0 && actualized)
        return false;
    if (isOnIDevice)
        return false;
    int rating = 0;
    if (const std::optional<QByteArray> bytes = readAttribute(attributePath(), starRatingAttributeName)) {
        const std::optional<qint64> value = decodeInteger(*bytes);
        if (value && *value >= INT_MIN && *value <= INT_MAX)
            rating = int(*value);
    }
    // Another program's rating, where it set one, is the one in force.
    if (const std::optional<QByteArray> desktop = readAttribute(attributePath(), desktopRatingAttributeName))
        if (const std::optional<int> stars = starsOfDesktopRating(*desktop))
            rating = *stars;
    const bool changed = rating != starRating;
    starRating = rating;
    return changed;
}

bool FileItem::readFinderComment()
{
    if (!finderComment().isEmpty() && actualized)
        return false;
    if (isOnIDevice)
        return false;
    const std::optional<QByteArray> bytes = readAttribute(attributePath(), finderCommentAttributeName);
    // Another program's comment, where it wrote one, is the one in force.
    const std::optional<QByteArray> desktop = readAttribute(attributePath(), desktopCommentAttributeName);
    if (!bytes && !desktop)
        return false;
    const QString comment = desktop && desktop->size() <= TagVocabulary::maximumTagAttributeBytes
        ? QString::fromUtf8(*desktop)
        : decodeString(bytes.value_or(QByteArray())).value_or(QString());
    const bool changed = comment != finderComment();
    setFinderComment(comment);
    return changed;
}

// --- writing -----------------------------------------------------------------------------------------

namespace {

// The tag list as it stands on disk, so that texts this application does not decode (a user tag
// with a line break, a colour name of another language) are written back exactly as they were.
// Without a readable attribute, the record's own tags.
QStringList currentTagList(const QString& path, const QStringList& recordTags)
{
    try {
        if (std::optional<QStringList> list = readTagList(path))
            return *list;
    } catch (const SystemError&) {
        // Unreadable: the record's own tags.
    }
    return recordTags;
}

bool isColourText(const QString& text)
{
    const std::optional<int> number = TagVocabulary::colorNumberOfTagText(text);
    return number && *number != 0;
}

} // namespace

bool FileItem::setColorTagNumbers(const QList<int>& numbers)
{
    if (isOnIDevice)
        return false;
    const QString target = attributePath();
    const QStringList current = currentTagList(target, tags());

    // The colour texts already there, by number, and everything else in its order.
    QMap<int, QStringList> colourTexts;
    QStringList others;
    for (const QString& text : current) {
        if (isColourText(text))
            colourTexts[*TagVocabulary::colorNumberOfTagText(text)].append(text);
        else
            others.append(text);
    }
    QStringList list;
    QList<int> written;
    const QStringList& labelTexts = TagVocabulary::labelTagTexts();
    for (int number : numbers) {
        if (number < 0 || number >= labelTexts.size() || written.contains(number))
            continue;
        written.append(number);
        const QStringList kept = colourTexts.value(number);
        if (!kept.isEmpty())
            list += kept;
        else if (!others.contains(labelTexts[number]))
            list.append(labelTexts[number]);
    }
    list += others;

    try {
        writeTagList(target, list);
    } catch (const SystemError& error) {
        writeDiagnostic(QStringLiteral("Error when setting the label number: ") + error.description());
        return false;
    }
    setTagValues(TagVocabulary::decodeTagList(list));
    return true;
}

bool FileItem::setTextTags(const QStringList& tags)
{
    if (isOnIDevice)
        return false;
    const QString target = attributePath();
    const QStringList current = currentTagList(target, FileItem::tags());

    QStringList list;
    // Plain tags of ours that stand for an undecoded text on disk, by name.
    QMultiHash<QString, QString> undecoded;
    for (const QString& text : current) {
        if (isColourText(text))
            list.append(text);
        else if (TagVocabulary::hasLineBreak(text))
            undecoded.insert(TagVocabulary::tagName(text), text);
    }
    for (const QString& tag : tags) {
        if (TagVocabulary::hasLineBreak(tag))
            continue;
        const auto found = undecoded.find(tag);
        if (found != undecoded.end()) {
            list.append(found.value());
            undecoded.erase(found);
        } else {
            list.append(tag);
        }
    }

    try {
        writeTagList(target, list);
    } catch (const SystemError& error) {
        writeDiagnostic(QStringLiteral("Error when setting text tags: ") + error.description());
        return false;
    }
    setTagValues(TagVocabulary::decodeTagList(list));
    return true;
}

bool FileItem::setStarRating(int rating)
{
    if (isOnIDevice)
        return false;
    const QString target = attributePath();
    try {
        if (rating == 0) {
            const bool ours = ExtendedAttributes::remove(target, starRatingAttributeName);
            const bool desktop = ExtendedAttributes::remove(target, desktopRatingAttributeName);
            if (!ours && !desktop)
                throw SystemError::posix(ENODATA, QStringLiteral("removexattr"), target);
        } else {
            ExtendedAttributes::set(target, starRatingAttributeName, encoded(qint64(rating), target));
            ExtendedAttributes::set(target, desktopRatingAttributeName, QByteArray::number(qBound(0, rating, 5) * 2));
        }
    } catch (const SystemError& error) {
        writeDiagnostic(QStringLiteral("Error when setting star rating: ") + error.description());
        return false;
    }
    starRating = rating;
    return true;
}
