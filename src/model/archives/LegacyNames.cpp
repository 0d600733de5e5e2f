/*
 * Turns archive entry names that are not UTF-8 into text by finding one code page that fits them
 * all. fromRawNames gathers such names, tries the candidates drawn from the user's languages and
 * region, and lets a recorded choice win over the guess. decodesAll and decodeName both rest on
 * decodeStrictly, which converts through iconv to UTF-8 and then checks that result strictly. The
 * recorded choices sit in one table for the whole process, and storedOverride and recordChoice
 * reach it under its lock.
 */
#include "model/archives/LegacyNames.h"

#include <QCoreApplication>
#include <QLocale>
#include <QMutex>
#include <QStringDecoder>

#include <cerrno>
#include <iconv.h>
#include <utility>
#include <vector>

namespace {

struct ChoiceTable
{
    QMutex lock;
    // Oldest first.
    std::vector<std::pair<QSet<QByteArray>, LegacyCodePage>> overrides;
};

ChoiceTable& choiceTable()
{
    // Built at the first call, which C++ guards against two threads arriving together.
    static ChoiceTable table;
    return table;
}

bool covers(const QSet<QByteArray>& recorded, const QSet<QByteArray>& names)
{
    // A subset test, with the sizes as a quick way out: {a, b, c} covers {a, b}, but {a, b} does
    // not cover {a, b, c}.
    return recorded.size() >= names.size() && recorded.contains(names);
}

} // namespace

