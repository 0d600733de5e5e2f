/*
 * Checks how UniformType turns extensions, MIME types, identifiers, file names and paths into
 * types, and how those types conform to one another. Much of it is table-driven: rows of literals
 * go through one lookup, and the result is compared by its identifier text. Two small helpers
 * convert between identifier and type, and the one that looks up an identifier fails the test when
 * it is unknown. Descriptions are compared with what QMimeDatabase says on the running machine, so
 * the tests depend on its installed data and language. The path test builds real files, links and
 * a pipe, and the last test repeats lookups from eight threads at once.
 */
#include "platform/UniformType.h"

#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QMimeDatabase>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <thread>
#include <vector>

// GoogleTest calls this when it prints a UniformType in a failed assertion, so the message shows
// the identifier. It is found through the argument's type, so it has to stay outside the unnamed
// namespace below, where that lookup would miss it.
void PrintTo(const UniformType& type, std::ostream* os)
{
    *os << type.identifier().toStdString();
}

namespace {

// Looks up an identifier that the test expects to exist. An unknown one records a failure and
// yields a default-constructed type, which equals public.item, so the caller can go on. The
// failure is non-fatal because a fatal assertion needs a function that returns void.
UniformType type(const char* identifier)
{
    const auto found = UniformType::fromIdentifier(QString::fromLatin1(identifier));
    if (!found)
        ADD_FAILURE() << "unknown type " << identifier;
    return found.value_or(UniformType());
}

// Returns a std::string so that EXPECT_EQ against a const char* from a table compares the text
// rather than two pointers.
std::string id(const UniformType& type)
{
    return type.identifier().toStdString();
}

// One row of the extension table. The pointers refer to string literals, so they stay valid for
// the whole run.
struct ExtensionCase
{
    const char* extension;
    const char* identifier;
    // Supertypes at any distance, not just direct ones: "jpg" lists public.content, which it
    // reaches through public.image. An empty list means that the row makes no claim of this kind.
    std::vector<const char*> conformsTo;
    std::vector<const char*> doesNotConformTo;
};

} // namespace

