/*
 * Turns file extensions, MIME types, file names and paths into uniform types, small values that
 * point at shared records in a process-wide registry. The registry starts from a table of declared
 * types and adds records on demand, from the system's MIME database or as dynamic types for tags
 * that fit nothing else. Records are linked by identifier to their parents, and each is given its
 * full set of ancestors when inserted, so a conformance test is one set lookup. Because ancestors
 * are copied from the parents at that moment, a parent has to be in the registry before its child.
 * A path is judged first by what the file system says it is, then by name, then, on request, by
 * content.
 */
#include "platform/UniformType.h"

#include "platform/FileSystem.h"
#include "platform/UniformTypeTable.h"
#include "platform/Diagnostics.h"
#include "platform/SmallFiles.h"

#include <QCoreApplication>
#include <QFile>
#include <QHash>
#include <QMimeDatabase>
#include <QSet>
#include <QStandardPaths>
#include <QUrl>

#include <array>
#include <cstdio>
#include <deque>
#include <mutex>
#include <shared_mutex>
#include <sys/stat.h>
#include <unistd.h>

// Complete once inserted, except for the description, which is filled in on first use. The
// once_flag makes a record impossible to copy or move, so it is built in place inside the
// registry's deque.
struct UniformType::Record
{
    QString identifier;
    QStringList parents;
    QStringList mimeTypes;
    QStringList extensions;
    // Untranslated and not copied: the text it points at has to live as long as the record.
    const char* ownDescription = nullptr;
    bool dynamic = false;
    QSet<QString> ancestors; // with the identifier itself
    // The identifier itself, then each parent's tree in turn, without repeats; unlike the
    // ancestors set, it keeps an order.
    QStringList tree;

    // Mutable because types hold their record as const, while the first request for a description
    // still has to store it.
    mutable std::once_flag describeOnce;
    mutable QString description;
};

namespace {

using Record = UniformType::Record;

// Followed by the MIME type with its slash turned into a dot: "image/x-foo" becomes
// "org.freedesktop.mime.image.x-foo".
const QString mimePrefix = QStringLiteral("org.freedesktop.mime.");
// Followed by the encoded tag and, unless the supertype is public.data, a dot and the supertype's
// identifier: "dyn.ext.foo.public.image".
const QString dynamicExtensionPrefix = QStringLiteral("dyn.ext.");
const QString dynamicMimePrefix = QStringLiteral("dyn.mime.");

bool hasWildcard(const QString& pattern)
{
    return pattern.contains(u'*') || pattern.contains(u'?') || pattern.contains(u'[');
}

// The dot has to be asked for, since percent-encoding leaves it alone by default. byIdentifier
// takes the first dot as the end of the tag, so "a.b" must be stored as "a%2Eb".
QString encodeTag(const QString& tag)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(tag, {}, "./"));
}

QString decodeTag(QStringView encoded)
{
    return QString::fromUtf8(QByteArray::fromPercentEncoding(encoded.toLatin1()));
}

// What a new record is made from.
struct Draft
{
    // The constructor fills a draft by position, so the order of these members must match its
    // braces.
    QString identifier;
    QStringList parents;
    QStringList mimeTypes;
    QStringList extensions;
    const char* ownDescription = nullptr;
    bool dynamic = false;
    // Set for types from the table only; insert lets just these claim their extensions.
    bool declared = false;
};

// Every type handed out, the declared ones and those made on demand, kept for the life of the
// process so that values can point at them. Lookups take a shared lock; only the first lookup of a
// new extension or MIME type takes the exclusive one.
class TypeRegistry
{
public:
    static TypeRegistry& instance()
    {
        // Never destroyed: a thumbnail worker may still ask for a type while the process exits.
        static TypeRegistry* const registry = new TypeRegistry;
        return *registry;
    }

    // An identifier without a record can still be resolved: the MIME and dynamic prefixes carry
    // enough to build the type again, for instance from an identifier saved by an earlier run.
    // Returns null when the text can't be resolved.
    const Record* byIdentifier(const QString& identifier)
    {
        {
            // Held for this block only. The code below calls functions that take the same mutex,
            // some of them exclusively, and a shared_mutex must not be locked again by the thread
            // that holds it.
            std::shared_lock lock(m_mutex);
            if (const Record* found = m_byIdentifier.value(identifier))
                return found;
        }
        if (identifier.startsWith(mimePrefix)) {
            const QString rest = identifier.mid(mimePrefix.size());
            // Only the first dot stands for the slash, as a subtype may contain dots:
            // "application.vnd.foo" gives "application/vnd.foo". No dot, or nothing before it, is
            // not a MIME type.
            const qsizetype dot = rest.indexOf(u'.');
            if (dot <= 0)
                return nullptr;
            return forMimeType(rest.left(dot) + u'/' + rest.mid(dot + 1));
        }
        for (const QString* prefix : {&dynamicExtensionPrefix, &dynamicMimePrefix}) {
            if (!identifier.startsWith(*prefix))
                continue;
            // For "dyn.ext.foo.public.image" the rest is "foo.public.image": the tag is "foo" and
            // the recursive call finds public.image. Without a dot the supertype is public.data,
            // which dynamicType leaves out of the identifier.
            const QStringView rest = QStringView(identifier).mid(prefix->size());
            const qsizetype dot = rest.indexOf(u'.');
            const QString tag = decodeTag(dot < 0 ? rest : rest.left(dot));
            const Record* supertype = dot < 0 ? m_data : byIdentifier(rest.mid(dot + 1).toString());
            if (tag.isEmpty() || !supertype)
                return nullptr;
            return prefix == &dynamicExtensionPrefix ? dynamicForExtension(tag, supertype)
                                                     : dynamicForMimeType(tag, supertype);
        }
        return nullptr;
    }

