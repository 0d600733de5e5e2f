/*
 * Turns query text into a QueryNode tree, and handles what surrounds it: rewriting forms found in
 * saved searches, reading such a file and naming its scope. normalizeRawQuery() works on the text
 * alone and comes before parseRawQuery(), because the parser refuses offsets with a unit such as
 * "-7d". The parser descends from "||" over "&&" and "!" to single comparisons, with one shared
 * read position. Both take the current moment as an argument, so relative dates depend on nothing
 * but the input and the time zone.
 */
#include "model/search/RawQuery.h"
#include "platform/FileSystem.h"
#include "platform/SmallFiles.h"

#include "platform/Diagnostics.h"
#include "platform/PropertyList.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

// A recursive descent over the query text; any surprise makes the whole text invalid.
class RawQueryParser
{
public:
    RawQueryParser(const QString& text, const QDateTime& now)
        : m_text(text)
        , m_now(now)
    { }

    std::optional<QueryNode> parse()
    {
        std::optional<QueryNode> node = orExpression();
        // Asked first because a query nested too deeply also comes back without a node, and only
        // that case is logged.
        if (m_tooDeep) {
            writeDiagnostic(QStringLiteral("parseRawQuery: refused a query nested deeper than %1 levels")
                                .arg(maximumDepth));
            return std::nullopt;
        }
        skipSpace();
        // Text left over after a complete expression makes the query invalid, as the second term
        // in "a == 1 b == 2" does.
        if (!node || m_at != m_text.size())
            return std::nullopt;
        return node;
    }

private:
    // Each "(" and "!" is a level of recursion here and in every walk of the tree: a saved-search file
    // of a few thousand "(" must not overflow the stack.
    static constexpr int maximumDepth = 256;

    // Counts nesting by scope, so that the depth is lowered on every way out of unary(). All
    // recursion of the parser passes through unary(), which is why one guard there is enough.
    class Level
    {
    public:
        explicit Level(RawQueryParser& parser)
            : m_parser(parser)
        {
            // Once set, the flag stays set: the calls still open return without a node instead of
            // trying further text.
            if (++m_parser.m_depth > maximumDepth)
                m_parser.m_tooDeep = true;
        }
        ~Level() { --m_parser.m_depth; }
        Level(const Level&) = delete;
        Level& operator=(const Level&) = delete;

    private:
        RawQueryParser& m_parser;
    };

    void skipSpace()
    {
        while (m_at < m_text.size() && m_text[m_at].isSpace())
            ++m_at;
    }
    // Moves on only when the token is there, though white space before it is skipped in either
    // case. It compares a prefix, so a short token also matches the start of a longer one.
    bool take(QStringView token)
    {
        skipSpace();
        if (QStringView(m_text).mid(m_at).startsWith(token)) {
            m_at += token.size();
            return true;
        }
        return false;
    }
    QString identifier()
    {
        skipSpace();
        const qsizetype start = m_at;
        // A star counts only as the first character, so "*" can stand as an attribute name. The
        // dollar sign and the dot keep "$time.iso" in one piece. Without a fitting character the
        // result is empty, and the caller has to check that.
        while (m_at < m_text.size()
            && (m_text[m_at].isLetterOrNumber() || m_text[m_at] == u'_' || m_text[m_at] == u'.'
                || m_text[m_at] == u'$' || (m_at == start && m_text[m_at] == u'*')))
            ++m_at;
        return m_text.mid(start, m_at - start);
    }

    // Terms joined by `joiner` ("&&" binds tighter than "||").
    std::optional<QueryNode> joined(QStringView joiner)
    {
        // One loop serves both levels: the terms of an "||" chain are "&&" chains, whose terms
        // come from unary(). "a == 1 || b == 2 && c == 3" becomes any of the first and all of the
        // other two.
        const bool isOr = joiner == u"||";
        std::vector<QueryNode> terms;
        do {
            std::optional<QueryNode> term = isOr ? joined(u"&&") : unary();
            if (!term)
                return std::nullopt;
            terms.push_back(std::move(*term));
        } while (take(joiner));
        // A single term is passed up as it is, so the tree gets no groups with only one child from
        // here.
        if (terms.size() == 1)
            return std::move(terms.front());
        return isOr ? QueryNode::any(std::move(terms)) : QueryNode::all(std::move(terms));
    }
    std::optional<QueryNode> orExpression() { return joined(u"||"); }