TEST(UniformType, extensionsNameTheirTypeAndItsConformance)
{
    // Spellings such as "JPEG" and "Png" are there to show that the case of an extension does not
    // matter. The negative lists mark the borders between related kinds, such as a zip-based
    // document and an archive.
    const std::vector<ExtensionCase> cases
        = {{"jpg", "public.jpeg", {"public.image", "public.content"}, {"public.movie", "public.text"}},
            {"JPEG", "public.jpeg", {"public.image"}, {}}, {"Png", "public.png", {"public.image"}, {}},
            {"heic", "public.heic", {"public.heif-standard", "public.image"}, {}},
            {"gif", "com.compuserve.gif", {"public.image"}, {}}, {"tif", "public.tiff", {"public.image"}, {}},
            {"bmp", "com.microsoft.bmp", {"public.image"}, {}},
            {"webp", "org.webmproject.webp", {"public.image"}, {}},
            {"svg", "public.svg-image", {"public.image"}, {"public.plain-text"}},
            {"cr2", "com.canon.cr2-raw-image", {"public.camera-raw-image", "public.image"}, {}},
            {"psd", "com.adobe.photoshop-image", {"public.image"}, {}},
            {"mp4", "public.mpeg-4", {"public.movie", "public.audiovisual-content"}, {"public.audio"}},
            {"mov", "com.apple.quicktime-movie", {"public.movie"}, {}},
            {"avi", "public.avi", {"public.movie"}, {}}, {"mkv", "org.matroska.mkv", {"public.movie"}, {}},
            {"mp3", "public.mp3", {"public.audio"}, {"public.movie"}},
            {"m4a", "com.apple.m4a-audio", {"public.mpeg-4-audio", "public.audio"}, {"public.movie"}},
            {"wav", "com.microsoft.waveform-audio", {"public.audio"}, {}},
            {"flac", "org.xiph.flac", {"public.audio"}, {}},
            {"txt", "public.plain-text", {"public.text", "public.content"}, {"public.source-code"}},
            {"md", "net.daringfireball.markdown", {"public.plain-text"}, {}},
            {"log", "com.apple.log", {"public.log", "public.plain-text"}, {}},
            // Rich text and markup are text but not plain text.
            {"rtf", "public.rtf", {"public.text"}, {"public.plain-text"}},
            {"html", "public.html", {"public.text"}, {"public.plain-text"}},
            {"xml", "public.xml", {"public.text"}, {}},
            {"json", "public.json", {"public.text"}, {"public.source-code"}},
            {"csv", "public.comma-separated-values-text", {"public.text"}, {}},
            {"c", "public.c-source", {"public.source-code", "public.plain-text"}, {}},
            {"hpp", "public.c-plus-plus-header", {"public.source-code"}, {}},
            {"m", "public.objective-c-source", {"public.source-code"}, {}},
            // Scripts are source code, not executables, whatever their mode.
            {"sh", "public.shell-script", {"public.script", "public.plain-text"}, {"public.executable"}},
            {"py", "public.python-script", {"public.script"}, {"public.executable"}},
            {"js", "com.netscape.javascript-source", {"public.script"}, {}},
            {"zip", "public.zip-archive", {"public.archive"}, {"public.disk-image"}},
            {"gz", "org.gnu.gnu-zip-archive", {"public.archive"}, {}},
            {"tgz", "org.gnu.gnu-zip-tar-archive", {"org.gnu.gnu-zip-archive", "public.archive"}, {}},
            {"tar", "public.tar-archive", {"org.gnu.gnu-tar-archive", "public.archive"}, {}},
            {"7z", "org.7-zip.7-zip-archive", {"public.archive"}, {}},
            {"rar", "com.rarlab.rar-archive", {"public.archive"}, {}},
            {"bz2", "public.bzip2-archive", {"public.archive"}, {}},
            {"xz", "org.tukaani.xz-archive", {"public.archive"}, {}},
            {"pkg", "com.apple.installer-package-archive", {"com.apple.xar-archive", "public.archive"}, {}},
            {"dmg", "com.apple.disk-image-udif", {"public.disk-image"}, {"public.archive"}},
            {"iso", "public.iso-image", {"public.disk-image"}, {"public.archive"}},
            {"pdf", "com.adobe.pdf", {"public.composite-content", "public.content"}, {"public.text"}},
            // Office documents and books are zip files inside, but they are documents, not archives.
            {"epub", "org.idpf.epub-container", {"public.composite-content"}, {"public.archive"}},
            {"docx", "org.openxmlformats.wordprocessingml.document", {"public.composite-content"},
                {"public.archive", "public.zip-archive"}},
            {"xlsx", "org.openxmlformats.spreadsheetml.sheet", {"public.spreadsheet", "public.content"},
                {"public.archive"}},
            {"pptx", "org.openxmlformats.presentationml.presentation",
                {"public.presentation", "public.composite-content"}, {"public.archive"}},
            {"odt", "org.oasis-open.opendocument.text", {"public.composite-content"}, {"public.archive"}},
            {"ods", "org.oasis-open.opendocument.spreadsheet", {"public.spreadsheet"}, {}},
            {"odp", "org.oasis-open.opendocument.presentation", {"public.presentation"}, {}},
            {"doc", "com.microsoft.word.doc", {"public.composite-content"}, {}},
            {"xls", "com.microsoft.excel.xls", {"public.spreadsheet"}, {}},
            {"ppt", "com.microsoft.powerpoint.ppt", {"public.presentation"}, {}},
            {"key", "com.apple.iWork.Keynote.key", {"public.presentation"}, {"public.archive"}},
            {"numbers", "com.apple.iWork.Numbers.numbers", {"public.spreadsheet"}, {}},
            {"ttf", "public.truetype-font", {"public.font"}, {}},
            {"otf", "public.opentype-font", {"public.font"}, {"public.composite-content"}},
            {"exe", "com.microsoft.windows-executable", {"public.executable"}, {}},
            {"eml", "com.apple.mail.email", {"public.message"}, {}},
            {"sqlite", "org.sqlite.sqlite3", {"public.database"}, {}}};
    for (const ExtensionCase& c : cases) {
        // Adds the extension to each failure reported within this pass, including those raised
        // inside type(), so the messages below need not repeat it.
        SCOPED_TRACE(c.extension);
        const auto found = UniformType::fromExtension(QString::fromLatin1(c.extension));
        // A fatal check, because the lines below dereference the result. The first extension that
        // gives no type therefore ends the test, and later rows are not checked.
        ASSERT_TRUE(found);
        EXPECT_EQ(id(*found), c.identifier);
        // An unknown extension also yields a type, so having a value is not enough: the type must
        // be a known one and not one made up for the extension.
        EXPECT_FALSE(found->isDynamic());
        for (const char* identifier : c.conformsTo) {
            EXPECT_TRUE(found->conformsTo(QString::fromLatin1(identifier)))
                << "should conform to " << identifier;
            // Asks the same question with a type instead of a string, so both forms must agree.
            // Going through type() also reports an identifier in the row that is itself unknown.
            EXPECT_TRUE(found->conforms(type(identifier)));
        }
        for (const char* identifier : c.doesNotConformTo)
            EXPECT_FALSE(found->conformsTo(QString::fromLatin1(identifier)))
                << "should not conform to " << identifier;
        // Every file type is data and an item.
        EXPECT_TRUE(found->conforms(UniformType::data()));
        // Data does not stand at the top: its own supertype is public.item, which also covers
        // folders and pipes that are not data.
        EXPECT_TRUE(found->conforms(UniformType::item()));
    }
}