namespace LegacyCodePages {

const char* iconvName(LegacyCodePage codePage)
{
    switch (codePage) {
    case LegacyCodePage::cp437:
        return "CP437";
    case LegacyCodePage::cp850:
        return "CP850";
    case LegacyCodePage::cp852:
        return "CP852";
    case LegacyCodePage::cp775:
        return "CP775";
    case LegacyCodePage::cp866:
        return "CP866";
    case LegacyCodePage::cp737:
        return "CP737";
    case LegacyCodePage::cp857:
        return "CP857";
    case LegacyCodePage::cp862:
        return "CP862";
    case LegacyCodePage::cp874:
        return "CP874";
    case LegacyCodePage::cp932:
        return "CP932";
    case LegacyCodePage::gb18030:
        return "GB18030";
    case LegacyCodePage::big5Hkscs:
        return "BIG5-HKSCS";
    case LegacyCodePage::cp949:
        return "CP949";
    }
    // Reached only by a value that is no enumerator. The switch has no default, so a compiler that
    // checks enum switches can point out a code page added without its name.
    return "CP437";
}

QString displayName(LegacyCodePage codePage)
{
    // Translated at each call rather than kept, so a label follows the translator installed at
    // that moment.
    const auto text = [](const char* source) { return QCoreApplication::translate("LegacyNames", source); };
    switch (codePage) {
    case LegacyCodePage::cp437:
        return text("DOS Latin US (CP437)");
    case LegacyCodePage::cp850:
        return text("DOS Latin 1 (CP850)");
    case LegacyCodePage::cp852:
        return text("DOS Latin 2 (CP852)");
    case LegacyCodePage::cp775:
        return text("DOS Baltic Rim (CP775)");
    case LegacyCodePage::cp866:
        return text("DOS Russian (CP866)");
    case LegacyCodePage::cp737:
        return text("DOS Greek (CP737)");
    case LegacyCodePage::cp857:
        return text("DOS Turkish (CP857)");
    case LegacyCodePage::cp862:
        return text("DOS Hebrew (CP862)");
    case LegacyCodePage::cp874:
        return text("DOS Thai (CP874)");
    case LegacyCodePage::cp932:
        return text("Japanese (Shift JIS, CP932)");
    case LegacyCodePage::gb18030:
        return text("Simplified Chinese (GB 18030)");
    case LegacyCodePage::big5Hkscs:
        return text("Traditional Chinese (Big5-HKSCS)");
    case LegacyCodePage::cp949:
        return text("Korean (CP949)");
    }
    return {};
}

std::optional<QString> decodeStrictly(const QByteArray& bytes, LegacyCodePage codePage)
{
    // Empty bytes are valid in any code page, so no converter is opened for them.
    if (bytes.isEmpty())
        return QString();
    const iconv_t converter = ::iconv_open("UTF-8", iconvName(codePage));
    // A code page this iconv does not offer counts as one that does not decode, so a guess passes
    // on to the next candidate.
    if (converter == iconv_t(-1))
        return std::nullopt;
    // iconv takes a pointer to non-const input, so it works on a copy.
    QByteArray input = bytes;
    // No code page here turns one byte into more than four bytes of UTF-8.
    QByteArray output(bytes.size() * 4 + 4, Qt::Uninitialized);
    char* in = input.data();
    size_t inLeft = size_t(input.size());
    char* out = output.data();
    size_t outLeft = size_t(output.size());
    // iconv moves `out` forward as it writes, so its distance from the start of the buffer is the
    // length kept below. Three bytes of input get a buffer of 3 * 4 + 4 = 16.
    const size_t converted = ::iconv(converter, &in, &inLeft, &out, &outLeft);
    // A trailing partial sequence is invalid too.
    const bool complete = converted != size_t(-1) && inLeft == 0
        && ::iconv(converter, nullptr, nullptr, &out, &outLeft) != size_t(-1);
    ::iconv_close(converter);
    if (!complete)
        return std::nullopt;
    output.truncate(qsizetype(out - output.data()));
    return decodeUtf8Strictly(output);
}

std::optional<QString> decodeUtf8Strictly(const QByteArray& bytes)
{
    // Stateless makes a sequence cut off at the end an error; otherwise the decoder would hold it
    // back for a next call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // decode() converts only when its result is turned into a QString, so the text has to be made
    // before hasError() is asked.
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

} // namespace LegacyCodePages

const QList<LegacyCodePage>& LegacyNames::selectableEncodings()
{
    static const QList<LegacyCodePage> encodings {LegacyCodePage::cp437, LegacyCodePage::cp850,
        LegacyCodePage::cp852, LegacyCodePage::cp775, LegacyCodePage::cp866, LegacyCodePage::cp737,
        LegacyCodePage::cp857, LegacyCodePage::cp862, LegacyCodePage::cp874, LegacyCodePage::cp932,
        LegacyCodePage::gb18030, LegacyCodePage::big5Hkscs, LegacyCodePage::cp949};
    return encodings;
}

std::optional<LegacyNames> LegacyNames::fromRawNames(const QList<QByteArray>& rawNames)
{
    return fromRawNames(rawNames, candidateEncodings());
}

std::optional<LegacyNames> LegacyNames::fromRawNames(
    const QList<QByteArray>& rawNames, const QList<LegacyCodePage>& candidates)
{
    LegacyNames result;
    // UTF-8 names say nothing about the code page and are left out; the set also folds repeated
    // names into one.
    for (const QByteArray& raw : rawNames) {
        if (!LegacyCodePages::decodeUtf8Strictly(raw))
            result.names.insert(raw);
    }
    if (result.names.isEmpty())
        return std::nullopt;
    result.automaticEncoding = defaultEncoding;
    // The first candidate that decodes all the names wins, so their order decides between code
    // pages that would both fit. When none does, the default set above stays.
    for (const LegacyCodePage candidate : candidates) {
        if (result.decodesAll(candidate)) {
            result.automaticEncoding = candidate;
            break;
        }
    }
    const std::optional<LegacyCodePage> chosen = storedOverride(result.names);
    result.encoding = chosen.value_or(result.automaticEncoding);
    result.isOverridden = chosen.has_value();
    return result;
}

std::optional<LegacyCodePage> LegacyNames::codePage(const QString& languageIdentifier)
{
    // Both separators are accepted: "zh_TW" becomes "zh-TW" and then the parts "zh" and "TW".
    const QStringList parts = QString(languageIdentifier).replace(u'_', u'-').split(u'-', Qt::SkipEmptyParts);
    if (parts.isEmpty())
        return std::nullopt;
    const QString language = parts.first().toLower();
    QString script;
    QString region;
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QString& part = parts[i];
        // A script has four letters and comes before the region; parts of other lengths, or a
        // second region, are passed over.
        if (part.size() == 4 && script.isEmpty() && region.isEmpty())
            script = part.left(1).toUpper() + part.mid(1).toLower();
        else if ((part.size() == 2 || part.size() == 3) && region.isEmpty())
            region = part.toUpper();
    }
    using P = LegacyCodePage;
    if (language == u"zh") {
        // The script outranks the region: "zh-Hans-HK" gives gb18030, though "zh-HK" gives
        // big5Hkscs.
        if (!script.isEmpty())
            return script == u"Hant" ? P::big5Hkscs : P::gb18030;
        return region == u"TW" || region == u"HK" || region == u"MO" ? P::big5Hkscs : P::gb18030;
    }
    // For these the language alone decides: "pt-BR" is looked up as "pt" and gives cp850. A
    // language not listed, such as "en", suggests nothing.
    static const QList<std::pair<QStringList, LegacyCodePage>> byLanguage {
        {{"ja"}, P::cp932},
        {{"ko"}, P::cp949},
        {{"ru", "uk", "be", "bg", "kk"}, P::cp866},
        {{"el"}, P::cp737},
        {{"tr"}, P::cp857},
        {{"he"}, P::cp862},
        {{"th"}, P::cp874},
        {{"lt", "lv", "et"}, P::cp775},
        {{"pl", "cs", "sk", "hu", "sl", "hr", "ro"}, P::cp852},
        {{"de", "fr", "es", "it", "pt", "nl", "ca", "sv", "nb", "da", "fi"}, P::cp850},
    };
    for (const auto& [languages, codePage] : byLanguage) {
        if (languages.contains(language))
            return codePage;
    }
    return std::nullopt;
}