    // The declared type of a MIME type, else one made from the MIME database; none when the
    // database does not know it either.
    const Record* forMimeType(const QString& name)
    {
        {
            std::shared_lock lock(m_mutex);
            if (const Record* found = m_byMimeType.value(name))
                return found;
        }
        // The database also accepts aliases, so the canonical name may differ from the one asked
        // for and is looked up again below before anything is made.
        const QMimeType mime = QMimeDatabase().mimeTypeForName(name);
        if (!mime.isValid())
            return nullptr;
        const QString canonical = mime.name();
        const QString identifier = mimePrefix + QString(canonical).replace(u'/', u'.');
        {
            std::shared_lock lock(m_mutex);
            if (const Record* found = m_byMimeType.value(canonical))
                return found;
            if (const Record* found = m_byIdentifier.value(identifier))
                return found;
        }

        Draft draft;
        draft.identifier = identifier;
        const bool isText = mime.inherits(QStringLiteral("text/plain"));
        for (const QString& parentName : mime.parentMimeTypes()) {
            // Makes the parent's record first if need be, so that insert finds it. No lock may be
            // held here, because the recursive call takes it.
            const Record* parent = forMimeType(parentName);
            // Scripts are marked executable in the MIME database; as types they are text.
            if (!parent || (isText && parent->identifier == QLatin1String("public.unix-executable")))
                continue;
            draft.parents.append(parent->identifier);
        }
        const QString media = canonical.section(u'/', 0, 0);
        static const QHash<QString, QString> mediaParents = {
            {QStringLiteral("image"), QStringLiteral("public.image")},
            {QStringLiteral("video"), QStringLiteral("public.movie")},
            {QStringLiteral("audio"), QStringLiteral("public.audio")},
            {QStringLiteral("font"), QStringLiteral("public.font")},
            {QStringLiteral("text"), QStringLiteral("public.plain-text")},
        };
        // Added beside the database's own parents, not instead of them: an image type that the
        // database derives from an XML type still conforms to public.image.
        if (const QString parent = mediaParents.value(media);
            !parent.isEmpty() && !draft.parents.contains(parent))
            draft.parents.append(parent);
        // Without a parent the type would conform to nothing but itself. The inode types, such as
        // sockets, are items but not data.
        if (draft.parents.isEmpty())
            draft.parents.append(media == QLatin1String("inode") ? QStringLiteral("public.item")
                                                                 : QStringLiteral("public.data"));
        // The canonical name goes first because preferredMimeType and localizedDescription use the
        // first entry. The aliases are indexed too, so a later lookup by alias ends at the first
        // check.
        draft.mimeTypes = QStringList {canonical} + mime.aliases();
        for (const QString& suffix : mime.suffixes())
            draft.extensions.append(suffix.toLower());
        // Another thread may have made the same type meanwhile; insert then returns that record
        // and drops this draft.
        return insert(std::move(draft));
    }

    // The type an extension (lower case) stands for, declared or from the MIME database; none when
    // neither knows it. Our table wins unless the database names a more specific type under it.
    const Record* forExtension(const QString& extension)
    {
        // A folder's records are built on several threads at once, each asking for the same few
        // extensions over and over: what a thread found stays with it, past the shared lock.
        thread_local QHash<QString, const Record*> found;
        // Null is a remembered answer as well, for an extension that nothing knows, so the test is
        // for the entry and not for its value.
        if (const auto known = found.constFind(extension); known != found.constEnd())
            return *known;
        const Record* chosen = chosenForExtension(extension);
        // A folder of made-up extensions keeps a thread's table small.
        if (found.size() >= 1024)
            found.clear();
        // Clearing the table costs only time, since m_extensionCache still holds the answers.
        found.insert(extension, chosen);
        return chosen;
    }

