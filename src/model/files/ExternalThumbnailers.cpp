/*
 * Finds the thumbnailer programs described in the desktop's data folders and runs one to picture a
 * file. The whole path is in sharedOrMade: it tries the shared cache, then a recorded failure,
 * then a run of make() on the list from current(), and stores what came of that run. The list is
 * rebuilt through installed() and parse() when foldersState() differs from the state it was built
 * for. It is handed out as a shared pointer to const, so a run in progress keeps its list while
 * another thread replaces it.
 */
#include "model/files/ExternalThumbnailers.h"

#include "model/files/SharedThumbnails.h"
#include "platform/ExactProcess.h"
#include "platform/FileSystem.h"
#include "platform/SmallFiles.h"

#include <QBuffer>
#include <QDir>
#include <QImageReader>
#include <QMimeDatabase>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <mutex>

namespace {

constexpr qint64 maximumEntrySize = 64 * 1024;

// A value's escapes as key files write them.
QByteArray unescaped(const QByteArray& value)
{
    QByteArray text;
    for (qsizetype i = 0; i < value.size(); ++i) {
        // A backslash at the very end has nothing to escape and is kept.
        if (value[i] != '\\' || i + 1 == value.size()) {
            text += value[i];
            continue;
        }
        const char next = value[++i];
        // An escape not listed here yields its second character, so a doubled backslash becomes
        // one.
        text += next == 's' ? ' ' : next == 'n' ? '\n' : next == 't' ? '\t' : next == 'r' ? '\r' : next;
    }
    return text;
}

// Splits an Exec value as desktop entries quote it; none when a quote is left open.
std::optional<QList<QByteArray>> splitCommand(const QByteArray& line)
{
    QList<QByteArray> arguments;
    QByteArray current;
    bool inArgument = false;
    bool quoted = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quoted) {
            if (c == '"') {
                // A closing quote does not end the argument: a"b c"d is the single argument "ab
                // cd".
                quoted = false;
            } else if (c == '\\' && i + 1 < line.size() && QByteArray("\"`$\\").contains(line[i + 1])) {
                // Inside quotes a backslash is dropped before the four characters listed; before
                // another one it stays as text. Outside quotes it is an ordinary character.
                current += line[++i];
            } else {
                current += c;
            }
        } else if (c == '"') {
            // A quote starts an argument even if nothing stands in it, so "" gives an empty
            // argument instead of none.
            quoted = inArgument = true;
        } else if (c == ' ' || c == '\t') {
            // The flag decides, not whether `current` is empty: a run of blanks adds nothing,
            // while an empty quoted argument is still appended.
            if (inArgument)
                arguments.append(current);
            current.clear();
            inArgument = false;
        } else {
            current += c;
            inArgument = true;
        }
    }
    if (quoted)
        return std::nullopt;
    if (inArgument)
        arguments.append(current);
    return arguments;
}

// A program named without a folder is looked for on PATH, as a shell would.
std::optional<QByteArray> programPath(const QByteArray& program)
{
    if (program.isEmpty())
        return std::nullopt;
    // A name with a slash is taken as a path and PATH is not searched; it must be executable by
    // this process.
    if (program.contains('/'))
        return ::access(program.constData(), X_OK) == 0 ? std::optional(program) : std::nullopt;
    const QString found = QStandardPaths::findExecutable(QString::fromLocal8Bit(program));
    if (found.isEmpty())
        return std::nullopt;
    return found.toLocal8Bit();
}

// Fills in the field codes of one argument in a single pass, so a "%" within an inserted path is
// not read as a code again. It works on arguments already split, so blanks in a path do not break
// it apart. With size 256, "-s%s" becomes "-s256" and "%%" becomes "%"; a lone "%" at the end is
// kept.
QByteArray substituted(const QByteArray& argument, const QByteArray& uri, const QByteArray& input,
    const QByteArray& output, int size)
{
    QByteArray text;
    for (qsizetype i = 0; i < argument.size(); ++i) {
        if (argument[i] != '%' || i + 1 == argument.size()) {
            text += argument[i];
            continue;
        }
        switch (argument[++i]) {
        case 'u':
            text += uri;
            break;
        case 'i':
            text += input;
            break;
        case 'o':
            text += output;
            break;
        case 's':
            text += QByteArray::number(size);
            break;
        case '%':
            text += '%';
            break;
        default:
            // Codes thumbnailers do not use stand for nothing.
            break;
        }
    }
    return text;
}