TEST(UniformType, theKindsUsersSearchForAreKnownAndConformToTheirGroup)
{
    // Each group: the broad kind first, then the concrete kinds found under it.
    const std::vector<std::vector<const char*>> groups = {
        {"public.image", "public.jpeg", "public.png", "com.compuserve.gif", "public.tiff",
            "com.microsoft.bmp", "public.heif-standard", "public.svg-image", "public.camera-raw-image",
            "com.adobe.photoshop-image", "com.adobe.photoshop-large-image", "com.adobe.illustrator.ai-image",
            "com.apple.icns", "com.microsoft.ico", "com.truevision.tga-image"},
        {"public.movie", "com.apple.quicktime-movie", "public.mpeg-4", "com.apple.m4v-video", "public.avi",
            "org.webmproject.webm", "com.microsoft.windows-media-wmv", "public.mpeg", "public.mpeg-2-video",
            "public.3gpp", "public.3gpp2"},
        {"public.audio", "public.mp3", "public.aac-audio", "com.apple.m4a-audio", "public.mpeg-4-audio",
            "public.aiff-audio", "com.microsoft.waveform-audio", "org.xiph.flac", "org.xiph.ogg-audio",
            "com.microsoft.windows-media-wma", "public.midi-audio", "com.apple.coreaudio-format"},
        {"public.content", "com.adobe.pdf", "org.openxmlformats.wordprocessingml.document",
            "com.microsoft.word.doc", "com.apple.iWork.Pages.pages", "org.oasis-open.opendocument.text",
            "org.idpf.epub-container", "com.apple.rtfd", "com.apple.webarchive",
            "com.adobe.encapsulated-postscript", "public.3d-content", "com.apple.garageband.project"},
        {"public.spreadsheet", "org.openxmlformats.spreadsheetml.sheet", "com.microsoft.excel.xls",
            "com.apple.iWork.Numbers.numbers"},
        {"public.presentation", "org.openxmlformats.presentationml.presentation",
            "com.microsoft.powerpoint.ppt", "com.apple.iWork.Keynote.key"},
        {"public.database"},
        {"public.text", "public.plain-text", "public.rtf", "public.html", "public.xml", "public.json",
            "public.yaml", "public.css", "public.comma-separated-values-text",
            "public.tab-separated-values-text", "public.vcard", "com.apple.ical.ics", "org.w3.webvtt",
            "public.m3u-playlist", "public.pls-playlist", "com.apple.log"},
        {"public.source-code", "public.swift-source", "public.objective-c-source",
            "public.objective-c-plus-plus-source", "public.c-source", "public.c-header",
            "public.c-plus-plus-source", "public.c-plus-plus-header", "com.sun.java-source",
            "com.netscape.javascript-source", "public.python-script", "public.ruby-script",
            "public.php-script", "public.perl-script", "public.shell-script", "public.bash-script",
            "public.zsh-script", "com.apple.applescript.text", "public.make-source",
            "public.assembly-source"},
        {"public.archive", "public.zip-archive", "org.gnu.gnu-zip-archive", "public.bzip2-archive",
            "org.tukaani.xz-archive", "org.tukaani.tar-xz-archive", "org.gnu.gnu-tar-archive",
            "org.7-zip.7-zip-archive", "com.microsoft.cab", "com.apple.archive", "com.apple.xar-archive",
            "com.apple.installer-package-archive", "public.z-archive"},
        {"public.directory", "public.folder", "com.apple.package", "com.apple.bundle", "public.volume"},
        {"public.executable", "com.apple.application", "public.unix-executable",
            "com.microsoft.windows-executable", "com.apple.application-bundle"},
        {"public.item", "com.apple.alias-file", "public.contact", "public.message", "public.opentype-font",
            "public.truetype-font", "public.log", "public.disk-image", "com.apple.applescript.script",
            "public.symlink", "public.utf8-plain-text", "org.gnu.gnu-zip-tar-archive",
            "com.apple.disk-image-udif", "public.iso-image"},
    };
    // The first entry of a group serves as the base and is also checked as a member, so it must
    // conform to itself. A group of one, such as public.database, still checks that the type is
    // known, not dynamic and described.
    for (const auto& group : groups) {
        const UniformType base = type(group.front());
        for (const char* identifier : group) {
            const UniformType member = type(identifier);
            // The lookup must give back the identifier it was asked for, so one that led to a type
            // of another name would fail here.
            EXPECT_EQ(id(member), identifier);
            EXPECT_TRUE(member.conforms(base)) << identifier << " should conform to " << group.front();
            EXPECT_FALSE(member.isDynamic());
            EXPECT_FALSE(member.localizedDescription().isEmpty()) << identifier << " has no description";
        }
    }
}