    std::optional<QueryNode> unary()
    {
        // Has to stand before the recursive calls below, or the depth would be checked too late.
        const Level level(*this);
        if (m_tooDeep)
            return std::nullopt;
        if (take(u"!")) {
            // Calls itself, not orExpression(), so "!" covers just the next term: in "!a == 1 && b
            // == 2" only the first comparison is negated.
            std::optional<QueryNode> inner = unary();
            if (!inner)
                return std::nullopt;
            QueryNode node;
            node.kind = QueryNode::Kind::Not;
            node.children.push_back(std::move(*inner));
            return node;
        }
        if (take(u"(")) {
            std::optional<QueryNode> inner = orExpression();
            if (!inner || !take(u")"))
                return std::nullopt;
            return inner;
        }
        return comparison();
    }

    std::optional<QueryNode> comparison()
    {
        const QString name = identifier();
        if (name.isEmpty())
            return std::nullopt;
        // InRange(name, low, high) includes both ends and becomes two comparisons joined by "all".
        // Text modifiers behind its bounds are read but dropped.
        if (name == u"InRange") {
            if (!take(u"("))
                return std::nullopt;
            const QString attributeName = identifier();
            std::optional<QVariant> low;
            std::optional<QVariant> high;
            QueryNode ignored;
            // The order of the conditions is the order of reading, and the first one that fails
            // stops the rest. Past this test both bounds are set.
            if (!take(u",") || !(low = value(ignored)) || !take(u",") || !(high = value(ignored))
                || !take(u")"))
                return std::nullopt;
            return QueryNode::all(
                {attributeCompare(attributeName, QueryNode::Comparison::GreaterOrEqual, *low),
                    attributeCompare(attributeName, QueryNode::Comparison::LessOrEqual, *high)});
        }
        // Longer operators stand before their own prefixes. With "<" ahead of "<=", the text "<=
        // 5" would be taken as "<" and then fail on the value "= 5".
        static const std::pair<const char16_t*, QueryNode::Comparison> operators[] = {
            {u"==", QueryNode::Comparison::Equal},
            {u"!=", QueryNode::Comparison::NotEqual},
            {u"<=", QueryNode::Comparison::LessOrEqual},
            {u">=", QueryNode::Comparison::GreaterOrEqual},
            {u"<", QueryNode::Comparison::Less},
            {u">", QueryNode::Comparison::Greater},
            {u"=", QueryNode::Comparison::Equal},
        };
        for (const auto& [token, comparison] : operators) {
            if (!take(QStringView(token)))
                continue;
            // The modifiers stand behind the value, but the node can be built only once the value
            // is known; this one just carries the flags across.
            QueryNode modifiers;
            const std::optional<QVariant> wanted = value(modifiers);
            if (!wanted)
                return std::nullopt;
            QueryNode node = attributeCompare(name, comparison, *wanted);
            node.caseInsensitive = modifiers.caseInsensitive;
            node.diacriticInsensitive = modifiers.diacriticInsensitive;
            node.wordBased = modifiers.wordBased;
            return node;
        }
        return std::nullopt;
    }

    static QueryNode attributeCompare(const QString& name, QueryNode::Comparison comparison, QVariant wanted)
    {
        QueryNode node = QueryNode::compare(metadataAttributeNamed(name), comparison, std::move(wanted));
        // Attributes without a constant of their own share Metadata, so the name is kept to tell
        // them apart.
        if (node.attribute == MetadataAttribute::Metadata)
            node.attributeName = name;
        return node;
    }

