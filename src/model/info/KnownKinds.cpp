/*
 * Holds the fixed catalogue of document kinds and answers lookups on it. The nested table in
 * knownTypeGroups is the only source: knownTypeBases derives its list from it and knownTypeName
 * searches it. Both lists are function-local statics, built on the first call and handed out by
 * const reference, so callers share one copy and can keep pointers into it while the program runs.
 * The names are translated during that first build, so the translator has to be installed before
 * anything asks for the catalogue.
 */
#include "model/info/KnownKinds.h"

#include <QCoreApplication>
#include <QHash>

// Mixes the same two fields that the defaulted operator== compares, so equal kinds hash alike. A
// field added to KnownType joins the comparison by itself; as long as equal values agree in name
// and identifier, this hash stays valid.
size_t qHash(const KnownType& type, size_t seed)
{
    return qHashMulti(seed, type.name, type.identifier);
}

namespace {

// Makes a kind whose name reads the same in every language, such as a format's proper name. The
// name is decoded as UTF-8 because some hold a character beyond Latin-1: the dash in "Word
// 97–2004" takes three bytes and would turn into three wrong characters otherwise. The identifiers
// are plain ASCII, for which Latin-1 is enough.
KnownType fixed(const char* name, const char* identifier)
{
    return KnownType {QString::fromUtf8(name), QString::fromLatin1(identifier)};
}

// The English name is the key of the application's string table.
KnownType localized(const char* name, const char* identifier)
{
    // The context "KnownKinds" has to match the one in the QT_TRANSLATE_NOOP marks of the table.
    // The name arrives here as a variable, which the string extraction cannot see, so the mark
    // around each literal is what brings it into the translation files. Without a translation the
    // lookup returns the English name itself.
    return KnownType {QCoreApplication::translate("KnownKinds", name), QString::fromLatin1(identifier)};
}

} // namespace