QList<LegacyCodePage> LegacyNames::candidateEncodings(const QStringList& languages, const QString& region)
{
    QList<LegacyCodePage> result;
    const auto add = [&](LegacyCodePage codePage) {
        // A code page found again keeps its first place: languages "ja-JP" and "en-US" with region
        // "JP" give cp932 once.
        if (!result.contains(codePage))
            result.append(codePage);
    };
    for (const QString& language : languages) {
        if (const std::optional<LegacyCodePage> found = codePage(language))
            add(*found);
    }
    const QString upper = region.toUpper();
    if (upper == u"CN" || upper == u"SG")
        add(LegacyCodePage::gb18030);
    else if (upper == u"TW" || upper == u"HK" || upper == u"MO")
        add(LegacyCodePage::big5Hkscs);
    else if (upper == u"JP")
        add(LegacyCodePage::cp932);
    else if (upper == u"KR")
        add(LegacyCodePage::cp949);
    return result;
}

QList<LegacyCodePage> LegacyNames::candidateEncodings()
{
    const QLocale system = QLocale::system();
    return candidateEncodings(system.uiLanguages(), QLocale::territoryToCode(system.territory()));
}

std::optional<LegacyCodePage> LegacyNames::storedOverride(const QSet<QByteArray>& names)
{
    ChoiceTable& table = choiceTable();
    const QMutexLocker locker(&table.lock);
    // recordChoice appends, so walking backwards meets the newest choice first.
    for (auto pair = table.overrides.rbegin(); pair != table.overrides.rend(); ++pair) {
        if (covers(pair->first, names))
            return pair->second;
    }
    return std::nullopt;
}

void LegacyNames::recordChoice(std::optional<LegacyCodePage> codePage, const QSet<QByteArray>& names)
{
    ChoiceTable& table = choiceTable();
    const QMutexLocker locker(&table.lock);
    // Entries for exactly these names or for a larger set go; one for only part of them stays.
    // This keeps repeated choices for one archive from piling up.
    std::erase_if(table.overrides, [&](const auto& pair) { return covers(pair.first, names); });
    if (codePage)
        table.overrides.emplace_back(names, *codePage);
}

bool LegacyNames::decodesAll(LegacyCodePage codePage) const
{
    // A single name that fails rules the code page out. An empty set would pass, but fromRawNames
    // returns before asking with one.
    for (const QByteArray& name : names) {
        if (!LegacyCodePages::decodeStrictly(name, codePage))
            return false;
    }
    return true;
}

QString LegacyNames::decodeName(const QByteArray& raw, const std::optional<LegacyNames>& legacy)
{
    if (std::optional<QString> text = LegacyCodePages::decodeUtf8Strictly(raw))
        return *text;
    // The code page in force need not fit each name: it may be the user's choice, or the default
    // left when no candidate fitted. Hence the further attempts below.
    if (std::optional<QString> text
        = LegacyCodePages::decodeStrictly(raw, legacy ? legacy->encoding : defaultEncoding))
        return *text;
    if (std::optional<QString> text = LegacyCodePages::decodeStrictly(raw, defaultEncoding))
        return *text;
    return QString::fromUtf8(raw);
}