    // A value, and the text modifiers behind a quoted one in `modifiers`.
    std::optional<QVariant> value(QueryNode& modifiers)
    {
        skipSpace();
        if (m_at >= m_text.size())
            return std::nullopt;
        const QChar quote = m_text[m_at];
        if (quote == u'"' || quote == u'\'') {
            QString text;
            // Starts behind the opening quote and ends at the same kind of quote; the other kind
            // is an ordinary character inside.
            for (++m_at; m_at < m_text.size() && m_text[m_at] != quote; ++m_at) {
                // The backslash is dropped and the next character taken literally, so an escaped
                // quote does not end the value. A backslash as the very last character has nothing
                // to escape and is kept as text.
                if (m_text[m_at] == u'\\' && m_at + 1 < m_text.size()) {
                    ++m_at;
                    // An escaped star or backslash stays escaped: the comparison tells a star that
                    // is a character from a wildcard.
                    if (m_text[m_at] == u'*' || m_text[m_at] == u'\\')
                        text += u'\\';
                }
                text += m_text[m_at];
            }
            // The text ended before the closing quote.
            if (m_at >= m_text.size())
                return std::nullopt;
            ++m_at;
            // Modifiers: c (case), d (diacritics), w (words), t (tokens).
            while (m_at < m_text.size() && QStringView(u"cdwt").contains(m_text[m_at])) {
                if (m_text[m_at] == u'c')
                    modifiers.caseInsensitive = true;
                else if (m_text[m_at] == u'd')
                    modifiers.diacriticInsensitive = true;
                else if (m_text[m_at] == u'w')
                    modifiers.wordBased = true;
                ++m_at;
            }
            return text;
        }
        if (quote == u'$')
            return timeValue();
        const qsizetype start = m_at;
        if (m_text[m_at] == u'-' || m_text[m_at] == u'+')
            ++m_at;
        while (m_at < m_text.size() && (m_text[m_at].isDigit() || m_text[m_at] == u'.'))
            ++m_at;
        // An exponent: 1e+16.
        if (m_at + 1 < m_text.size() && (m_text[m_at] == u'e' || m_text[m_at] == u'E') && m_at > start) {
            // Looks ahead without moving the read position, as an "e" belongs to the number only
            // if a digit follows, with or without a sign between. In "5e" the number is 5 and the
            // "e" stays unread.
            qsizetype at = m_at + 1;
            if (m_text[at] == u'+' || m_text[at] == u'-')
                ++at;
            if (at < m_text.size() && m_text[at].isDigit()) {
                m_at = at;
                while (m_at < m_text.size() && m_text[m_at].isDigit())
                    ++m_at;
            }
        }
        bool ok = false;
        const QString number = m_text.mid(start, m_at - start);
        // Whole numbers stay 64-bit integers, since a double cannot hold each one beyond 2^53.
        // Those too long for qint64 fall through to the double below. Where nothing numeric was
        // read, both conversions fail and the value is refused.
        if (!number.contains(u'.') && !number.contains(u'e') && !number.contains(u'E')) {
            const qint64 whole = number.toLongLong(&ok);
            if (ok)
                return whole;
        }
        const double real = number.toDouble(&ok);
        if (!ok)
            return std::nullopt;
        return real;
    }

