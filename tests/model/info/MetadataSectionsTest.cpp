/*
 * Turns metadata values into what is shown to a reader: a map link from GPS coordinates, and
 * section tables from an attribute map. Both tests pass plain values straight in and compare whole
 * results, so a surplus row or query item fails just as a missing one does. They share no state.
 */
#include "model/info/MetadataSections.h"

#include <QDateTime>

#include <limits>

#include <gtest/gtest.h>

TEST(MetadataSections, mapsAddressesGoOnlyOverHttpsWithSingleSignedCoordinates)
{
    const QString base = QStringLiteral("https://maps.example.org/");
    // Folds the optional result into one string, so that a refused address compares as "none".
    // FullyEncoded keeps the label's space as %20.
    const auto address = [&](const QString& at, double lat, std::optional<QString> latRef, double lon, const char* lonRef) {
        const std::optional<QUrl> url = mapsAddress(at, lat, latRef, lon, QLatin1String(lonRef));
        return url ? url->toString(QUrl::FullyEncoded) : QStringLiteral("none");
    };
    EXPECT_EQ(address(base, 33.8688, QStringLiteral("S"), 151.2093, "E"),
        QStringLiteral("https://maps.example.org/?ll=-33.8688,151.2093&q=GPS%20Location"));
    // No latitude letter is north; a lower-case s is not south; whole degrees keep a fraction.
    EXPECT_EQ(address(base, 10, std::nullopt, 20, "W"), QStringLiteral("https://maps.example.org/?ll=10.0,-20.0&q=GPS%20Location"));
    EXPECT_EQ(address(base, 10, QStringLiteral("s"), 20, "E"), QStringLiteral("https://maps.example.org/?ll=10.0,20.0&q=GPS%20Location"));
    // Two wrong schemes, a bare host name that QUrl parses as a relative path, and https without a
    // host.
    for (const char* refused : {"http://maps.example.org/", "ftp://maps.example.org/", "maps.example.org", "https:///"})
        EXPECT_EQ(address(QLatin1String(refused), 1, QStringLiteral("N"), 2, "E"), QStringLiteral("none")) << refused;
    // The base is good here, so the infinite latitude alone causes the refusal.
    EXPECT_EQ(address(base, std::numeric_limits<double>::infinity(), QStringLiteral("N"), 2, "E"), QStringLiteral("none"));
}

TEST(MetadataSections, valuesAreSortedIntoTheirSectionsAsTheSectionsShowThem)
{
    // The pixel width, the duration and deviceMake are handed in but expected in no section.
    const QVariantMap attributes {
        {QStringLiteral("kMDItemAuthors"), QStringList {QString(), QStringLiteral("Ada"), QStringLiteral("Grace")}},
        {QStringLiteral("kMDItemPixelWidth"), 64.0},
        {QStringLiteral("kMDItemDurationSeconds"), 2.5},
        {QStringLiteral("kMDItemOrientation"), 6.0},
        {QStringLiteral("kMDItemCodecs"), QStringList {QStringLiteral("aac"), QStringLiteral("h264")}},
        {QStringLiteral("kMDItemKeywords"), QStringList {}},
        {QStringLiteral("kMDItemAttributeChangeDate"), QDateTime(QDate(2023, 5, 1), QTime(10, 20, 30), Qt::UTC)},
        {QStringLiteral("deviceMake"), QStringLiteral("Quenlith")},
    };
    const MetadataSections sections = metadataSectionsOf(attributes, true, false, true);
    // The empty author is dropped and the others are joined by a line break, while the empty
    // keyword list still keeps its row.
    EXPECT_EQ(sections.common,
        (QMap<QString, QString> {{QStringLiteral("Authors"), QStringLiteral("Ada\nGrace")},
            {QStringLiteral("Keywords"), QString()},
            {QStringLiteral("Attribute change date"), QStringLiteral("2023-05-01 10:20:30 +0000")}}));
    EXPECT_EQ(sections.image, (QMap<QString, QString> {{QStringLiteral("Orientation"), QStringLiteral("Rotated 90° CW")}}));
    EXPECT_TRUE(sections.audio.isEmpty());
    EXPECT_EQ(sections.video, (QMap<QString, QString> {{QStringLiteral("Codecs"), QStringLiteral("aac, h264")}}));
}
