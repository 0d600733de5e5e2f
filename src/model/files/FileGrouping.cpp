/*
 * Sorts file items into titled groups by date, kind, size, tags or pixel size. groupFileItems()
 * asks the helper for the chosen grouping for each item's FileGroupKey, gathers items with equal
 * keys, and sorts the keys by order number, then title. The helpers choose the order numbers, so
 * these set the sequence of the groups. Catch-all groups and split-off folders are placed after
 * the sorted groups have been reversed, so reversing does not move them. Date and kind keys are
 * cached for one call, while month names and the year formatter are made once and shared between
 * calls.
 */
#include "model/files/FileGrouping.h"

#include "model/files/SortOrder.h"
#include "model/files/TagVocabulary.h"
#include "model/utilities/Localization.h"
#include "model/utilities/NameCollation.h"
#include "model/utilities/PathHelpers.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QHash>
#include <QLocale>

#include <unicode/datefmt.h>
#include <unicode/dtptngen.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <mutex>
#include <vector>

namespace {

// Besides placing a group last, this value marks the open-ended last band in the size tables.
constexpr qint64 lastOrder = std::numeric_limits<qint64>::max();
constexpr qint64 firstOrder = std::numeric_limits<qint64>::min();

// Texts are looked up in the "FileGroup" context; one without a translation comes back as it is.
QString groupTr(const char* text)
{
    return QCoreApplication::translate("FileGroup", text);
}

// The caller picks the order: 0 puts folders ahead of the other kinds, while split-off folders get
// one of the two extremes.
FileGroupKey foldersKey(qint64 order)
{
    //: Group header: folders
    return {order, groupTr("Folders"), false};
}

// A link to a folder counts as a folder. The path is asked about only for links, which spares that
// call for the other items.
bool isFolder(const FileItem& item)
{
    if (item.isDirectory)
        return true;
    return item.isSymlink && pathIsFolder(item.path());
}

// --- dates -----------------------------------------------------------------------------------------

// The locale's stand-alone month names, made once.
const QStringList& monthNames()
{
    // Index 0 is January, so a month number needs 1 taken off. The list keeps the locale in force
    // at its first use.
    static const QStringList names = [] {
        const QLocale locale;
        QStringList list;
        for (int month = 1; month <= 12; ++month)
            list.append(locale.standaloneMonthName(month, QLocale::LongFormat));
        return list;
    }();
    return names;
}

QString capitalisedForLocale(const QString& text)
{
    if (text.isEmpty())
        return text;
    // A character outside the basic plane takes two UTF-16 units and must be raised whole; half of
    // it has no upper case.
    const qsizetype firstLength = text[0].isHighSurrogate() && text.size() > 1 ? 2 : 1;
    return QLocale().toUpper(text.left(firstLength)) + text.mid(firstLength);
}

// The year as the locale writes it on its own (the pattern of the skeleton "y"), made once.
class YearFormatter
{
public:
    static YearFormatter& shared()
    {
        static YearFormatter formatter;
        return formatter;
    }

    QString string(const QDateTime& date)
    {
        const std::lock_guard guard(m_lock);
        // If ICU gave no formatter, the Gregorian year in plain digits stands in.
        if (!m_format)
            return QString::number(date.toLocalTime().date().year());
        icu::UnicodeString text;
        m_format->format(UDate(date.toMSecsSinceEpoch()), text);
        // Both types hold 16-bit UTF-16 units, and the QString copies them before `text` goes
        // away.
        return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
    }

private:
    // A failure at any step returns early and leaves m_format null, which string() checks for.
    YearFormatter()
    {
        UErrorCode status = U_ZERO_ERROR;
        const icu::Locale locale(QLocale().name().toUtf8().constData());
        std::unique_ptr<icu::DateTimePatternGenerator> generator(
            icu::DateTimePatternGenerator::createInstance(locale, status));
        if (U_FAILURE(status))
            return;
        const icu::UnicodeString pattern = generator->getBestPattern(icu::UnicodeString(u"y"), status);
        if (U_FAILURE(status))
            return;
        auto format = std::make_unique<icu::SimpleDateFormat>(pattern, locale, status);
        if (U_SUCCESS(status))
            m_format = std::move(format);
    }

