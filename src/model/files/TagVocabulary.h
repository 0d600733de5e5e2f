#pragma once

#include <QByteArray>
#include <QColor>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>

struct DecodedTags;

// The names, colours and tag texts of the eight colour labels (0 = no colour, 1 to 7 the colours),
// the names of the seven colours in many languages, and the tag names known to the application.
// Built on first use and fixed afterwards, except allTagNames. Any thread, unless said otherwise.
namespace TagVocabulary {

const QStringList& labelNames();
const QList<QColor>& labelColors();
// 0 → the name of label 0; n → the label name, a line feed and the digit n.
const QStringList& labelTagTexts();
const std::array<QStringList, 8>& colorNamesByNumber();
// "1" to "7" → the colour of that label.
const QHash<QString, QColor>& tagColorByNumberText();
// Plain tags seen by the tag search, sorted; main thread only.
QStringList& allTagNames();

// The label number a tag text stands for: its first line looked up among the label names, then among
// the colour names. None for a plain tag and for an unknown name.
std::optional<int> colorNumberOfTagText(const QString& text);
// The label number a tag name (a text without its line break) stands for, looked up the same way.
std::optional<int> colorNumberOfTagName(const QString& name);
// The text cut at its first line break.
QString tagName(const QString& text);
bool hasLineBreak(const QString& text);

// Tag attributes arrive with downloaded and extracted files, so what one item's tags may hold is
// bounded: a larger attribute is not read, tags past the count and longer texts are dropped.
constexpr qsizetype maximumTagAttributeBytes = 256 * 1024;
constexpr qsizetype maximumTagCount = 100;
constexpr qsizetype maximumTagLength = 255;

// At most maximumTagCount of `texts`, in order, leaving out those longer than maximumTagLength; a
// diagnostic line from `reader` tells what was dropped.
QStringList boundedTags(const QStringList& texts, const char* reader);

// The tag attribute's list decoded: colour tags recognised once per colour, unknown colour tags shown
// as plain tags of their name. An empty list gives empty values.
DecodedTags decodeTagList(const QStringList& list);

// The tag attribute's list: the root array of a property list (binary or XML), read through the
// parser that refuses hostile lists and bounded as above; none when it is not an array of texts or
// is larger than maximumTagAttributeBytes.
std::optional<QStringList> decodeStringArray(const QByteArray& bytes);

} // namespace TagVocabulary

// The tag attribute's bytes: the colour tag texts of `numbers`, then those of `tags` without a line
// break, as a binary property list.
QByteArray userTagsAttributeData(const QList<int>& numbers, const QStringList& tags);

// The attribute names, without the user namespace prefix the platform adds.
inline const QString userTagsAttributeName = QStringLiteral("com.apple.metadata:_kMDItemUserTags");
// The freedesktop attribute other file managers and desktop search read and write: tag names,
// comma-separated. Written beside the tag attribute, which stays the one of record.
inline const QString desktopTagsAttributeName = QStringLiteral("xdg.tags");

// The desktop attribute's value for a tag list: each tag's name once, in order, comma-separated. A
// name holding a comma cannot be told apart there and is left out.
QByteArray desktopTagsData(const QStringList& tagTexts);
// The tag list in force, from the tag attribute's list and the desktop attribute's value: the
// record's list, unless the desktop attribute names other tags (another program changed it); then
// the desktop's names in their order, each as the record's text of that name where it has one, as
// its label's text for a colour name, else as a plain tag. None when neither is there.
std::optional<QStringList> tagListInForce(
    const std::optional<QStringList>& record, const std::optional<QByteArray>& desktop);
// Both attributes of the item, decoded and combined as above. Throws SystemError as the attribute
// reads do.
std::optional<QStringList> readTagList(const QString& path);
// Writes the tag attribute and the desktop one (removed for an empty list). Throws SystemError.
void writeTagList(const QString& path, const QStringList& list);
inline const QString starRatingAttributeName = QStringLiteral("com.apple.metadata:kMDItemStarRating");
inline const QString finderCommentAttributeName = QStringLiteral("com.apple.metadata:kMDItemFinderComment");
// The freedesktop comment and the rating desktop search keeps (0 to 10, two for each star, as text),
// which other file managers read and write; written beside ours, and in force where they differ.
inline const QString desktopCommentAttributeName = QStringLiteral("xdg.comment");
inline const QString desktopRatingAttributeName = QStringLiteral("baloo.rating");

// The stars (0 to 5) of a desktop rating's text; a half star counts as a whole one. None when the
// text is no rating.
std::optional<int> starsOfDesktopRating(const QByteArray& text);
