#pragma once

#include <QHashFunctions>
#include <QMimeDatabase>
#include <QMimeType>
#include <QString>
#include <QStringList>

#include <optional>

// A uniform type identifier ("public.jpeg", "public.image", "com.adobe.pdf") with its conformance,
// its file-name extensions and MIME types, and a description for people.
//
// Types come from a table of our own (identifiers, parents, MIME types, extensions) over the shared
// MIME database: a MIME type the table does not name gets an identifier made from it
// ("org.freedesktop.mime.text.x-go") that conforms along the MIME type's parents, and an extension
// nothing knows gets a dynamic type ("dyn." prefix) that conforms to public.data and public.item.
//
// A value is cheap to copy and always names a type; a default-constructed one is public.item.
// Every function may be called from any thread.
class UniformType
{
public:
    enum class Sniffing { NameOnly, Content };

    UniformType();

    // A type the table declares, one made from a MIME type (its "org.freedesktop.mime." identifier)
    // or a dynamic one; none for any other identifier.
    static std::optional<UniformType> fromIdentifier(const QString& identifier);
    // The type of a file-name extension (without the dot, any case, "tar.gz" allowed) that conforms
    // to `conformingTo`; a dynamic type conforming to it when no known type does. None for an empty
    // extension.
    static std::optional<UniformType> fromExtension(
        const QString& extension, const UniformType& conformingTo = data());
    // Likewise for a MIME type (aliases resolve to their type).
    static std::optional<UniformType> fromMimeType(
        const QString& mimeType, const UniformType& conformingTo = data());
    // The type a file of this name has, from the name alone (no file-system access): its extension,
    // a compound one such as ".tar.gz", or a well-known name such as "Makefile"; public.data for a
    // name without an extension that nothing knows.
    static UniformType forFileName(const QString& fileName);
    // The type of the item at `path`, without following a symbolic link: public.symlink, public.folder
    // (public.volume for a mount point), the special-file types, else the type of the name
    // (public.unix-executable for an executable file the name says nothing about). With
    // Sniffing::Content a file whose name says nothing is identified by its content. A path that
    // cannot be read is typed by its name. Blocks on the file system: not on the GUI thread.
    static UniformType forPath(const QString& path, Sniffing sniffing = Sniffing::NameOnly);

    QString identifier() const;
    bool isDynamic() const;

    // Whether this type is `other` or a descendant of it.
    bool conforms(const UniformType& other) const;
    bool conformsTo(const QString& identifier) const;
    // This type's identifier, then every identifier it conforms to, nearest first.
    QStringList conformanceTree() const;
    // Direct parents, as the table or the MIME database give them.
    QStringList supertypeIdentifiers() const;

    // Lower-case extensions without the dot, the preferred one first.
    QString preferredExtension() const;
    QStringList extensions() const;
    QString preferredMimeType() const;
    QStringList mimeTypes() const;
    // In the current language; empty for a dynamic type.
    const QString& localizedDescription() const;

    // A value that stands for no type, for storage that marks an absent type in place: only
    // isEmptySlot and comparisons may be asked of it.
    static UniformType emptySlot() { return UniformType(nullptr); }
    bool isEmptySlot() const { return m_record == nullptr; }

    bool operator==(const UniformType& other) const { return m_record == other.m_record; }
    bool operator!=(const UniformType& other) const { return m_record != other.m_record; }

    // The types the application tests against.
    static UniformType item();
    static UniformType content();
    static UniformType compositeContent();
    static UniformType data();
    static UniformType directory();
    static UniformType folder();
    static UniformType volume();
    static UniformType symbolicLink();
    static UniformType aliasFile();
    static UniformType package();
    static UniformType bundle();
    static UniformType executable();
    static UniformType unixExecutable();
    static UniformType application();
    static UniformType applicationBundle();
    static UniformType text();
    static UniformType plainText();
    static UniformType utf8PlainText();
    static UniformType rtf();
    static UniformType html();
    static UniformType xml();
    static UniformType json();
    static UniformType sourceCode();
    static UniformType script();
    static UniformType shellScript();
    static UniformType image();
    static UniformType jpeg();
    static UniformType png();
    static UniformType heic();
    static UniformType gif();
    static UniformType tiff();
    static UniformType bmp();
    static UniformType webP();
    static UniformType svg();
    static UniformType rawImage();
    static UniformType audiovisualContent();
    static UniformType movie();
    static UniformType video();
    static UniformType audio();
    static UniformType mpeg4Movie();
    static UniformType quickTimeMovie();
    static UniformType mp3();
    static UniformType mpeg4Audio();
    static UniformType wav();
    static UniformType archive();
    static UniformType zip();
    static UniformType gzip();
    static UniformType tarArchive();
    static UniformType bz2();
    static UniformType xz();
    static UniformType sevenZip();
    static UniformType rar();
    static UniformType diskImage();
    static UniformType pdf();
    static UniformType epub();
    static UniformType presentation();
    static UniformType spreadsheet();
    static UniformType database();
    static UniformType font();

    struct Record;

private:
    explicit UniformType(const Record* record)
        : m_record(record)
    { }
    static UniformType declared(const char* identifier);

    const Record* m_record;
};

inline size_t qHash(const UniformType& type, size_t seed = 0)
{
    return qHash(type.identifier(), seed);
}

// The MIME type of the item at `path` as QMimeDatabase::mimeTypeForFile gives it, the contents read
// by the path's own bytes (Qt opens a path in text, which names a look-alike when the name is not
// UTF-8). Only a regular file is read, without waiting on a FIFO; anything else goes by its name.
QMimeType mimeTypeOfFile(const QString& path, QMimeDatabase::MatchMode mode = QMimeDatabase::MatchDefault);
