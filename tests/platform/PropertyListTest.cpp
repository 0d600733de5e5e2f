/*
 * Feeds PropertyList hand-built and serialized property lists and checks what is refused, what is
 * left out and what survives unchanged. The fixtures assemble binary lists from single objects
 * plus the index of the top object, which allows references and offsets that no ordinary writer
 * would produce. Other tests go the opposite way: they serialize a value, parse the bytes and
 * expect the same value back.
 */
#include "platform/PropertyList.h"

#include "support/PlistFixtures.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace PlistFixtures;

TEST(PropertyList, hostileBinaryListsAreRefusedWithADiagnosticLine)
{
    QByteArray badOffset = binaryList({asciiObject("x")}, 0);
    // The trailer is the last 32 bytes, so the byte just before it is the end of the offset table,
    // which has a single entry here.
    badOffset[badOffset.size() - 32 - 1] = char(0x7F); // the one offset points into the trailer
    // The small inputs are dangerous by what they expand to: 21 doublings mean 2,097,152 strings
    // from a few dozen objects, and an array that reaches itself never ends.
    const std::pair<const char*, QByteArray> cases[] = {
        {"shared references doubling 21 times", doubling(21)},
        {"an array holding itself", binaryList({arrayObject({0})}, 0)},
        {"an array holding its parent", binaryList({arrayObject({1}), arrayObject({0})}, 0)},
        {"nested 100,000 deep", nested(100000)},
        {"a reference to a missing object", binaryList({arrayObject({5})}, 0)},
        {"an offset outside the objects", badOffset},
        {"a top object past the count", binaryList({asciiObject("x")}, 3)},
        {"a string longer than the file", binaryList({QByteArray(1, char(0x5F)) + "\x10\x7F"}, 0)},
        // libplist aborts the program on these (a fuzzer found them).
        {"a UTF-16 key holding NUL",
            binaryList(
                {QByteArray("\xD1\x01\x02", 3), QByteArray("\x62\x00\x41\x00\x00", 5), "\x10\x01"}, 0)},
        {"an ASCII key holding NUL",
            binaryList({QByteArray("\xD1\x01\x02", 3), QByteArray("\x52\x41\x00", 3), "\x10\x01"}, 0)},
        {"XML nested 100,000 deep",
            "<?xml version=\"1.0\"?><plist version=\"1.0\">" + QByteArray("<array>").repeated(100000)
                + QByteArray("</array>").repeated(100000) + "</plist>"},
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        // Checked once the capture has ended: a failure reported while it runs would be captured too.
        testing::internal::CaptureStdout();
        const bool parsed = PropertyList::parse(bytes).has_value();
        const std::string said = testing::internal::GetCapturedStdout();
        EXPECT_FALSE(parsed);
        // A refusal has to be both returned and logged; a silent one fails here.
        EXPECT_NE(said.find("PropertyList.parse: refused"), std::string::npos);
    }
}

TEST(PropertyList, sharedAndNestedValuesWithinBoundsStillRead)
{
    // Doubling ten times is 1,024 strings: shared references as such are fine.
    const std::optional<QVariant> shared = PropertyList::parse(doubling(10));
    ASSERT_TRUE(shared.has_value());
    // The top array holds two references, and each level below doubles the strings again.
    EXPECT_EQ(shared->toList().size(), 2);

    // A depth of 200 must be read, while the 100,000 levels of the test above must be refused.
    const std::optional<QVariant> deep = PropertyList::parse(nested(200));
    ASSERT_TRUE(deep.has_value());

    const QVariantMap value {{"a", QStringLiteral("same")}, {"b", QStringLiteral("same")},
        {"list", QVariantList {1, 2.5, true, QByteArray("\x01\x02")}}};
    for (const PropertyList::Format format : {PropertyList::Format::Binary, PropertyList::Format::Xml}) {
        const std::optional<QByteArray> bytes = PropertyList::serialize(value, format);
        ASSERT_TRUE(bytes.has_value());
        EXPECT_EQ(PropertyList::parse(*bytes), QVariant(value));
    }
}