    std::optional<QVariant> timeValue()
    {
        const QString function = identifier();
        // Days begin at local midnight, so the calendar date must come from local time even if the
        // given moment is in UTC.
        const QDateTime local = m_now.toLocalTime();
        const QDate today = local.date();
        // The day forms stand alone too.
        if (!take(u"(")) {
            if (function == u"$time.today")
                return QDateTime(today, QTime(0, 0));
            if (function == u"$time.tomorrow")
                return QDateTime(today.addDays(1), QTime(0, 0));
            if (function == u"$time.yesterday")
                return QDateTime(today.addDays(-1), QTime(0, 0));
            if (function == u"$time.now")
                return m_now;
            return std::nullopt;
        }
        skipSpace();
        const qsizetype start = m_at;
        // The argument runs to the next closing parenthesis; nested calls are not read.
        while (m_at < m_text.size() && m_text[m_at] != u')')
            ++m_at;
        if (m_at >= m_text.size())
            return std::nullopt;
        const QString argument = m_text.mid(start, m_at - start).trimmed();
        ++m_at;
        if (function == u"$time.iso") {
            // A moment without a zone is in UTC, as the saved searches write it.
            QDateTime date = QDateTime::fromString(argument, Qt::ISODate);
            // Relabels the clock reading as UTC without converting it: "2024-03-05T10:00:00" means
            // 10:00 UTC. A text with "Z" or an offset such as "+02:00" has its own zone and is
            // left alone.
            if (date.isValid() && date.timeSpec() == Qt::LocalTime)
                date.setTimeSpec(Qt::UTC);
            return date.isValid() ? std::optional<QVariant>(date) : std::nullopt;
        }
        // Starts as true so that empty parentheses count as offset 0: "$time.today()" equals
        // "$time.today".
        bool ok = true;
        const qint64 offset = argument.isEmpty() ? 0 : argument.toLongLong(&ok);
        // Past a few thousand years no date is meant.
        constexpr qint64 offsetLimit = qint64(1) << 40;
        if (!ok || offset > offsetLimit || offset < -offsetLimit)
            return std::nullopt;
        // The unit of the offset depends on the function: seconds for now, days for the three day
        // forms, then weeks, months and years for the forms further down.
        if (function == u"$time.now")
            return m_now.addSecs(offset);
        if (function == u"$time.today")
            return QDateTime(today.addDays(offset), QTime(0, 0));
        if (function == u"$time.tomorrow")
            return QDateTime(today.addDays(1 + offset), QTime(0, 0));
        if (function == u"$time.yesterday")
            return QDateTime(today.addDays(offset - 1), QTime(0, 0));
        // Weeks, months and years that no calendar holds mean nothing.
        if (offset > 100000 || offset < -100000)
            return std::nullopt;
        // dayOfWeek() is 1 for Monday and 7 for Sunday, so this goes back to Monday: on a
        // Wednesday 1 - 3 = -2 days. Offset -1 then gives the Monday before.
        if (function == u"$time.this_week")
            return QDateTime(today.addDays(1 - today.dayOfWeek()).addDays(7 * offset), QTime(0, 0));
        // Going to the first of the month before adding months avoids landing on a day that the
        // target month lacks. The check above keeps the offset within int.
        if (function == u"$time.this_month")
            return QDateTime(QDate(today.year(), today.month(), 1).addMonths(int(offset)), QTime(0, 0));
        if (function == u"$time.this_year")
            return QDateTime(QDate(today.year(), 1, 1).addYears(int(offset)), QTime(0, 0));
        return std::nullopt;
    }

    // A reference, so the caller's text must outlive the parser; parseRawQuery() uses the parser
    // within one expression.
    const QString& m_text;
    QDateTime m_now;
    // Index of the next unread character, moved forward by all the reading functions.
    qsizetype m_at = 0;
    int m_depth = 0;
    bool m_tooDeep = false;
};

} // namespace

std::optional<QueryNode> parseRawQuery(const QString& text, const QDateTime& now)
{
    if (text.size() > maximumQueryLength) {
        writeDiagnostic(QStringLiteral("parseRawQuery: refused a query of %1 characters").arg(text.size()));
        return std::nullopt;
    }
    return RawQueryParser(text, now).parse();
}

