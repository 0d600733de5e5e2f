/*
 * Lists, unpacks and creates 7z archives by running the external 7zz program and reading its
 * output. Listing, extraction and creation all go through one runner, which hands over the
 * password on standard input, polls for a cancel and collects output, errors and exit code. Before
 * that, libarchive may read the headers; the result tells whether the command is needed or worth
 * its start, and can spare extraction a separate listing. Extraction filters the listed names,
 * checks the free space, runs the command and then walks the written tree, in that order. Creation
 * builds the archive in a private folder and renames it into place last.
 */
#include "model/archives/SevenZipCommand.h"

#include "model/archives/ArchiveErrors.h"
#include "model/archives/ArchiveLibraries.h"
#include "model/archives/ArchiveWorkingCopy.h"
#include "model/archives/LibarchiveReader.h"
#include "platform/ConfinedFolder.h"
#include "platform/Diagnostics.h"
#include "platform/ExactProcess.h"
#include "platform/FileRoutines.h"
#include "platform/FileSystem.h"
#include "platform/SmallFiles.h"
#include "platform/SystemError.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString commandText(const char* source)
{
    return QCoreApplication::translate("SevenZipCommand", source);
}

struct CommandResult
{
    // 7-Zip's own exit code, or -1 when the process crashed or was killed, so that such an end is
    // never mistaken for success (0) or a warning (1).
    int exitCode = 0;
    QByteArray output;
    QByteArray errors;
};

