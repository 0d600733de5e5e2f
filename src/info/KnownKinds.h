#pragma once

#include <QList>
#include <QString>

// A kind of document the search offers: its name (localised) and uniform type identifier.
struct KnownType
{
    QString name;
    QString identifier;
};

// The base kinds of the kind groups, in order: Image first ("public.image"), then movies, audio,
// documents, spreadsheets, presentations, databases, text, source code, archives, folders and
// applications. Made once; any thread.
const QList<KnownType>& knownBaseKinds();