    // The choice made once for each extension: a record is never removed nor an extension's answer
    // changed.
    const Record* chosenForExtension(const QString& extension)
    {
        {
            // As in forExtension, a stored null means "asked before, unknown" and spares another
            // database query.
            std::shared_lock lock(m_mutex);
            if (const auto found = m_extensionCache.constFind(extension);
                found != m_extensionCache.constEnd())
                return *found;
        }
        const Record* declared = nullptr;
        {
            std::shared_lock lock(m_mutex);
            declared = m_byExtension.value(extension);
        }
        const Record* known = nullptr;
        // Only the name is matched, so no file "x.jpg" needs to exist. For an unmatched extension
        // the database returns its default type, which counts as no answer.
        const QMimeType mime = QMimeDatabase().mimeTypeForFile(
            QStringLiteral("x.") + extension, QMimeDatabase::MatchExtension);
        if (!mime.isDefault())
            known = forMimeType(mime.name());
        const Record* chosen = declared;
        // With a declared type, the database's type is taken only if it has the declared one among
        // its ancestors. If the table says public.image and the database names a type below it,
        // the latter wins; an unrelated type from the database loses. Without a declared type the
        // database's answer stands, null included.
        if (!declared || (known && known->ancestors.contains(declared->identifier)))
            chosen = known;
        // Taken only now, as forMimeType above needs the mutex itself. Two threads may both get
        // here for one extension; the later one just overwrites the entry.
        std::unique_lock lock(m_mutex);
        m_extensionCache.insert(extension, chosen);
        return chosen;
    }

    // The type of a file name; a dynamic type for an extension nothing knows.
    const Record* forFileName(QStringView name)
    {
        // A path such as "dir/name.ext/" is judged by "name.ext". A name of slashes alone becomes
        // empty and ends as plain data.
        while (name.endsWith(u'/'))
            name.chop(1);
        if (const qsizetype slash = name.lastIndexOf(u'/'); slash >= 0)
            name = name.mid(slash + 1);
        // A leading dot marks a hidden file, not an extension, and a trailing dot has nothing
        // after it: ".profile", "name." and "name" are all looked up whole.
        const qsizetype dot = name.lastIndexOf(u'.');
        if (dot <= 0 || dot == name.size() - 1)
            return forBareName(name.toString().toLower());

        // The type is told by the name's last two extensions at most, as written: a folder's records,
        // built on several threads at once, end in a few of them, which each thread keeps with the
        // types it found for them, without lowering or hashing them again.
        const qsizetype previous = name.lastIndexOf(u'.', dot - 1);
        // For "a.b.tar.gz" dot is 7 and previous is 3, so the tail is "tar.gz"; for "photo.JPG" it
        // is "JPG". In ".tar.gz" previous is 0, the hidden file's dot, and the tail is just "gz".
        // As dot is at least 1 here, the search start never becomes -1, which would mean the end
        // of the name.
        const QStringView tail = name.mid(previous > 0 ? previous + 1 : dot + 1);
        // The comparison is case-sensitive, so "JPG" and "jpg" take a slot each. Slots not yet
        // filled have a null record and are skipped.
        thread_local std::array<std::pair<QString, const Record*>, 8> recent;
        thread_local size_t nextRecent = 0;
        for (const auto& [known, record] : recent) {
            if (record && known == tail)
                return record;
        }
        const Record* found = forExtensions(name, dot, previous);
        // The slots are filled in a ring: the ninth different tail replaces the oldest. The tail
        // is copied because the view points into the caller's string.
        recent[nextRecent] = {tail.toString(), found};
        nextRecent = (nextRecent + 1) % recent.size();
        return found;
    }

    // The type of the extension after `dot` in `name`, or of the compound one after `previous`.
    const Record* forExtensions(QStringView name, qsizetype dot, qsizetype previous)
    {
        const QString extension = name.mid(dot + 1).toString().toLower();
        if (previous > 0) {
            const QString compound = name.mid(previous + 1).toString().toLower();
            // "x.tar.gz" is looked up as "tar.gz" if that compound is known; in "report.v2.pdf"
            // the compound "v2.pdf" is not, so "pdf" decides. Without this check, each odd middle
            // part would cost a database query and a cache entry.
            if (m_compoundExtensions.contains(compound)) {
                if (const Record* found = forExtension(compound))
                    return found;
            }
        }
        const Record* found = forExtension(extension);
        // Never null, which forFileName relies on when it uses null to mark an empty slot.
        return found ? found : dynamicForExtension(extension, m_data);
    }

    // `found` when it conforms to `supertype`, else the dynamic type of the tag under `supertype`.
    const Record* conformingOrDynamic(
        const Record* found, const QString& tag, const Record* supertype, bool isMime)
    {
        // Null is allowed for `found`. If "txt" is asked for under public.image, and its type is
        // no image, the result is "dyn.ext.txt.public.image".
        if (found && found->ancestors.contains(supertype->identifier))
            return found;
        return dynamicType(isMime ? dynamicMimePrefix : dynamicExtensionPrefix, tag, supertype, isMime);
    }

