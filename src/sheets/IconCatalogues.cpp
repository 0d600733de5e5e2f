/*
 * Turns raw bytes into the lists an icon picker shows, and tells whether a text is a single emoji.
 * The parsers work on bytes alone and give either a complete result or none, so a caller can keep
 * what it had. Emoji entries are grouped by category name and then placed into a copy of the fixed
 * category list, which sets the order and drops the rest.
 */
#include "sheets/IconCatalogues.h"

#include "platform/ThemeIcons.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringDecoder>

#include <unicode/brkiter.h>
#include <unicode/uchar.h>

#include <memory>

namespace IconCatalogues {

// The names are also the keys by which parseEmojiCatalogue() finds its entries, so they must equal
// the catalogue's category strings exactly. U+FE0F asks for the emoji picture of a character that
// also has a text form.
const QList<EmojiCategory>& standardEmojiCategories()
{
    static const QList<EmojiCategory> categories {
        {QStringLiteral("Smileys & Emotion"), QStringLiteral("\U0001F600"), {}},
        {QStringLiteral("People & Body"), QStringLiteral("\U0001F44B"), {}},
        {QStringLiteral("Animals & Nature"), QStringLiteral("\U0001F436"), {}},
        {QStringLiteral("Food & Drink"), QStringLiteral("\U0001F34E"), {}},
        {QStringLiteral("Travel & Places"), QStringLiteral("\u2708\uFE0F"), {}},
        {QStringLiteral("Activities"), QStringLiteral("\u26BD\uFE0F"), {}},
        {QStringLiteral("Objects"), QStringLiteral("\U0001F4BB"), {}},
        {QStringLiteral("Symbols"), QStringLiteral("\U0001F523"), {}},
        {QStringLiteral("Flags"), QStringLiteral("\U0001F6A9"), {}},
    };
    return categories;
}

std::optional<QStringList> parseSymbolList(const QByteArray& utf8)
{
    // Stateless makes a sequence cut off at the end of the data an error, instead of holding it
    // back for a next call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder(utf8);
    // Decoding happens on the conversion to QString above, so the error can only be asked for
    // after it.
    if (decoder.hasError())
        return std::nullopt;
    QStringList names;
    QString current;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // CR LF counts as two breaks, and the second finds `current` empty: "a\r\n\nb" gives a and
        // b. A line of spaces is not empty and stays.
        if ((u >= 0x0A && u <= 0x0D) || u == 0x85 || u == 0x2028 || u == 0x2029) {
            if (!current.isEmpty())
                names.append(current);
            current.clear();
        } else {
            current.append(c);
        }
    }
    // The last name may have no line break after it.
    if (!current.isEmpty())
        names.append(current);
    return names;
}

std::optional<QList<EmojiCategory>> parseEmojiCatalogue(const QByteArray& json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return std::nullopt;
    QHash<QString, QList<EmojiEntry>> grouped;
    for (const QJsonValue& value : document.array()) {
        // A value that is no object gives an empty one here, and a missing key gives an undefined
        // value; the check below refuses both.
        const QJsonObject object = value.toObject();
        const QJsonValue character = object.value(QLatin1String("char"));
        const QJsonValue names = object.value(QLatin1String("names"));
        const QJsonValue category = object.value(QLatin1String("category"));
        // One malformed entry spoils the whole catalogue, as a decoder of the whole list would.
        if (!value.isObject() || !character.isString() || !names.isArray() || !category.isString())
            return std::nullopt;
        EmojiEntry entry {character.toString(), {}, category.toString()};
        for (const QJsonValue& name : names.toArray()) {
            if (!name.isString())
                return std::nullopt;
            entry.names.append(name.toString());
        }
        // Appending keeps the catalogue's order within a category.
        grouped[entry.category].append(entry);
    }
    // Works on a copy, so the shared list stays empty. A category without entries keeps an empty
    // list, and an empty array gives nine empty categories, not none.
    QList<EmojiCategory> categories = standardEmojiCategories();
    for (EmojiCategory& category : categories)
        category.emojis = grouped.value(category.name);
    return categories;
}

QStringList loadSymbols()
{
    return ThemeIcons::knownSymbols();
}

std::optional<QList<EmojiCategory>> loadEmojiCatalogue(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return parseEmojiCatalogue(file.readAll());
}

bool isSingleEmoji(const QString& text)
{
    if (text.isEmpty())
        return false;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> characters(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status))
        return false;
    const icu::UnicodeString unicode(reinterpret_cast<const UChar*>(text.utf16()), int32_t(text.size()));
    characters->setText(unicode);
    characters->first();
    // The first boundary after the start must be the end of the text, both counted in UTF-16
    // units: "ab" breaks at 1 of 2 and fails, while U+1F600 breaks at 2 of 2.
    if (characters->next() != unicode.length())
        return false;
    // char32At() joins a surrogate pair, so the property is asked of the whole code point and not
    // of half of it.
    return u_hasBinaryProperty(unicode.char32At(0), UCHAR_EMOJI);
}

} // namespace IconCatalogues
