/*
 * Translates between the tag texts kept in a file's extended attributes, the eight numbered colour
 * labels and the plain names other programs read. The fixed tables share one index, the label
 * number, and build on one another: the tag texts and the number-to-colour map come from the label
 * names and colours. Reading goes from attribute bytes through size, type and count checks to a
 * list of texts, is then reconciled with the desktop attribute, and can be split into colours and
 * plain tags by decodeTagList. Writing goes the other way and derives the desktop value from the
 * same list, so a later read finds the two in agreement.
 */
#include "model/files/TagVocabulary.h"

#include "model/files/FileItem.h"
#include "platform/Diagnostics.h"
#include "platform/ExtendedAttributes.h"
#include "platform/PropertyList.h"
#include "platform/SystemError.h"

#include <QCoreApplication>
#include <QSet>

namespace {

QStringList names(std::initializer_list<const char*> list)
{
    QStringList result;
    for (const char* name : list)
        result.append(QString::fromUtf8(name));
    return result;
}

// Line feed, carriage return and the other Unicode line and paragraph separators.
bool isLineBreak(QChar c)
{
    const char16_t u = c.unicode();
    return u == 0x0A || u == 0x0B || u == 0x0C || u == 0x0D || u == 0x85 || u == 0x2028 || u == 0x2029;
}

} // namespace