    const Record* dynamicForExtension(const QString& extension, const Record* supertype)
    {
        return dynamicType(dynamicExtensionPrefix, extension, supertype, false);
    }

    const Record* dynamicForMimeType(const QString& mimeType, const Record* supertype)
    {
        return dynamicType(dynamicMimePrefix, mimeType, supertype, true);
    }

    const Record* declared(const char* identifier) const
    {
        // Declared records never change after construction.
        return m_byIdentifier.value(QLatin1String(identifier));
    }

private:
    TypeRegistry()
    {
        // The table must list a parent before its children: insert resolves parents at once and
        // drops those it can't find.
        for (const UniformTypeDeclaration& declaration : uniformTypeDeclarations()) {
            // Lists in the table are separated by spaces; an empty one gives no entries, not one
            // empty entry.
            auto split
                = [](const char* list) { return QString::fromLatin1(list).split(u' ', Qt::SkipEmptyParts); };
            Draft draft {QString::fromLatin1(declaration.identifier), split(declaration.parents),
                split(declaration.mimeTypes), split(declaration.extensions), declaration.description, false,
                true};
            // Must come before the draft is moved into insert.
            for (const QString& extension : std::as_const(draft.extensions)) {
                if (extension.contains(u'.'))
                    m_compoundExtensions.insert(extension);
            }
            insert(std::move(draft));
        }
        // Has to follow the declarations. The fallbacks and the dynamic types rest on this
        // pointer.
        m_data = m_byIdentifier.value(QStringLiteral("public.data"));

        // Names the MIME database knows whole ("Makefile", "README*") and compound extensions
        // ("*.tar.gz"), so that a name needs the database only once per extension. Its glob files
        // list them directly; asking the database type by type would parse every type's XML file.
        const QStringList dataDirectories
            = QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation);
        // The locations come in order of priority, the user's own first, which is what lets the
        // first entry for a name win in readGlobs.
        for (const QString& directory : dataDirectories)
            readGlobs(directory + QStringLiteral("/mime/globs2"));
    }

    // Lines "weight:type:pattern[:flags]", heaviest first; an earlier file (the user's) wins.
    void readGlobs(const QString& path)
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return;
        // A line such as "50:text/x-foo:*.foo" splits into weight, type and pattern. The weight is
        // not read, since the order of the lines already expresses it, nor are any flags.
        while (!file.atEnd()) {
            const QByteArray line = file.readLine().trimmed();
            if (line.isEmpty() || line.startsWith('#'))
                continue;
            const QList<QByteArray> fields = line.split(':');
            if (fields.size() < 3)
                continue;
            const QString mime = QString::fromUtf8(fields[1]);
            const QString pattern = QString::fromUtf8(fields[2]);
            if (!hasWildcard(pattern)) {
                // The first entry is kept, so a heavier line, or one from an earlier file, is not
                // replaced by a later one. Keys are lowered to match the lowered names given to
                // forBareName.
                if (!m_bareNames.contains(pattern.toLower()))
                    m_bareNames.insert(pattern.toLower(), mime);
            } else if (pattern.startsWith(QLatin1String("*.")) && !hasWildcard(pattern.mid(2))) {
                // Two dots mean a compound: "*.tar.gz" is kept as "tar.gz". "*.gz" is left to the
                // per-extension query, and longer compounds are left out because forFileName looks
                // at the last two extensions at most.
                if (pattern.count(u'.') == 2)
                    m_compoundExtensions.insert(pattern.mid(2).toLower());
            } else if (pattern.size() > 1 && pattern.endsWith(u'*') && !hasWildcard(pattern.chopped(1))) {
                // "README*" is kept as "readme". The size test above shuts out a lone "*", whose
                // empty prefix would match every name.
                m_namePrefixes.emplace_back(pattern.chopped(1).toLower(), mime);
            }
        }
    }

    // A name without an extension: a name the MIME database knows, else plain data.
    const Record* forBareName(const QString& lowerName)
    {
        // An exact name goes before a prefix. The name must already be in lower case.
        QString mimeName = m_bareNames.value(lowerName);
        if (mimeName.isEmpty()) {
            for (const auto& [prefix, name] : m_namePrefixes) {
                // The first matching prefix wins, so the order in which readGlobs added them
                // decides, not their length.
                if (lowerName.startsWith(prefix)) {
                    mimeName = name;
                    break;
                }
            }
        }
        if (!mimeName.isEmpty()) {
            if (const Record* found = forMimeType(mimeName))
                return found;
        }
        // Also reached when the glob files name a MIME type that the database can't resolve.
        return m_data;
    }

    // Expects a non-empty tag and a supertype that is not null. The same tag and supertype give
    // the same identifier and so the same record.
    const Record* dynamicType(const QString& prefix, const QString& tag, const Record* supertype, bool isMime)
    {
        QString identifier = prefix + encodeTag(tag);
        // Leaving out public.data keeps the common case short, "dyn.ext.foo", and byIdentifier
        // reads it back the same way.
        if (supertype != m_data)
            identifier += u'.' + supertype->identifier;
        {
            std::shared_lock lock(m_mutex);
            if (const Record* found = m_byIdentifier.value(identifier))
                return found;
        }
        Draft draft;
        draft.identifier = identifier;
        draft.parents = {supertype->identifier};
        // A supertype that does not lead to public.item would leave the new type outside the
        // items, so that parent is added directly.
        if (!supertype->ancestors.contains(QStringLiteral("public.item")))
            draft.parents.append(QStringLiteral("public.item"));
        (isMime ? draft.mimeTypes : draft.extensions) = QStringList {tag};
        draft.dynamic = true;
        return insert(std::move(draft));
    }

    // The one place where records are created. The caller must not hold the mutex.
    const Record* insert(Draft&& draft)
    {
        std::unique_lock lock(m_mutex);
        // Callers looked under a shared lock and then let it go, so another thread may have added
        // the type since. Checking again under the exclusive lock keeps one record per identifier,
        // which lets conforms compare pointers.
        if (const Record* found = m_byIdentifier.value(draft.identifier))
            return found;

        Record& record = m_records.emplace_back();
        record.identifier = std::move(draft.identifier);
        record.mimeTypes = std::move(draft.mimeTypes);
        record.extensions = std::move(draft.extensions);
        record.ownDescription = draft.ownDescription;
        record.dynamic = draft.dynamic;
        record.ancestors.insert(record.identifier);
        record.tree.append(record.identifier);
        for (const QString& parentIdentifier : std::as_const(draft.parents)) {
            const Record* parent = m_byIdentifier.value(parentIdentifier);
            if (!parent) {
                // An unknown parent is reported and left out altogether, so the parents listed in
                // a record do exist.
                writeDiagnostic(QStringLiteral("UniformType.insert: %1 names the unknown parent %2")
                                    .arg(record.identifier, parentIdentifier));
                continue;
            }
            record.parents.append(parentIdentifier);
            record.ancestors.unite(parent->ancestors);
            // If A and B both lead to public.item, a type with parents A and B gets the tree:
            // itself, A, public.item, B.
            for (const QString& identifier : parent->tree) {
                if (!record.tree.contains(identifier))
                    record.tree.append(identifier);
            }
        }

        m_byIdentifier.insert(record.identifier, &record);
        // A dynamic type stays out of the MIME index; otherwise one made for a particular
        // supertype would be returned by forMimeType to callers who asked for no such thing.
        if (!record.dynamic) {
            for (const QString& mime : std::as_const(record.mimeTypes)) {
                // The first type to name a MIME type keeps it. Declared types are inserted by the
                // constructor, so they come before those made from the database.
                if (!m_byMimeType.contains(mime))
                    m_byMimeType.insert(mime, &record);
            }
            // Only declared types claim extensions; the others are found through the database.
            if (draft.declared) {
                for (const QString& extension : std::as_const(record.extensions)) {
                    if (!m_byExtension.contains(extension))
                        m_byExtension.insert(extension, &record);
                }
            }
        }
        return &record;
    }

    std::shared_mutex m_mutex;
    // A deque, because adding at its end leaves existing elements where they are; the hashes, the
    // per-thread tables and the UniformType values hold plain pointers to them.
    std::deque<Record> m_records;
    QHash<QString, const Record*> m_byIdentifier;
    QHash<QString, const Record*> m_byMimeType;
    QHash<QString, const Record*> m_byExtension;
    // Answers of chosenForExtension, with null for extensions that neither the table nor the
    // database knows.
    QHash<QString, const Record*> m_extensionCache;
    // Filled once in the constructor, read without the lock afterwards.
    QSet<QString> m_compoundExtensions;
    QHash<QString, QString> m_bareNames;
    // A vector, since the prefixes are tried in order and that order is their priority.
    std::vector<std::pair<QString, QString>> m_namePrefixes;
    const Record* m_data = nullptr;
};

} // namespace