    // ICU formatters are not to be used from two threads at once.
    std::mutex m_lock;
    std::unique_ptr<icu::SimpleDateFormat> m_format;
};

// Marked as a catch-all, so it stays behind the dated groups even when their order is reversed.
FileGroupKey unknownDateKey()
{
    return {lastOrder, localizedString("Unknown Date", QStringLiteral("Unknown")), true};
}

// Turns dates into keys against one fixed `now`, so that all items of a call are measured from the
// same moment. Two caches keep large folders cheap: the UTC offset of each UTC day, and the
// finished key of each local day.
class DateKeys
{
public:
    DateKeys(const QDateTime& now, const QCalendar& calendar)
        : m_nowMsecs(now.toMSecsSinceEpoch())
        , m_today(now.toLocalTime().date())
        , m_calendar(calendar)
        , m_nowParts(calendar.partsFromDate(m_today))
    { }

    FileGroupKey key(const std::optional<QDateTime>& date)
    {
        if (!date || !date->isValid())
            return unknownDateKey();
        const qint64 msecs = date->toMSecsSinceEpoch();
        // Compared as instants and before the day cache is asked: at 15:00, an item dated 18:00
        // today belongs to Future, though it shares its day with Today.
        if (msecs > m_nowMsecs)
            //: Group header: items dated ahead of now
            return {0, groupTr("Future"), false};
        const QDate day = localDay(*date, msecs);
        const auto found = m_byDay.constFind(day.toJulianDay());
        if (found != m_byDay.constEnd())
            return found.value();
        FileGroupKey key = keyOfDay(day, *date);
        m_byDay.insert(day.toJulianDay(), key);
        return key;
    }

private:
    static constexpr qint64 msPerDay = 86'400'000;
    static constexpr qint64 unixEpochJulianDay = 2'440'588;
    // No real offset has this value, so it can mark a UTC day whose offset changes.
    static constexpr int offsetChangesThatDay = std::numeric_limits<int>::min();

    // Rounds down where "/" rounds toward zero, which matters for dates before 1970. For -1 ms,
    // dividing by a day's length with "/" gives day 0; here it gives -1, which is 31 December
    // 1969. The divisor must be positive.
    static qint64 floorDivide(qint64 value, qint64 divisor)
    {
        return value / divisor - (value % divisor < 0 ? 1 : 0);
    }

    static int localOffset(qint64 msecs)
    {
        return QDateTime::fromMSecsSinceEpoch(msecs, Qt::UTC).toLocalTime().offsetFromUtc();
    }

    // The local calendar day of `date`. Converting every date to local time asks the time zone
    // each time, which dominates grouping a large folder; instead the offset of each UTC day is
    // found once and reused for every date of that day, unless the offset changes within it.
    QDate localDay(const QDateTime& date, qint64 msecs)
    {
        const qint64 utcDay = floorDivide(msecs, msPerDay);
        auto offset = m_offsetOfUtcDay.constFind(utcDay);
        if (offset == m_offsetOfUtcDay.constEnd()) {
            // The offsets at the first and last millisecond of the UTC day are compared; if they
            // differ, each date of that day is converted on its own.
            const int start = localOffset(utcDay * msPerDay);
            const int end = localOffset((utcDay + 1) * msPerDay - 1);
            offset = m_offsetOfUtcDay.insert(utcDay, start == end ? start : offsetChangesThatDay);
        }
        if (offset.value() == offsetChangesThatDay)
            return date.toLocalTime().date();
        // Shifting by the offset before dividing gives the local day. 23:00 UTC on 1 January 1970
        // is 82,800,000 ms; at two hours east it becomes 90,000,000, which divides to 1 and so
        // gives 2 January.
        return QDate::fromJulianDay(
            unixEpochJulianDay + floorDivide(msecs + qint64(offset.value()) * 1000, msPerDay));
    }