// The folders in order of precedence, the user's own first; the two standard ones stand in when
// the variable is unset or empty. The order matters to installed(), where the first file of a name
// wins.
QStringList dataFolders()
{
    QStringList folders;
    const QString home = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (!home.isEmpty())
        folders.append(home);
    const QByteArray dirs = qgetenv("XDG_DATA_DIRS");
    const QString list
        = dirs.isEmpty() ? QStringLiteral("/usr/local/share:/usr/share") : QString::fromLocal8Bit(dirs);
    for (const QString& folder : list.split(u':', Qt::SkipEmptyParts))
        folders.append(folder);
    return folders;
}

// The thumbnailers folders and their change times: a file added to or removed from one changes it.
QByteArray foldersState()
{
    QByteArray state;
    for (const QString& folder : dataFolders()) {
        const QByteArray path = encodedFileName(folder + QStringLiteral("/thumbnailers"));
        struct stat status
        {
        };
        // Null bytes end both the path and the time, so neighbouring entries cannot run together.
        // A folder that cannot be examined adds its path alone, so the state changes once it
        // appears.
        state += path + '\0';
        if (::stat(path.constData(), &status) == 0)
            state += QByteArray::number(qint64(status.st_mtim.tv_sec)) + '.'
                + QByteArray::number(qint64(status.st_mtim.tv_nsec));
        state += '\0';
    }
    return state;
}

} // namespace

std::shared_ptr<const ExternalThumbnailers> ExternalThumbnailers::current()
{
    static std::mutex lock;
    static QByteArray knownState;
    static std::shared_ptr<const ExternalThumbnailers> known;
    // Taken before the entries are read: if a folder changes during the reading, the next call
    // sees a state other than the stored one and reads again.
    const QByteArray state = foldersState();
    const std::lock_guard guard(lock);
    // Rebuilding happens under the lock, so threads that notice the same change wait for one
    // reading instead of each doing their own.
    if (!known || state != knownState) {
        known = std::make_shared<const ExternalThumbnailers>(installed());
        knownState = state;
    }
    return known;
}

QList<ExternalThumbnailers::Entry> ExternalThumbnailers::installed()
{
    QList<Entry> entries;
    QSet<QString> seen;
    for (const QString& folder : dataFolders()) {
        QDir dir(folder + QStringLiteral("/thumbnailers"));
        // Sorted by name, so that entryFor() picks the same entry each time when several in a
        // folder take the type.
        const QStringList names = dir.entryList({QStringLiteral("*.thumbnailer")}, QDir::Files, QDir::Name);
        for (const QString& name : names) {
            if (seen.contains(name))
                continue;
            // Noted before the file is read, so even an unreadable or malformed file hides its
            // namesakes in later folders.
            seen.insert(name);
            const QString file = dir.filePath(name);
            SmallFileLimits limits;
            limits.maxSize = maximumEntrySize;
            limits.followLinks = true;
            const SmallFileRead read = readSmallFile(file, limits);
            if (read.outcome != SmallFileRead::Outcome::Read)
                continue;
            if (std::optional<Entry> entry = parse(file, read.bytes))
                entries.append(std::move(*entry));
        }
    }
    return entries;
}

