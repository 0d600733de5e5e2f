// The compact forms a record keeps its optional dates, numbers and rare texts in read back exactly
// what was written, as the std::optional and QString they stand for.
#include "model/files/FileItem.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <thread>
#include <utility>
#include <vector>

namespace {

// One round trip: the label names the row in a failure, and the optional lets "no date" be a row
// like the others.
struct DateCase
{
    const char* what;
    std::optional<QDateTime> written;
};

TEST(ItemDate, readsBackWhatWasWritten)
{
    // The odd 456 milliseconds would expose a form that rounds to whole seconds.
    const QDateTime utc = QDateTime::fromMSecsSinceEpoch(1'700'000'123'456, Qt::UTC);
    // The values sit where a compact form easily slips. -86'400'001 is one millisecond before 31
    // December 1969, so 30 December 23:59:59.999; 0 must not be taken for "none"; 02:30 on 28
    // March 2021 falls in the hour Central European zones skipped for summer time; and an invalid
    // date is something other than no date.
    const DateCase cases[] = {
        {"none", std::nullopt},
        {"a UTC moment to the millisecond", utc},
        {"a local time", QDateTime(QDate(2021, 3, 28), QTime(2, 30, 15, 7), Qt::LocalTime)},
        {"before 1970", QDateTime::fromMSecsSinceEpoch(-86'400'001, Qt::UTC)},
        {"the epoch itself", QDateTime::fromMSecsSinceEpoch(0, Qt::UTC)},
        {"an invalid date", QDateTime()},
    };
    for (const DateCase& c : cases) {
        const ItemDate date = c.written;
        const std::optional<QDateTime> read = date;
        // An invalid QDateTime still counts as a value: has_value() is true for it and false for
        // nullopt alone.
        EXPECT_EQ(date.has_value(), c.written.has_value()) << c.what;
        EXPECT_EQ(read, c.written) << c.what;
        // Here the two empty cases meet: no date and an invalid date both give no milliseconds, so
        // a caller cannot tell them apart by this method and needs has_value().
        EXPECT_EQ(date.msecsSinceEpoch(),
            c.written && c.written->isValid() ? std::optional<qint64>(c.written->toMSecsSinceEpoch())
                                              : std::nullopt)
            << c.what;
        // Dereferencing needs a value, so the "none" row stops here.
        if (c.written) {
            EXPECT_EQ(date->isValid(), c.written->isValid()) << c.what;
            // An invalid date does not keep its spec; it reads back as a default QDateTime, whose
            // spec is local time.
            EXPECT_EQ((*date).timeSpec(), c.written->isValid() ? c.written->timeSpec() : Qt::LocalTime)
                << c.what;
            // QDateTime's == compares moments and ignores the spec, so the text form is compared
            // as well to catch a right moment in the wrong zone.
            EXPECT_EQ(date->toString(Qt::ISODateWithMs), c.written->toString(Qt::ISODateWithMs)) << c.what;
        }
    }
}

// A UTC moment made from its milliseconds alone is the one made from its date.
TEST(ItemDate, aUtcMomentMadeFromItsMillisecondsIsTheDatesOwn)
{
    for (const qint64 ms : {qint64(1'700'000'123'456), qint64(-86'400'001), qint64(0)}) {
        const QDateTime utc = QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
        EXPECT_TRUE(ItemDate::utc(ms) == ItemDate(utc)) << ms;
        EXPECT_EQ(*ItemDate::utc(ms), utc) << ms;
        // Checked apart from the equality above, which would also hold for the same moment in
        // local time.
        EXPECT_EQ(ItemDate::utc(ms)->timeSpec(), Qt::UTC) << ms;
    }
}

TEST(ItemDate, aDateInAnotherSpecKeepsItsMoment)
{
    // Noon at an offset of 3600 seconds is 11:00 UTC. The moment is what has to survive; the spec
    // it reads back in is left open.
    const QDateTime offset = QDateTime(QDate(2024, 5, 1), QTime(12, 0), Qt::OffsetFromUTC, 3600);
    const ItemDate date = offset;
    EXPECT_EQ(date->toMSecsSinceEpoch(), offset.toMSecsSinceEpoch());
    EXPECT_EQ(*date, offset);
}

TEST(ItemDate, comparesAndResetsAsTheOptional)
{
    ItemDate a = QDateTime::fromMSecsSinceEpoch(5, Qt::UTC);
    ItemDate b = QDateTime::fromMSecsSinceEpoch(5, Qt::UTC);
    EXPECT_TRUE(a == b);
    b = QDateTime::fromMSecsSinceEpoch(6, Qt::UTC);
    EXPECT_FALSE(a == b);
    // The fallback is an invalid date, so getting the 5 ms moment back shows that the stored value
    // won.
    EXPECT_EQ(a.value_or(QDateTime()), QDateTime::fromMSecsSinceEpoch(5, Qt::UTC));
    a.reset();
    EXPECT_FALSE(a);
    // After the reset, none differs from a date and equals another none, as with std::optional.
    EXPECT_FALSE(a == b);
    EXPECT_TRUE(a == ItemDate(std::nullopt));
    EXPECT_EQ(
        a.value_or(QDateTime::fromMSecsSinceEpoch(9, Qt::UTC)), QDateTime::fromMSecsSinceEpoch(9, Qt::UTC));
}

TEST(PackedOptional, holdsEveryValueButTheOneThatMeansNone)
{
    // One value of the type is given up to mean none, so the list ends at min() + 1. The
    // neighbours 0 and -1 are included because they are the usual choices for such a marker and
    // must stay ordinary values here.
    for (const qint64 value : {qint64(0), qint64(-1), qint64(1) << 62, std::numeric_limits<qint64>::max(),
             std::numeric_limits<qint64>::min() + 1}) {
        PackedOptional<qint64> packed = value;
        // Stops the test before the dereference below, which needs a value.
        ASSERT_TRUE(packed) << value;
        EXPECT_EQ(*packed, value);
        EXPECT_EQ(std::optional<qint64>(packed), std::optional<qint64>(value));
    }
    PackedOptional<qint64> none;
    EXPECT_FALSE(none.has_value());
    EXPECT_EQ(none.value_or(7), 7);
    // The exception is the one std::optional throws, so callers can swap the types without
    // changing their handling.
    EXPECT_THROW((void)none.value(), std::bad_optional_access);
    EXPECT_EQ(std::optional<qint64>(none), std::nullopt);

    PackedOptional<quint64> id = std::optional<quint64>(42);
    EXPECT_EQ(*id, 42u);
    id = std::nullopt;
    EXPECT_FALSE(id);

    PackedOptional<std::chrono::milliseconds> duration = std::chrono::milliseconds(1500);
    EXPECT_EQ(duration->count(), 1500);
    duration.reset();
    EXPECT_FALSE(duration);

    // For floating point, NaN is what reads as none, so 0.0 stays a real width. A computation that
    // ends in NaN therefore stores "no value" without any explicit reset.
    PackedOptional<double> width = 0.0;
    EXPECT_TRUE(width);
    width = std::numeric_limits<double>::quiet_NaN();
    EXPECT_FALSE(width);
    PackedOptional<float> measured = 0.0F;
    EXPECT_TRUE(measured);
    measured = std::nullopt;
    EXPECT_FALSE(measured);

    // A colour label: 0 (none) is a value, and so is any other label number.
    for (const int label : {0, 7, -1, std::numeric_limits<int>::max()}) {
        PackedOptional<int> number = label;
        ASSERT_TRUE(number) << label;
        EXPECT_EQ(*number, label);
    }
    // An empty std::optional of the same type converts to none, not to label 0.
    PackedOptional<int> noLabel = std::optional<int>();
    EXPECT_FALSE(noLabel);
    // A class type works the same way: default construction gives none, and assigning an empty
    // optional returns it to none after it held a type.
    PackedOptional<UniformType> type;
    EXPECT_FALSE(type);
    EXPECT_EQ(std::optional<UniformType>(type), std::nullopt);
    type = UniformType::plainText();
    ASSERT_TRUE(type);
    EXPECT_TRUE(type->conforms(UniformType::plainText()));
    EXPECT_EQ(std::optional<UniformType>(type), std::optional<UniformType>(UniformType::plainText()));
    type = std::optional<UniformType>();
    EXPECT_FALSE(type);

    EXPECT_TRUE(PackedOptional<qint64>(3) == PackedOptional<qint64>(3));
    EXPECT_FALSE(PackedOptional<qint64>(3) == PackedOptional<qint64>());
}

// A picture's side or a folder's count: every value 32 bits hold reads back; one past them is none,
// never another number.
TEST(PackedInt32, holdsWhatThirtyTwoBitsHoldAndNothingElse)
{
    // 2147483647. Its negative is the lowest length that is kept; the one below it, -2147483648,
    // is in the second list and reads as none.
    const qint64 widest = std::numeric_limits<qint32>::max();
    for (const qint64 length : {qint64(0), qint64(1), qint64(4032), widest, -widest}) {
        const PackedInt32 packed = length;
        ASSERT_TRUE(packed) << length;
        EXPECT_EQ(*packed, length);
        EXPECT_EQ(std::optional<qint64>(packed), std::optional<qint64>(length));
    }
    // The range has to be checked before narrowing. Cut to 32 bits, 1 << 40 would become 0 and the
    // largest qint64 would become -1, both believable lengths.
    for (const qint64 length : {widest + 1, qint64(1) << 40, std::numeric_limits<qint64>::max(),
             qint64(std::numeric_limits<qint32>::min()), std::numeric_limits<qint64>::min()}) {
        const PackedInt32 packed = length;
        EXPECT_FALSE(packed) << length;
        // -5 is in neither list, so it can come from nowhere but the fallback.
        EXPECT_EQ(packed.value_or(-5), -5) << length;
    }
    PackedInt32 side = std::optional<qint64>(640);
    EXPECT_EQ(side.value(), 640);
    EXPECT_TRUE(side == PackedInt32(640));
    side.reset();
    EXPECT_THROW((void)side.value(), std::bad_optional_access);
    EXPECT_EQ(std::optional<qint64>(side), std::nullopt);
}

// Cloud and version control states in a byte: none stays apart from every state, the first included.
TEST(PackedOptional, statesInAByteKeepNoneApart)
{
    PackedOptional<CloudState> cloud = CloudState::Unknown;
    ASSERT_TRUE(cloud);
    EXPECT_EQ(*cloud, CloudState::Unknown);
    cloud = std::optional<CloudState>();
    EXPECT_FALSE(cloud);
    // If none were stored as Unknown, these two would compare equal and a record never asked about
    // would look like one with an answer.
    EXPECT_FALSE(cloud == PackedOptional<CloudState>(CloudState::Unknown));
    PackedOptional<GitFileStatus> git;
    EXPECT_EQ(std::optional<GitFileStatus>(git), std::nullopt);
    for (const GitFileStatus status : {GitFileStatus::ignored, GitFileStatus::conflicted}) {
        git = status;
        EXPECT_EQ(std::optional<GitFileStatus>(git), status);
    }
}

// A kind's text shared by many records: one copy for all, whichever thread set it, and reads back as set.
TEST(SharedText, recordsOfOneKindShareOneCopy)
{
    // The vector keeps its size while the threads run and each thread writes its own element, so
    // what they contend for is the shared copy behind the texts.
    std::vector<SharedText> texts(8);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < texts.size(); ++i)
        threads.emplace_back([&texts, i] {
            // A fresh QString each time: equal texts, not the same one.
            texts[i] = QString::fromLatin1("PNG image");
        });
    // Joining first makes the threads' writes visible here; reading earlier would be a data race.
    for (std::thread& thread : threads)
        thread.join();
    for (const SharedText& text : texts) {
        EXPECT_EQ(text, QStringLiteral("PNG image"));
        // Equal addresses prove one copy, where equal texts would not. This needs text() to return
        // a reference to the shared string.
        EXPECT_EQ(&text.text(), &texts.front().text());
    }
    // Many kinds taken in turn on several threads, texts of one length among them: each record reads
    // its own kind, and the records of a kind share its copy.
    constexpr int kinds = 40;
    // Four threads with 120 records each: every kind turns up three times per thread, twelve times
    // in total.
    std::vector<std::vector<SharedText>> turns(4, std::vector<SharedText>(3 * kinds));
    threads.clear();
    for (std::vector<SharedText>& records : turns)
        threads.emplace_back([&records] {
            // Adding 10 keeps the number at two digits, 10 to 49, so the 40 texts have the same
            // length and cannot be told apart by it.
            for (size_t i = 0; i < records.size(); ++i)
                records[i] = QStringLiteral("Kind %1").arg(i % kinds + 10);
        });
    for (std::thread& thread : threads)
        thread.join();
    for (const std::vector<SharedText>& records : turns) {
        for (size_t i = 0; i < records.size(); ++i) {
            EXPECT_EQ(records[i], QStringLiteral("Kind %1").arg(i % kinds + 10));
            // The first thread's first 40 records serve as the reference. Record 85 is compared
            // with record 5, since 85 % 40 is 5, and both read "Kind 15".
            EXPECT_EQ(&records[i].text(), &turns.front()[i % kinds].text());
        }
    }
    SharedText other = QStringLiteral("PDF document");
    EXPECT_NE(&other.text(), &texts.front().text());
    // A null text can be assigned over a shared one; the record then reads as empty.
    other = QString();
    EXPECT_TRUE(other.isEmpty());
    EXPECT_EQ(other.text(), QString());
}