namespace {

// "$time.today(-7d)" and its kin as the moment they stand for; none when the offset or the date is
// out of reach.
std::optional<QDateTime> relativeMoment(
    QStringView function, QStringView offsetText, QChar unit, const QDateTime& now)
{
    bool ok = false;
    const qint64 offset = offsetText.toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    const QDateTime local = now.toLocalTime();
    // "today" and "yesterday" count from the start of their day, "now" keeps the time of day.
    QDateTime base;
    if (function == u"today")
        base = local.date().startOfDay();
    else if (function == u"yesterday")
        base = local.addSecs(-86400).date().startOfDay();
    else
        base = local;
    QDateTime moment;
    // Offsets past what a calendar holds leave the form as it is.
    constexpr qint64 dayLimit = qint64(3650000);
    // Each limit is the day limit divided by the shortest length of the unit, 3650000 / 365 =
    // 10000 for years, so the unit cannot change how far a date may reach. The results also fit
    // the int casts.
    switch (unit.toLower().unicode()) {
    case u'd':
        if (offset > dayLimit || offset < -dayLimit)
            return std::nullopt;
        moment = base.addDays(offset);
        break;
    case u'w':
        if (offset > dayLimit / 7 || offset < -dayLimit / 7)
            return std::nullopt;
        moment = base.addDays(offset * 7);
        break;
    case u'm':
        if (offset > dayLimit / 28 || offset < -dayLimit / 28)
            return std::nullopt;
        moment = base.addMonths(int(offset));
        break;
    // Only years remain here, as the pattern in normalizeRawQuery() lets no other letter through.
    default:
        if (offset > dayLimit / 365 || offset < -dayLimit / 365)
            return std::nullopt;
        moment = base.addYears(int(offset));
        break;
    }
    // The year is tested in UTC because the moment is written in UTC, with four digits for the
    // year. Close to New Year the local year can differ.
    const int year = moment.toUTC().date().year();
    if (!moment.isValid() || year < 1 || year > 9999)
        return std::nullopt;
    return moment;
}

// Replaces every match of `pattern` in `text`, last first, by what `replacement` makes of it; a
// match it gives nothing for stays.
void replaceMatches(QString& text, const QRegularExpression& pattern,
    const std::function<std::optional<QString>(const QRegularExpressionMatch&)>& replacement)
{
    // All matches are collected before the text changes. Replacing from the last to the first
    // keeps the positions of the earlier ones valid, even when a replacement is longer than what
    // it replaces.
    std::vector<QRegularExpressionMatch> matches;
    for (QRegularExpressionMatchIterator it = pattern.globalMatch(text); it.hasNext();)
        matches.push_back(it.next());
    for (auto match = matches.rbegin(); match != matches.rend(); ++match) {
        if (const std::optional<QString> replaced = replacement(*match))
            text.replace(match->capturedStart(), match->capturedLength(), *replaced);
    }
}

} // namespace

// Rewrites the text without checking it. "$time.today(-7d)" becomes a "$time.iso(...)" moment in
// UTC, and "InRange(kMDItemFSSize,100,200)" becomes "(kMDItemFSSize >= 100 && kMDItemFSSize <=
// 200)", a form describeRangePair() can put into words. What matches no pattern stays as it was.
QString normalizeRawQuery(const QString& text, const QDateTime& now)
{
    if (text.size() > maximumQueryLength)
        return text;
    // Sign and unit are both required, so "$time.now(-3600)" is left for the parser, which counts
    // seconds.
    static const QRegularExpression relativeDate(
        QStringLiteral(R"(\$time\.(today|yesterday|now)\(([+-]\d+)([dDwWmMyY])\))"));
    static const QRegularExpression range(QStringLiteral(R"(InRange\((\w+),([^,]+),([^)]+)\))"));
    static const QRegularExpression anyText(QStringLiteral(R"(\*\*\s*=+)"));
    // Drops a parenthesised term whose name starts with an underscore, along with the "&&" on one
    // side of it: "a == 1 && (_b == 2)" leaves "a == 1". Such a term standing alone has no "&&"
    // and stays.
    static const QRegularExpression privateTerm(
        QStringLiteral(R"(\s*&&\s*\(_\w[^)]*\)|\(_\w[^)]*\)\s*&&\s*)"));
    QString query = text;
    replaceMatches(query, relativeDate, [&](const QRegularExpressionMatch& match) -> std::optional<QString> {
        const std::optional<QDateTime> moment = relativeMoment(
            match.capturedView(1), match.capturedView(2), match.capturedView(3).front(), now);
        if (!moment)
            return std::nullopt;
        return QStringLiteral("$time.iso(%1)")
            .arg(moment->toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) + u'Z');
    });
    replaceMatches(query, range, [](const QRegularExpressionMatch& match) -> std::optional<QString> {
        const auto bound = [&](int group) {
            QStringView view = match.capturedView(group);
            while (!view.isEmpty() && (view.front() == u' ' || view.front() == u'\t'))
                view = view.mid(1);
            while (!view.isEmpty() && (view.back() == u' ' || view.back() == u'\t'))
                view.chop(1);
            return view.toString();
        };
        const QString name = match.captured(1);
        // A high bound like "$time.iso(...)" is captured without its closing parenthesis. The one
        // added here closes it, and the one left in the text closes the group. Passing all values
        // in one call fills the places in a single pass, so a percent sign inside a bound is not
        // taken for a place.
        return QStringLiteral("(%1 >= %2 && %1 <= %3)").arg(name, bound(2), bound(3));
    });
    query.replace(anyText, QStringLiteral("kMDItemFSName =="));
    query.remove(privateTerm);
    return query;
}

