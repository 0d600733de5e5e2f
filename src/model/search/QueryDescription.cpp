/*
 * Turns the text of a metadata query into readable lines by cutting up strings, not by walking the
 * parser's tree. describeRawQuery() drives it: it strips outer parentheses, splits at top-level "
 * && ", tries each two neighbouring terms as one range and otherwise describes a term alone. The
 * helpers return no value for a form they don't know, and the caller then shows the term as
 * written. Matching relies on single spaces around attribute, operator and value.
 */
#include "model/search/QueryDescription.h"

#include "model/info/KnownKinds.h"
#include "model/info/MetadataAttributes.h"
#include "model/prefs/DateFormatter.h"
#include "model/search/RawQuery.h"
#include "platform/UniformType.h"

#include <QCoreApplication>
#include <QLocale>

#include <cmath>
#include <limits>

namespace {

QString text(const char* source)
{
    return QCoreApplication::translate("QueryDescription", source);
}

bool isBlank(QChar c)
{
    return c == u' ' || c == u'\t';
}

// Takes off spaces and tabs only; a line break at either end stays.
QString trimmedBlanks(QStringView view)
{
    while (!view.isEmpty() && isBlank(view.front()))
        view = view.mid(1);
    while (!view.isEmpty() && isBlank(view.back()))
        view.chop(1);
    return view.toString();
}

QString mediumDate(const QDateTime& date)
{
    return DateFormatter::styled(
        QLocale().name(), DateFormatter::Style::Medium, DateFormatter::Style::None, false)
        ->string(date);
}

// A decimal number in the C locale, no white space around it.
std::optional<double> number(const QString& text)
{
    if (text.isEmpty() || isBlank(text.front()) || isBlank(text.back()))
        return std::nullopt;
    // The conversion also accepts words such as "inf" and "nan", so a successful parse is not
    // enough: the value must be finite as well.
    bool ok = false;
    const double value = QLocale::c().toDouble(text, &ok);
    return ok && std::isfinite(value) ? std::optional<double>(value) : std::nullopt;
}

QString numberText(double value)
{
    // Whole numbers without a fraction; beyond 64 bits the shortest decimal form stays exact enough.
    if (value == std::trunc(value) && std::abs(value) < 9.2e18)
        return QString::number(qint64(value));
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

QString localeQuoted(const QString& value)
{
    return QLocale().quoteString(value);
}

// Looks in the table of known kinds first, then asks the platform for a description, and falls
// back to the identifier itself. The platform's text is recased to one leading capital: "plain
// text document" becomes "Plain text document".
QString kindText(const QString& identifier)
{
    if (const std::optional<QString> name = knownTypeName(identifier))
        return *name;
    if (const std::optional<UniformType> type = UniformType::fromIdentifier(identifier)) {
        const QString description = type->localizedDescription();
        if (!description.isEmpty())
            return description.left(1).toUpper() + description.mid(1).toLower();
    }
    return identifier;
}

} // namespace

const QList<std::pair<QString, QString>>& commonSearchAttributes()
{
    // Built on the first call and kept, so the labels stay in the language that was installed at
    // that moment. Callers may hold the reference.
    static const QList<std::pair<QString, QString>> attributes = [] {
        const auto tr
            = [](const char* source) { return QCoreApplication::translate("SpotlightRow", source); };
        return QList<std::pair<QString, QString>> {
            {QStringLiteral("kMDItemFSName"), tr("Name")},
            {QStringLiteral("kMDItemTextContent"), tr("Text content")},
            {QStringLiteral("kMDItemContentTypeTree"), tr("Kind")},
            {QStringLiteral("kMDItemFSSize"), tr("File size")},
            {QStringLiteral("kMDItemFSCreationDate"), tr("Creation date")},
            {QStringLiteral("kMDItemFSContentChangeDate"), tr("Modification date")},
        };
    }();
    return attributes;
}

namespace QueryDescription {

QString stripOuterParens(const QString& input)
{
    QString text = input;
    // Deeper than the parser goes, the rest stays as it is: each level costs a pass over the text.
    for (int level = 0; level < 256 && text.size() >= 2 && text.front() == u'(' && text.back() == u')';
         ++level) {
        // Counted afresh for each layer. In "((a == 1))" the depth does not return to zero before
        // the last character, so one layer comes off and the loop looks again at "(a == 1)".
        int depth = 0;
        for (qsizetype i = 0; i < text.size(); ++i) {
            if (text[i] == u'(')
                ++depth;
            else if (text[i] == u')')
                --depth;
            // The first parenthesis closes before the end: "(a) && (b)".
            if (depth == 0 && i < text.size() - 1)
                return text;
        }
        text = text.mid(1, text.size() - 2);
    }
    return text;
}

// Cuts only where no parenthesis is open: "a == 1 && (b == 2 && c == 3)" gives two parts, the
// second still in its parentheses. The separator needs its space on both sides, and empty parts
// are dropped.
QStringList splitTopLevelAnd(const QString& text)
{
    QStringList parts;
    QString current;
    int depth = 0;
    const auto keep = [&] {
        const QString part = trimmedBlanks(current);
        if (!part.isEmpty())
            parts << part;
        current.clear();
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'(')
            ++depth;
        else if (text[i] == u')')
            --depth;
        if (depth == 0 && QStringView(text).mid(i).startsWith(u" && ")) {
            keep();
            // Together with the loop's own step this passes the four characters of " && ".
            i += 3;
            continue;
        }
        current += text[i];
    }
    // The last part has no separator behind it, so it is stored here.
    keep();
    return parts;
}

// The first word of the term, "kMDItemFSSize" for "(kMDItemFSSize >= 100)". A term without a space
// comes back whole.
QString termAttribute(const QString& term)
{
    const QString stripped = stripOuterParens(term);
    const qsizetype space = stripped.indexOf(u' ');
    return space < 0 ? stripped : stripped.left(space);
}

// The common labels win over the two larger tables, so an attribute reads the same here as in
// commonSearchAttributes(). A name found nowhere is its own label.
QString attributeLabel(const QString& attribute)
{
    for (const auto& [name, label] : commonSearchAttributes()) {
        if (name == attribute)
            return label;
    }
    if (allAttributeLabels().contains(attribute))
        return allAttributeLabels().label(attribute);
    if (fileSystemAttributeLabels().contains(attribute))
        return fileSystemAttributeLabels().label(attribute);
    return attribute;
}

std::optional<QString> unquoteValue(const QString& text)
{
    if (text.isEmpty() || (text.front() != u'"' && text.front() != u'\''))
        return std::nullopt;
    // Searching from the end drops the modifiers behind the closing quote: "report"cd, quotes
    // included, has its last quote at index 7 and yields the six characters of report. A lone
    // opening quote is found at index 0 and counts as unquoted.
    const qsizetype last = text.lastIndexOf(text.front());
    if (last <= 0)
        return std::nullopt;
    return text.mid(1, last - 1);
}

std::optional<QDateTime> queryDate(const QString& term)
{
    const qsizetype start = term.indexOf(QLatin1String("$time.iso("));
    if (start < 0)
        return std::nullopt;
    const qsizetype end = term.indexOf(u')', start);
    if (end < 0)
        return std::nullopt;
    // "$time.iso(" is 10 characters long, so this takes just what stands between the parentheses.
    QString inside = term.mid(start + 10, end - start - 10);
    // The rewriting of saved searches writes a "Z": the time is UTC either way.
    if (inside.endsWith(u'Z'))
        inside.chop(1);
    QDateTime date = QDateTime::fromString(inside, QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
    if (!date.isValid())
        return std::nullopt;
    // The text was parsed as local time. This relabels the same clock reading as UTC without
    // converting it, so 10:00 stays 10:00.
    date.setTimeSpec(Qt::UTC);
    return date;
}

// Picks the unit from the rounded number of days, largest first. 90 days give 90 / 30.44 = 2.96,
// so 3 months; 14 days give 2 weeks; 10 days are no whole number of weeks and stay 10 days.
QString durationText(qint64 seconds)
{
    const auto rounded = [](double value) { return qint64(std::llround(value)); };
    const qint64 days = rounded(double(seconds) / 86400.0);
    // Less than half a day rounds to zero and is shown as one day: 3600 seconds read as 1 day.
    const qint64 n = std::max<qint64>(days, 1);
    if (days >= 365)
        return text("%1 years").arg(std::max<qint64>(rounded(double(n) / 365.25), 1));
    if (days >= 30)
        return text("%1 months").arg(std::max<qint64>(rounded(double(n) / 30.44), 1));
    if (days < 7 || n % 7 != 0)
        return text("%1 days").arg(n);
    return text("%1 weeks").arg(n / 7);
}

// Reads two neighbouring terms as one condition, which needs the same attribute in both and the
// lower bound first. Day forms are tried before date spans, and date spans before plain numbers;
// no value means that each term has to be described alone.
std::optional<QString> describeRangePair(const QString& a, const QString& b)
{
    const QString attribute = termAttribute(a);
    if (attribute.isEmpty() || attribute != termAttribute(b))
        return std::nullopt;
    const QString label = attributeLabel(attribute);
    if (a.contains(QLatin1String("$time.today")) && b.contains(QLatin1String("$time.tomorrow")))
        return label + u' ' + text("is today");
    if (a.contains(QLatin1String("$time.iso(")) && b.contains(QLatin1String("$time.iso("))) {
        const std::optional<QDateTime> from = queryDate(a);
        const std::optional<QDateTime> to = queryDate(b);
        if (from && to) {
            if (a.contains(QLatin1String(">=")) && b.contains(u'<')) {
                // A single day is stored as two local midnights written in UTC. Comparing local
                // calendar dates instead of 86400 seconds also holds for days of 23 or 25 hours.
                // Two hours ahead of UTC, 2024-03-04T22:00:00 to 2024-03-05T22:00:00 is 5 March to
                // 6 March, hence one day.
                const QDate nextDay = from->toLocalTime().date().addDays(1);
                if (nextDay == to->toLocalTime().date())
                    return label + u' ' + text("is on") + u' ' + mediumDate(*from);
            }
            if (a.contains(QLatin1String(">=")) && b.contains(QLatin1String("<=")))
                return label + u' ' + text("is between") + u' ' + mediumDate(*from) + u' ' + text("and")
                    + u' ' + mediumDate(*to);
        }
    }
    // Three words each are required, so a quoted value with a space in it does not pass for a
    // number. "kMDItemFSSize >= 100" and "kMDItemFSSize <= 200" give "File size is between 100 and
    // 200".
    const QStringList first = a.split(u' ');
    const QStringList second = b.split(u' ');
    if (first.size() == 3 && second.size() == 3 && first[1] == u">=" && second[1] == u"<=") {
        const std::optional<double> low = number(first[2]);
        const std::optional<double> high = number(second[2]);
        if (low && high)
            return label + u' ' + text("is between") + u' ' + numberText(*low) + u' ' + text("and") + u' '
                + numberText(*high);
    }
    return std::nullopt;
}

std::optional<QString> describeTerm(const QString& term)
{
    const QString s = stripOuterParens(term);
    if (s.contains(QLatin1String(" || "))) {
        // Of the alternatives only one form is put into words: two pieces with an ISO date in the
        // first, read as everything outside that day. Any other "||" term is left to be shown as
        // written.
        const QStringList pieces = s.split(QStringLiteral(" || "));
        if (pieces.size() != 2)
            return std::nullopt;
        const std::optional<QDateTime> date = queryDate(pieces[0]);
        if (!date)
            return std::nullopt;
        return attributeLabel(pieces[0].split(u' ').first()) + u' ' + text("is not on") + u' '
            + mediumDate(*date);
    }
    const QStringList pieces = s.split(u' ');
    if (pieces.size() < 3)
        return std::nullopt;
    const QString& attribute = pieces[0];
    const QString operation = pieces[1] == u"=" ? QStringLiteral("==") : pieces[1];
    // A quoted value may hold spaces that the split took apart, as in "annual report"; joining
    // puts them back.
    const QString value = pieces.mid(2).join(u' ');
    const QString label = attributeLabel(attribute);
    const QString verb = operation == u"==" ? text("is") : text("is not");
    const bool isKind = attribute == u"kMDItemContentTypeTree";
    const std::optional<QString> quoted = unquoteValue(value);
    if (!quoted) {
        if (isKind)
            return label + u' ' + verb + u' ' + kindText(value);
        if (value.startsWith(QLatin1String("$time.now("))) {
            bool ok = false;
            // Cuts off the 10 characters of "$time.now(" and the closing parenthesis.
            // "$time.now(-604800)" leaves -604800, which durationText() gets as 604800 and makes 1
            // week of.
            const qint64 seconds = value.mid(10, value.size() - 11).toLongLong(&ok);
            // The most negative number has no positive twin.
            if (ok && seconds < 0 && seconds != std::numeric_limits<qint64>::min())
                return label + u' ' + text("within last") + u' ' + durationText(-seconds);
        }
        if (value.startsWith(QLatin1String("$time.iso("))) {
            if (const std::optional<QDateTime> date = queryDate(value)) {
                if (operation == u">")
                    return label + u' ' + text("after") + u' ' + mediumDate(*date);
                if (operation == u"<")
                    return label + u' ' + text("before") + u' ' + mediumDate(*date);
            }
        }
        // A date with an operator other than ">" or "<" also arrives here, is no number and so
        // ends without a description.
        const std::optional<double> x = number(value);
        if (!x)
            return std::nullopt;
        static const QList<std::pair<const char*, const char*>> phrases {{"==", "equals"},
            {"!=", "does not equal"}, {">", "is greater than"}, {"<", "is less than"}, {">=", "is at least"},
            {"<=", "is at most"}};
        for (const auto& [op, phrase] : phrases) {
            if (operation == QLatin1String(op))
                return label + u' ' + text(phrase) + u' ' + numberText(*x);
        }
        return std::nullopt;
    }
    if (isKind)
        return label + u' ' + verb + u' ' + kindText(*quoted);
    // Must be noted before the stars are trimmed, since their places choose the phrase: "*report*"
    // contains, "report*" starts with, "*report" ends with. For "!=" there are phrases only with
    // stars at both ends or at neither; the rest goes to the last line, where the operator itself
    // is shown.
    const bool starts = quoted->startsWith(u'*');
    const bool ends = quoted->endsWith(u'*');
    QString core = *quoted;
    while (core.startsWith(u'*'))
        core.remove(0, 1);
    while (core.endsWith(u'*'))
        core.chop(1);
    const char* phrase = nullptr;
    if (operation == u"==")
        phrase = starts && ends ? "contains" : ends ? "starts with" : starts ? "ends with" : "is";
    else if (operation == u"!=" && starts == ends)
        phrase = starts ? "does not contain" : "is not";
    if (phrase)
        return label + u' ' + text(phrase) + u' ' + localeQuoted(core);
    return label + u' ' + operation + QStringLiteral(" “") + core + QStringLiteral("”");
}

} // namespace QueryDescription

QString describeRawQuery(const QString& rawQuery)
{
    using namespace QueryDescription;
    // A query text of a saved search may be anything: past the parser's limit it is shown cut.
    if (rawQuery.size() > maximumQueryLength)
        return rawQuery.left(200);
    QStringList terms;
    // Opens one further level, so that a range in its own parentheses becomes two neighbouring
    // terms: "(a >= 1 && a <= 2) && b == 3" gives three terms. Groups nested deeper stay in one
    // piece.
    for (const QString& part : splitTopLevelAnd(stripOuterParens(rawQuery))) {
        const QString inner = stripOuterParens(part);
        const QStringList sub = splitTopLevelAnd(inner);
        if (sub.size() < 2)
            terms << inner;
        else
            terms << sub;
    }
    QStringList lines;
    for (qsizetype i = 0; i < terms.size(); ++i) {
        if (i + 1 < terms.size()) {
            if (const std::optional<QString> pair = describeRangePair(terms[i], terms[i + 1])) {
                lines << *pair;
                // The pair used up the next term too, so it must not be described again.
                ++i;
                continue;
            }
        }
        lines << describeTerm(terms[i]).value_or(terms[i]);
    }
    return lines.join(u'\n');
}