// The first call builds the table and later calls return the same object. C++ lets one thread run
// the initialiser while others wait, so no lock is needed here. The initialiser must not reach
// knownTypeBases or knownTypeName, since both come back to this function while its static is still
// being made.
const QList<KnownTypeGroup>& knownTypeGroups()
{
    // Each entry is a base followed by its subtypes, and the order is part of the result:
    // knownTypeBases keeps the group order and knownTypeName returns the first match. A new
    // translatable kind needs both localized and QT_TRANSLATE_NOOP; a new fixed one needs neither.
    // A group may have no subtypes, as "public.database" shows, and the last one has std::nullopt
    // for its base, so readers must test the base before using it. Names are not unique: "Log"
    // stands for "com.apple.log" under Text and for "public.log" in the last group, so tell kinds
    // apart by identifier.
    static const QList<KnownTypeGroup> groups {
        {localized(QT_TRANSLATE_NOOP("KnownKinds", "Image"), "public.image"),
            {fixed("JPEG", "public.jpeg"), fixed("PNG", "public.png"), fixed("GIF", "com.compuserve.gif"),
                fixed("TIFF", "public.tiff"), fixed("BMP", "com.microsoft.bmp"),
                fixed("HEIF", "public.heif-standard"), fixed("SVG", "public.svg-image"),
                fixed("Camera raw", "public.camera-raw-image"),
                fixed("Photoshop", "com.adobe.photoshop-image"),
                fixed("Photoshop PSB", "com.adobe.photoshop-large-image"),
                fixed("Illustrator", "com.adobe.illustrator.ai-image"), fixed("Apple icon", "com.apple.icns"),
                fixed("Windows icon", "com.microsoft.ico"), fixed("TGA", "com.truevision.tga-image")}},
        {localized(QT_TRANSLATE_NOOP("KnownKinds", "Movie"), "public.movie"),
            {fixed("QuickTime", "com.apple.quicktime-movie"), fixed("MP4", "public.mpeg-4"),
                fixed("M4V", "com.apple.m4v-video"), fixed("AVI", "public.avi"),
                fixed("WebM", "org.webmproject.webm"), fixed("WMV", "com.microsoft.windows-media-wmv"),
                fixed("MPEG", "public.mpeg"), fixed("MPEG-2", "public.mpeg-2-video"),
                fixed("3GPP", "public.3gpp"), fixed("3GPP2", "public.3gpp2")}},
        {localized(QT_TRANSLATE_NOOP("KnownKinds", "Audio"), "public.audio"),
            {fixed("MP3", "public.mp3"), fixed("AAC", "public.aac-audio"),
                fixed("M4A", "com.apple.m4a-audio"), fixed("MPEG-4 audio", "public.mpeg-4-audio"),
                fixed("AIFF", "public.aiff-audio"), fixed("WAV", "com.microsoft.waveform-audio"),
                fixed("FLAC", "org.xiph.flac"), fixed("OGG", "org.xiph.ogg-audio"),
                fixed("WMA", "com.microsoft.windows-media-wma"), fixed("MIDI", "public.midi-audio"),
                fixed("CAF", "com.apple.coreaudio-format")}},
        {localized(QT_TRANSLATE_NOOP("KnownKinds", "Document"), "public.content"),
            {fixed("PDF", "com.adobe.pdf"), fixed("Word", "org.openxmlformats.wordprocessingml.document"),
                fixed("Word 97–2004", "com.microsoft.word.doc"),
                fixed("Pages", "com.apple.iWork.Pages.pages"),
                fixed("ODT", "org.oasis-open.opendocument.text"), fixed("EPUB", "org.idpf.epub-container"),
                fixed("RTFD", "com.apple.rtfd"),
                localized(QT_TRANSLATE_NOOP("KnownKinds", "Web archive"), "com.apple.webarchive"),
                fixed("EPS", "com.adobe.encapsulated-postscript"),
                localized(QT_TRANSLATE_NOOP("KnownKinds", "3D content"), "public.3d-content"),
                fixed("GarageBand", "com.apple.garageband.project")}},
        {localized(QT_TRANSLATE_NOOP("KnownKinds", "Spreadsheet"), "public.spreadsheet"),
            {fixed("Excel", "org.openxmlformats.spreadsheetml.sheet"),
                fixed("Excel 97–2004", "com.microsoft.excel.xls"),
                fixed("Numbers", "com.apple.iWork.Numbers.numbers")}},
        {localized(QT_TRANSLATE_NOOP("KnownKinds", "Presentation"), "public.presentation"),
            {fixed("PowerPoint", "org.openxmlformats.presentationml.presentation"),
                fixed("PowerPoint 97–2004", "com.microsoft.powerpoint.ppt"),
                fixed("Keynote", "com.apple.iWork.Keynote.key")}},
        {localized(QT_TRANSLATE_NOOP("KnownKinds", "Database"), "public.database"), {}},
        {localized(QT_TRANSLATE_NOOP("KnownKinds", "Text"), "public.text"),
            {localized(QT_TRANSLATE_NOOP("KnownKinds", "Plain text"), "public.plain-text"),
                fixed("RTF", "public.rtf"), fixed("HTML", "public.html"), fixed("XML", "public.xml"),
                fixed("JSON", "public.json"), fixed("YAML", "public.yaml"), fixed("CSS", "public.css"),
                fixed("CSV", "public.comma-separated-values-text"),
                fixed("TSV", "public.tab-separated-values-text"), fixed("vCard", "public.vcard"),
                localized(QT_TRANSLATE_NOOP("KnownKinds", "Calendar"), "com.apple.ical.ics"),
                fixed("WebVTT", "org.w3.webvtt"),
                localized(QT_TRANSLATE_NOOP("KnownKinds", "M3U playlist"), "public.m3u-playlist"),
                localized(QT_TRANSLATE_NOOP("KnownKinds", "PLS playlist"), "public.pls-playlist"),
                fixed("Log", "com.apple.log")}},
        {localized(QT_TRANSLATE_NOOP("KnownKinds", "Source code"), "public.source-code"),
            {fixed("Swift", "public.swift-source"), fixed("Objective-C", "public.objective-c-source"),
                fixed("Objective-C++", "public.objective-c-plus-plus-source"), fixed("C", "public.c-source"),
                fixed("C header", "public.c-header"), fixed("C++", "public.c-plus-plus-source"),
                fixed("C++ header", "public.c-plus-plus-header"), fixed("Java", "com.sun.java-source"),
                fixed("JavaScript", "com.netscape.javascript-source"),
                fixed("Python", "public.python-script"), fixed("Ruby", "public.ruby-script"),
                fixed("PHP", "public.php-script"), fixed("Perl", "public.perl-script"),
                localized(QT_TRANSLATE_NOOP("KnownKinds", "Shell script"), "public.shell-script"),
                localized(QT_TRANSLATE_NOOP("KnownKinds", "Bash script"), "public.bash-script"),
                localized(QT_TRANSLATE_NOOP("KnownKinds", "Zsh script"), "public.zsh-script"),
                fixed("AppleScript", "com.apple.applescript.text"),
                localized(QT_TRANSLATE_NOOP("KnownKinds", "AppleScript (compiled)"),
                    "com.apple.applescript.script"),
                fixed("Makefile", "public.make-source"),
                localized(QT_TRANSLATE_NOOP("KnownKinds", "Assembly"), "public.assembly-source")}},
        {localized(QT_TRANSLATE_NOOP("KnownKinds", "Archive"), "public.archive"),
            {fixed("ZIP", "public.zip-archive"), fixed("GZip", "org.gnu.gnu-zip-archive"),
                fixed("BZip2", "public.bzip2-archive"), fixed("XZ", "org.tukaani.xz-archive"),
                fixed("TAR.XZ", "org.tukaani.tar-xz-archive"), fixed("TAR", "org.gnu.gnu-tar-archive"),
                fixed("7-Zip", "org.7-zip.7-zip-archive"), fixed("CAB", "com.microsoft.cab"),
                localized(QT_TRANSLATE_NOOP("KnownKinds", "Apple archive"), "com.apple.archive"),
                fixed("XAR", "com.apple.xar-archive"),
                localized(
                    QT_TRANSLATE_NOOP("KnownKinds", "Installer pkg"), "com.apple.installer-package-archive"),
                localized(QT_TRANSLATE_NOOP("KnownKinds", "Disk image"), "public.disk-image"),
                localized(QT_TRANSLATE_NOOP("KnownKinds", "Z archive"), "public.z-archive")}},
        {localized(QT_TRANSLATE_NOOP("KnownKinds", "Directory"), "public.directory"),
            {localized(QT_TRANSLATE_NOOP("KnownKinds", "Folder"), "public.folder"),
                localized(QT_TRANSLATE_NOOP("KnownKinds", "Package"), "com.apple.package"),
                localized(QT_TRANSLATE_NOOP("KnownKinds", "Bundle"), "com.apple.bundle")}},
        {localized(QT_TRANSLATE_NOOP("KnownKinds", "Application"), "public.executable"),
            {localized(QT_TRANSLATE_NOOP("KnownKinds", "App"), "com.apple.application"),
                localized(QT_TRANSLATE_NOOP("KnownKinds", "Unix executable"), "public.unix-executable"),
                localized(QT_TRANSLATE_NOOP("KnownKinds", "Windows application"),
                    "com.microsoft.windows-executable")}},
        {std::nullopt,
            {localized(QT_TRANSLATE_NOOP("KnownKinds", "Alias"), "com.apple.alias-file"),
                localized(QT_TRANSLATE_NOOP("KnownKinds", "Contact"), "public.contact"),
                localized(QT_TRANSLATE_NOOP("KnownKinds", "Message"), "public.message"),
                localized(QT_TRANSLATE_NOOP("KnownKinds", "OpenType font"), "public.opentype-font"),
                localized(QT_TRANSLATE_NOOP("KnownKinds", "TrueType font"), "public.truetype-font"),
                localized(QT_TRANSLATE_NOOP("KnownKinds", "Log"), "public.log")}},
    };
    return groups;
}