namespace TagVocabulary {

// The position in the list is the label number, so the order must match labelColors and
// colorNamesByNumber. The translation happens once, on the first call: a translator installed
// after that changes neither these names nor the tag texts built from them.
const QStringList& labelNames()
{
    // Linux has no system labels: a fixed table, translated like any other text.
    static const QStringList table = [] {
        QStringList list;
        for (const char* name : {"None", "Gray", "Green", "Purple", "Blue", "Yellow", "Red", "Orange"})
            list.append(QCoreApplication::translate("TagVocabulary", name));
        return list;
    }();
    return table;
}

const QList<QColor>& labelColors()
{
    // Entry 0 is an invalid QColor, which stands for no colour.
    static const QList<QColor> table {QColor(), QColor(142, 142, 147), QColor(52, 199, 89),
        QColor(175, 82, 222), QColor(0, 122, 255), QColor(255, 204, 0), QColor(255, 59, 48),
        QColor(255, 149, 0)};
    return table;
}

const QStringList& labelTagTexts()
{
    // Label 0 gets its bare name, without a line feed, so its text reads back as a plain tag. With
    // untranslated names, label 6 gives "Red", a line feed and "6".
    static const QStringList table = [] {
        QStringList list {labelNames().value(0)};
        for (int n = 1; n <= 7; ++n)
            list.append(labelNames().value(n) + u'\n' + QString::number(n));
        return list;
    }();
    return table;
}

// Lets a colour tag written under another language's name be recognised whatever language the
// application runs in. Entry 0 is empty, so the array index equals the label number.
const std::array<QStringList, 8>& colorNamesByNumber()
{
    static const std::array<QStringList, 8> table {
        QStringList {},
        names({"Gray", "Grey", "Grau", "Gris", "Grigio", "Cinzento", "Cinza", "Grijs", "Grå", "Grått",
            "Szary", "Šedá", "Sivá", "Серый", "Сірий", "Harmaa", "Γκρι", "สีเทา", "Abu-Abu", "灰色", "グレイ",
            "회색", "Szürke", "Grisa", "رمادي", "אפור", "Gri"}),
        names({"Green", "Vert", "Grün", "Verde", "Groen", "Grønn", "Grøn", "Grönt", "Zielony", "Zelená",
            "Зелёный", "Зелений", "Vihreä", "Πράσινη", "สีเขียว", "Hijau", "綠色", "绿色", "グリーン", "초록색",
            "Zöld", "Verda", "أخضر", "ירוק", "Yeşil"}),
        names({"Purple", "Violet", "Violeta", "Viola", "Roxo", "Paars", "Purpurowy", "Fialová", "Фиолетовый",
            "Бузковий", "Lila", "Lilla", "Violetti", "Μοβ", "สีม่วง", "Ungu", "紫色", "パープル", "보라색",
            "Bíbor", "Morada", "أرجواني", "סגול", "Mor", "Mov"}),
        names({"Blue", "Bleu", "Blau", "Blu", "Azul", "Blauw", "Blå", "Blått", "Niebieski", "Modrá", "Синий",
            "Синій", "Sininen", "Μπλε", "สีน้ำเงิน", "Biru", "藍色", "蓝色", "ブルー", "파란색", "Kék", "Blava",
            "أزرق", "כחול", "Mavi", "Albastru"}),
        names({"Yellow", "Jaune", "Gelb", "Giallo", "Amarelo", "Amarilla", "Geel", "Gul", "Gult", "Żółty",
            "Žlutá", "Žltá", "Жёлтый", "Жовтий", "Keltainen", "Κίτρινη", "สีเหลือง", "Kuning", "黄色", "黃色",
            "イエロー", "노란색", "Sárga", "Groga", "أصفر", "צהוב", "Sarı", "Galben"}),
        names({"Red", "Rouge", "Rot", "Rosso", "Vermelho", "Roja", "Rood", "Rød", "Rött", "Czerwony",
            "Červená", "Красный", "Червоний", "Punainen", "Κόκκινη", "สีแดง", "Merah", "红色", "紅色",
            "レッド", "빨간색", "Vörös", "Vermella", "أحمر", "אדום", "Kırmızı", "Roșu"}),
        names({"Orange", "Naranja", "Arancio", "Laranja", "Oranje", "Oransje", "Pomarańczowy", "Oranžová",
            "Оранжевый", "Оранжевий", "Oranssi", "Πορτοκαλί", "สีส้ม", "Oranye", "橙色", "オレンジ", "주황색",
            "Narancs", "Taronja", "برتقالي", "כתום", "Turuncu", "Portocaliu"}),
    };
    return table;
}

// Starts at 1, so looking up "0" with value() yields an invalid colour.
const QHash<QString, QColor>& tagColorByNumberText()
{
    static const QHash<QString, QColor> table = [] {
        QHash<QString, QColor> hash;
        for (int n = 1; n <= 7; ++n)
            hash.insert(QString::number(n), labelColors().value(n));
        return hash;
    }();
    return table;
}

// Returns the shared list itself: a change through the reference is seen by every later caller.
// Nothing here sorts or locks it.
QStringList& allTagNames()
{
    static QStringList names;
    return names;
}

bool hasLineBreak(const QString& text)
{
    return std::any_of(text.begin(), text.end(), isLineBreak);
}

QString tagName(const QString& text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (isLineBreak(text[i]))
            return text.left(i);
    }
    return text;
}

// The line break is what marks a colour tag: a plain "Red" gives none, while "Red" followed by a
// break is looked up. What follows the break is ignored, so "Red", a line feed and "3" still gives
// 6.
std::optional<int> colorNumberOfTagText(const QString& text)
{
    if (!hasLineBreak(text))
        return std::nullopt;
    return colorNumberOfTagName(tagName(text));
}

// Matching is exact, including case. The label names come first, so a translated label name wins
// over the same word in the language table.
std::optional<int> colorNumberOfTagName(const QString& name)
{
    const QStringList& texts = labelTagTexts();
    for (int n = 0; n < texts.size(); ++n) {
        if (tagName(texts[n]) == name)
            return n;
    }
    const auto& colorNames = colorNamesByNumber();
    for (int n = 1; n <= 7; ++n) {
        if (colorNames[size_t(n)].contains(name))
            return n;
    }
    return std::nullopt;
}

