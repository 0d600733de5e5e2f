#include "model/files/CopyNames.h"

#include "model/devices/DevicePaths.h"
#include "model/devices/IDeviceManager.h"
#include "platform/FileSystem.h"
#include "platform/SystemError.h"

#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QTextBoundaryFinder>

#include <sys/stat.h>
#include <unistd.h>

#include <mutex>
#include <optional>

namespace {

// Past this many taken names the search gives up rather than spin on a pathological folder.
constexpr int maximumAttempts = 10000;

const QRegularExpression& copySuffix()
{
    static const QRegularExpression pattern(
        QStringLiteral("\\scopy\\s?[0-9]*$"), QRegularExpression::UseUnicodePropertiesOption);
    return pattern;
}

const QRegularExpression& hyphenSuffix()
{
    static const QRegularExpression pattern(QStringLiteral("-[0-9]+$"));
    return pattern;
}

// A number a name maker put after the stem ("untitled folder 2").
const QRegularExpression& spacedNumber()
{
    static const QRegularExpression pattern(
        QStringLiteral("\\s[0-9]+$"), QRegularExpression::UseUnicodePropertiesOption);
    return pattern;
}

const QRegularExpression& trailingNumber()
{
    static const QRegularExpression pattern(QStringLiteral("[0-9]+$"));
    return pattern;
}

qsizetype graphemeCount(const QString& text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() != -1)
        ++count;
    return count;
}

// `text` without its last `count` user-visible characters.
QString dropGraphemes(const QString& text, qsizetype count)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    finder.toEnd();
    for (qsizetype i = 0; i < count && finder.position() > 0; ++i)
        finder.toPreviousBoundary();
    return text.left(finder.position());
}

// The successor of a decimal number, without leading zeros. Works on the digits themselves, so
// numbers past 64 bits continue their series instead of overflowing.
QString incrementDecimal(QString digits)
{
    while (digits.size() > 1 && digits.front() == QLatin1Char('0'))
        digits.remove(0, 1);
    for (qsizetype i = digits.size() - 1; i >= 0; --i) {
        if (digits[i] != QLatin1Char('9')) {
            digits[i] = QChar(digits[i].unicode() + 1);
            return digits;
        }
        digits[i] = QLatin1Char('0');
    }
    return QLatin1Char('1') + digits;
}

QString nextNumberOf(const QString& name)
{
    const auto match = trailingNumber().match(name);
    return incrementDecimal(match.hasMatch() ? match.captured() : QStringLiteral("0"));
}

struct SplitName
{
    QString folder; // with its trailing "/"
    QString stem;
    QString extension;
};

SplitName split(QString path)
{
    if (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    SplitName parts;
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    parts.folder = path.left(slash + 1);
    const QString name = path.mid(slash + 1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // A leading dot starts a hidden name, not an extension.
    if (dot > 0) {
        parts.stem = name.left(dot);
        parts.extension = name.mid(dot + 1);
    } else {
        parts.stem = name;
    }
    return parts;
}

QString join(const SplitName& parts)
{
    QString path = parts.folder + parts.stem;
    if (!parts.extension.isEmpty())
        path += QLatin1Char('.') + parts.extension;
    return path;
}

bool localItemExists(const QString& path)
{
    // A dangling symbolic link still takes the name.
    struct stat info;
    return ::lstat(encodedFileName(path).constData(), &info) == 0;
}

bool deviceItemExists(const QUrl& url)
{
    const auto device = connectedDeviceForURL(url);
    if (!device || !device->afc)
        return false;
    const QString path = url.path().isEmpty() ? QStringLiteral("/") : url.path();
    try {
        device->afc->fileInfo(path);
        return true;
    } catch (const AfcError& error) {
        if (error.isNoSuchObject())
            return false;
        throw;
    }
}

// The last taken name met in each series of local copies: making many copies one after another
// resumes there instead of walking the whole series again each time. Only a hint: it is used when
// that name is still taken on disk.
class SeriesMemory
{
public:
    static SeriesMemory& shared()
    {
        static SeriesMemory memory;
        return memory;
    }

    std::optional<QString> lastTakenStem(const QString& series) const
    {
        std::lock_guard lock(m_mutex);
        const auto found = m_lastTaken.constFind(series);
        return found != m_lastTaken.cend() ? std::optional<QString>(*found) : std::nullopt;
    }

    void remember(const QString& series, const QString& stem)
    {
        std::lock_guard lock(m_mutex);
        if (m_lastTaken.size() >= 1000)
            m_lastTaken.clear();
        m_lastTaken.insert(series, stem);
    }

private:
    mutable std::mutex m_mutex;
    QHash<QString, QString> m_lastTaken;
};

QString seriesKey(bool copyStyle, const SplitName& parts)
{
    return (copyStyle ? QStringLiteral("c") : QStringLiteral("h")) + parts.folder + QChar(0) + parts.stem
        + QChar(0) + parts.extension;
}

} // namespace

QString copyNameWithNumber(bool copyStyle, const QString& name)
{
    if (copyStyle) {
        const auto match = copySuffix().match(name);
        if (!match.hasMatch())
            return name + QStringLiteral(" copy");
        const qsizetype length = graphemeCount(match.captured());
        if (length > 6)
            return dropGraphemes(name, length) + QStringLiteral(" copy ") + nextNumberOf(name);
        return name + QStringLiteral(" 2");
    }
    const auto match = hyphenSuffix().match(name);
    if (!match.hasMatch())
        return name + QStringLiteral("-1");
    return dropGraphemes(name, graphemeCount(match.captured())) + QLatin1Char('-') + nextNumberOf(name);
}

QString copyNameWithNumber(bool copyStyle, const QString& name, const QString& extension, qsizetype limit)
{
    return fittedStem(copyNameWithNumber(copyStyle, name), extension, limit);
}

QString fittedStem(const QString& stem, const QString& extension, qsizetype limit)
{
    const qsizetype extensionBytes = encodedFileName(extension).size();
    if (encodedFileName(stem).size() + extensionBytes <= limit)
        return stem;
    qsizetype suffixLength = 0;
    for (const QRegularExpression* suffix : {&copySuffix(), &hyphenSuffix(), &spacedNumber()}) {
        if (const auto match = suffix->match(stem); match.hasMatch()) {
            suffixLength = match.capturedLength();
            break;
        }
    }
    // An inner extension ("report.txt" of "report.txt.zip") stays as well.
    static const QRegularExpression innerExtension(QStringLiteral(".\\.[^.\\s]{1,8}$"));
    if (const auto inner = innerExtension.match(stem.left(stem.size() - suffixLength)); inner.hasMatch())
        suffixLength += inner.capturedLength() - 1;
    const QString suffix = stem.right(suffixLength);
    const qsizetype room = limit - extensionBytes - encodedFileName(suffix).size();
    if (room < 1)
        return stem;
    // Cut only between user-visible characters, so no accent or UTF-8 sequence is split.
    const QString base = stem.left(stem.size() - suffixLength);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, base);
    qsizetype kept = 0;
    while (finder.toNextBoundary() != -1) {
        if (encodedFileName(base.left(finder.position())).size() > room)
            break;
        kept = finder.position();
    }
    if (kept == 0)
        return stem;
    QString shortened = base.left(kept);
    // A cut just after a space would leave two before the suffix.
    while (shortened.size() > 1 && shortened.back().isSpace() && !suffix.isEmpty())
        shortened.chop(1);
    return shortened + suffix;
}