// A default value is public.item, not an empty state, so the accessors need no null check.
UniformType::UniformType()
    : m_record(item().m_record)
{ }

// The identifier must be in the declaration table. Q_ASSERT checks this in debug builds only, and
// the accessors use the record without testing it.
UniformType UniformType::declared(const char* identifier)
{
    const Record* record = TypeRegistry::instance().declared(identifier);
    Q_ASSERT(record);
    return UniformType(record);
}

// The result may carry another identifier than the one given: a MIME-prefixed identifier yields
// the declared type if one claims that MIME type.
std::optional<UniformType> UniformType::fromIdentifier(const QString& identifier)
{
    if (const Record* record = TypeRegistry::instance().byIdentifier(identifier))
        return UniformType(record);
    return std::nullopt;
}

std::optional<UniformType> UniformType::fromExtension(
    const QString& extension, const UniformType& conformingTo)
{
    // "JPG", ".jpg" and "jpg" mean the same. One leading dot is removed, so "." alone is empty and
    // gives no type; any other input gives at least a dynamic one.
    QString tag = extension.toLower();
    if (tag.startsWith(u'.'))
        tag.remove(0, 1);
    if (tag.isEmpty())
        return std::nullopt;
    TypeRegistry& registry = TypeRegistry::instance();
    return UniformType(
        registry.conformingOrDynamic(registry.forExtension(tag), tag, conformingTo.m_record, false));
}