TEST(UniformType, conformanceTreeListsTheTypeThenItsAncestorsNearestFirst)
{
    // The lists are compared whole, so order and repetition count as well as membership:
    // public.item comes before public.content, and each ancestor appears once.
    EXPECT_EQ(UniformType::jpeg().conformanceTree(),
        (QStringList {"public.jpeg", "public.image", "public.data", "public.item", "public.content"}));
    // A folder reaches public.item through public.directory without passing public.data. Lookups
    // limited to data therefore cannot return it.
    EXPECT_EQ(UniformType::folder().conformanceTree(),
        (QStringList {"public.folder", "public.directory", "public.item"}));
    // Unlike the tree, this lists direct supertypes: public.jpeg names public.image alone and gets
    // its other ancestors through it.
    EXPECT_EQ(UniformType::jpeg().supertypeIdentifiers(), QStringList {"public.image"});
    // Conformance runs one way, from the specific type to the general one, and a type conforms to
    // itself.
    EXPECT_FALSE(UniformType::image().conforms(UniformType::jpeg()));
    EXPECT_TRUE(UniformType::jpeg().conforms(UniformType::jpeg()));
    // type() relies on this default as its fallback for an unknown identifier.
    EXPECT_EQ(UniformType(), UniformType::item());
}

TEST(UniformType, mimeTypesNameTheirTypeWhateverAliasOrCase)
{
    // Several rows lead to a type whose preferred MIME type is another one: image/pjpeg gives
    // public.jpeg, which itself prefers image/jpeg. The upper-case row shows that case is ignored.
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"image/jpeg", "public.jpeg"},
        {"image/pjpeg", "public.jpeg"},
        {"IMAGE/PNG", "public.png"},
        {"image/heic", "public.heic"},
        {"text/plain", "public.plain-text"},
        {"application/x-gzip", "org.gnu.gnu-zip-archive"},
        {"application/x-zip", "public.zip-archive"}, // an alias only the MIME database knows
        {"audio/x-mp3", "public.mp3"},
        {"application/vnd.openxmlformats-officedocument.wordprocessingml.document",
            "org.openxmlformats.wordprocessingml.document"},
        {"inode/directory", "public.folder"},
        {"inode/symlink", "public.symlink"},
        {"application/x-compressed-tar", "org.gnu.gnu-zip-tar-archive"},
    };
    for (const auto& [mime, identifier] : cases) {
        // The second argument is the type that the result must conform to. It is public.item here
        // because the table holds inode/directory, and public.folder has no public.data among its
        // ancestors.
        const auto found = UniformType::fromMimeType(QString::fromLatin1(mime), UniformType::item());
        ASSERT_TRUE(found) << mime;
        EXPECT_EQ(id(*found), identifier) << mime;
    }
    // An empty name gives no type at all, unlike an unknown MIME type, which gives a dynamic one.
    EXPECT_FALSE(UniformType::fromMimeType(QString()));
}

