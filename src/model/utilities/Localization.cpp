#include "model/utilities/Localization.h"

#include <QCoreApplication>
#include <QTranslator>

namespace {

// The English plural forms of the texts that count ("1 item", "2 items"), so that every "%n" text
// reads right in English whatever else is translated. Installed as the application starts.
void installPluralForms()
{
    auto* translator = new QTranslator(QCoreApplication::instance());
    if (translator->load(QStringLiteral(":/translations/arvenzo_en.qm")))
        QCoreApplication::installTranslator(translator);
    else
        delete translator;
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(installPluralForms)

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
