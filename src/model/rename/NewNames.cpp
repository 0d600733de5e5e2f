/*
 * Works out new names for a batch of items and judges whether the batch can be applied.
 * computeNewNames runs the operations one after another over the whole list, each starting from
 * the names the one before left in the table. A name is split at its last dot, the chosen part is
 * transformed or a value is put in, and a step that yields nothing leaves the name as it was. The
 * compiled pattern and the date texts live for one operation, the grapheme iterator for the whole
 * run. checkNewNames then takes the finished table and gives each row a refusal or none.
 */
#include "model/rename/NewNames.h"
#include "platform/FileSystem.h"

#include "model/utilities/NameCollation.h"

#include <QCoreApplication>
#include <QLocale>

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/regex.h>
#include <unicode/smpdtfmt.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <numeric>

namespace {

// A user pattern stops after about this many match steps (roughly milliseconds) or this much
// backtracking stack: a runaway expression marks its rows instead of freezing the sheet.
constexpr int32_t regexTimeLimit = 200;
constexpr int32_t regexStackLimit = 1 << 20;

// Copies the units, so the result may be changed in place or outlive `text`; aliasIcu() is for
// input that is merely read.
icu::UnicodeString toIcu(QStringView text)
{
    return icu::UnicodeString(reinterpret_cast<const UChar*>(text.utf16()), int32_t(text.size()));
}

// The text itself, not a copy: `text` must outlive the string and stay unchanged.
icu::UnicodeString aliasIcu(QStringView text)
{
    // The leading false says that the units are not null-terminated, which holds for a view that
    // ends in the middle of a name.
    return icu::UnicodeString(false, reinterpret_cast<const UChar*>(text.utf16()), int32_t(text.size()));
}

// Copies the buffer with its explicit length, so the ICU string may go away afterwards.
QString fromIcu(const icu::UnicodeString& text)
{
    return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

// The pieces as one text, in one allocation: names are built for every item of a batch.
QString joinedName(std::initializer_list<QStringView> pieces)
{
    qsizetype size = 0;
    for (const QStringView piece : pieces)
        size += piece.size();
    // The characters start out uninitialized: the loop below has to fill exactly the `size`
    // counted above.
    QString text(size, Qt::Uninitialized);
    QChar* out = text.data();
    for (const QStringView piece : pieces)
        out = std::copy(piece.begin(), piece.end(), out);
    return text;
}

constexpr QStringView nameDot = u".";

// Views into the name split at its last dot: the name must outlive them.
struct NameParts
{
    QStringView base;
    QStringView extension;
    // Tells "name." from "name": both have an empty extension, but the first must get its dot back
    // when the name is put together again.
    bool hasDot = false;
};

// "a.tar.gz" splits into "a.tar" and "gz", and ".profile" into an empty base and "profile".
// Without a dot the whole name is the base. Pass a string that lives on after the call, since the
// parts point into it.
NameParts split(const QString& name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return {name, {}, false};
    return {QStringView(name).left(dot), QStringView(name).mid(dot + 1), true};
}

// Puts the old extension back behind a new base. It goes by hasDot and not by the extension's
// length, so "name." keeps its dot.
QString withExtension(const QString& base, const NameParts& parts)
{
    return parts.hasDot ? joinedName({base, nameDot, parts.extension}) : base;
}

// Offsets count user-perceived characters: the grapheme boundaries of a text, in UTF-16 units.
class Graphemes
{
public:
    // The root locale makes the boundaries independent of the user's language. If ICU cannot make
    // the iterator it stays null, and boundaries() then counts UTF-16 units instead.
    Graphemes()
    {
        UErrorCode status = U_ZERO_ERROR;
        m_iterator.reset(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        if (U_FAILURE(status))
            m_iterator.reset();
    }
    // The list begins with 0 and ends with the text's length, so n characters give n + 1 entries.
    // An "e" with a combining accent followed by "x" gives 0, 2, 3; an empty text gives the single
    // entry 0.
    QList<qsizetype> boundaries(QStringView text)
    {
        QList<qsizetype> list;
        if (!m_iterator) {
            for (qsizetype i = 0; i <= text.size(); ++i)
                list.append(i);
            return list;
        }
        // The iterator refers to this string instead of copying it, so the string is a local that
        // lives through the walk. Each call sets its own text before it moves the iterator.
        const icu::UnicodeString unicode = aliasIcu(text);
        m_iterator->setText(unicode);
        for (int32_t at = m_iterator->first(); at != icu::BreakIterator::DONE; at = m_iterator->next())
            list.append(at);
        return list;
    }
    // `text` with `inserted` at character `index` counted from the start, or from the end.
    std::optional<QString> insert(QStringView text, QStringView inserted, qint64 offset, bool fromEnd)
    {
        const QList<qsizetype> bounds = boundaries(text);
        // One less than the boundaries, that is, the number of characters.
        const qint64 length = bounds.size() - 1;
        // An offset equal to the length is still a place, the far end of the text. Anything beyond
        // it gives no result, which leaves the name unchanged instead of moving the value to the
        // nearest end.
        if (offset < 0 || offset > length)
            return std::nullopt;
        // Counted from the end, offset 0 is behind the last character. For "photo" with offset 1
        // from the end the index is 5 - 1 = 4, so the value lands between "phot" and "o".
        const qint64 index = fromEnd ? length - offset : offset;
        const qsizetype at = bounds.value(index, text.size());
        return joinedName({text.left(at), inserted, text.mid(at)});
    }
    // The length of the first character in UTF-16 units, more than 1 for a letter with a combining
    // accent or a surrogate pair, and 0 for an empty text.
    qsizetype firstLength(QStringView text)
    {
        const QList<qsizetype> bounds = boundaries(text);
        return bounds.size() > 1 ? bounds[1] : text.size();
    }

private:
    std::unique_ptr<icu::BreakIterator> m_iterator;
};

QString changeCase(QStringView part, RenameOperationCase kind, Graphemes& graphemes)
{
    // Case is mapped by the root locale, so "i" becomes "I" also on a Turkish system, and the same
    // names give the same result everywhere.
    const icu::Locale& root = icu::Locale::getRoot();
    switch (kind) {
    case RenameOperationCase::Uppercase: {
        icu::UnicodeString text = toIcu(part);
        // ICU changes the string in place, hence the copy made by toIcu(). The length may change
        // too: "ß" becomes "SS".
        return fromIcu(text.toUpper(root));
    }
    case RenameOperationCase::Lowercase: {
        icu::UnicodeString text = toIcu(part);
        return fromIcu(text.toLower(root));
    }
    case RenameOperationCase::Titlecase: {
        icu::UnicodeString text = toIcu(part);
        // With no iterator given, ICU finds the word starts itself. Each word gets a capital and
        // its other letters go lower-case: "my PHOTO" becomes "My Photo".
        return fromIcu(text.toTitle(nullptr, root));
    }
    case RenameOperationCase::SentenceCase: {
        // The first character is taken with its combining marks, so a mark is not cut off from its
        // letter. "hELLO World" becomes "Hello world".
        const qsizetype first = graphemes.firstLength(part);
        icu::UnicodeString head = toIcu(part.left(first));
        icu::UnicodeString tail = toIcu(part.mid(first));
        return fromIcu(head.toUpper(root)) + fromIcu(tail.toLower(root));
    }
    }
    return part.toString();
}

QString replaceText(QStringView part, const RenameOperation& operation)
{
    QString result = part.toString();
    // An empty search text matches at every position, and QString::replace() would put the new
    // text between all the characters.
    if (operation.find.isEmpty())
        return result;
    return result.replace(
        operation.find, operation.text, operation.caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive);
}

// A compiled user pattern; `failed` once it is invalid or has run away.
struct UserPattern
{
    // The matcher refers to the compiled pattern, so the pattern has to outlive it. Members are
    // destroyed in reverse order, so keep `pattern` declared before `matcher`.
    std::unique_ptr<icu::RegexPattern> pattern;
    std::unique_ptr<icu::RegexMatcher> matcher;
    icu::UnicodeString replacement;
    // The message for the user, and at the same time the failure flag: failed() only asks whether
    // it is empty.
    QString problem;

    // A replacement of plain text and "$n" references, taken apart once; ICU parses its template
    // again at every match. Anything else ("\\", "${name}", a "$" ICU would refuse) is left to ICU.
    struct Piece
    {
        QString text;
        // -1 marks a piece of literal text; 0 is the whole match and higher numbers are the
        // pattern's groups.
        int group = -1;
    };
    // When this is empty, apply() takes the slower way through ICU's own template.
    std::optional<std::vector<Piece>> pieces;

    explicit UserPattern(const RenameOperation& operation)
    {
        // An empty pattern is not an error. It leaves neither a matcher nor a problem, and apply()
        // then hands each part back unchanged.
        if (operation.find.isEmpty())
            return;
        // One status runs through all the steps below. Each is guarded by it, because after a
        // failed compile there is no pattern to make a matcher from, and without a matcher there
        // are no limits to set.
        UErrorCode status = U_ZERO_ERROR;
        UParseError parseError;
        pattern.reset(icu::RegexPattern::compile(toIcu(operation.find), 0, parseError, status));
        if (U_SUCCESS(status))
            matcher.reset(pattern->matcher(status));
        if (U_SUCCESS(status))
            matcher->setTimeLimit(regexTimeLimit, status);
        if (U_SUCCESS(status))
            matcher->setStackLimit(regexStackLimit, status);
        if (U_FAILURE(status)) {
            // The matcher may exist already when setting a limit fails. It is dropped, so that no
            // pattern runs without its limits.
            matcher.reset();
            problem = QCoreApplication::translate("BatchRename", "The regular expression is not valid.");
            return;
        }
        replacement = toIcu(operation.text);
        // The group count comes from the compiled pattern, since it decides how many digits after
        // a "$" belong to the reference.
        pieces = plainPieces(operation.text, matcher->groupCount());
    }
    bool failed() const { return !problem.isEmpty(); }

    // ICU's reading of the template where it is plain: a "$" takes as many digits as still name a
    // group of the pattern.
    static std::optional<std::vector<Piece>> plainPieces(const QString& text, int32_t groups)
    {
        std::vector<Piece> list;
        QString literal;
        // The loop has no step of its own: each branch moves `at` past what it has read.
        for (qsizetype at = 0; at < text.size();) {
            const QChar c = text[at];
            if (c == QLatin1Char('\\'))
                return std::nullopt;
            if (c != QLatin1Char('$')) {
                literal.append(c);
                ++at;
                continue;
            }
            // With 3 groups, "$12" reads as group 1 followed by the text "2": the 1 is accepted,
            // 12 is greater than 3, and the 2 is left for the next turn as a literal. "$0" is the
            // whole match.
            int group = 0;
            qsizetype digits = 0;
            for (++at; at < text.size() && text[at] >= QLatin1Char('0') && text[at] <= QLatin1Char('9');
                 ++at) {
                const int next = group * 10 + (text[at].unicode() - '0');
                if (next > groups)
                    break;
                group = next;
                ++digits;
            }
            // ICU counts any decimal digit, not only ASCII ones.
            if (digits == 0 || (at < text.size() && text[at].unicode() >= 0x80))
                return std::nullopt;
            // The text gathered so far goes in before the reference, so the pieces keep the
            // template's order. The exchange also empties `literal` for the text that follows.
            if (!literal.isEmpty())
                list.push_back({std::exchange(literal, QString()), -1});
            list.push_back({QString(), group});
        }
        if (!literal.isEmpty())
            list.push_back({literal, -1});
        return list;
    }

    // Replaces all matches in one part. An empty result means that the pattern cannot be used, and
    // `problem` then says why; a part without a match comes back as it was.
    std::optional<QString> apply(QStringView part)
    {
        if (!matcher)
            return failed() ? std::nullopt : std::optional<QString>(part.toString());
        // The matcher keeps a reference to its input, so this string has to live until the last
        // match has been read. Passing a temporary to reset() would leave the matcher with a dead
        // text.
        const icu::UnicodeString input = aliasIcu(part);
        matcher->reset(input);
        UErrorCode status = U_ZERO_ERROR;
        // Match by match: replaceAll() reports a time-out as the end of the input.
        QString result;
        if (pieces) {
            result.reserve(part.size() + 16);
            // The end of the last match, up to which the part has been dealt with. For "a-b" with
            // "-" replaced by "_", the loop adds "a" and "_" and moves this to 2; the tail "b"
            // follows after the loop.
            int32_t appended = 0;
            // The status is tested again after find(), because a search that runs into a limit
            // reports the error there and not as a match.
            while (U_SUCCESS(status) && matcher->find(status) && U_SUCCESS(status)) {
                // ICU's offsets count UTF-16 units, as the view's do, so they can be used on the
                // part directly.
                result.append(part.mid(appended, matcher->start(status) - appended));
                for (const Piece& piece : *pieces) {
                    if (piece.group < 0) {
                        result.append(piece.text);
                        continue;
                    }
                    // A group that took no part in the match adds nothing.
                    const int32_t start = matcher->start(piece.group, status);
                    if (start >= 0)
                        result.append(part.mid(start, matcher->end(piece.group, status) - start));
                }
                appended = matcher->end(status);
            }
            if (U_SUCCESS(status))
                result.append(part.mid(appended));
        } else {
            icu::UnicodeString text;
            // appendReplacement() also copies the text between the previous match and this one, so
            // here just the tail remains to be added.
            while (U_SUCCESS(status) && matcher->find(status) && U_SUCCESS(status))
                matcher->appendReplacement(text, replacement, status);
            if (U_SUCCESS(status))
                matcher->appendTail(text);
            result = fromIcu(text);
        }
        // Running into a limit has its own message. Setting `problem` makes failed() true, so the
        // caller stops at this row instead of spending the same time on every other one.
        if (status == U_REGEX_TIME_OUT || status == U_REGEX_STACK_OVERFLOW) {
            problem = QCoreApplication::translate("BatchRename", "The regular expression takes too long.");
            return std::nullopt;
        }
        // What ends up here is mostly a template that ICU refuses, such as a reference to a group
        // the pattern lacks. The template is read at a match, so this shows at the first part that
        // matches and not when the pattern is compiled.
        if (U_FAILURE(status)) {
            problem = QCoreApplication::translate("BatchRename", "The replacement is not valid.");
            return std::nullopt;
        }
        return result;
    }
};

// The transforming kinds: T applied to the parts `applyTo` names; none when the pattern failed.
template <typename Transform>
std::optional<QString> transformParts(
    const QString& name, RenameOperationApplyTo applyTo, Transform&& transform)
{
    const NameParts parts = split(name);
    switch (applyTo) {
    case RenameOperationApplyTo::FileName: {
        const std::optional<QString> base = transform(parts.base);
        if (!base)
            return std::nullopt;
        return withExtension(*base, parts);
    }
    case RenameOperationApplyTo::Extension: {
        // Without a dot there is no extension to change, which is not a failure: the name itself
        // is returned.
        if (!parts.hasDot)
            return name;
        const std::optional<QString> extension = transform(parts.extension);
        if (!extension)
            return std::nullopt;
        return joinedName({parts.base, nameDot, *extension});
    }
    case RenameOperationApplyTo::FileNameAndExtension: {
        // The two parts are transformed separately and the dot stays out of it. A pattern cannot
        // match across the dot, and "^" and "$" match at the ends of each part.
        const std::optional<QString> base = transform(parts.base);
        if (!base)
            return std::nullopt;
        // Going on without a dot would transform an empty extension and add a dot the name never
        // had.
        if (!parts.hasDot)
            return *base;
        const std::optional<QString> extension = transform(parts.extension);
        if (!extension)
            return std::nullopt;
        return joinedName({*base, nameDot, *extension});
    }
    }
    return name;
}

QString replaceWholePart(const QString& name, const RenameOperation& operation)
{
    const NameParts parts = split(name);
    switch (operation.applyTo) {
    case RenameOperationApplyTo::FileName:
        return withExtension(operation.text, parts);
    case RenameOperationApplyTo::Extension:
        // An empty text removes the dot together with the extension, so "a.txt" becomes "a" and
        // not "a.". Any other text is added behind a dot even if the name had none: "a" with "txt"
        // becomes "a.txt".
        return operation.text.isEmpty() ? parts.base.toString()
                                        : joinedName({parts.base, nameDot, operation.text});
    case RenameOperationApplyTo::FileNameAndExtension:
        // The text stands for the whole name, old extension included. An empty text gives an empty
        // name, which nameRefusal() reports later.
        return operation.text;
    }
    return name;
}

// The inserted value put into the name; none leaves the name as it is.
std::optional<QString> insertValue(
    const QString& name, const QString& value, const RenameOperation& operation, Graphemes& graphemes)
{
    // The callers pass an empty value for an item that has no date, metadata or number, and such
    // an item keeps its name.
    if (value.isEmpty())
        return std::nullopt;
    const NameParts parts = split(name);
    switch (operation.position) {
    case RenameOperationPosition::Beginning:
        // The start of the extension is right behind the dot: "a.txt" with "X" becomes "a.Xtxt". A
        // name without a dot gets one, so "a" becomes "a.X".
        if (operation.applyTo == RenameOperationApplyTo::Extension)
            return parts.hasDot ? joinedName({parts.base, nameDot, value, parts.extension})
                                : joinedName({name, nameDot, value});
        // The base begins where the name begins, so one result serves both remaining cases.
        return joinedName({value, name});
    case RenameOperationPosition::End:
        switch (operation.applyTo) {
        case RenameOperationApplyTo::FileName:
            // The end of the base lies before the last dot: "a.txt" with "X" becomes "aX.txt".
            return parts.hasDot ? joinedName({parts.base, value, nameDot, parts.extension})
                                : joinedName({name, value});
        case RenameOperationApplyTo::Extension:
            return parts.hasDot ? joinedName({name, value}) : joinedName({name, nameDot, value});
        case RenameOperationApplyTo::FileNameAndExtension:
            return joinedName({name, value});
        }
        break;
    case RenameOperationPosition::Custom: {
        const bool fromEnd = operation.referencePosition == RenameOperationRefPosition::End;
        switch (operation.applyTo) {
        case RenameOperationApplyTo::FileName: {
            const std::optional<QString> base
                = graphemes.insert(parts.base, value, operation.offset, fromEnd);
            return base ? std::optional<QString>(withExtension(*base, parts)) : std::nullopt;
        }
        case RenameOperationApplyTo::Extension: {
            // A name without a dot has an empty extension, in which only offset 0 exists: "a"
            // becomes "a.X" there, and any other offset leaves it alone.
            const std::optional<QString> extension
                = graphemes.insert(parts.extension, value, operation.offset, fromEnd);
            return extension ? std::optional<QString>(joinedName({parts.base, nameDot, *extension}))
                             : std::nullopt;
        }
        case RenameOperationApplyTo::FileNameAndExtension:
            // Here the dot counts as a character like the others: offset 2 from the start of
            // "a.txt" is the place behind the dot.
            return graphemes.insert(name, value, operation.offset, fromEnd);
        }
        break;
    }
    }
    return std::nullopt;
}

// Milliseconds since 1970 of a valid date; `now` is `computeNewNames`' moment, read once per run.
std::optional<qint64> itemDate(const FileItem& item, RenameOperationDate which, std::optional<qint64> now)
{
    switch (which) {
    case RenameOperationDate::DateCreated:
        return item.creationDate.msecsSinceEpoch();
    case RenameOperationDate::DateModified:
        return item.contentModificationDate.msecsSinceEpoch();
    case RenameOperationDate::DateAdded:
        return item.addedToDirectoryDate.msecsSinceEpoch();
    case RenameOperationDate::Now:
        return now;
    }
    return std::nullopt;
}

// The texts of one date pattern, each formatted once per run: many items share a day or a second.
// A pattern of date fields alone reads the same all through a local day, one without fractions of
// a second all through a second (zone offsets change on whole seconds); any other, each millisecond.
class DateTexts
{
public:
    explicit DateTexts(const QString& pattern)
        : m_unit(unitOf(pattern))
    {
        UErrorCode status = U_ZERO_ERROR;
        // The user's default locale is used, so month and day names appear in the user's language.
        m_format = std::make_unique<icu::SimpleDateFormat>(toIcu(pattern), icu::Locale::getDefault(), status);
        if (U_FAILURE(status))
            m_format.reset();
    }
    // To be asked before text(), which uses the format without testing it.
    bool isValid() const { return m_format != nullptr; }

    QString text(qint64 msecs)
    {
        // Items with the same key share one text. The first of them is formatted, and its text
        // holds for the others because the pattern shows nothing finer than the key.
        const qint64 key = keyOf(msecs);
        const auto found = m_texts.constFind(key);
        if (found != m_texts.cend())
            return *found;
        icu::UnicodeString text;
        m_format->format(UDate(msecs), text);
        return *m_texts.insert(key, fromIcu(text));
    }

private:
    enum class Unit { Day, Second, Millisecond };
    static constexpr qint64 msecsPerDay = 86'400'000;

    // The finest unit that a letter of the pattern asks for: "yyyy-MM-dd" gives a day, "yyyy-MM-dd
    // HH.mm" a second, and "ss.SSS" a millisecond.
    static Unit unitOf(const QString& pattern)
    {
        Unit unit = Unit::Day;
        // Text between apostrophes is literal. A doubled apostrophe flips this twice and so leaves
        // it as it was.
        bool quoted = false;
        for (const QChar c : pattern) {
            if (c == QLatin1Char('\''))
                quoted = !quoted;
            if (quoted || !(c.isLetter() && c.unicode() < 0x80))
                continue;
            if (QStringView(u"GyYuUrQqMLwWdDFgEec").contains(c))
                continue;
            // Times of day and zone fields need the second. The loop goes on, because a later
            // letter may still ask for milliseconds; a letter in neither list is treated as the
            // finest unit at once.
            if (QStringView(u"abBhHKkmszZOvVXx").contains(c))
                unit = Unit::Second;
            else
                return Unit::Millisecond;
        }
        return unit;
    }

    // Division in C++ rounds toward zero, which would put the moments just before and just after
    // 1970 under one key. For -1 and 1000 the quotient is 0 and the remainder -1, so the result is
    // -1.
    static qint64 floorDivide(qint64 value, qint64 divisor)
    {
        return value / divisor - (value % divisor < 0 ? 1 : 0);
    }

    qint64 keyOf(qint64 msecs) const
    {
        switch (m_unit) {
        case Unit::Day: {
            // The day as the formatter's calendar counts it: by the offset of its zone at that moment.
            UErrorCode status = U_ZERO_ERROR;
            int32_t raw = 0, daylight = 0;
            m_format->getTimeZone().getOffset(UDate(msecs), false, raw, daylight, status);
            if (U_FAILURE(status))
                return msecs;
            // At two hours east of UTC, 22:30 UTC on day 0 is 81,000,000 + 7,200,000 = 88,200,000
            // ms, which is day 1, as a local calendar shows it.
            return floorDivide(msecs + raw + daylight, msecsPerDay);
        }
        case Unit::Second:
            return floorDivide(msecs, 1000);
        case Unit::Millisecond:
            break;
        }
        return msecs;
    }

    Unit m_unit;
    std::unique_ptr<icu::SimpleDateFormat> m_format;
    QHash<qint64, QString> m_texts;
};

QString trimmedDecimal(double value, int fractionDigits)
{
    QLocale locale;
    // Digits are not grouped, so a separator of thousands does not get into a name.
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    QString text = locale.toString(value, 'f', fractionDigits);
    const QString point = locale.decimalPoint();
    // Zeros may go only behind a decimal point; without this test "100" would shrink to "1".
    // "12.500000" becomes "12.5", and "12.000000" loses its point as well.
    if (text.contains(point)) {
        while (text.endsWith(QLatin1Char('0')))
            text.chop(1);
        if (text.endsWith(point))
            text.chop(point.size());
    }
    return text;
}

QString coordinateText(double coordinate, const QString& reference, const RenameOperation& operation)
{
    // A number that is not finite gives an empty text, and the item then keeps its name.
    if (operation.gpsFmt == RenameOperationFormat::Degrees)
        return std::isfinite(coordinate) ? trimmedDecimal(coordinate, 6) + reference : QString();
    const std::optional<DegreesMinutesSeconds> dms = degreesMinutesSeconds(coordinate);
    if (!dms)
        return {};
    const QString d = QString::number(dms->degrees), m = QString::number(dms->minutes),
                  s = QString::number(dms->seconds);
    switch (operation.gpsDelim) {
    case RenameOperationDelim::Symbols:
        // For 48.5 and "N" the three numbers are 48, 30 and 0. The named forms put a mark behind
        // each number, for example 48d30m0sN.
        return d + QChar(0x00BA) + m + QLatin1Char('\'') + s + QLatin1Char('"') + reference;
    case RenameOperationDelim::Long:
        return d + QLatin1String("deg") + m + QLatin1String("min") + s + QLatin1String("sec") + reference;
    case RenameOperationDelim::Short:
        return d + QLatin1Char('d') + m + QLatin1Char('m') + s + QLatin1Char('s') + reference;
    case RenameOperationDelim::Custom:
        // The custom delimiter stands between the numbers but not behind the seconds: with "-" the
        // result is 48-30-0N.
        return d + operation.gpsCustomDelim + m + operation.gpsCustomDelim + s + reference;
    }
    return {};
}

// The metadata value of an item; none when the entry is to stay as it is.
QString metadataValue(
    const FileItem& item, const RenameOperation& operation, const RenameAttributeTable& attributes)
{
    using M = RenameOperationMetadata;
    const auto strings
        = [&item](const char* key) { return item.metadataStrings().value(QLatin1String(key)); };
    const auto attribute
        = [&](const char* key) { return attributes.value(item.url).value(QLatin1String(key)); };
    // Absent, zero and negative sizes all count as unknown and give no text.
    const auto positive = [](const std::optional<qint64>& value) {
        return value && *value > 0 ? QString::number(*value) : QString();
    };
    switch (operation.metadata) {
    case M::FileSize:
        // Only plain items with a known size have one to show. An empty file does count and gives
        // "0".
        if (item.isApp || item.isDirectory || item.isSymlink || item.isAlias || item.fileSize() < 0)
            return {};
        return QString::number(item.fileSize());
    case M::Version:
        return item.rare().version.value_or(QString());
    case M::Build:
        return item.rare().build.value_or(QString());
    case M::PixelWidth:
        return positive(item.imPixelWidth);
    case M::PixelHeight:
        return positive(item.imPixelHeight);
    case M::DPIWidth:
        return strings("dpiWidth");
    case M::DPIHeight:
        return strings("dpiHeight");
    case M::Duration:
        // The count is in thousandths of a second, while renameDurationText() takes seconds.
        return item.duration() ? renameDurationText(double(item.duration()->count()) / 1000.0, operation)
                               : QString();
    case M::Make:
        return strings("deviceMake");
    case M::Model:
        return strings("deviceModel");
    case M::ExposureProgram:
        return strings("exposureProgram");
    case M::ExposureTime:
        return strings("exposureTime");
    case M::FNumber:
        // Takes the "ƒ/" off, so "ƒ/2.8" becomes "2.8": the slash would make nameRefusal() turn
        // the name down.
        return strings("fNumber").remove(QStringLiteral("\u0192/"));
    case M::FocalLen:
        return strings("focalLength35mm");
    case M::ISOSpeed:
        return strings("isoSpeed");
    case M::MeteringMode:
        return strings("meteringMode");
    case M::GPSLatitude:
    case M::GPSLongitude: {
        const bool latitude = operation.metadata == M::GPSLatitude;
        const std::optional<double>& value
            = latitude ? item.rare().imGpsLatitude : item.rare().imGpsLongitude;
        const std::optional<QString>& reference
            = latitude ? item.rare().imGpsLatitudeRef : item.rare().imGpsLongitudeRef;
        // Both the number and its hemisphere letter are needed; with one of them missing the item
        // keeps its name.
        return value && reference ? coordinateText(*value, *reference, operation) : QString();
    }
    case M::GPSAltitude: {
        const std::optional<double>& value = item.rare().imGpsAltitude;
        // The shortest digits that read back as the same number, with no unit added.
        return value && std::isfinite(*value) ? QString::number(*value, 'g', QLocale::FloatingPointShortest)
                                              : QString();
    }
    case M::AlbumName:
        return attribute("kMDItemAlbum");
    case M::ArtistName:
        return attribute("kMDItemAuthors");
    case M::TrackTitle:
        return attribute("kMDItemTitle");
    case M::TrackNumber:
        return attribute("kMDItemAudioTrackNumber");
    case M::RecordingYear:
        return attribute("kMDItemRecordingYear");
    }
    return {};
}

struct Entry
{
    // The index into `files` and the table's lists. It stays with the entry through the sort, so
    // the result finds its way back to its row.
    int item = 0;
    QString name;
};

// The order the sequence hands its numbers out in; the keys are computed before the sort.
void sortForSequence(QList<Entry>& entries, const QList<FileItemPtr>& files, const QStringList& initialNames,
    const RenameOperation& operation, qint64 now)
{
    using S = RenameOperationSort;
    // Indices are sorted instead of entries, so the keys can stay in a separate list that does not
    // move.
    QList<int> order(entries.size());
    std::iota(order.begin(), order.end(), 0);
    if (operation.sort == S::FileName || operation.sort == S::Result) {
        // The views' own name order, whatever the locale.
        std::vector<QByteArray> keys;
        keys.reserve(size_t(entries.size()));
        for (const Entry& entry : entries)
            keys.push_back(NameCollation::sortKey(
                operation.sort == S::FileName ? initialNames[entry.item] : entry.name));
        // The sort is stable: items with equal keys keep the order of the list, so the same batch
        // gets the same numbers each time.
        std::stable_sort(order.begin(), order.end(), [&keys](int a, int b) { return keys[a] < keys[b]; });
    } else if (operation.sort != S::Current) {
        const RenameOperationDate which = operation.sort == S::DateCreated ? RenameOperationDate::DateCreated
            : operation.sort == S::DateModified                            ? RenameOperationDate::DateModified
                                                                           : RenameOperationDate::DateAdded;
        std::vector<qint64> keys;
        keys.reserve(entries.size());
        for (const Entry& entry : entries)
            keys.push_back(itemDate(*files[entry.item], which, now).value_or(now));
        std::stable_sort(order.begin(), order.end(), [&keys](int a, int b) { return keys[a] < keys[b]; });
    }
    // Equal items are turned round too. With the current order, the last item of the list gets the
    // first number.
    if (operation.sortReverse)
        std::reverse(order.begin(), order.end());
    QList<Entry> sorted;
    sorted.reserve(entries.size());
    for (int index : order)
        sorted.append(entries[index]);
    entries = std::move(sorted);
}

} // namespace

NewNameTable computeNewNames(const QList<FileItemPtr>& files, const QList<RenameOperation>& operations,
    const RenameAttributeTable& attributes, const QDateTime& now)
{
    NewNameTable table;
    QStringList initialNames;
    initialNames.reserve(files.size());
    for (const FileItemPtr& item : files)
        // The item's own name: the shown one is cleaned of colons and control characters.
        initialNames.append(item ? item->url.name() : QString());
    table.names = initialNames;
    table.failed = QList<bool>(files.size(), false);
    Graphemes graphemes;
    // The moment once: a local time reads the time zone at each conversion.
    const qint64 nowMSecs = now.toMSecsSinceEpoch();
    // With an invalid moment the operations that insert the current date leave the names alone.
    const std::optional<qint64> nowDate = now.isValid() ? std::optional<qint64>(nowMSecs) : std::nullopt;

    for (const RenameOperation& operation : operations) {
        QList<Entry> entries;
        entries.reserve(files.size());
        // The entries hold the names as they are before this operation, so a row is not affected
        // by what the operation has already done to others.
        for (int i = 0; i < files.size(); ++i)
            entries.append({i, table.names[i]});
        if (operation.op == RenameOperationKind::AddSequence)
            sortForSequence(entries, files, initialNames, operation, nowMSecs);

        // Compiled once for all rows and made anew for each operation, so one operation's failure
        // does not stop the next from running.
        std::optional<UserPattern> pattern;
        if (operation.op == RenameOperationKind::ReplaceRegEx)
            pattern.emplace(operation);
        std::optional<DateTexts> dateTexts;
        // The custom pattern counts only when no ready-made one is chosen.
        if (operation.op == RenameOperationKind::AddDate)
            dateTexts.emplace(operation.dateFmt.isEmpty() ? operation.customDateFmt : operation.dateFmt);

        // Numbering starts again with each operation and follows the order of the entries, not
        // that of the table.
        qint64 counter = 0;
        for (const Entry& entry : entries) {
            const QString& name = entry.name;
            const FileItem* item = files[entry.item].get();
            std::optional<QString> result;
            switch (operation.op) {
            case RenameOperationKind::ReplaceText:
                // replaceAll puts the text in place of the whole part, whatever the search text
                // says.
                result = operation.replaceAll
                    ? replaceWholePart(name, operation)
                    : transformParts(name, operation.applyTo, [&](QStringView part) {
                          return std::optional<QString>(replaceText(part, operation));
                      });
                break;
            case RenameOperationKind::ReplaceRegEx:
                if (!pattern->failed())
                    result = transformParts(
                        name, operation.applyTo, [&](QStringView part) { return pattern->apply(part); });
                break;
            case RenameOperationKind::ChangeCase:
                result = transformParts(name, operation.applyTo, [&](QStringView part) {
                    return std::optional<QString>(changeCase(part, operation.applyCase, graphemes));
                });
                break;
            case RenameOperationKind::AddText:
                result = insertValue(name, operation.text, operation, graphemes);
                break;
            case RenameOperationKind::AddDate:
            case RenameOperationKind::AddSequence:
            case RenameOperationKind::AddMetadata: {
                QString value;
                if (operation.op == RenameOperationKind::AddSequence) {
                    qint64 step = 0, number = 0;
                    // With start 10 and step 5 the third entry has counter 2 and gets 10 + 2 * 5 =
                    // 20. A number beyond 64 bits gives an empty value, so that row keeps its
                    // name, and the counter moves on all the same.
                    const bool overflow = __builtin_mul_overflow(counter, operation.seqStep, &step)
                        || __builtin_add_overflow(operation.seqStart, step, &number);
                    ++counter;
                    if (!overflow)
                        value = paddedSequenceNumber(number, operation.seqPadding);
                } else if (!item) {
                } else if (operation.op == RenameOperationKind::AddDate) {
                    const std::optional<qint64> date = itemDate(*item, operation.date, nowDate);
                    if (dateTexts->isValid() && date)
                        value = dateTexts->text(*date);
                } else {
                    value = metadataValue(*item, operation, attributes);
                }
                // Prefix and suffix go only around a real value. Otherwise an item without a date
                // would get the bare prefix and suffix as its value.
                if (!value.isEmpty())
                    value = joinedName({operation.prefix, value, operation.suffix});
                result = insertValue(name, value, operation, graphemes);
                break;
            }
            }
            if (result)
                table.names[entry.item] = *result;
            // Also ends the loop at the first row when the pattern did not compile.
            if (pattern && pattern->failed())
                break;
        }
        if (pattern && pattern->failed()) {
            // A pattern that cannot run marks every row: no half-computed batch is offered.
            table.failed.fill(true);
            table.problem = pattern->problem;
        }
    }
    return table;
}

QString metadataAttributeText(const QVariant& value)
{
    if (value.typeId() == QMetaType::QStringList || value.typeId() == QMetaType::QVariantList) {
        QString text;
        for (const QVariant& element : value.toList()) {
            // An element that is not a text adds an empty part.
            const QString part = element.typeId() == QMetaType::QString ? element.toString() : QString();
            if (!text.isEmpty())
                text += QLatin1String(", ");
            text += part;
        }
        return text;
    }
    // The shortest form of the number, so a year kept as 1991.0 reads "1991".
    if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float)
        return QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
    if (value.typeId() == QMetaType::QDateTime)
        return value.toDateTime().toString(Qt::ISODate);
    return value.toString();
}

std::optional<DegreesMinutesSeconds> degreesMinutesSeconds(double coordinate)
{
    const double scaled = double(float(coordinate)) * 3600.0;
    // The limit lies just below the largest 64-bit integer, so the conversion on the next line
    // stays in range. NaN and infinity are turned away by the first test.
    if (!std::isfinite(scaled) || std::fabs(scaled) >= 9.2e18)
        return std::nullopt;
    // Fractions of a second are cut off toward zero, not rounded.
    const qint64 seconds = qint64(std::trunc(scaled));
    DegreesMinutesSeconds result;
    result.degrees = seconds / 3600;
    // For -33.5 there are -120600 seconds and -33 degrees. The rest is |-120600 + 118800| = 1800,
    // which makes 30 minutes and 0 seconds: the rest is taken without a sign, so minutes and
    // seconds are not negative.
    const qint64 rest = std::llabs(seconds - 3600 * result.degrees);
    result.minutes = rest / 60;
    result.seconds = rest - 60 * result.minutes;
    return result;
}

QString paddedSequenceNumber(qint64 value, qint64 padding)
{
    // A negative padding means none, and a huge one cannot ask for a huge text.
    const qint64 width = std::clamp<qint64>(padding, 0, 255);
    const bool negative = value < 0;
    // The magnitude as unsigned: the lowest 64-bit number has no positive counterpart.
    quint64 magnitude = negative ? quint64(0) - quint64(value) : quint64(value);
    // Twenty places hold any unsigned 64-bit number. They are filled from the right, since the
    // lowest digit comes out first.
    char16_t digits[20];
    qsizetype count = 0;
    // The body runs at least once, so 0 gives the digit "0" and not an empty text.
    do {
        digits[19 - count++] = char16_t(u'0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    // The minus sign counts toward the width: -7 with padding 4 needs 4 - 1 - 1 = 2 zeros and
    // gives "-007". A number longer than the width is kept whole.
    const qsizetype filled = qsizetype(std::max<qint64>(0, width - count - (negative ? 1 : 0)));
    QString text(qsizetype(negative) + filled + count, Qt::Uninitialized);
    char16_t* out = reinterpret_cast<char16_t*>(text.data());
    if (negative)
        *out++ = u'-';
    out = std::fill_n(out, filled, u'0');
    std::copy(digits + 20 - count, digits + 20, out);
    return text;
}

QString renameDurationText(double seconds, const RenameOperation& operation)
{
    // The upper bound keeps the hundredths, at most 1e17, within a 64-bit integer. A refused
    // duration gives an empty text and leaves the name alone.
    if (!std::isfinite(seconds) || seconds < 0 || seconds > 1e15)
        return {};
    const bool fraction = operation.timeShowFrac;
    // Rounded once, half to even, then split: 59.999 s never reads 0:60.
    const double hundredths = std::nearbyint(seconds * (fraction ? 100.0 : 1.0));
    const qint64 whole = fraction ? qint64(hundredths) / 100 : qint64(hundredths);
    const qint64 cents = fraction ? qint64(hundredths) % 100 : 0;
    // Any text but "h" and "m" means seconds alone.
    const int largest = operation.timeUnits == QLatin1String("h") ? 0
        : operation.timeUnits == QLatin1String("m")               ? 1
                                                                  : 2;
    // The largest unit takes everything above it, so nothing is lost. 3725 seconds read 1, 2, 5
    // from hours down, 62 and 5 from minutes down, and 3725 in seconds alone.
    const qint64 values[3]
        = {whole / 3600, largest == 0 ? (whole % 3600) / 60 : whole / 60, largest == 2 ? whole : whole % 60};
    const bool longNames = operation.timeFmt == RenameOperationTimeFormat::Long;
    const QString names[3] = {longNames ? QCoreApplication::translate("BatchRename", "hr")
                                        : QCoreApplication::translate("BatchRename", "h"),
        longNames ? QCoreApplication::translate("BatchRename", "min")
                  : QCoreApplication::translate("BatchRename", "m"),
        longNames ? QCoreApplication::translate("BatchRename", "sec")
                  : QCoreApplication::translate("BatchRename", "s")};
    QStringList units;
    for (int unit = largest; unit < 3; ++unit) {
        // Leading units of 0 go when they are not to be shown; the seconds always stay.
        if (!operation.timeShowZeros && units.isEmpty() && values[unit] == 0 && unit < 2)
            continue;
        QString text = QString::number(values[unit]);
        if (operation.timePad && text.size() < 2)
            text.prepend(QLatin1Char('0'));
        // The fraction has two digits even when it is small: 7 hundredths after 5 seconds read
        // "5.07", with the decimal point of the locale.
        if (unit == 2 && fraction)
            text += QLocale().decimalPoint() + QStringLiteral("%1").arg(cents, 2, 10, QLatin1Char('0'));
        // Without names the units are told apart by their delimiter alone.
        if (operation.timeFmt != RenameOperationTimeFormat::None)
            text += names[unit];
        units.append(text);
    }
    QString joined = units.join(QLatin1Char(' '));
    if (operation.timeFmt == RenameOperationTimeFormat::Cap)
        joined = joined.toUpper();
    // The delimiter goes in last, after the upper-casing, so letters in it keep their case. Any
    // space within a translated unit name is replaced as well.
    return joined.replace(QLatin1Char(' '), operation.timeDelim);
}

// Gives the first reason that applies. It looks at the name alone; clashes with other names are
// for checkNewNames() to find.
NameRefusal nameRefusal(const QString& name)
{
    if (name.isEmpty())
        return NameRefusal::Empty;
    if (name == QLatin1String(".") || name == QLatin1String(".."))
        return NameRefusal::DotName;
    // The tests run on the encoded name because the limit of 255 counts bytes, and one character
    // may take several.
    const QByteArray bytes = encodedFileName(name);
    if (bytes.contains('/'))
        return NameRefusal::Slash;
    if (bytes.contains('\0'))
        return NameRefusal::Nul;
    return bytes.size() > 255 ? NameRefusal::TooLong : NameRefusal::None;
}

bool isAcceptableName(const QString& name)
{
    return nameRefusal(name) == NameRefusal::None;
}

QString nameRefusalText(NameRefusal refusal)
{
    const auto text = [](const char* source) { return QCoreApplication::translate("NewNames", source); };
    switch (refusal) {
    case NameRefusal::None:
    // A failed pattern has no text here, because its message is kept in the table's `problem`.
    case NameRefusal::PatternFailed:
        return {};
    case NameRefusal::Empty:
        return text("The name is empty.");
    case NameRefusal::DotName:
        return text("A name cannot be “.” or “..”.");
    case NameRefusal::Slash:
        return text("A name cannot contain “/”.");
    case NameRefusal::Nul:
        return text("A name cannot contain a null character.");
    case NameRefusal::TooLong:
        return text("The name is too long: a name holds at most 255 bytes.");
    case NameRefusal::UsedTwice:
        return text("Another item in the list would get the same name.");
    case NameRefusal::Taken:
        return text("The name is already taken by another item in the folder.");
    }
    return {};
}

NewNameChecks checkNewNames(const QStringList& initialNames, const NewNameTable& table, bool caseSensitive,
    const TakenNameCheck& isTaken)
{
    NewNameChecks checks;
    const qsizetype count = table.names.size();
    QHash<QString, int> uses;
    uses.reserve(count);
    // Where case does not matter, names are compared case-folded, so "A.txt" and "a.txt" count as
    // the same name.
    const auto key
        = [caseSensitive](const QString& name) { return caseSensitive ? name : name.toCaseFolded(); };
    // Rows that keep their names are counted too, so a new name equal to that of an unchanged item
    // in the list is found here.
    for (const QString& name : table.names)
        ++uses[key(name)];
    bool changed = false;
    bool allValid = true;
    checks.valid.reserve(count);
    for (qsizetype i = 0; i < count; ++i) {
        const QString& name = table.names[i];
        // The refusals are tried in order and the first one stays: a failed pattern, then the name
        // itself, then a clash within the list, then one with the folder.
        NameRefusal refusal = table.failed.value(i) ? NameRefusal::PatternFailed : nameRefusal(name);
        if (refusal == NameRefusal::None && uses.value(key(name)) > 1)
            refusal = NameRefusal::UsedTwice;
        // An unchanged name is not looked up, since it would be found taken by the item itself.
        // The check comes last, so it is called only for names that have passed the others, and it
        // may be left out altogether.
        if (refusal == NameRefusal::None && isTaken && name != initialNames.value(i) && isTaken(i, name))
            refusal = NameRefusal::Taken;
        const bool valid = refusal == NameRefusal::None;
        checks.valid.append(valid);
        checks.refusals.append(refusal);
        allValid = allValid && valid;
        changed = changed || name != initialNames.value(i);
    }
    // One refused row holds back the whole batch, and a batch that changes nothing, an empty one
    // included, cannot be renamed either.
    checks.canRename = changed && allValid;
    return checks;
}