    // The tests go from near to far, each relying on the ones before having failed. Orders 1 to 4
    // are the recent bands, those from 100 the earlier months of this year, and those from 1000
    // past years, so the newest come first. On 20 May, an item of 2 March is 79 days old and gets
    // 100 + (5 - 3) = 102; one from two years ago gets 1002.
    FileGroupKey keyOfDay(const QDate& day, const QDateTime& date) const
    {
        const qint64 distance = day.daysTo(m_today);
        if (distance <= 0)
            //: Group header: items dated today
            return {1, groupTr("Today"), false};
        if (distance == 1)
            //: Group header: items dated yesterday
            return {2, groupTr("Yesterday"), false};
        if (distance <= 7)
            //: Group header: items dated 2 to 7 days ago
            return {3, groupTr("Previous 7 Days"), false};
        if (distance <= 30)
            //: Group header: items dated 8 to 30 days ago
            return {4, groupTr("Previous 30 Days"), false};
        // Both dates are split by the caller's calendar, so the year test below compares like with
        // like.
        const QCalendar::YearMonthDay parts = m_calendar.partsFromDate(day);
        if (!parts.isValid() || !m_nowParts.isValid())
            return unknownDateKey();
        if (parts.year == m_nowParts.year) {
            const int month = parts.month;
            const QStringList& names = monthNames();
            const QString title
                = month >= 1 && month <= names.size() ? capitalisedForLocale(names[month - 1]) : QString();
            return {100 + (m_nowParts.month - month), title, false};
        }
        return {1000 + qint64(m_nowParts.year - parts.year), YearFormatter::shared().string(date), false};
    }

    // A local `now` converts to an instant on every comparison; once is enough.
    qint64 m_nowMsecs;
    QDate m_today;
    QCalendar m_calendar;
    QCalendar::YearMonthDay m_nowParts;
    // Keyed by the Julian day of the local date.
    QHash<qint64, FileGroupKey> m_byDay;
    // Seconds east of UTC, or offsetChangesThatDay, by the number of UTC days since 1 January
    // 1970.
    QHash<qint64, int> m_offsetOfUtcDay;
};

// --- kinds -----------------------------------------------------------------------------------------

const std::vector<UniformType>& archiveTypes()
{
    static const std::vector<UniformType> types {UniformType::archive(), UniformType::diskImage()};
    return types;
}

const std::vector<UniformType>& documentTypes()
{
    static const std::vector<UniformType> types {UniformType::text(), UniformType::pdf(),
        UniformType::presentation(), UniformType::spreadsheet(), UniformType::compositeContent(),
        UniformType::epub()};
    return types;
}

bool conformsToAny(const UniformType& type, const std::vector<UniformType>& types)
{
    return std::any_of(types.begin(), types.end(), [&](const UniformType& t) { return type.conforms(t); });
}

// The first match wins. Archives are tested before documents although their group comes after, so
// a type that conforms to both counts as an archive. No value means that the type fits no group,
// and the caller falls back on the kind text.
std::optional<FileGroupKey> contentTypeKey(const UniformType& type)
{
    if (type.conforms(UniformType::image()))
        //: Group header: image files
        return FileGroupKey {2, groupTr("Images"), false};
    if (type.conforms(UniformType::movie()) || type.conforms(UniformType::video()))
        //: Group header: video files
        return FileGroupKey {3, groupTr("Movies"), false};
    if (type.conforms(UniformType::audio()))
        //: Group header: audio files
        return FileGroupKey {4, groupTr("Music"), false};
    if (conformsToAny(type, archiveTypes()))
        return FileGroupKey {6, groupTr("Archives"), false};
    if (conformsToAny(type, documentTypes()))
        //: Group header: text, PDF, spreadsheet and similar files
        return FileGroupKey {5, groupTr("Documents"), false};
    return std::nullopt;
}

QString trimmedSpaces(const QString& text)
{
    // White space but not line breaks.
    auto isBlank = [](QChar c) {
        return c.isSpace() && c != u'\n' && c != u'\r' && c != QChar(0x2028) && c != QChar(0x2029)
            && c != QChar(0x85) && c != u'\v' && c != u'\f';
    };
    // Text made of blanks alone comes out empty, which kindTextKey() treats as an unknown kind.
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && isBlank(text[start]))
        ++start;
    while (end > start && isBlank(text[end - 1]))
        --end;
    return text.mid(start, end - start);
}