QString fittedFileName(const QString& name, qsizetype limit)
{
    SplitName parts = split(name);
    const QString extension = parts.extension.isEmpty() ? QString() : QLatin1Char('.') + parts.extension;
    return fittedStem(parts.stem, extension, limit) + extension;
}

qsizetype nameLimitOf(const QString& folder)
{
    const long limit = ::pathconf(encodedFileName(folder.isEmpty() ? QStringLiteral("/") : folder).constData(),
        _PC_NAME_MAX);
    return limit > 0 ? qsizetype(limit) : 255;
}

QUrl uniqueDestinationURL(bool copyStyle, const QUrl& url)
{
    const bool onDevice = url.scheme() == QLatin1String("idevice");
    SplitName parts = split(onDevice ? devicePathOf(url) : localFilePath(url));
    QUrl candidate = url;
    // A device's file service takes the common limit.
    const qsizetype limit = onDevice ? 255 : nameLimitOf(parts.folder);
    const QString extension = parts.extension.isEmpty() ? QString() : QLatin1Char('.') + parts.extension;
    // A name made longer than the folder takes ("….zip" of a long name) is shortened first.
    if (const QString fitted = fittedStem(parts.stem, extension, limit); fitted != parts.stem) {
        parts.stem = fitted;
        if (onDevice)
            candidate.setPath(join(parts));
        else
            candidate = localFileURL(join(parts));
    }
    const QString series = seriesKey(copyStyle, parts);
    if (!onDevice && localItemExists(localFilePath(candidate))) {
        if (const std::optional<QString> taken = SeriesMemory::shared().lastTakenStem(series)) {
            SplitName resumed = parts;
            resumed.stem = *taken;
            if (localItemExists(join(resumed))) {
                parts = resumed;
                candidate = localFileURL(join(parts));
            }
        }
    }
    QString lastTaken;
    for (int attempt = 0; attempt < maximumAttempts; ++attempt) {
        if (onDevice) {
            // A device that went away leaves nothing to test against.
            if (!connectedDeviceForURL(candidate) || !deviceItemExists(candidate))
                return candidate;
        } else if (!localItemExists(localFilePath(candidate))) {
            if (!lastTaken.isEmpty())
                SeriesMemory::shared().remember(series, lastTaken);
            return candidate;
        }
        lastTaken = parts.stem;
        parts.stem = copyNameWithNumber(copyStyle, parts.stem, extension, limit);
        if (onDevice) {
            candidate = deviceEntryURL(url.host(), join(parts)).value_or(url);
        } else {
            candidate = localFileURL(join(parts));
        }
    }
    throw SystemError(SystemError::cocoaDomain, SystemError::FileWriteFileExists,
        QStringLiteral("No free name was found for “%1” after %2 tries.")
            .arg(url.fileName())
            .arg(maximumAttempts),
        onDevice ? url.toString() : localFilePath(url), EEXIST);
}
