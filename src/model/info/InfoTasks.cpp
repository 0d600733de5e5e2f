/*
 * Folds label and value pairs into one map entry per label, joining a differing later value with a
 * line break.
 */
#include "model/info/InfoTasks.h"

QMap<QString, QString> makeSectionDictionary(const QList<std::pair<QString, QString>>& pairs)
{
    QMap<QString, QString> sections;
    for (const auto& [label, value] : pairs) {
        auto it = sections.find(label);
        if (it == sections.end())
            sections.insert(label, value);
        else if (it.value() != value)
            it.value() += QLatin1Char('\n') + value;
    }
    return sections;
}