// Claims of the picture slots: each of 16, 64 and 96 on its own; no other slot is ever held.
TEST(ClaimedSlots, holdsTheThreeSlotsApart)
{
    ClaimedSlots claimed;
    EXPECT_TRUE(claimed.isEmpty());
    claimed.insert(64);
    // 32 is not one of the slots, so inserting it is accepted and has no effect, as contains(32)
    // shows below.
    claimed.insert(32);
    EXPECT_TRUE(claimed.contains(64));
    EXPECT_FALSE(claimed.contains(16));
    EXPECT_FALSE(claimed.contains(96));
    EXPECT_FALSE(claimed.contains(32));
    claimed.insert(16);
    claimed.insert(96);
    // Removing the middle slot must leave the claims on both sides of it standing.
    claimed.remove(64);
    EXPECT_TRUE(claimed.contains(16));
    EXPECT_FALSE(claimed.contains(64));
    EXPECT_TRUE(claimed.contains(96));
    claimed.remove(16);
    claimed.remove(96);
    // With the last claim gone the set is empty again, which also shows that the ignored 32 left
    // nothing behind.
    EXPECT_TRUE(claimed.isEmpty());
}

TEST(RareText, readsAsTheTextAndTakesNoRoomWhenEmpty)
{
    RareText text;
    EXPECT_TRUE(text.isEmpty());
    EXPECT_EQ(text.text(), QString());
    text = QStringLiteral("note");
    EXPECT_EQ(text, QStringLiteral("note"));
    // A copy owns its text: changing the original afterwards must not reach it, and clearing the
    // copy at the end is just as local.
    RareText copy = text;
    text = QStringLiteral("changed");
    EXPECT_EQ(copy, QStringLiteral("note"));
    EXPECT_EQ(text, u"changed");
    // Assigning an empty text has the same visible result as clear().
    text = QString();
    EXPECT_TRUE(text.isEmpty());
    copy.clear();
    EXPECT_TRUE(copy.isEmpty());
}

