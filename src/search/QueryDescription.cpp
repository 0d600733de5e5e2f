/*
 * Turns a raw query into a sentence a person can read, in the language of the user interface. The
 * text is parsed into a query tree, which is then described recursively: a comparison becomes
 * attribute, relation and value, and groups join their parts with "and" or "or". Text that cannot
 * be parsed is shown as it was written.
 */
#include "search/QueryDescription.h"

#include "model/utilities/ByteCounts.h"
#include "search/RawQuery.h"

#include <QCoreApplication>
#include <QLocale>

namespace {

QString text(const char* source)
{
    // The context name is part of the key under which translations are found; changing it would
    // leave the English source texts showing.
    return QCoreApplication::translate("QueryDescription", source);
}

QString attributeName(const QueryNode& node)
{
    switch (node.attribute) {
    case MetadataAttribute::FSName:
        return text("Name");
    case MetadataAttribute::FSSize:
        return text("Size");
    case MetadataAttribute::CreationDate:
        return text("Created");
    case MetadataAttribute::ContentChangeDate:
        return text("Modified");
    case MetadataAttribute::AttributeChangeDate:
        return text("Attributes changed");
    case MetadataAttribute::OwnerUserID:
        return text("Owner");
    case MetadataAttribute::OwnerGroupID:
        return text("Group");
    case MetadataAttribute::LastUsedDate:
        return text("Last opened");
    case MetadataAttribute::UserTags:
        return text("Tags");
    case MetadataAttribute::FSLabel:
        return text("Color label");
    case MetadataAttribute::StarRating:
        return text("Rating");
    case MetadataAttribute::ContentType:
    case MetadataAttribute::ContentTypeTree:
        return text("Type");
    case MetadataAttribute::Kind:
        return text("Kind");
    case MetadataAttribute::Metadata: {
        QString name = node.attributeName;
        // The prefix has seven characters, so "kMDItemAuthors" is shown as "Authors".
        if (name.startsWith(QLatin1String("kMDItem")))
            name = name.mid(7);
        return name;
    }
    case MetadataAttribute::TextContent:
        return text("Contents");
    case MetadataAttribute::AnyText:
        return text("Any text");
    case MetadataAttribute::Unsupported:
        return node.attributeName.isEmpty() ? text("An unknown attribute") : node.attributeName;
    }
    return {};
}

QString valueText(const QueryNode& node)
{
    const QVariant& value = node.value;
    if (value.typeId() == QMetaType::QDateTime)
        return QLocale().toString(value.toDateTime(), QLocale::ShortFormat);
    // This test stands before the one for strings, because a string also counts as convertible to
    // an integer and a size should read as a byte count.
    if (node.attribute == MetadataAttribute::FSSize && value.canConvert<qint64>())
        return formatByteCount(value.toLongLong(), false, false);
    if (value.typeId() == QMetaType::QString) {
        QString shown = value.toString();
        // The stars are already expressed by "contains", so "*report*" is shown as report in
        // quotation marks.
        shown.remove(u'*');
        return QStringLiteral("“") + shown + QStringLiteral("”");
    }
    return value.toString();
}

QString comparisonText(const QueryNode& node)
{
    const bool isText = node.value.typeId() == QMetaType::QString;
    // A star counts as a wildcard only in a text value not marked literal. One anywhere is enough,
    // so "re*port" also reads as "contains".
    const bool wildcard = isText && !node.literal && node.value.toString().contains(u'*');
    switch (node.comparison) {
    case QueryNode::Comparison::Equal:
        if (node.substring || wildcard)
            return text("contains");
        return text("is");
    case QueryNode::Comparison::NotEqual:
        return node.substring || wildcard ? text("does not contain") : text("is not");
    case QueryNode::Comparison::Less:
        // Dates get words of time in place of words of quantity; the two inclusive comparisons
        // below read the same for both.
        return node.value.typeId() == QMetaType::QDateTime ? text("is before") : text("is less than");
    case QueryNode::Comparison::Greater:
        return node.value.typeId() == QMetaType::QDateTime ? text("is after") : text("is greater than");
    case QueryNode::Comparison::LessOrEqual:
        return text("is at most");
    case QueryNode::Comparison::GreaterOrEqual:
        return text("is at least");
    }
    return {};
}

QString describe(const QueryNode& node, bool nested)
{
    switch (node.kind) {
    case QueryNode::Kind::Compare:
        return attributeName(node) + u' ' + comparisonText(node) + u' ' + valueText(node);
    case QueryNode::Kind::Not:
        return text("not") + u' '
            + (node.children.empty() ? QString() : describe(node.children.front(), true));
    case QueryNode::Kind::And:
    case QueryNode::Kind::Or: {
        QStringList parts;
        for (const QueryNode& child : node.children)
            parts.append(describe(child, true));
        // The joining words carry their own spaces, which a translation has to keep.
        const QString joined = parts.join(node.kind == QueryNode::Kind::And ? text(" and ") : text(" or "));
        // Brackets keep the grouping readable: an Or of A and B inside an And with C gives "(A or
        // B) and C". The outermost group and a group of one part need none.
        return nested && parts.size() > 1 ? u'(' + joined + u')' : joined;
    }
    }
    return {};
}

} // namespace

QString describeRawQuery(const QString& rawQuery)
{
    // The parser is given the present moment along with the text.
    const std::optional<QueryNode> query = parseRawQuery(rawQuery, QDateTime::currentDateTime());
    if (!query)
        return rawQuery;
    return describe(*query, false);
}