// These kinds share order 100, so they follow the fixed kinds (0 to 6) and are sorted among
// themselves by title. Text with a capital anywhere is kept: "eBook" stays, while "plain text"
// becomes "Plain text".
FileGroupKey kindTextKey(const QString& fileType)
{
    const QString text = trimmedSpaces(fileType);
    if (text.isEmpty())
        //: Group header: items whose kind is not known
        return {100, localizedString("Unknown Kind", QStringLiteral("Unknown")), true};
    const bool hasUpper = std::any_of(text.begin(), text.end(), [](QChar c) { return c.isUpper(); });
    return {100, hasUpper ? text : capitalisedForLocale(text), false};
}

class KindKeys
{
public:
    FileGroupKey key(const FileItem& item)
    {
        // Tested before isFolder(), since an application that is also a directory would otherwise
        // land in Folders.
        if (item.isApp)
            //: Group header: application bundles
            return {1, groupTr("Applications"), false};
        if (isFolder(item))
            return foldersKey(0);
        if (item.isArchive)
            return {6, groupTr("Archives"), false};
        if (item.contentType) {
            const QString identifier = item.contentType->identifier();
            auto found = m_byType.constFind(identifier);
            // A type that fits no group is cached as well, as an empty optional, so the
            // conformance tests run once per type.
            if (found == m_byType.constEnd())
                found = m_byType.insert(identifier, contentTypeKey(*item.contentType));
            if (found.value())
                return *found.value();
        }
        // Reached when the item has no content type, or one that fits no group.
        auto found = m_byText.constFind(item.fileType);
        if (found == m_byText.constEnd())
            found = m_byText.insert(item.fileType, kindTextKey(item.fileType));
        return found.value();
    }

private:
    QHash<QString, std::optional<FileGroupKey>> m_byType;
    QHash<QString, FileGroupKey> m_byText;
};

// --- sizes, pixel sizes, tags ------------------------------------------------------------------------