TEST(UniformType, mimeTypesOutsideTheTableConformThroughTheirParents)
{
    // Like ExtensionCase, but without an expected identifier: what counts for these types is where
    // they conform.
    struct Case
    {
        const char* mime;
        std::vector<const char*> conformsTo;
        std::vector<const char*> doesNotConformTo;
    };
    // These types get their place from the parents that the MIME database gives them. For example,
    // application/x-java-archive counts as public.zip-archive and through it as public.archive,
    // while video/x-flv is found under public.movie.
    const std::vector<Case> cases = {
        {"text/x-go", {"public.plain-text", "public.text", "public.data"}, {"public.image"}},
        // The MIME database marks scripts executable; as types they stay text.
        {"text/x-lua", {"public.plain-text"}, {"public.executable"}},
        {"application/x-desktop", {"public.plain-text"}, {}},
        {"application/x-java-archive", {"public.zip-archive", "public.archive"}, {}},
        {"image/x-portable-pixmap", {"public.image"}, {}},
        {"video/x-flv", {"public.movie"}, {"public.audio"}},
        {"inode/fifo", {"public.item"}, {"public.data"}},
    };
    for (const Case& c : cases) {
        // Asking for public.item rather than data matters for inode/fifo, which is expected to be
        // an item but not data.
        const auto found = UniformType::fromMimeType(QString::fromLatin1(c.mime), UniformType::item());
        ASSERT_TRUE(found) << c.mime;
        // A type that the MIME database knows is not dynamic, even though the table has no entry
        // of its own for it.
        EXPECT_FALSE(found->isDynamic()) << c.mime;
        // The MIME name that went in must come out unchanged.
        EXPECT_EQ(found->preferredMimeType(), QString::fromLatin1(c.mime));
        // Both sides are put in lower case because UniformType starts a description with a
        // capital, while the database may not.
        EXPECT_EQ(found->localizedDescription().toLower(),
            QMimeDatabase().mimeTypeForName(QString::fromLatin1(c.mime)).comment().toLower());
        for (const char* identifier : c.conformsTo)
            EXPECT_TRUE(found->conformsTo(QString::fromLatin1(identifier))) << c.mime << " / " << identifier;
        for (const char* identifier : c.doesNotConformTo)
            EXPECT_FALSE(found->conformsTo(QString::fromLatin1(identifier))) << c.mime << " / " << identifier;
        // Its identifier leads back to it.
        EXPECT_EQ(UniformType::fromIdentifier(found->identifier()), found) << c.mime;
    }
    // Shows how such an identifier is formed: a fixed prefix, then the MIME name with its slash
    // turned into a dot, so text/x-go ends in "text.x-go".
    EXPECT_EQ(id(*UniformType::fromMimeType("text/x-go")), "org.freedesktop.mime.text.x-go");
    // The extension has to reach the same type as the MIME name, again by way of the database.
    EXPECT_EQ(UniformType::fromExtension("go")->identifier(), "org.freedesktop.mime.text.x-go");
}

TEST(UniformType, preferredExtensionsAndMimeTypes)
{
    // The columns are the identifier, the preferred extension and the preferred MIME type. A
    // preferred extension can have two parts, as "tar.gz" has.
    const std::vector<std::tuple<const char*, const char*, const char*>> cases = {
        // The MIME types the previews and image editing test for.
        {"public.png", "png", "image/png"},
        {"public.jpeg", "jpg", "image/jpeg"},
        {"public.jpeg-2000", "jp2", "image/jp2"},
        {"com.microsoft.bmp", "bmp", "image/bmp"},
        {"public.tiff", "tiff", "image/tiff"},
        {"com.compuserve.gif", "gif", "image/gif"},
        {"com.microsoft.word.doc", "doc", "application/msword"},
        {"com.adobe.pdf", "pdf", "application/pdf"},
        {"com.microsoft.powerpoint.ppt", "ppt", "application/vnd.ms-powerpoint"},
        {"public.rtf", "rtf", "application/rtf"},
        {"com.microsoft.excel.xls", "xls", "application/vnd.ms-excel"},
        {"com.apple.iWork.Keynote.key", "key", "application/vnd.apple.keynote"},
        {"com.apple.iWork.Numbers.numbers", "numbers", "application/vnd.apple.numbers"},
        {"com.apple.iWork.Pages.pages", "pages", "application/vnd.apple.pages"},
        {"org.openxmlformats.presentationml.presentation", "pptx",
            "application/vnd.openxmlformats-officedocument.presentationml.presentation"},
        {"org.oasis-open.opendocument.text", "odt", "application/vnd.oasis.opendocument.text"},
        // Others.
        {"com.apple.quicktime-movie", "mov", "video/quicktime"},
        {"public.mpeg-4-audio", "m4a", "audio/mp4"},
        {"org.gnu.gnu-zip-tar-archive", "tar.gz", "application/x-compressed-tar"},
        {"public.plain-text", "txt", "text/plain"},
        {"public.folder", "", "inode/directory"},
        {"public.image", "", ""},
    };
    for (const auto& [identifier, extension, mime] : cases) {
        const UniformType t = type(identifier);
        // Preferred values need not lead back to the type they came from. public.mpeg-4-audio
        // prefers "m4a", yet looking up "m4a" gives com.apple.m4a-audio, as the extension table
        // above expects.
        EXPECT_EQ(t.preferredExtension(), QString::fromLatin1(extension)) << identifier;
        EXPECT_EQ(t.preferredMimeType(), QString::fromLatin1(mime)) << identifier;
    }
    // The order matters: "jpg" comes first and is also the preferred extension of public.jpeg in
    // the table above.
    EXPECT_EQ(UniformType::jpeg().extensions(), (QStringList {"jpg", "jpeg", "jpe", "jfif"}));
}

