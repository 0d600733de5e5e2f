/*
 * Builds the fixed list of document kinds once and hands out the same list on every call.
 */
#include "info/KnownKinds.h"

#include <QCoreApplication>

const QList<KnownType>& knownBaseKinds()
{
    static const QList<KnownType> kinds = [] {
        // Names are translated when the list is first asked for, so a translator installed later
        // doesn't change them. The identifiers are not translated.
        const auto kind = [](const char* name, const char* identifier) {
            return KnownType {
                QCoreApplication::translate("KnownKinds", name), QString::fromLatin1(identifier)};
        };
        return QList<KnownType> {
            kind("Image", "public.image"),
            kind("Movie", "public.movie"),
            kind("Audio", "public.audio"),
            kind("Document", "public.content"),
            kind("Spreadsheet", "public.spreadsheet"),
            kind("Presentation", "public.presentation"),
            kind("Database", "public.database"),
            kind("Text", "public.text"),
            kind("Source code", "public.source-code"),
            kind("Archive", "public.archive"),
            kind("Directory", "public.directory"),
            kind("Application", "public.executable"),
        };
    }();
    return kinds;
}