std::optional<QStringList> decodeStringArray(const QByteArray& bytes)
{
    if (bytes.size() > maximumTagAttributeBytes) {
        writeDiagnostic(
            QStringLiteral("TagVocabulary.decodeStringArray: a tag attribute of %1 bytes was not read")
                .arg(bytes.size()));
        return std::nullopt;
    }
    const std::optional<QVariant> root = PropertyList::parse(bytes);
    if (!root || root->typeId() != QMetaType::QVariantList)
        return std::nullopt;
    QStringList strings;
    // One element that is not a string rejects the whole list rather than being skipped.
    for (const QVariant& element : root->toList()) {
        if (element.typeId() != QMetaType::QString)
            return std::nullopt;
        strings.append(element.toString());
    }
    return boundedTags(strings, "TagVocabulary.decodeStringArray");
}

QStringList boundedTags(const QStringList& texts, const char* reader)
{
    QStringList kept;
    qsizetype tooLong = 0;
    for (const QString& text : texts) {
        // Stops only once a further text is waiting, so exactly maximumTagCount texts pass without
        // a diagnostic. Texts that are too long don't use up the count.
        if (kept.size() == maximumTagCount)
            break;
        if (text.size() > maximumTagLength)
            ++tooLong;
        else
            kept.append(text);
    }
    // Whatever was neither kept nor found too long was never looked at. With 120 texts, two of
    // them too long among the first 102, 100 are kept and 18 lie beyond the count.
    const qsizetype beyondCount = texts.size() - kept.size() - tooLong;
    if (tooLong > 0 || beyondCount > 0)
        writeDiagnostic(
            QStringLiteral("%1: kept %2 of %3 tags (%4 longer than %5 characters, %6 past the first %7)")
                .arg(QLatin1String(reader))
                .arg(kept.size())
                .arg(texts.size())
                .arg(tooLong)
                .arg(maximumTagLength)
                .arg(beyondCount)
                .arg(maximumTagCount));
    return kept;
}

// Recognised colour tags stay in `tags` with their line break, beside the colour lists;
// userTagsAttributeData later drops such texts and writes the colours from their numbers.
DecodedTags decodeTagList(const QStringList& list)
{
    DecodedTags result;
    result.tags = list;
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (!hasLineBreak(list[i]))
            continue;
        const std::optional<int> number = colorNumberOfTagText(list[i]);
        if (!number) {
            result.tags[i] = tagName(list[i]);
            continue;
        }
        // Label 0 has no colour: the tag stays as read and adds no colour.
        if (*number == 0 || result.colorTagNumbers.contains(*number))
            continue;
        // The two colour lists grow together, so the same index in both means the same label.
        result.colorTags.append(tagColorByNumberText().value(QString::number(*number)));
        result.colorTagNumbers.append(*number);
    }
    return result;
}

} // namespace TagVocabulary

QByteArray userTagsAttributeData(const QList<int>& numbers, const QStringList& tags)
{
    QStringList list;
    const QStringList& texts = TagVocabulary::labelTagTexts();
    // Numbers outside the table are skipped.
    for (int number : numbers) {
        if (number >= 0 && number < texts.size())
            list.append(texts[number]);
    }
    for (const QString& tag : tags) {
        if (!TagVocabulary::hasLineBreak(tag))
            list.append(tag);
    }
    // A list that can't be serialised gives empty bytes, not an error; writeTagList throws in that
    // case.
    return PropertyList::serialize(list).value_or(QByteArray());
}

namespace {

// The desktop attribute comes from outside as the tag attribute does: its names are bounded the same
// way, and looked for among the kept ones through a set, never by walking the list for each.
QStringList desktopTagNames(const QByteArray& bytes)
{
    QStringList names;
    QSet<QString> seen;
    for (const QString& part : QString::fromUtf8(bytes).split(QLatin1Char(','))) {
        const QString name = part.trimmed();
        if (!name.isEmpty() && !seen.contains(name)) {
            seen.insert(name);
            names.append(name);
        }
    }
    // Bounded after repeats and blanks are gone, so these don't count towards the limit.
    return TagVocabulary::boundedTags(names, "TagVocabulary.desktopTagNames");
}

} // namespace