// Runs 7zz with the arguments; the password (or an empty line, which 7-Zip takes as a wrong password
// when it needs one) is written to its input. A cancel ends the process.
CommandResult run(const QStringList& arguments, const std::optional<QString>& password,
    const std::function<bool()>& isCancelled, const std::function<void(const QByteArray&)>& onOutput = {},
    const QString& workingFolder = {})
{
    const QString program = SevenZipCommand::programPath();
    QProcess process;
    // Paths are given as their own bytes; names come out as UTF-8, messages in English, whatever the
    // user's locale.
    ExactProcessStart start;
    start.program = encodedFileName(program);
    for (const QString& argument : arguments)
        start.arguments.append(encodedFileName(argument));
    start.variables = {{"LC_ALL", "C.UTF-8"}};
    start.workingFolder = encodedFileName(workingFolder);
    startExactProcess(process, start);
    if (!process.waitForStarted(10'000))
        throw MyError(commandText("The 7-Zip command could not be started: %1").arg(process.errorString()));
    // The password is not put among the arguments, because other processes can see a command line.
    process.write(password ? password->toUtf8() + '\n' : QByteArray("\n"));
    // After this the command meets the end of its input, so a further question from it cannot keep
    // it waiting forever.
    process.closeWriteChannel();
    CommandResult result;
    // Waits in steps of 50 ms, so that a cancel is noticed and output is passed on while the
    // command runs. The wait also returns false at once for a process that has already ended,
    // hence the check of the state: without it the loop would not stop.
    while (!process.waitForFinished(50)) {
        if (process.state() == QProcess::NotRunning)
            break;
        if (isCancelled && isCancelled()) {
            // The wait after the kill lets the process be gone before the exception reaches
            // callers, who may then clean up what it was writing.
            process.kill();
            process.waitForFinished(5'000);
            throw SomeArchiveError(SomeArchiveError::cancelledOperation);
        }
        const QByteArray chunk = process.readAllStandardOutput();
        result.output += chunk;
        if (onOutput && !chunk.isEmpty())
            onOutput(chunk);
    }
    // What arrived after the last round of the loop. It is added to the result but not passed to
    // `onOutput`, so the last progress reported can be below 100%.
    result.output += process.readAllStandardOutput();
    result.errors = process.readAllStandardError();
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return result;
}

// Hands the last percentage of each piece of the command's output on as bytes of `total`.
std::function<void(const QByteArray&)> percentReporter(
    const std::function<void(uint64_t, uint64_t)>& progress, uint64_t total)
{
    // An empty function, which `run` checks for before each call.
    if (!progress)
        return {};
    return [progress, total](const QByteArray& chunk) {
        static const QRegularExpression percent(QStringLiteral("(\\d+)%"));
        QRegularExpressionMatchIterator matches = percent.globalMatch(QString::fromUtf8(chunk));
        int last = -1;
        while (matches.hasNext())
            last = matches.next().captured(1).toInt();
        // A piece with no percentage reports nothing. With a total of 2000, the piece "12% 37%"
        // reports 2000 * 37 / 100 = 740. The cap at 100 keeps the value from passing the total.
        if (last >= 0)
            progress(total * uint64_t(std::min(last, 100)) / 100, total);
    };
}

// The ERROR lines of 7-Zip's report.
QStringList errorLines(const QByteArray& errors)
{
    QStringList lines;
    for (const QByteArray& line : errors.split('\n')) {
        const QString text = QString::fromUtf8(line).trimmed();
        // "ERROR: Wrong password" becomes "Wrong password": the six characters of the prefix go,
        // then the spaces around the rest.
        if (text.startsWith(QLatin1String("ERROR:")))
            lines.append(text.mid(6).trimmed());
    }
    return lines;
}

// Turns a failed run into the exception the user sees. The two password messages are looked for
// first and in the whole error text, since they decide whether a password problem is raised
// instead of a general one. They are matched in English, which relies on the locale `run` sets.
[[noreturn]] void throwFailure(const CommandResult& result, const std::optional<QString>& password,
    const QString& archiveName, const QString& archivePath)
{
    const QStringList lines = errorLines(result.errors);
    if (result.errors.contains("Wrong password") || result.errors.contains("Cannot open encrypted archive")) {
        // Tests whether a password was given at all, not whether it is empty: an empty string
        // still counts as a given password and leads to the "incorrect" message.
        if (password)
            throw ArchivePasswordError(
                QCoreApplication::translate("FileOperation", "The password for “%1” is incorrect.")
                    .arg(archiveName),
                true);
        throw ArchivePasswordError(
            QCoreApplication::translate("FileOperation", "“%1” is protected by a password.").arg(archiveName),
            false);
    }
    // 7-Zip names the archive by the path it was given: the user knows it by its name.
    QString reason = lines.isEmpty() ? commandText("the archive is damaged.") : lines.first();
    reason.replace(archivePath, archiveName);
    // The log gets every error line with the exit code, while the message for the user carries
    // only the first line.
    writeDiagnostic(QStringLiteral("SevenZipCommand: ") + archiveName + QStringLiteral(": exit ")
        + QString::number(result.exitCode) + QStringLiteral(": ") + lines.join(QStringLiteral(" | ")));
    throw MyError(commandText("“%1” could not be read: %2").arg(archiveName, reason));
}

// Called ahead of the listing, so the user is told which package to install instead of that a
// process failed to start. An extraction that uses ready headers does not pass here, but
// `readHeaders` gives none when the program is missing.
void requireProgram(const QString& archiveName)
{
    if (SevenZipCommand::programPath().isEmpty())
        throw MyError(commandText("“%1” has encrypted contents or names, which only the 7-Zip command reads. "
                                  "Install the package “7zip” to open it.")
                          .arg(archiveName));
}

std::optional<QDateTime> listedDate(const QString& text)
{
    // The first 19 characters hold date and time down to the second; a fraction behind them is cut
    // off because the format would not match it. The text is taken as local time. An empty field,
    // or a time at or before the start of the Unix epoch, counts as no date.
    const QDateTime date = QDateTime::fromString(text.left(19), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!date.isValid() || date.toSecsSinceEpoch() <= 0)
        return std::nullopt;
    return date;
}

using SevenZipCommand::ListedEntry;

// Reads the blocks of "Key = value" lines the command prints, one block per entry with an empty
// line between them. Throws MyError without the archive's name, which `listEntries` adds.
QList<ListedEntry> parseListing(const QByteArray& output)
{
    QList<ListedEntry> result;
    // Everything above the dashed line describes the archive itself and would otherwise be taken
    // for an entry. The 12 skipped below are the ten dashes and the two line breaks around them.
    const qsizetype start = output.indexOf("\n----------\n");
    if (start < 0)
        return result;
    const QList<QByteArray> blocks = output.mid(start + 12).split('\n');
    QHash<QString, QString> fields;
    // Closes the current block. One without a path, such as the nothing between two empty lines,
    // is dropped. The fields are cleared either way, so no value leaks into the next entry.
    const auto flush = [&] {
        if (!fields.contains(QStringLiteral("Path"))) {
            fields.clear();
            return;
        }
        ListedEntry listed;
        SomeArchiveEntry& entry = listed.entry;
        const QString attributes = fields.value(QStringLiteral("Attributes"));
        // The last word of the attributes is the Unix mode where there is one: "D drwxr-xr-x"
        // gives "drwxr-xr-x". A folder is recognised by either part, a link only by the Unix one.
        const QString unixPart = attributes.section(u' ', -1);
        const bool isFolder = attributes.startsWith(u'D') || unixPart.startsWith(u'd');
        listed.isLink = unixPart.startsWith(u'l');
        listed.isEncrypted = fields.value(QStringLiteral("Encrypted")) == u"+";
        entry.path = fields.value(QStringLiteral("Path"));
        if (entry.path.startsWith(QLatin1String("./")))
            entry.path.remove(0, 2);
        if (isFolder) {
            if (!entry.path.endsWith(u'/'))
                entry.path += u'/';
            entry.type = archiveDirectoryType(entry.path);
        } else if (listed.isLink) {
            entry.type = ArchiveEntryType::symlink;
        }
        // A size that is missing or empty becomes 0.
        entry.uncompressedSize = fields.value(QStringLiteral("Size")).toULongLong();
        entry.compressedSize = fields.value(QStringLiteral("Packed Size")).toULongLong();
        entry.modificationDate = listedDate(fields.value(QStringLiteral("Modified")));
        result.append(listed);
        fields.clear();
    };
    for (const QByteArray& line : blocks) {
        if (line.isEmpty()) {
            flush();
            continue;
        }
        // Splits at the first separator only, so a name that contains one stays whole: "Path = a =
        // b" gives the key "Path" and the value "a = b".
        const qsizetype separator = line.indexOf(" = ");
        // A line without a value may end in " =": "Size =" gives the key "Size" with an empty
        // value.
        const QString key = QString::fromUtf8(
            separator < 0 ? line.chopped(line.endsWith(" =") ? 2 : 0) : line.left(separator));
        // A second path inside one block can only come from a name holding a line break.
        if (key == u"Path" && fields.contains(key))
            throw MyError(commandText("an entry's name holds a line break."));
        fields.insert(key, separator < 0 ? QString() : QString::fromUtf8(line.mid(separator + 3)));
    }
    // The last block need not be followed by an empty line. If it was, this call finds no path and
    // adds nothing.
    flush();
    return result;
}

QList<ListedEntry> listEntries(const QString& path, const std::optional<QString>& password,
    const QString& archiveName, const std::function<bool()>& isCancelled)
{
    requireProgram(archiveName);
    // `parseListing` depends on the form "-slt" gives the output. The "--" ends the switches, so a
    // path that starts with "-" is still read as a path.
    const CommandResult result
        = run({QStringLiteral("l"), QStringLiteral("-slt"), QStringLiteral("-sccUTF-8"),
                  QStringLiteral("-bd"), QStringLiteral("--"), path},
            password, isCancelled);
    // 1 is a warning only.
    if (result.exitCode != 0 && result.exitCode != 1)
        throwFailure(result, password, archiveName, path);
    try {
        return parseListing(result.output);
    } catch (const MyError& error) {
        throw MyError(commandText("“%1” could not be read: %2").arg(archiveName, error.text()));
    }
}

// After the command: every item is looked at without following links. Links that do not stay
// inside, and anything neither file, folder nor link, go.
void checkExtractedTree(
    const QString& root, const QString& relative, const QSet<QString>& listedLinks, ExtractionResult& result)
{
    const QString folder = relative.isEmpty() ? root : root + u'/' + relative;
    DirectoryEnumerator enumerator(folder);
    for (const DirectoryEntry& child : enumerator.readAll()) {
        const QString name = child.fileName();
        const QString path = relative.isEmpty() ? name : relative + u'/' + name;
        const QString full = root + u'/' + path;
        // A link to a folder shows up here as a link, not as a folder, so the walk never descends
        // through one and out of the root.
        const FileAttributes attributes = statAttributes(full, false);
        if (attributes.isDirectory()) {
            checkExtractedTree(root, path, listedLinks, result);
            continue;
        }
        if (attributes.isSymbolicLink()) {
            const QByteArray target = readSymbolicLinkAt(AT_FDCWD, encodedFileName(full));
            // The link's own place counts as well as its target: "../a" stays inside when the link
            // is "docs/b" but leads outside when the link is "b".
            if (ConfinedFolder::linkStaysInside(encodedFileName(path), target))
                continue;
            result.refusedEntries.append(path);
        } else if (attributes.isRegularFile()) {
            // A link 7-Zip refused to make stays behind as an empty file: it is not the entry.
            if (!listedLinks.contains(path))
                continue;
            result.refusedEntries.append(path);
        } else {
            result.skippedSpecialEntries.append(path);
        }
        // Removes the link itself, not what it points to. A failure ends the extraction, because
        // the item would otherwise remain although the result reports it as left out.
        if (::unlink(encodedFileName(full).constData()) != 0)
            throw SystemError::file(errno, full, true);
    }
}

} // namespace

namespace SevenZipCommand {

QString programPath()
{
    // Searched for anew at each call, so a program installed meanwhile is found without a restart.
    // Empty when there is none.
    return QStandardPaths::findExecutable(QStringLiteral("7zz"));
}

// Has three outcomes. No value means that the file holds no 7z data or the command is missing. A
// value that is not `readable` means libarchive could not get through all headers without a
// password. Only a `readable` one has a complete entry list.
std::optional<Headers> readHeaders(const QString& path)
{
    if (!holdsSevenZipData(path) || programPath().isEmpty())
        return std::nullopt;
    Headers headers;
    const QStringList volumes = sevenZipVolumePaths(path);
    for (const QString& volume : volumes)
        headers.packedBytes += statAttributes(volume).size;
    const LibarchiveReader reader = newLibarchiveReader(false, std::nullopt);
    archive* a = reader.get();
    if (openLibarchiveFiles(a, volumes) != ARCHIVE_OK)
        return headers;
    for (;;) {
        archive_entry* entry = nullptr;
        const int status = archive_read_next_header(a, &entry);
        if (status == ARCHIVE_EOF) {
            headers.readable = true;
            return headers;
        }
        // A mere warning still lets the entry count; anything worse, or an encrypted entry, ends
        // the reading. The entries gathered so far are dropped, so that nobody takes a partial
        // list for the whole archive.
        if (status < ARCHIVE_WARN || archive_entry_is_encrypted(entry)) {
            headers.entries.clear();
            return headers;
        }
        ListedEntry listed;
        const char* name = archive_entry_pathname_utf8(entry);
        // A name with no UTF-8 form lists as none: the command's own listing is read instead.
        listed.entry.path = name ? QString::fromUtf8(name) : QString();
        listed.isLink = archive_entry_filetype(entry) == AE_IFLNK;
        if (archive_entry_filetype(entry) == AE_IFDIR) {
            if (!listed.entry.path.endsWith(u'/'))
                listed.entry.path += u'/';
            listed.entry.type = ArchiveEntryType::directory;
        }
        // An entry without a stored size keeps 0, so the sum can be lower than what is really
        // unpacked. A negative size is raised to 0 before the conversion, which would otherwise
        // make it huge.
        if (archive_entry_size_is_set(entry)) {
            listed.entry.uncompressedSize = uint64_t(std::max<la_int64_t>(archive_entry_size(entry), 0));
            headers.unpackedBytes += listed.entry.uncompressedSize;
        }
        headers.entries.append(std::move(listed));
    }
}

bool isNeededFor(const QString& path)
{
    const std::optional<Headers> headers = readHeaders(path);
    // False also when there are no headers at all: without the command installed, this never asks
    // for it.
    return headers && !headers->readable;
}

bool unpacksSooner(const Headers& headers)
{
    // Below this, or for data that barely packs (photos, films), libarchive's single thread keeps up
    // and saves the command's start.
    constexpr uint64_t largeContentsBytes = uint64_t(64) << 20;
    // Besides the minimum size, the contents must be at least one and a half times the packed
    // size. With 50 MiB packed the bound is 75 MiB: 80 MiB unpacked qualifies, 70 MiB does not.
    // Dividing first keeps the product from overflowing.
    return headers.readable && headers.unpackedBytes >= largeContentsBytes
        && headers.unpackedBytes >= headers.packedBytes / 2 * 3;
}

// `anyEncrypted` may be null and is only ever set to true, so the caller has to initialise it to
// false.
QList<SomeArchiveEntry> list(const QString& path, const std::optional<QString>& password,
    const QString& archiveName, bool* anyEncrypted, const std::function<bool()>& isCancelled)
{
    QList<SomeArchiveEntry> entries;
    for (ListedEntry& listed : listEntries(path, password, archiveName, isCancelled)) {
        if (listed.isEncrypted && anyEncrypted)
            *anyEncrypted = true;
        entries.append(std::move(listed.entry));
    }
    return entries;
}

// Unpacks into `folder` and reports what was refused, skipped and written. `headers`, when given,
// must come from `readHeaders` for the same `path`: the names to exclude are worked out from them,
// not from what the command later finds.
ExtractionResult extractAll(const QString& path, const QString& folder,
    const std::optional<QString>& password, const QString& archiveName, const ExtractionHooks& hooks,
    const Headers* headers)
{
    // Names that are plain and lead nowhere outside are the same in libarchive's headers and the
    // command's listing; any other sends for the command's, whose exact names the exclusions need.
    const auto plain = [](const ListedEntry& item) {
        const QString& name = item.entry.path;
        return !name.isEmpty() && !name.contains(u'\\') && !name.contains(u'\r') && !name.contains(u'\n')
            && (ConfinedFolder::confinedPath(encodedFileName(name))
                || ConfinedFolder::namesFolderItself(encodedFileName(name)));
    };
    // One name that is not plain is enough to discard the ready headers and run the command's
    // listing.
    const QList<ListedEntry> listed
        = headers && headers->readable && std::all_of(headers->entries.begin(), headers->entries.end(), plain)
        ? headers->entries
        : listEntries(path, password, archiveName, hooks.isCancelled);
    ExtractionResult result;
    // Our own rules first: names that lead outside are never handed to the command's extraction.
    QStringList excluded;
    QSet<QString> links;
    uint64_t declared = 0;
    for (const ListedEntry& item : listed) {
        // A folder is checked and excluded without its trailing "/", while the result keeps the
        // path as listed.
        QString name = item.entry.path;
        if (name.endsWith(u'/'))
            name.chop(1);
        const std::optional<QByteArray> confined = ConfinedFolder::confinedPath(encodedFileName(name));
        // The archive's own root ("./") is the destination itself: the command writes nothing for it.
        if (!confined && ConfinedFolder::namesFolderItself(encodedFileName(name)))
            continue;
        if (!confined || name.contains(u'\r')) {
            excluded.append(name);
            result.refusedEntries.append(item.entry.path);
            continue;
        }
        // Kept in the form `checkExtractedTree` builds its paths in, since it looks them up by
        // exact equality.
        if (item.isLink)
            links.insert(decodedFileName(*confined));
        // Refused entries do not get here, so both the space check and the progress total cover
        // only what the command is asked to write.
        declared += item.entry.uncompressedSize;
    }
    checkFreeSpace(folder, declared);

    // In our own temporary folder: Qt would make it beside a look-alike of a folder whose name is
    // not UTF-8. 7-Zip gets its path as bytes.
    QTemporaryFile exclusions;
    // "-y" answers the command's questions with yes, as nobody is there to do it. "-bsp1" sends
    // the progress to standard output, where `percentReporter` looks for it.
    QStringList arguments {QStringLiteral("x"), QStringLiteral("-y"), QStringLiteral("-sccUTF-8"),
        QStringLiteral("-scsUTF-8"), QStringLiteral("-bsp1"), QStringLiteral("-o") + folder};
    if (!excluded.isEmpty()) {
        if (!exclusions.open())
            throw SystemError::file(errno, exclusions.fileTemplate(), true);
        // One name per line. No name here can contain a line feed: `parseListing` splits its input
        // at them, and headers with such a name are not used.
        exclusions.write(excluded.join(u'\n').toUtf8() + '\n');
        // The command opens the file by its name, so the text must have left this process's buffer
        // first. The object also has to outlive the run, because its destructor deletes the file.
        exclusions.flush();
        // Exact names, not wildcards.
        arguments << QStringLiteral("-spd") << QStringLiteral("-x@") + exclusions.fileName();
    }
    arguments << QStringLiteral("--") << path;
    const uint64_t total = declared;
    const CommandResult command
        = run(arguments, password, hooks.isCancelled, percentReporter(hooks.progress, total));
    if (command.exitCode != 0 && command.exitCode != 1) {
        // Links 7-Zip itself found dangerous are reported as errors: they are refusals like ours.
        const QStringList lines = errorLines(command.errors);
        // The check for emptiness matters: `all_of` is true for an empty list, and a failure
        // without any error line would then pass as success.
        const bool onlyLinks
            = !lines.isEmpty() && std::all_of(lines.begin(), lines.end(), [](const QString& line) {
                  return line.startsWith(QLatin1String("Dangerous link path was ignored"));
              });
        if (!onlyLinks)
            throwFailure(command, password, archiveName, path);
    }
    checkExtractedTree(folder, QString(), links, result);
    // With 10 entries listed, 2 refused and 1 skipped, this gives 7. The walk covers everything in
    // the folder and may report items that were never listed, so the difference is kept from
    // falling below 0.
    result.writtenItems = uint64_t(std::max<qsizetype>(
        listed.size() - result.refusedEntries.size() - result.skippedSpecialEntries.size(), 0));
    return result;
}

// Packs `items`, taken relative to `folder`, into a new archive at `archivePath`. `total` serves
// only as the base for turning percentages into bytes for the progress.
void create(const QString& folder, const QStringList& items, const QStringList& excluded,
    const QString& archivePath, const std::optional<QString>& password, const CompressionHooks& hooks,
    uint64_t total)
{
    const QString archiveName = QFileInfo(archivePath).fileName();
    if (programPath().isEmpty())
        throw MyError(commandText("“%1” cannot be protected by a password: that needs the 7-Zip command. "
                                  "Install the package “7zip”.")
                          .arg(archiveName));
    // The command reads one line: a password with a break would protect the archive with its first line.
    if (password && (password->contains(u'\n') || password->contains(u'\r')))
        throw MyError(commandText("A password for a 7z archive cannot hold a line break."));
    // The exclusions are handed over as a file with one name per line, where a break would turn
    // one name into two.
    for (const QString& name : excluded + items) {
        if (name.contains(u'\n') || name.contains(u'\r'))
            throw MyError(commandText("“%1” cannot be put into a 7z archive with a password: its name holds "
                                      "a line break.")
                              .arg(name.section(u'/', -1)));
    }
    // Beside the target, so that the rename at the end stays within one file system.
    const PrivateFolder work = PrivateFolder::beside(archivePath);
    const QString output = work.path() + QStringLiteral("/archive.7z");
    // Blocks of 16 MiB (the level's dictionary) rather than four times that: a file of a few hundred
    // megabytes then spreads over every core, for about 1.5% more bytes on text.
    QStringList arguments {QStringLiteral("a"), QStringLiteral("-t7z"), QStringLiteral("-m0=lzma2:c=16m"),
        QStringLiteral("-mx=5"), QStringLiteral("-snl"), QStringLiteral("-spd"), QStringLiteral("-sccUTF-8"),
        QStringLiteral("-scsUTF-8"), QStringLiteral("-bsp1")};
    // "-p" without a value makes the command ask for the password, which `run` then supplies on
    // its input. "-mhe=on" encrypts the entry names as well as the contents.
    if (password)
        arguments << QStringLiteral("-p") << QStringLiteral("-mhe=on");
    if (!excluded.isEmpty()) {
        const QString list = work.path() + QStringLiteral("/excluded");
        FileRoutines::writeNewFile(list, excluded.join(u'\n').toUtf8() + '\n', 0600);
        arguments << QStringLiteral("-x@") + list;
    }
    arguments << output << QStringLiteral("--") << items;
    CommandResult result;
    try {
        result = run(arguments, password, hooks.isCancelled, percentReporter(hooks.progress, total), folder);
    } catch (const SomeArchiveError& error) {
        if (error.which != SomeArchiveError::cancelledOperation)
            throw;
        // Here a cancel reaches the caller as a system error with ECANCELED, whereas `extractAll`
        // and `list` let `cancelledOperation` through.
        throw SystemError::file(ECANCELED, archivePath, true);
    }
    // 1 is a warning: an item that could not be read, which would be missing from the archive.
    if (result.exitCode != 0 || !pathIsRegularFile(output)) {
        QStringList lines = errorLines(result.errors);
        // `errorLines` returns only errors, but exit code 1 may come with warnings alone. They are
        // added after the errors so that the message names the item concerned.
        for (const QByteArray& line : result.errors.split('\n')) {
            const QString text = QString::fromUtf8(line).trimmed();
            if (text.startsWith(QLatin1String("WARNING:")))
                lines.append(text.mid(8).trimmed());
        }
        QString reason = lines.isEmpty() ? commandText("the 7-Zip command failed.") : lines.join(u' ');
        reason.replace(folder + u'/', QString());
        reason.replace(output, archiveName);
        writeDiagnostic(QStringLiteral("SevenZipCommand: creating ") + archiveName + QStringLiteral(": exit ")
            + QString::number(result.exitCode) + QStringLiteral(": ") + reason);
        throw MyError(commandText("“%1” could not be written: %2").arg(archiveName, reason));
    }
    // The command writes to the private folder only, so a failed or cancelled run never leaves a
    // partial archive under the final name.
    FileRoutines::renameNoReplace(output, archivePath);
}

} // namespace SevenZipCommand