TEST(UniformType, descriptionsComeFromTheMimeDatabaseOrOurOwnTexts)
{
    // The expected text is read from the database at run time, because it changes with the
    // installed data and the language. It is used as it stands, so this line also expects the
    // database's text for JPEG to need no capital added.
    EXPECT_EQ(
        UniformType::jpeg().localizedDescription(), QMimeDatabase().mimeTypeForName("image/jpeg").comment());
    // The database's lower-case English names start with a capital.
    const QString plain = QMimeDatabase().mimeTypeForName("text/plain").comment();
    // The next check reads the first character, which an empty string does not have.
    ASSERT_FALSE(plain.isEmpty());
    EXPECT_EQ(UniformType::fromMimeType("text/plain", UniformType::item())->localizedDescription(),
        plain.at(0).toUpper() + plain.mid(1));
    // Where the database has a text for the type, it wins over ours (translated as other programs
    // show it); ours stand only where it has none, or where the type is the database's default.
    const auto capitalized = [](const char* mime) {
        // Repeats the rule that UniformType applies, so a text like "mount point" would become
        // "Mount point". An empty text is returned as it is, since it has no first character to
        // change.
        const QString comment = QMimeDatabase().mimeTypeForName(QString::fromLatin1(mime)).comment();
        return comment.isEmpty() ? comment : comment.at(0).toUpper() + comment.mid(1);
    };
    // The descriptions are QString values because four of them are computed from the database when
    // the test runs. The other three are UniformType's own texts.
    const struct
    {
        const char* identifier;
        QString description;
    } cases[] = {
        {"public.folder", capitalized("inode/directory")},
        {"public.symlink", capitalized("inode/symlink")},
        {"public.volume", capitalized("inode/mount-point")},
        {"public.unix-executable", capitalized("application/x-executable")},
        {"public.data", "Data"},
        {"public.text", "Text"},
        {"com.apple.application", "Application"},
    };
    for (const auto& c : cases) {
        // If the database has no text for a type, the row stops here with a clear failure instead
        // of being compared with an empty expectation.
        ASSERT_FALSE(c.description.isEmpty()) << c.identifier;
        EXPECT_EQ(UniformType::fromIdentifier(QString::fromLatin1(c.identifier))->localizedDescription(),
            c.description)
            << c.identifier;
    }
    // Makes sure that the database's wording was used for this type, and that it differs from the
    // fixed English text named here.
    EXPECT_NE(UniformType::fromIdentifier("public.unix-executable")->localizedDescription(), "Unix executable");
    // A dynamic type has nothing to describe it, so callers must be ready for an empty
    // description.
    EXPECT_TRUE(UniformType::fromExtension("xyzzy")->localizedDescription().isEmpty());
}