// Also serves as the normal form in which tagListInForce compares both attributes. "Red" with its
// label digit, "Work", "a,b" and "Work" again give "Red,Work".
QByteArray desktopTagsData(const QStringList& tagTexts)
{
    QStringList names;
    QSet<QString> seen;
    for (const QString& text : tagTexts) {
        const QString name = TagVocabulary::tagName(text).trimmed();
        if (!name.isEmpty() && !name.contains(QLatin1Char(',')) && !seen.contains(name)) {
            seen.insert(name);
            names.append(name);
        }
    }
    return names.join(QLatin1Char(',')).toUtf8();
}

std::optional<QStringList> tagListInForce(
    const std::optional<QStringList>& record, const std::optional<QByteArray>& desktop)
{
    if (desktop && desktop->size() > TagVocabulary::maximumTagAttributeBytes) {
        // Too large to be another program's list of names: the record stands.
        writeDiagnostic(
            QStringLiteral("TagVocabulary.tagListInForce: a desktop tags attribute of %1 bytes was not read")
                .arg(desktop->size()));
        return record;
    }
    // Both sides go through the same reduction, so spaces, repeats and names the desktop form
    // can't hold don't count as a change; a different order does. Returning the record keeps its
    // label digits and its names with commas.
    if (!desktop || (record && desktopTagsData(*record) == desktopTagsData(desktopTagNames(*desktop))))
        return record;
    // The record's first text of each name.
    QHash<QString, QString> recordTextByName;
    for (const QString& text : record.value_or(QStringList())) {
        const QString name = TagVocabulary::tagName(text);
        if (!recordTextByName.contains(name))
            recordTextByName.insert(name, text);
    }
    // With untranslated names, a record of "Red" with its digit and "Work" against a desktop value
    // of "Work,Blue" gives "Work", then "Blue", a line feed and "4"; "Red" is gone.
    QStringList list;
    for (const QString& name : desktopTagNames(*desktop)) {
        if (const auto known = recordTextByName.constFind(name); known != recordTextByName.cend()) {
            list.append(*known);
        } else if (const std::optional<int> number = TagVocabulary::colorNumberOfTagName(name);
                   number && *number != 0) {
            list.append(TagVocabulary::labelTagTexts().value(*number));
        } else {
            list.append(name);
        }
    }
    return list;
}

std::optional<QStringList> readTagList(const QString& path)
{
    std::optional<QStringList> record;
    // An attribute that is there but can't be decoded counts as an empty record, not as none.
    // Without a desktop attribute the answer is then an empty list.
    if (const std::optional<QByteArray> bytes = ExtendedAttributes::get(path, userTagsAttributeName))
        record = TagVocabulary::decodeStringArray(*bytes).value_or(QStringList());
    return tagListInForce(record, ExtendedAttributes::get(path, desktopTagsAttributeName));
}

void writeTagList(const QString& path, const QStringList& list)
{
    // Serialised before anything is written, so a failure here leaves both attributes as they
    // were.
    const std::optional<QByteArray> bytes = PropertyList::serialize(list);
    if (!bytes)
        throw SystemError::posix(EINVAL, QStringLiteral("setxattr"), path);
    // The record goes first: if the desktop step then throws, the new record is already in place.
    ExtendedAttributes::set(path, userTagsAttributeName, *bytes);
    const QByteArray desktop = desktopTagsData(list);
    // Also reached by a list that isn't empty but whose names are all blank or hold commas.
    if (desktop.isEmpty())
        ExtendedAttributes::remove(path, desktopTagsAttributeName);
    else
        ExtendedAttributes::set(path, desktopTagsAttributeName, desktop);
}

std::optional<int> starsOfDesktopRating(const QByteArray& text)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    if (!ok || value < 0 || value > 10)
        return std::nullopt;
    // Integer division after adding one rounds halves up: 7 gives 4, 1 gives 1, and 10 gives 5.
    return (value + 1) / 2;
}