// Gives the broad types alone. The list holds copies of the kinds, not pointers into the groups,
// yet it is filled once from the finished catalogue and so cannot drift from it.
const QList<KnownType>& knownTypeBases()
{
    // The lambda runs only for the first call. It makes knownTypeGroups build its own static first
    // if nobody has asked for it yet, which also fixes the translated names.
    static const QList<KnownType> bases = [] {
        QList<KnownType> list;
        for (const KnownTypeGroup& group : knownTypeGroups()) {
            // Passes over the group without a base; dereferencing an empty optional would be
            // undefined. Thirteen groups thus give twelve bases.
            if (group.base)
                list << *group.base;
        }
        return list;
    }();
    return bases;
}

// Compares identifiers exactly, case included, and knows nothing of one type conforming to
// another: a format the table lacks gives none, not the name of its broad type. It walks the table
// in order, which is short enough to need no index. For "public.png" the base "public.image" does
// not match, then JPEG does not, then the second subtype returns "PNG".
std::optional<QString> knownTypeName(const QString& identifier)
{
    for (const KnownTypeGroup& group : knownTypeGroups()) {
        // The test of the base comes first, so the last group goes straight on to its subtypes:
        // "public.log" is found there, as the last kind of the whole table.
        if (group.base && group.base->identifier == identifier)
            return group.base->name;
        for (const KnownType& type : group.subtypes) {
            if (type.identifier == identifier)
                return type.name;
        }
    }
    // Callers have to bring their own text for this case, since the identifier is not passed back
    // as a name.
    return std::nullopt;
}