// Fails only if the file cannot be read, is no property list with a dictionary at its top, or has
// no query string. A missing or odd scope is no failure: the search then covers the root folder.
std::optional<SavedSearch> readSavedSearch(const QString& path)
{
    // Read at a click on its sidebar row: a FIFO or a device in its place must not hang the window,
    // nor an endless or huge file fill the memory.
    SmallFileLimits limits;
    limits.maxSize = 4 * 1024 * 1024;
    limits.followLinks = true;
    const SmallFileRead read = readSmallFile(path, limits);
    if (read.outcome != SmallFileRead::Outcome::Read)
        return std::nullopt;
    const std::optional<QVariant> root = PropertyList::parse(read.bytes);
    if (!root || root->typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    const QVariantMap top = root->toMap();
    const QVariant raw = top.value(QStringLiteral("RawQuery"));
    if (raw.typeId() != QMetaType::QString)
        return std::nullopt;
    SavedSearch search {raw.toString(), localFileURL(QStringLiteral("/")), std::nullopt};
    // A missing dictionary turns into an empty map, so the lookup needs no check of its own and
    // ends at the type test below.
    const QVariant scopes
        = top.value(QStringLiteral("RawQueryDict")).toMap().value(QStringLiteral("SearchScopes"));
    if (scopes.typeId() != QMetaType::QVariantList || scopes.toList().isEmpty())
        return search;
    // Only the first scope counts. It may be a list of paths, of which the first is taken, or a
    // plain string holding a path or a scope constant.
    const QVariant first = scopes.toList().first();
    if (first.typeId() == QMetaType::QVariantList) {
        const QVariantList paths = first.toList();
        if (!paths.isEmpty() && paths.first().typeId() == QMetaType::QString)
            search.scopeUrl = localFileURL(paths.first().toString());
    } else if (first.typeId() == QMetaType::QString) {
        const QString text = first.toString();
        // With a constant the URL keeps its default, the root; searchScopeName() looks at the
        // constant first.
        if (text.startsWith(QLatin1String("kMDQueryScope")))
            search.scopeConstant = text;
        else
            search.scopeUrl = localFileURL(text);
    }
    return search;
}

QString searchScopeName(const QUrl& scopeUrl, const std::optional<QString>& scopeConstant)
{
    if (scopeConstant) {
        const QString& scope = *scopeConstant;
        if (scope == u"kMDQueryScopeComputer" || scope == u"kMDQueryScopeComputerIndexed")
            return QCoreApplication::translate("SpotlightSearch", "This Computer");
        if (scope == u"kMDQueryScopeHome")
            return QCoreApplication::translate("SpotlightSearch", "Home");
        if (scope == u"kMDQueryScopeNetwork")
            return QCoreApplication::translate("SpotlightSearch", "Network");
        // The prefix is 13 characters long; what follows it serves as the name of a constant not
        // listed above.
        if (scope.startsWith(QLatin1String("kMDQueryScope")))
            return scope.mid(13);
        return scope;
    }
    const QString path = localFilePath(scopeUrl);
    // The whole computer is walked from its root.
    if (path.isEmpty() || path == u"/")
        return QCoreApplication::translate("SpotlightSearch", "This Computer");
    const QString home = QDir::homePath();
    if (path == home)
        return QStringLiteral("~");
    // The added slash keeps a neighbour out: with the home folder "/home/me", "/home/me2" does not
    // match, while "/home/me/Documents" becomes "~/Documents".
    if (path.startsWith(home + u'/'))
        return QStringLiteral("~/") + path.mid(home.size() + 1);
    return path;
}