TEST(PropertyList, whatIsParsedCanBeWrittenAgain)
{
    // A binary list's UTF-16 text may hold NUL (a fuzzer found one), which no property list can be
    // written with: such texts are left out like non-finite reals.
    const auto utf16Object = [](const QString& text) {
        // The low four bits carry the length, so this helper suits only texts shorter than 15 code
        // units; the three units used here give 0x63. The units follow with the high byte first.
        QByteArray object(1, char(0x60 | text.size()));
        for (const QChar c : text)
            object += char(c.unicode() >> 8) + QByteArray(1, char(c.unicode() & 0xFF));
        return object;
    };
    const QString withNul = QStringLiteral("a") + QChar(0) + QStringLiteral("b");
    const std::optional<QVariant> parsed
        = PropertyList::parse(binaryList({arrayObject({1, 2}), utf16Object(withNul), asciiObject("ok")}, 0));
    ASSERT_TRUE(parsed.has_value());
    // The text with NUL disappears from the array without leaving a gap, so the list has one entry
    // instead of two.
    EXPECT_EQ(*parsed, QVariant(QVariantList {QStringLiteral("ok")}));
    for (const PropertyList::Format format : {PropertyList::Format::Binary, PropertyList::Format::Xml})
        EXPECT_TRUE(PropertyList::serialize(*parsed, format).has_value());
    // Here the text left out is the top object itself, so no value remains and the parse gives
    // nothing.
    EXPECT_FALSE(PropertyList::parse(binaryList({utf16Object(withNul)}, 0)).has_value());

    // Dates libplist cannot hold in its 32-bit seconds: the distant future, and one a fuzzer found.
    const auto dateObject = [](double secondsSince2001) {
        quint64 bits = 0;
        // Copies the bit pattern of the double; the loop below then writes it from the highest
        // byte down.
        std::memcpy(&bits, &secondsSince2001, sizeof bits);
        QByteArray object(1, char(0x33));
        for (int shift = 56; shift >= 0; shift -= 8)
            object += char((bits >> shift) & 0xFF);
        return object;
    };
    // Signed 32-bit seconds end at 2,147,483,647. The first two values lie about 2,000 years on
    // either side of 2001, and the last exceeds even a 64-bit integer.
    for (const double seconds : {63113904000.0, -63114076800.0, 2.3e77}) {
        SCOPED_TRACE(seconds);
        const std::optional<QVariant> dates = PropertyList::parse(
            binaryList({arrayObject({1, 2}), dateObject(seconds), asciiObject("ok")}, 0));
        ASSERT_TRUE(dates.has_value());
        EXPECT_EQ(*dates, QVariant(QVariantList {QStringLiteral("ok")}));
    }
    const std::optional<QVariant> inRange
        = PropertyList::parse(binaryList({arrayObject({1}), dateObject(86400.5)}, 0));
    ASSERT_TRUE(inRange.has_value());
    // 86400.5 seconds are one day and half a second after the start of 2001 in UTC; the fraction
    // has to survive as 500 milliseconds.
    EXPECT_EQ(inRange->toList().value(0).toDateTime(),
        QDateTime(QDate(2001, 1, 2), QTime(0, 0, 0, 500), QTimeZone::utc()));
}

// Binary lists are read from their bytes, not through libplist's tree: every kind, at every width
// libplist writes, reads as the library reads it.
TEST(PropertyList, binaryListsReadAsTheLibraryReadsThem)
{
    const QDateTime moment(QDate(2024, 5, 1), QTime(9, 5, 7, 250), QTimeZone::utc());
    // The integers step through the widths of one, two, four and eight bytes, with negative ones
    // taking eight. The text of 300 characters is too long for its length to fit in the object's
    // first byte.
    const QVariantList scalars {true, false, qint64(0), qint64(200), qint64(40000), qint64(3000000000LL),
        qint64(-1), std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max(), 0.5, -1e300,
        moment, QDateTime(QDate(1960, 2, 29), QTime(23, 59, 59, 999), QTimeZone::utc()),
        QByteArray("\x00\x01\xff", 3), QByteArray(), QString(), QStringLiteral("plain"),
        QStringLiteral("café ☕ 😀 שלום"), QString(300, u'x')};
    QVariantMap dictionary {{QStringLiteral("scalars"), scalars}, {QStringLiteral("ключ"), scalars.mid(2, 3)},
        {QString(20, u'k'), QVariantMap {{QStringLiteral("empty"), QVariantList {}}}}};
    QVariantList many;
    // All 70,000 entries differ, so none can be stored once and shared. With the array itself that
    // makes 70,001 objects, more than two-byte references can number.
    for (int i = 0; i < 70000; ++i)
        many.append(i % 3 ? QVariant(QStringLiteral("entry-%1").arg(i)) : QVariant(qint64(i)));
    for (const QVariant& value : {QVariant(scalars), QVariant(dictionary), QVariant(many)}) {
        const std::optional<QByteArray> bytes = PropertyList::serialize(value);
        ASSERT_TRUE(bytes.has_value());
        const std::optional<QVariant> read = PropertyList::parse(*bytes);
        ASSERT_TRUE(read.has_value());
        // Agreement with the library alone would miss a loss that both readers share, so the
        // result is also compared with the value that was written.
        EXPECT_EQ(*read, PropertyList::parseThroughLibrary(*bytes));
        EXPECT_EQ(*read, value);
    }
}