// Keeps three keys of the [Thumbnailer Entry] group and passes over other groups and keys. When a
// key is repeated, the last value counts. An entry without a usable command or without a MIME type
// is refused.
std::optional<ExternalThumbnailers::Entry> ExternalThumbnailers::parse(
    const QString& file, const QByteArray& contents)
{
    bool inEntry = false;
    QByteArray tryExec, exec, mimeTypes;
    for (QByteArray line : contents.split('\n')) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        if (line.startsWith('[')) {
            inEntry = line == "[Thumbnailer Entry]";
            continue;
        }
        const qsizetype equals = line.indexOf('=');
        // Below 1 covers both a line without "=" (-1) and one with nothing before it (0).
        if (!inEntry || equals < 1)
            continue;
        const QByteArray key = line.left(equals).trimmed();
        const QByteArray value = line.mid(equals + 1).trimmed();
        if (key == "TryExec")
            tryExec = unescaped(value);
        else if (key == "Exec")
            exec = unescaped(value);
        else if (key == "MimeType")
            mimeTypes = value;
    }
    if (!tryExec.isEmpty() && !programPath(tryExec))
        return std::nullopt;
    // The key file's escapes are already undone here; quoting is a second layer on top of them. A
    // missing Exec splits into no arguments and so refuses the entry.
    const std::optional<QList<QByteArray>> command = splitCommand(exec);
    if (!command || command->isEmpty())
        return std::nullopt;
    Entry entry;
    entry.file = file;
    entry.command = *command;
    // A ";" escaped as "\;" belongs to the type, which no type name holds: splitting at each is safe.
    for (const QByteArray& type : mimeTypes.split(';')) {
        if (!type.trimmed().isEmpty())
            entry.mimeTypes.append(QString::fromUtf8(type.trimmed()));
    }
    if (entry.mimeTypes.isEmpty())
        return std::nullopt;
    return entry;
}

// `timeLimit` is in seconds and `outputLimit` in bytes; both apply to each run of make().
ExternalThumbnailers::ExternalThumbnailers(QList<Entry> entries, double timeLimit, qint64 outputLimit)
    : m_entries(std::move(entries))
    , m_timeLimit(timeLimit)
    , m_outputLimit(outputLimit)
{ }

// Goes through the entries twice, so an exact match in a later entry beats an inherited one in an
// earlier entry: with text/plain listed first and text/x-csrc second, a C source gets the second.
// The pointer leads into m_entries and is valid only as long as this object.
const ExternalThumbnailers::Entry* ExternalThumbnailers::entryFor(const QString& mimeType) const
{
    if (mimeType.isEmpty() || m_entries.isEmpty())
        return nullptr;
    const QMimeDatabase database;
    const QMimeType type = database.mimeTypeForName(mimeType);
    // Both sides are reduced to the database's canonical name, so an alias matches too. A type the
    // database does not know keeps its name and can match only exactly.
    const QString name = type.isValid() ? type.name() : mimeType;
    const auto names = [&](const QString& listed) {
        const QMimeType other = database.mimeTypeForName(listed);
        return other.isValid() ? other.name() : listed;
    };
    for (const Entry& entry : m_entries) {
        for (const QString& listed : entry.mimeTypes) {
            if (names(listed) == name)
                return &entry;
        }
    }
    if (!type.isValid())
        return nullptr;
    for (const Entry& entry : m_entries) {
        for (const QString& listed : entry.mimeTypes) {
            if (type.inherits(names(listed)))
                return &entry;
        }
    }
    return nullptr;
}