FileGroupKey sizeKey(qint64 size)
{
    // A negative size stands for an unknown one and must not reach the bands, where it would count
    // as Tiny.
    if (size < 0)
        //: Group header: items whose size is not known
        return {lastOrder, localizedString("Unknown Size", QStringLiteral("Unknown")), true};
    if (size == 0)
        //: Group header: empty files
        return {0, groupTr("Zero bytes"), false};
    struct Band
    {
        qint64 below;
        const char* key;
        const char* text;
    };
    // Bounds are exclusive and decimal: 99,999 bytes are Tiny, 100,000 are Small. The last band
    // takes whatever is left, even a size equal to its bound.
    static const Band bands[] = {{100'000, "Tiny Files", "Tiny"}, {1'000'000, "Small Files", "Small"},
        {10'000'000, "Medium Files", "Medium"}, {100'000'000, "Large Files", "Large"},
        {1'000'000'000, "Huge Files", "Huge"}, {lastOrder, "Gigantic Files", "Gigantic"}};
    // Starts at 1 because 0 belongs to the empty files.
    qint64 order = 1;
    for (const Band& band : bands) {
        if (size < band.below || band.below == lastOrder)
            return {order, localizedString(band.key, QString::fromLatin1(band.text)), false};
        ++order;
    }
    return {};
}

FileGroupKey pixelSizeKey(const FileItem& item)
{
    // An item lacking either dimension counts as 0 pixels and ends in the catch-all group. The
    // product saturates, so huge dimensions cannot wrap round to a small or negative count.
    const qint64 count = item.imPixelWidth && item.imPixelHeight
        ? saturatedPixelCount(item.imPixelWidth, item.imPixelHeight)
        : 0;
    if (count < 1)
        //: Group header: items that have no pixel dimensions
        return {lastOrder, groupTr("Not an Image"), true};
    struct Band
    {
        qint64 below;
        const char* key;
        const char* text;
    };
    // Bounds are exclusive: 4000 by 3000 is 12,000,000 pixels, which is no longer Large but Very
    // Large, order 4.
    static const Band bands[] = {{100'000, "Tiny Image", "Tiny"}, {1'000'000, "Small Image", "Small"},
        {5'000'000, "Medium Image", "Medium"}, {12'000'000, "Large Image", "Large"},
        {40'000'000, "Very Large Image", "Very Large"}, {lastOrder, "Huge Image", "Huge"}};
    qint64 order = 0;
    for (const Band& band : bands) {
        if (count < band.below || band.below == lastOrder)
            return {order, localizedString(band.key, QString::fromLatin1(band.text)), false};
        ++order;
    }
    return {};
}

FileGroupKey tagKey(const QStringList& tags)
{
    if (tags.isEmpty())
        //: Group header: items carrying no tags
        return {lastOrder, groupTr("No Tags"), true};
    // Only the first tag decides, so an item with several tags appears in one group.
    const QString name = TagVocabulary::tagName(tags.first());
    const std::optional<int> number = TagVocabulary::colorNumberOfTagName(name);
    const QStringList& labelNames = TagVocabulary::labelNames();
    // A colour tag takes its label number as order and the label's name as title, so tags for the
    // same colour share a group. Index 0 is left out. Other tags share order 100, behind the
    // colours as long as these number fewer than 100, and are sorted by title.
    if (number && *number >= 1 && *number < labelNames.size())
        return {*number, labelNames[*number], false};
    return {100, name, false};
}

bool isDateGrouping(FileGroupType grouping)
{
    return grouping == FileGroupType::DateCreated || grouping == FileGroupType::DateAdded
        || grouping == FileGroupType::DateModified || grouping == FileGroupType::DateOpened;
}

std::optional<QDateTime> dateOf(const FileItem& item, FileGroupType grouping)
{
    switch (grouping) {
    case FileGroupType::DateCreated:
        return item.creationDate;
    case FileGroupType::DateAdded:
        return item.addedToDirectoryDate;
    case FileGroupType::DateModified:
        return item.contentModificationDate;
    case FileGroupType::DateOpened:
        return item.contentAccessDate;
    default:
        // No date leads to the Unknown Date group.
        return std::nullopt;
    }
}

// Sorts keys by order, then by title in the file browser's order (numbers by value); stable.
void sortKeys(std::vector<FileGroupKey>& keys)
{
    std::stable_sort(keys.begin(), keys.end(), [](const FileGroupKey& a, const FileGroupKey& b) {
        if (a.order != b.order)
            return a.order < b.order;
        return NameCollation::compare(a.title, b.title) < 0;
    });
}

} // namespace

size_t qHash(const FileGroupKey& key, size_t seed)
{
    // The title has to count, because many keys share an order, such as the 100 of plain tags and
    // of kind texts.
    return qHashMulti(seed, key.order, key.title, key.isCatchAll);
}

// Items keep their incoming order within a group, so the caller's sort carries through. If both
// folder flags are set, `foldersFirst` wins. Grouping by None gives an empty list, not one group
// with everything.
QList<FileGroup> groupFileItems(const QList<FileItemPtr>& items, FileGroupType grouping, bool foldersFirst,
    bool foldersLast, bool reverseGroups, const QDateTime& now, const QCalendar& calendar)
{
    if (grouping == FileGroupType::None)
        return {};
    const bool splitFolders = foldersFirst || foldersLast;

    QList<FileItemPtr> folders;
    QHash<FileGroupKey, qsizetype> positions;
    std::vector<FileGroupKey> keys;
    std::vector<QList<FileItemPtr>> lists;
    std::optional<DateKeys> dateKeys;
    // Made only for the date groupings, the only ones that reach the default case of the switch
    // below; None has already returned.
    if (isDateGrouping(grouping))
        dateKeys.emplace(now, calendar);
    KindKeys kindKeys;

    for (const FileItemPtr& item : items) {
        // Split-off folders skip the keys entirely, so they appear in no other group.
        if (splitFolders && isFolder(*item)) {
            folders.append(item);
            continue;
        }
        FileGroupKey key;
        switch (grouping) {
        case FileGroupType::Kind:
            key = kindKeys.key(*item);
            break;
        case FileGroupType::Size:
            key = sizeKey(item->listedSize());
            break;
        case FileGroupType::Tags:
            key = tagKey(item->tags());
            break;
        case FileGroupType::PixelSize:
            key = pixelSizeKey(*item);
            break;
        default:
            key = dateKeys->key(dateOf(*item, grouping));
            break;
        }
        auto found = positions.constFind(key);
        if (found == positions.constEnd()) {
            // The position is the index the key is about to get. `keys` and `lists` grow together,
            // so one index serves both. The map copies the key here, before the next line moves it
            // away.
            found = positions.insert(key, qsizetype(keys.size()));
            keys.push_back(std::move(key));
            lists.emplace_back();
        }
        lists[size_t(found.value())].append(item);
    }

    std::vector<FileGroupKey> ordinary;
    std::vector<FileGroupKey> catchAll;
    for (const FileGroupKey& key : keys)
        (key.isCatchAll ? catchAll : ordinary).push_back(key);
    sortKeys(ordinary);
    const bool largestFirst = grouping == FileGroupType::Size || grouping == FileGroupType::PixelSize;
    // Orders rise with size, so size groupings are reversed by default to show the largest first,
    // and asking for the reverse leaves them ascending. Other groupings start ascending, which for
    // dates means newest first, and are reversed on request.
    if (largestFirst != reverseGroups)
        std::reverse(ordinary.begin(), ordinary.end());
    sortKeys(catchAll);
    // Appended after the reversal, so the catch-all groups stay at the end in either direction.
    ordinary.insert(ordinary.end(), catchAll.begin(), catchAll.end());

    QList<FileGroup> groups;
    groups.reserve(qsizetype(ordinary.size()) + 1);
    for (FileGroupKey& key : ordinary) {
        // The list is found while the key is still whole; the next line moves both out. The
        // positions refer to the order in which keys were first met, not to the sorted order.
        QList<FileItemPtr>& list = lists[size_t(positions.value(key))];
        groups.append(FileGroup {std::move(key), std::move(list)});
    }
    // Without folders no empty group is added. Placing the group here, after the sort, keeps it at
    // its end whatever `reverseGroups` says.
    if (!folders.isEmpty()) {
        if (foldersFirst)
            groups.prepend(FileGroup {foldersKey(firstOrder), std::move(folders)});
        else
            groups.append(FileGroup {foldersKey(lastOrder), std::move(folders)});
    }
    return groups;
}

std::optional<FileSortType> sortKeyForGroupType(FileGroupType grouping)
{
    // Without a default case, compilers can warn when a new grouping is not handled; the return
    // after the switch covers values outside the enumeration.
    switch (grouping) {
    case FileGroupType::None:
        return std::nullopt;
    case FileGroupType::DateCreated:
        return FileSortType::DateCreated;
    case FileGroupType::DateAdded:
        return FileSortType::DateAdded;
    case FileGroupType::DateModified:
        return FileSortType::DateModified;
    case FileGroupType::DateOpened:
        return FileSortType::DateOpened;
    case FileGroupType::Kind:
        return FileSortType::Kind;
    case FileGroupType::Size:
        return FileSortType::Size;
    case FileGroupType::Tags:
        return FileSortType::Tags;
    case FileGroupType::PixelSize:
        return FileSortType::PixelSize;
    }
    return std::nullopt;
}

bool dependsOnLoadedDetails(FileGroupType grouping)
{
    // These two take their keys from an item's tags or pixel dimensions; the other groupings use
    // dates, kind or size.
    return grouping == FileGroupType::Tags || grouping == FileGroupType::PixelSize;
}