std::optional<UniformType> UniformType::fromMimeType(const QString& mimeType, const UniformType& conformingTo)
{
    // Only an empty name gives no type. One the database does not know becomes dynamic, so
    // "foo/bar" under public.data is "dyn.mime.foo%2Fbar".
    const QString name = mimeType.trimmed().toLower();
    if (name.isEmpty())
        return std::nullopt;
    TypeRegistry& registry = TypeRegistry::instance();
    return UniformType(
        registry.conformingOrDynamic(registry.forMimeType(name), name, conformingTo.m_record, true));
}

// Judges by the name alone; the file need not exist.
UniformType UniformType::forFileName(const QString& fileName)
{
    return UniformType(TypeRegistry::instance().forFileName(fileName));
}

UniformType UniformType::forPath(const QString& path, Sniffing sniffing)
{
    const QByteArray encoded = encodedFileName(path);
    struct stat status
    {
    };
    // A path that can't be examined, for instance because it does not exist, is still typed by its
    // name.
    if (::lstat(encoded.constData(), &status) != 0)
        return forFileName(path);

    // lstat does not follow links, so a link is reported as a link whatever it points to.
    if (S_ISLNK(status.st_mode))
        return symbolicLink();
    if (S_ISDIR(status.st_mode)) {
        // A mount point lies on another device than its parent; "/" is always one.
        QByteArray parent = encoded;
        // Trailing slashes would hide the last component: "/mnt/usb/" is first cut to "/mnt/usb",
        // and its parent is then "/mnt". For "/home" the slash is at 0 and is kept, giving "/". A
        // relative name without a slash has no parent to compare and counts as a folder.
        while (parent.size() > 1 && parent.endsWith('/'))
            parent.chop(1);
        const qsizetype slash = parent.lastIndexOf('/');
        if (slash < 0)
            return folder();
        parent.truncate(slash == 0 ? 1 : slash);
        struct stat parentStatus
        {
        };
        // The root needs its own test because its parent is itself and so lies on the same device.
        // It may be written with several slashes.
        const bool isRoot = encoded.size() > 0 && encoded.count('/') == encoded.size();
        if (isRoot
            || (::lstat(parent.constData(), &parentStatus) == 0 && parentStatus.st_dev != status.st_dev))
            return volume();
        return folder();
    }
    if (!S_ISREG(status.st_mode)) {
        const char* special = S_ISFIFO(status.st_mode) ? "inode/fifo"
            : S_ISSOCK(status.st_mode)                 ? "inode/socket"
            : S_ISCHR(status.st_mode)                  ? "inode/chardevice"
                                                       : "inode/blockdevice";
        // Should the database lack the inode types, the special file is still an item.
        if (const Record* record = TypeRegistry::instance().forMimeType(QLatin1String(special)))
            return UniformType(record);
        return item();
    }

    UniformType type = forFileName(path);
    // Content is consulted only if the name gave a dynamic type or plain data; a known extension
    // is believed without opening the file.
    const bool nameSaysNothing = type.isDynamic() || type == data();
    if (nameSaysNothing && sniffing == Sniffing::Content) {
        const QMimeType mime = mimeTypeOfFile(path, QMimeDatabase::MatchContent);
        if (!mime.isDefault()) {
            if (const Record* record = TypeRegistry::instance().forMimeType(mime.name()))
                return UniformType(record);
        }
    }
    // The execute bits count only for plain data. A file with a known extension keeps its type,
    // and so does one with a dynamic type.
    if (type == data() && (status.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)))
        return unixExecutable();
    return type;
}