// The flags share their bytes: each one set alone reads back alone, and a folder's record stays
// within the room the folder's memory budget gives it.
TEST(FileItem, flagsKeepTheirOwnValuesInTheirSharedBytes)
{
    using Flag = std::pair<const char*, std::function<void(FileItem&, bool)>>;
    using Read = std::function<bool(const FileItem&)>;
    // Some flags are plain fields and two go through setters, so each is wrapped in a writing and
    // a reading function that one loop can drive. A new flag needs a row here to be checked
    // against the others.
    const std::vector<std::pair<Flag, Read>> flags = {
        {{"isDirectory", [](FileItem& i, bool v) { i.isDirectory = v; }}, [](const FileItem& i) { return i.isDirectory; }},
        {{"isHidden", [](FileItem& i, bool v) { i.isHidden = v; }}, [](const FileItem& i) { return i.isHidden; }},
        {{"isPackage", [](FileItem& i, bool v) { i.isPackage = v; }}, [](const FileItem& i) { return i.isPackage; }},
        {{"isSymlink", [](FileItem& i, bool v) { i.isSymlink = v; }}, [](const FileItem& i) { return i.isSymlink; }},
        {{"isBrokenSymlink", [](FileItem& i, bool v) { i.isBrokenSymlink = v; }},
            [](const FileItem& i) { return i.isBrokenSymlink; }},
        {{"gitStaged", [](FileItem& i, bool v) { i.gitStaged = v; }}, [](const FileItem& i) { return i.gitStaged; }},
        {{"isVideo", [](FileItem& i, bool v) { i.isVideo = v; }}, [](const FileItem& i) { return i.isVideo; }},
        {{"isOpening", [](FileItem& i, bool v) { i.isOpening = v; }}, [](const FileItem& i) { return i.isOpening; }},
        {{"isText", [](FileItem& i, bool v) { i.setIsText(v); }}, [](const FileItem& i) { return i.isText(); }},
        {{"hasGps", [](FileItem& i, bool v) { i.setHasGps(v); }}, [](const FileItem& i) { return i.hasGps(); }},
    };
    for (size_t set = 0; set < flags.size(); ++set) {
        FileItem item(ItemLocation::ofLocalFile(QStringLiteral("/tmp/"), QStringLiteral("f")));
        // Neighbours with values other than their defaults: a flag written over too many bits
        // would show up as a change in one of them.
        item.starRating = 5;
        item.cloudState = CloudState::Excluded;
        item.gitStatus = GitFileStatus::conflicted;
        flags[set].first.second(item, true);
        // The item is new in each round, so with ten flags this also checks that the nine others
        // start out false.
        for (size_t read = 0; read < flags.size(); ++read)
            EXPECT_EQ(flags[read].second(item), read == set) << flags[set].first.first << " read " << read;
        EXPECT_EQ(item.starRating, 5);
        EXPECT_EQ(item.cloudState, CloudState::Excluded);
        EXPECT_EQ(item.gitStatus, GitFileStatus::conflicted);
        // Clearing has to work on its own too; a setter that could just add bits would fail here.
        flags[set].first.second(item, false);
        EXPECT_FALSE(flags[set].second(item)) << flags[set].first.first;
    }
    // An upper bound, so a smaller record passes. A field that pushes the size past 248 bytes has
    // to be weighed against the folder's memory budget.
    EXPECT_LE(sizeof(FileItem), 248U);
}

} // namespace
