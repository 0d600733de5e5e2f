#pragma once

#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <cmath>
#include <initializer_list>

// How the metadata readers fill their map of raw values: the first reader to give a key wins, and
// empty texts and numbers that are not finite are no values. Inline, for the metadata module too.

inline void insertText(QVariantMap& raw, const QString& key, const QString& text)
{
    if (!text.isEmpty() && !raw.contains(key))
        raw.insert(key, text);
}

inline void insertList(QVariantMap& raw, const QString& key, const QStringList& list)
{
    QStringList kept;
    for (const QString& entry : list) {
        if (!entry.trimmed().isEmpty() && !kept.contains(entry.trimmed()))
            kept.append(entry.trimmed());
    }
    if (!kept.isEmpty() && !raw.contains(key))
        raw.insert(key, kept);
}

inline void insertNumber(QVariantMap& raw, const QString& key, double value)
{
    if (std::isfinite(value) && !raw.contains(key))
        raw.insert(key, value);
}

inline bool wantsAny(const QSet<QString>& keys, std::initializer_list<const char*> names)
{
    for (const char* name : names) {
        if (keys.contains(QLatin1String(name)))
            return true;
    }
    return false;
}
