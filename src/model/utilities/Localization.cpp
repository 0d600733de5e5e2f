#include "model/utilities/Localization.h"

#include <QCoreApplication>

QString localizedString(const char* key, const QString& defaultText, const char* table)
{
    const QString translated = QCoreApplication::translate(table, key);
    // Without a translation Qt hands the source text back.
    return translated == QLatin1String(key) ? defaultText : translated;
}

QString standaloneString(const char* key, const QString& defaultText)
{
    return localizedString(key, defaultText, "Standalone");
}
