#pragma once

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

// The code pages old zip and tar tools stored entry names in without saying so.
enum class LegacyCodePage {
    cp437,
    cp850,
    cp852,
    cp775,
    cp866,
    cp737,
    cp857,
    cp862,
    cp874,
    cp932,
    gb18030,
    big5Hkscs,
    cp949,
};

namespace LegacyCodePages {

// The name iconv knows it by.
const char* iconvName(LegacyCodePage codePage);
// Its label in menus ("DOS Russian (CP866)").
QString displayName(LegacyCodePage codePage);
// The bytes as text when every byte sequence is valid and mapped in the code page; none otherwise.
// Any thread.
std::optional<QString> decodeStrictly(const QByteArray& bytes, LegacyCodePage codePage);
// The bytes when they are valid UTF-8 (ASCII always is).
std::optional<QString> decodeUtf8Strictly(const QByteArray& bytes);

} // namespace LegacyCodePages

// The entry names of one zip or tar archive that are not UTF-8, the code page guessed for them from
// the user's languages and region, and the one in force: the user's choice for these names when one
// was made during this run, else the guess. A value: made once per opened archive, never changed.
struct LegacyNames
{
    QSet<QByteArray> names;
    LegacyCodePage encoding = LegacyCodePage::cp437;
    LegacyCodePage automaticEncoding = LegacyCodePage::cp437;
    bool isOverridden = false;

    static constexpr LegacyCodePage defaultEncoding = LegacyCodePage::cp437;
    // Offered for a choice by hand, in menu order.
    static const QList<LegacyCodePage>& selectableEncodings();

    // None when every name is UTF-8 (or there is none). Any thread.
    static std::optional<LegacyNames> fromRawNames(const QList<QByteArray>& rawNames);
    // The same with the candidates given rather than read from the user's settings.
    static std::optional<LegacyNames> fromRawNames(
        const QList<QByteArray>& rawNames, const QList<LegacyCodePage>& candidates);

    // The code page a language identifier ("ru", "zh-Hant", "zh_TW", "pt-BR") suggests, or none.
    static std::optional<LegacyCodePage> codePage(const QString& languageIdentifier);
    // The code pages to try, in order: those of the preferred languages, then the region's; each once.
    static QList<LegacyCodePage> candidateEncodings(const QStringList& languages, const QString& region);
    // The same from the system: QLocale's interface languages and territory.
    static QList<LegacyCodePage> candidateEncodings();

    // The user's choice recorded for a set of names that holds all of these, the newest first.
    static std::optional<LegacyCodePage> storedOverride(const QSet<QByteArray>& names);
    // Records the code page for these names for the rest of the run, or with none forgets any choice
    // covering them. Archives opened afterwards carry it. Any thread.
    static void recordChoice(std::optional<LegacyCodePage> codePage, const QSet<QByteArray>& names);

    // Whether every name decodes in the code page.
    bool decodesAll(LegacyCodePage codePage) const;

    // A stored name as text: UTF-8 when it is, else the code page in force, else CP437, else UTF-8
    // with replacement characters. With no legacy names, the default code page stands in.
    static QString decodeName(const QByteArray& raw, const std::optional<LegacyNames>& legacy);
};