// Blocks until the thumbnailer exits or its time is up. NoThumbnailer means that no entry takes
// the type; once an entry is found, whatever goes wrong is Failed. sharedOrMade() depends on that
// difference.
ExternalThumbnailers::Outcome ExternalThumbnailers::make(
    const QString& path, const QByteArray& uri, const QString& mimeType, int size) const
{
    const Entry* entry = entryFor(mimeType);
    if (!entry)
        return {};
    // parse() checks TryExec, not the program of the command line, so that one is looked up here.
    const std::optional<QByteArray> program = programPath(entry->command.front());
    // Deleted with its contents on each return, so the output must be read before this function
    // ends.
    QTemporaryDir folder;
    if (!program || !folder.isValid())
        return {Outcome::Kind::Failed, {}};
    const QString output = folder.filePath(QStringLiteral("thumbnail.png"));

    ExactProcessStart start;
    start.program = *program;
    for (qsizetype i = 1; i < entry->command.size(); ++i)
        start.arguments.append(
            substituted(entry->command[i], uri, encodedFileName(path), encodedFileName(output), size));
    // The kill below addresses the group by the process id, which works only if the process leads
    // a group of its own.
    start.ownGroup = true;
    QProcess process;
    // With null devices instead of pipes, a thumbnailer that prints much cannot stall on a full
    // pipe, and one that reads its input meets the end at once.
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    startExactProcess(process, start);
    if (!process.waitForStarted())
        return {Outcome::Kind::Failed, {}};
    // 2.5 seconds become 2500. Negative limits are raised to 0, because waitForFinished() takes a
    // negative time as no limit.
    const int milliseconds = int(std::lround(std::max(0.0, m_timeLimit) * 1000));
    if (!process.waitForFinished(milliseconds)) {
        // The whole group goes: a script's children would otherwise run on.
        ::kill(-pid_t(process.processId()), SIGKILL);
        // Collects the killed process before `process` and the temporary folder are destroyed.
        process.waitForFinished(-1);
        return {Outcome::Kind::Failed, {}};
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return {Outcome::Kind::Failed, {}};

    SmallFileLimits limits;
    limits.maxSize = m_outputLimit;
    // An exit code of 0 does not prove that a picture was written, so the result of this read
    // decides.
    const SmallFileRead read = readSmallFile(output, limits);
    if (read.outcome != SmallFileRead::Outcome::Read)
        return {Outcome::Kind::Failed, {}};
    QBuffer buffer;
    buffer.setData(read.bytes);
    // The bound below is 64 * 1024 * 1024 pixels, so 8192 by 8192 just passes. The product is
    // formed in 64 bits because two large int dimensions would overflow.
    QImageReader reader(&buffer, "png");
    // A huge declared size is refused before decoding.
    if (const QSize declared = reader.size();
        declared.isValid() && qint64(declared.width()) * declared.height() > 64LL * 1024 * 1024)
        return {Outcome::Kind::Failed, {}};
    QImage image = reader.read();
    if (image.isNull())
        return {Outcome::Kind::Failed, {}};
    // Shrinks but never enlarges: for size 256, 512 by 256 becomes 256 by 128, while 100 by 100
    // stays.
    if (image.width() > size || image.height() > size)
        image = image.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return {Outcome::Kind::Made, std::move(image)};
}

// Without a slash lastIndexOf() gives -1 and the whole path is taken as the name. A name that
// suggests no type gives the database's default, application/octet-stream, not an empty string.
QString ExternalThumbnailers::typeForThumbnailer(const QString& path, const QString& known)
{
    if (!known.isEmpty())
        return known;
    // By name only: sniffing the content here would read the file once more.
    return QMimeDatabase()
        .mimeTypeForFile(path.mid(path.lastIndexOf(u'/') + 1), QMimeDatabase::MatchExtension)
        .name();
}

std::optional<QImage> ExternalThumbnailers::sharedOrMade(
    const QString& path, const QString& mimeType, int standardSize)
{
    // This one stamp, taken before the thumbnailer runs, goes with each lookup and store below.
    const std::optional<SharedThumbnails::Stamp> stamp = SharedThumbnails::stampOf(path);
    if (!stamp)
        return std::nullopt;
    SharedThumbnails& shared = SharedThumbnails::shared();
    if (std::optional<QImage> image = shared.load(path, standardSize, *stamp))
        return image;
    if (shared.hasFailed(path, *stamp))
        return std::nullopt;
    const Outcome made = current()->make(
        path, SharedThumbnails::uriOf(path), typeForThumbnailer(path, mimeType), standardSize);
    // Only Failed is recorded. NoThumbnailer is not, so a thumbnailer installed later still gets
    // its try at the file.
    if (made.kind == Outcome::Kind::Failed)
        shared.storeFailure(path, *stamp);
    if (made.kind != Outcome::Kind::Made)
        return std::nullopt;
    shared.store(path, standardSize, made.image, *stamp);
    return made.image;
}
