#pragma once

#include <QList>
#include <QString>

#include <optional>

// A kind of document the search offers: its name (localised where the catalogue says so) and its
// uniform type identifier, which is also its identity.
struct KnownType
{
    QString name;
    QString identifier;

    const QString& id() const { return identifier; }
    bool operator==(const KnownType& other) const = default;
};

size_t qHash(const KnownType& type, size_t seed = 0);

// One group of the catalogue: a broad type with its concrete formats, or (the last group) no base
// and the kinds that belong to no broad type.
struct KnownTypeGroup
{
    std::optional<KnownType> base;
    QList<KnownType> subtypes;
};

// The thirteen groups: Image, Movie, Audio, Document, Spreadsheet, Presentation, Database, Text,
// Source code, Archive, Directory, Application, then the group without a base. Made once, with the
// names of the locale at that moment; any thread.
const QList<KnownTypeGroup>& knownTypeGroups();
// The bases of the groups that have one, in group order (12 kinds, "public.image" first).
const QList<KnownType>& knownTypeBases();
inline const QList<KnownType>& knownBaseKinds()
{
    return knownTypeBases();
}

// The name of the first kind, group by group (base, then subtypes in order), whose identifier is
// `identifier`; none for an identifier the catalogue does not hold.
std::optional<QString> knownTypeName(const QString& identifier);