QMimeType mimeTypeOfFile(const QString& path, QMimeDatabase::MatchMode mode)
{
    const QMimeDatabase database;
    const QString name = path.section(u'/', -1);
    // Folders are settled before anything is opened, in each mode.
    if (pathIsFolder(path))
        return database.mimeTypeForName(QStringLiteral("inode/directory"));
    if (mode == QMimeDatabase::MatchExtension)
        return database.mimeTypeForFile(name, QMimeDatabase::MatchExtension);
    QFile file;
    const int fd = openRegularFile(path, true);
    if (fd < 0 || !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        // QFile closes the descriptor only once it has taken it over; if its open fails, closing
        // is left to this function.
        if (fd >= 0)
            ::close(fd);
        // If the file can't be opened, content matching is given empty data, while the default
        // mode falls back to the name.
        return mode == QMimeDatabase::MatchContent ? database.mimeTypeForData(QByteArray())
                                                   : database.mimeTypeForFile(name, QMimeDatabase::MatchExtension);
    }
    return mode == QMimeDatabase::MatchContent ? database.mimeTypeForData(&file)
                                               : database.mimeTypeForFileNameAndData(name, &file);
}

QString UniformType::identifier() const
{
    return m_record->identifier;
}

bool UniformType::isDynamic() const
{
    return m_record->dynamic;
}

bool UniformType::conforms(const UniformType& other) const
{
    // The pointer test is only a shortcut, since a type's ancestors include itself.
    return m_record == other.m_record || m_record->ancestors.contains(other.m_record->identifier);
}

bool UniformType::conformsTo(const QString& identifier) const
{
    // Takes plain text and makes no record, so an identifier nobody knows is simply not conformed
    // to.
    return m_record->ancestors.contains(identifier);
}

QStringList UniformType::conformanceTree() const
{
    return m_record->tree;
}

QStringList UniformType::supertypeIdentifiers() const
{
    return m_record->parents;
}

QString UniformType::preferredExtension() const
{
    // The first extension listed is the preferred one. Failing that, the database is asked by MIME
    // type, so a declared type with MIME types but no extensions still gets one; a dynamic type
    // made from a MIME type gets none.
    if (!m_record->extensions.isEmpty())
        return m_record->extensions.constFirst();
    if (m_record->mimeTypes.isEmpty() || m_record->dynamic)
        return {};
    return QMimeDatabase().mimeTypeForName(m_record->mimeTypes.constFirst()).preferredSuffix().toLower();
}

QStringList UniformType::extensions() const
{
    if (m_record->extensions.isEmpty() && !preferredExtension().isEmpty())
        return {preferredExtension()};
    return m_record->extensions;
}

QString UniformType::preferredMimeType() const
{
    return m_record->mimeTypes.isEmpty() ? QString() : m_record->mimeTypes.constFirst();
}

QStringList UniformType::mimeTypes() const
{
    return m_record->mimeTypes;
}

// The reference stays valid, as records are never destroyed. The first call fixes the language, so
// translators must be installed before it. Dynamic types have neither a database text nor one of
// ours and return an empty string.
const QString& UniformType::localizedDescription() const
{
    // Worked out once: the database's text costs a lookup under its lock.
    // The shared MIME database's text, translated as the desktop's other programs show it, wherever
    // it knows the type; ours only for the types it has no text for.
    std::call_once(m_record->describeOnce, [record = m_record] {
        if (!record->dynamic && !record->mimeTypes.isEmpty()) {
            const QMimeType mime = QMimeDatabase().mimeTypeForName(record->mimeTypes.constFirst());
            // The database's default type says nothing specific, so its text is passed over in
            // favour of ours.
            if (mime.isValid() && !mime.isDefault())
                record->description = mime.comment();
            // The database writes its English names in lower case ("plain text document"); a Kind
            // column starts them with a capital, as the other names there do.
            if (!record->description.isEmpty())
                record->description[0] = record->description.at(0).toUpper();
        }
        if (record->description.isEmpty() && record->ownDescription)
            record->description = QCoreApplication::translate("UniformType", record->ownDescription);
    });
    return m_record->description;
}