TEST(UniformType, anUnknownExtensionGivesADynamicTypeUnderData)
{
    // No second argument is given, so the result has to fall under public.data, as the checks
    // below show.
    const auto unknown = UniformType::fromExtension("xyzzy");
    ASSERT_TRUE(unknown);
    EXPECT_TRUE(unknown->isDynamic());
    EXPECT_TRUE(unknown->identifier().startsWith("dyn."));
    EXPECT_TRUE(unknown->conforms(UniformType::data()));
    EXPECT_TRUE(unknown->conforms(UniformType::item()));
    // Nothing is known about the file beyond its being data, so the type must not claim to be
    // content.
    EXPECT_FALSE(unknown->conforms(UniformType::content()));
    EXPECT_EQ(unknown->preferredExtension(), "xyzzy");
    EXPECT_TRUE(unknown->preferredMimeType().isEmpty());
    // The case of the extension is folded before the type is made, so "XyZzY" and "xyzzy" give
    // equal types and not two different ones.
    EXPECT_EQ(UniformType::fromExtension("XyZzY"), unknown);
    // The identifier alone is enough to get an equal type back, so it can stand in for the type as
    // text.
    EXPECT_EQ(UniformType::fromIdentifier(unknown->identifier()), unknown);
    EXPECT_EQ(UniformType::forFileName("notes.xyzzy"), unknown);

    // A known extension whose type does not conform to the one asked for gives a dynamic type under it.
    const auto textAsImage = UniformType::fromExtension("txt", UniformType::image());
    // "txt" means public.plain-text, which is not an image, so the request for an image cannot be
    // met by it. The lookup still gives a type: a dynamic one that is an image and has lost the
    // link to text.
    ASSERT_TRUE(textAsImage);
    EXPECT_TRUE(textAsImage->isDynamic());
    EXPECT_TRUE(textAsImage->conforms(UniformType::image()));
    EXPECT_FALSE(textAsImage->conforms(UniformType::text()));
    // The base is part of this type too, so the way back from the identifier must end at the type
    // under public.image and not at plain text.
    EXPECT_EQ(UniformType::fromIdentifier(textAsImage->identifier()), textAsImage);

    // Application bundles are directories, not data.
    EXPECT_TRUE(UniformType::fromExtension("app")->isDynamic());
    // The same extension finds the real type once a directory is asked for. Callers that know they
    // hold a directory have to say so, or they get the dynamic type checked above.
    EXPECT_EQ(UniformType::fromExtension("app", UniformType::directory()), UniformType::applicationBundle());
    // A bundle has two lines of ancestors, one through application and one through package, and
    // both must hold.
    EXPECT_TRUE(UniformType::applicationBundle().conforms(UniformType::application()));
    EXPECT_TRUE(UniformType::applicationBundle().conforms(UniformType::package()));

    // An unknown MIME type is dynamic too.
    const auto strange = UniformType::fromMimeType("application/x-arvenzo-unheard-of");
    ASSERT_TRUE(strange);
    EXPECT_TRUE(strange->isDynamic());
    EXPECT_TRUE(strange->conforms(UniformType::data()));
    // The MIME name is kept, so a type made from an unknown name can still report it.
    EXPECT_EQ(strange->preferredMimeType(), "application/x-arvenzo-unheard-of");
    EXPECT_EQ(UniformType::fromIdentifier(strange->identifier()), strange);

    // These three give no type: an empty extension, an identifier nobody declares, and one with
    // the MIME prefix whose remainder names no MIME type. Unknown extensions and MIME names differ
    // in that they give a dynamic type.
    EXPECT_FALSE(UniformType::fromExtension(QString()));
    EXPECT_FALSE(UniformType::fromIdentifier("com.example.nothing"));
    EXPECT_FALSE(UniformType::fromIdentifier("org.freedesktop.mime.nonsense"));
}

TEST(UniformType, fileNamesUseCompoundExtensionsAndWellKnownNames)
{
    // The longest known ending wins: "archive.tar.gz" is typed by "tar.gz", where "gz" alone would
    // give org.gnu.gnu-zip-archive. In "photo.2024.JPG" the last part decides. A leading dot, as
    // in ".bashrc", or a trailing one does not start an extension, so those names give plain
    // public.data and not a dynamic type.
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"archive.tar.gz", "org.gnu.gnu-zip-tar-archive"},
        {"backup.TAR.XZ", "org.tukaani.tar-xz-archive"},
        {"photo.2024.JPG", "public.jpeg"},
        {"Makefile", "public.make-source"},
        {"font.otf", "public.opentype-font"},
        {"noextension", "public.data"},
        {".bashrc", "public.data"},
        {"trailing.", "public.data"},
        {"/some/folder/report.pdf", "com.adobe.pdf"},
    };
    for (const auto& [name, identifier] : cases)
        EXPECT_EQ(id(UniformType::forFileName(QString::fromLatin1(name))), identifier) << name;
    // Checks conformance and not an exact identifier, so a more specific kind of plain text would
    // pass as well.
    EXPECT_TRUE(UniformType::forFileName("README").conforms(UniformType::plainText()));
}

