/*
 * Reads a node's tags, tag colours and custom icon from the file system into a plain value,
 * touching no node, so that it can run off the main thread. Each tag entry is split at its line
 * break, its name is turned into a colour number through the tag tables, and the number into a
 * colour. Failures are not reported: the result then holds just what was gathered up to that
 * point.
 */
#include "model/dirs/DirItem.h"
#include "model/utilities/UrlHelpers.h"

#include "model/dirs/ExpandabilityProbes.h"
#include "model/dirs/TagTables.h"
#include "model/files/TagVocabulary.h"
#include "model/utilities/PathHelpers.h"
#include "model/utilities/VolumeProbes.h"
#include "platform/DispatchQueue.h"
#include "platform/SystemError.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {

// The colour number of a tag entry's name: the label names first, then the colour names in many
// languages. The number after the line break is not consulted.
std::optional<qint64> colorNumberOfTagName(const QString& tagName)
{
    // The position in the list is the number. With "Work" as the label at position 3, the entry
    // "Work" with 6 after its line break gives 3, not 6.
    const QStringList& labels = TagTables::localizedLabelNames();
    for (qsizetype number = 0; number < labels.size(); ++number) {
        if (labels.at(number).section(QLatin1Char('\n'), 0, 0) == tagName)
            return number;
    }
    const auto& colorNames = TagTables::knownColorNames();
    for (size_t number = 0; number < colorNames.size(); ++number) {
        if (colorNames[number].contains(tagName))
            return qint64(number);
    }
    return std::nullopt;
}

} // namespace

DirItem::XattrValues readXattrValues(const QUrl& url, std::optional<qint64> labelNumber, bool wantsIcon)
{
    DirItem::XattrValues values;
    values.labelNumber = labelNumber;
    const QString path = urlPath(url);
    // Asked before any read, since reading from a volume that does not answer could block. The
    // caller gets its own label number back and nothing else.
    if (!volumeIsResponsive(path))
        return values;
    if (wantsIcon) {
        values.customIcon = iconDescriptionFromJSON(url);
        values.isIconCustomized = values.customIcon.has_value();
    }
    std::optional<QStringList> tags;
    try {
        tags = readTagList(path);
    } catch (const SystemError&) {
        // No attributes on this volume, or the item went away: no tags.
        return values;
    }
    if (!tags)
        return values;
    values.tags = *tags;
    const QHash<QString, QColor>& colors = TagTables::tagColorByNumber();
    for (const QString& entry : values.tags) {
        const QStringList parts = entry.split(QLatin1Char('\n'));
        // An entry without a line break is a plain text tag: it stays in tags but adds no colour.
        if (parts.size() < 2)
            continue;
        const std::optional<qint64> number = colorNumberOfTagName(parts.first());
        // Two names that lead to the same number give one colour, at the place of the first.
        if (!number || values.colorTagNumbers.contains(*number))
            continue;
        const auto color = colors.find(QString::number(*number));
        if (color == colors.end())
            continue;
        // Both lists grow together, so equal positions describe the same tag.
        values.colorTags.append(*color);
        values.colorTagNumbers.append(*number);
    }
    // The tags overrule a label they do not contain: label 2 with colours 6 and 4 becomes 4, the
    // last one, while label 6 stays. A missing label counts as 0 here.
    if (!values.colorTagNumbers.isEmpty() && !values.colorTagNumbers.contains(values.labelNumber.value_or(0)))
        values.labelNumber = values.colorTagNumbers.last();
    return values;
}