// clang-format off
UniformType UniformType::item() { static const UniformType t = declared("public.item"); return t; }
// The static makes each of these look up its record once, on the first call, with initialization
// that C++ guarantees to be thread-safe. Each identifier here has to stay in the declaration
// table.
UniformType UniformType::content() { static const UniformType t = declared("public.content"); return t; }
UniformType UniformType::compositeContent() { static const UniformType t = declared("public.composite-content"); return t; }
// Also the type forFileName gives to names that tell nothing, which forPath recognises by
// comparing with it.
UniformType UniformType::data() { static const UniformType t = declared("public.data"); return t; }
UniformType UniformType::directory() { static const UniformType t = declared("public.directory"); return t; }
UniformType UniformType::folder() { static const UniformType t = declared("public.folder"); return t; }
// Given by forPath to mount points and the root; other directories are folder().
UniformType UniformType::volume() { static const UniformType t = declared("public.volume"); return t; }
UniformType UniformType::symbolicLink() { static const UniformType t = declared("public.symlink"); return t; }
UniformType UniformType::aliasFile() { static const UniformType t = declared("com.apple.alias-file"); return t; }
UniformType UniformType::package() { static const UniformType t = declared("com.apple.package"); return t; }
UniformType UniformType::bundle() { static const UniformType t = declared("com.apple.bundle"); return t; }
UniformType UniformType::executable() { static const UniformType t = declared("public.executable"); return t; }
UniformType UniformType::unixExecutable() { static const UniformType t = declared("public.unix-executable"); return t; }
UniformType UniformType::application() { static const UniformType t = declared("com.apple.application"); return t; }
UniformType UniformType::applicationBundle() { static const UniformType t = declared("com.apple.application-bundle"); return t; }
UniformType UniformType::text() { static const UniformType t = declared("public.text"); return t; }
UniformType UniformType::plainText() { static const UniformType t = declared("public.plain-text"); return t; }
UniformType UniformType::utf8PlainText() { static const UniformType t = declared("public.utf8-plain-text"); return t; }
UniformType UniformType::rtf() { static const UniformType t = declared("public.rtf"); return t; }
UniformType UniformType::html() { static const UniformType t = declared("public.html"); return t; }
UniformType UniformType::xml() { static const UniformType t = declared("public.xml"); return t; }
UniformType UniformType::json() { static const UniformType t = declared("public.json"); return t; }
UniformType UniformType::sourceCode() { static const UniformType t = declared("public.source-code"); return t; }
UniformType UniformType::script() { static const UniformType t = declared("public.script"); return t; }
UniformType UniformType::shellScript() { static const UniformType t = declared("public.shell-script"); return t; }
UniformType UniformType::image() { static const UniformType t = declared("public.image"); return t; }
UniformType UniformType::jpeg() { static const UniformType t = declared("public.jpeg"); return t; }
UniformType UniformType::png() { static const UniformType t = declared("public.png"); return t; }
UniformType UniformType::heic() { static const UniformType t = declared("public.heic"); return t; }
UniformType UniformType::gif() { static const UniformType t = declared("com.compuserve.gif"); return t; }
UniformType UniformType::tiff() { static const UniformType t = declared("public.tiff"); return t; }
UniformType UniformType::bmp() { static const UniformType t = declared("com.microsoft.bmp"); return t; }
UniformType UniformType::webP() { static const UniformType t = declared("org.webmproject.webp"); return t; }
UniformType UniformType::svg() { static const UniformType t = declared("public.svg-image"); return t; }
UniformType UniformType::rawImage() { static const UniformType t = declared("public.camera-raw-image"); return t; }
UniformType UniformType::audiovisualContent() { static const UniformType t = declared("public.audiovisual-content"); return t; }
// The parent that forMimeType gives to "video/" types without a declaration; they get
// public.movie, not public.video.
UniformType UniformType::movie() { static const UniformType t = declared("public.movie"); return t; }
UniformType UniformType::video() { static const UniformType t = declared("public.video"); return t; }
UniformType UniformType::audio() { static const UniformType t = declared("public.audio"); return t; }
UniformType UniformType::mpeg4Movie() { static const UniformType t = declared("public.mpeg-4"); return t; }
UniformType UniformType::quickTimeMovie() { static const UniformType t = declared("com.apple.quicktime-movie"); return t; }
UniformType UniformType::mp3() { static const UniformType t = declared("public.mp3"); return t; }
UniformType UniformType::mpeg4Audio() { static const UniformType t = declared("public.mpeg-4-audio"); return t; }
UniformType UniformType::wav() { static const UniformType t = declared("com.microsoft.waveform-audio"); return t; }
UniformType UniformType::archive() { static const UniformType t = declared("public.archive"); return t; }
UniformType UniformType::zip() { static const UniformType t = declared("public.zip-archive"); return t; }
UniformType UniformType::gzip() { static const UniformType t = declared("org.gnu.gnu-zip-archive"); return t; }
UniformType UniformType::tarArchive() { static const UniformType t = declared("public.tar-archive"); return t; }
UniformType UniformType::bz2() { static const UniformType t = declared("public.bzip2-archive"); return t; }
UniformType UniformType::xz() { static const UniformType t = declared("org.tukaani.xz-archive"); return t; }
UniformType UniformType::sevenZip() { static const UniformType t = declared("org.7-zip.7-zip-archive"); return t; }
UniformType UniformType::rar() { static const UniformType t = declared("com.rarlab.rar-archive"); return t; }
UniformType UniformType::diskImage() { static const UniformType t = declared("public.disk-image"); return t; }
UniformType UniformType::pdf() { static const UniformType t = declared("com.adobe.pdf"); return t; }
UniformType UniformType::epub() { static const UniformType t = declared("org.idpf.epub-container"); return t; }
UniformType UniformType::presentation() { static const UniformType t = declared("public.presentation"); return t; }
UniformType UniformType::spreadsheet() { static const UniformType t = declared("public.spreadsheet"); return t; }
UniformType UniformType::database() { static const UniformType t = declared("public.database"); return t; }
UniformType UniformType::font() { static const UniformType t = declared("public.font"); return t; }
// clang-format on