TEST(UniformType, pathsAreTypedWithoutFollowingLinks)
{
    TempDir dir;
    const QString folder = dir.mkdir("Photos.jpg"); // a folder's extension says nothing
    // The link points to a folder, so following it would give public.folder instead of the
    // symbolic link type expected below.
    const QString link = dir.symlink(folder, "link");
    // Name and content disagree on purpose, to show which of the two wins.
    const QString misnamed = dir.write("picture.png", "plain words");
    // The opposite case: a name without an extension, so that content alone can tell the type.
    QFile png(dir.filePath("noext"));
    ASSERT_TRUE(png.open(QIODevice::WriteOnly));
    png.write(QByteArray::fromHex("89504e470d0a1a0a0000000d49484452"));
    // Closing writes out the buffered bytes. Without it, the lookups by path could find an empty
    // file.
    png.close();
    // The literal is in two pieces because a hex escape takes in every hex digit that follows.
    // Written as one, the E would become part of the escape.
    const QString tool = dir.write("tool",
        "\x7f"
        "ELF");
    // The file gets both executable-looking content and execute permission, and the expectation
    // below holds for the two together.
    ASSERT_EQ(::chmod(QFile::encodeName(tool).constData(), 0755), 0);
    const QString pipe = dir.filePath("pipe");
    // Opening a pipe for reading normally blocks until a writer appears, so a lookup that opened
    // this one to read its content could hang the test.
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);

    EXPECT_EQ(UniformType::forPath(folder), UniformType::folder());
    EXPECT_EQ(UniformType::forPath(folder + "/"), UniformType::folder());
    EXPECT_EQ(UniformType::forPath(link), UniformType::symbolicLink());
    // Even with content sniffing asked for, a known extension wins over what the file holds.
    EXPECT_EQ(UniformType::forPath(misnamed, UniformType::Sniffing::Content), UniformType::png());
    // Without sniffing, the file with no extension stays public.data. The next line asks again
    // with sniffing and gets PNG, so content matters just where the name says nothing.
    EXPECT_EQ(UniformType::forPath(png.fileName()), UniformType::data());
    EXPECT_EQ(UniformType::forPath(png.fileName(), UniformType::Sniffing::Content), UniformType::png());
    EXPECT_EQ(UniformType::forPath(tool), UniformType::unixExecutable());
    const UniformType fifo = UniformType::forPath(pipe);
    EXPECT_TRUE(fifo.conforms(UniformType::item()));
    EXPECT_FALSE(fifo.conforms(UniformType::data()));
    EXPECT_FALSE(fifo.localizedDescription().isEmpty());
    // Nothing exists at this path, so the name alone decides and the lookup does not fail.
    EXPECT_EQ(UniformType::forPath(dir.filePath("gone.pdf")), UniformType::pdf());
    // A mount point counts as a volume rather than a plain folder. The line after this one needs a
    // system that mounts /proc, as Linux does.
    EXPECT_EQ(UniformType::forPath("/"), UniformType::volume());
    EXPECT_EQ(UniformType::forPath("/proc"), UniformType::volume());
    // Code that accepts folders thus accepts mount points too, without a case of its own.
    EXPECT_TRUE(UniformType::volume().conforms(UniformType::folder()));
}

TEST(UniformType, lookupsFromManyThreadsAgree)
{
    // Mixes common extensions, ones left to the MIME database and invented ones, so that different
    // kinds of lookup run at the same time in different threads.
    const QStringList extensions
        = {"lua", "go", "rs", "kt", "ppm", "flv", "qwerty1", "qwerty2", "jpg", "tar.gz"};
    const QStringList mimeTypes = {"text/x-java", "application/x-java-archive", "image/x-xcf",
        "application/x-arvenzo-one", "application/x-arvenzo-two"};
    // One result list for each thread, all created before the first thread starts. A thread
    // appends to its own list alone, so the lists need no lock, and the outer vector must not grow
    // while threads hold references into it.
    std::vector<std::vector<UniformType>> seen(8);
    std::vector<std::thread> threads;
    for (auto& found : seen) {
        // The captured reference stands for the element of seen, not for the loop variable, so it
        // stays valid after this pass ends.
        threads.emplace_back([&] {
            for (const QString& extension : extensions)
                found.push_back(*UniformType::fromExtension(extension));
            // The invented MIME names give dynamic types, so dereferencing without a check relies
            // on the rule that a non-empty name always gives a type.
            for (const QString& mime : mimeTypes)
                found.push_back(*UniformType::fromMimeType(mime));
            for (const QString& extension : extensions)
                found.push_back(UniformType::forFileName("file." + extension));
        });
    }
    // The results may be read only once the threads have ended. Destroying a thread that has not
    // been joined would also end the program.
    for (auto& thread : threads)
        thread.join();
    for (const auto& found : seen) {
        // Each list should hold 25 types: ten from extensions, five from MIME names and ten from
        // file names. The sizes are checked first because the loop below uses the same index in
        // both lists.
        ASSERT_EQ(found.size(), seen.front().size());
        for (size_t i = 0; i < found.size(); ++i)
            EXPECT_EQ(found[i], seen.front()[i]) << id(found[i]) << " vs " << id(seen.front()[i]);
    }
}
