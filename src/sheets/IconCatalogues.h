#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// What the icon picker offers: symbol names, and emoji in nine fixed categories.
enum class IconType { symbol, emoji };

struct EmojiEntry
{
    QString character;
    QStringList names;
    QString category;
};

struct EmojiCategory
{
    QString name;
    QString icon;
    QList<EmojiEntry> emojis;
};

namespace IconCatalogues {

// The nine categories, empty, in the order of the category bar.
const QList<EmojiCategory>& standardEmojiCategories();

// A symbol list: one name per line (any line break), empty lines dropped, nothing else changed;
// none when the text is not UTF-8.
std::optional<QStringList> parseSymbolList(const QByteArray& utf8);

// The emoji catalogue: a JSON array of {"char", "names", "category"}, each required; entries of an
// unknown category are dropped. None when the document does not decode.
std::optional<QList<EmojiCategory>> parseEmojiCatalogue(const QByteArray& json);

// The symbols our symbol mapping knows.
QStringList loadSymbols();
// The catalogue built into the application; none when it is missing or malformed.
std::optional<QList<EmojiCategory>> loadEmojiCatalogue(
    const QString& path = QStringLiteral(":/catalogues/emoji.json"));

// Whether `text` is one user-perceived character whose first code point has the Emoji property.
bool isSingleEmoji(const QString& text);

} // namespace IconCatalogues
