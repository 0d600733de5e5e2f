/*
 * Pins the rules for device ids, entry names and paths, and the trip of a path into an idevice URL
 * and back. The first test fixes single results, the second sends awkward names through the whole
 * trip.
 */
#include "model/devices/DevicePaths.h"

#include <gtest/gtest.h>

TEST(DevicePaths, prefixesNamesAndPlaces)
{
    // An id comes out only with the idevice- start, something after it and the closing colon.
    const struct
    {
        QString prefix;
        std::optional<QString> udid;
    } prefixes[] = {
        {"idevice-00008030-ABC:", QString("00008030-ABC")},
        {"idevice-00008030-ABC", std::nullopt},
        {"idevice-:", std::nullopt},
        {"share:00008030-ABC:", std::nullopt},
    };
    for (const auto& c : prefixes)
        EXPECT_EQ(udidOfDevicePrefix(c.prefix), c.udid) << c.prefix.toStdString();

    // None of these can name one entry inside a folder: they are empty, point at the folder or its
    // parent, or hold a slash or a NUL.
    for (const QString& name :
        {QString("."), QString(".."), QString(), QString("a/b"), QString("a") + QChar(0)})
        EXPECT_FALSE(isUsableDeviceName(name)) << name.toStdString();
    // Leading dots alone do not rule a name out.
    for (const QString& name : {QString(".hidden"), QString("..x"), QString("Ünï code")})
        EXPECT_TRUE(isUsableDeviceName(name)) << name.toStdString();

    // An empty parent and "/" both mean the root and must not give a doubled slash.
    EXPECT_EQ(deviceChildPath("", "DCIM"), "/DCIM");
    EXPECT_EQ(deviceChildPath("/", "DCIM"), "/DCIM");
    EXPECT_EQ(deviceChildPath("/DCIM", "a b"), "/DCIM/a b");
    EXPECT_EQ(devicePathOf(QUrl("idevice://abc")), "/");
    EXPECT_EQ(devicePathOf(QUrl("idevice://abc/DCIM/a%20b")), "/DCIM/a b");
    EXPECT_EQ(deviceEntryURL("abc", "/a b/100%")->toString(QUrl::FullyEncoded), "idevice://abc/a%20b/100%25");
}

// Every name a device can report comes back from its entry's URL, as a URL and as text.
TEST(DevicePaths, everyEntryNameComesBackFromItsURL)
{
    // A bare percent sign is the hard part: nm%41 would come back as nmA if the sign were not
    // escaped as %25. Several others put Unicode noncharacters, such as U+FFFF, after it.
    const QString names[] = {
        QStringLiteral("a b"),
        QStringLiteral("100%"),
        QStringLiteral("nm%41"),
        QStringLiteral("nm%") + QChar(0xE9),
        QStringLiteral("nm%") + QChar(0xFFFF),
        QStringLiteral("nm%") + QChar(0xFDD0) + QChar(0xFFFE),
        QStringLiteral("nm%") + QString::fromUcs4(U"\U0001FFFE\U0010FFFF"),
        QStringLiteral("# ? ; [x] \\ Ünï code ") + QString::fromUcs4(U"\U0001F600"),
    };
    for (const QString& name : names) {
        const QString path = deviceChildPath(QStringLiteral("/DCIM"), name);
        const std::optional<QUrl> url = deviceEntryURL(QStringLiteral("abc"), path);
        ASSERT_TRUE(url) << name.toStdString();
        EXPECT_EQ(devicePathOf(*url), path) << name.toStdString();
        EXPECT_EQ(devicePathOf(QUrl(url->toString(QUrl::FullyEncoded))), path) << name.toStdString();
        // The default text form leaves some characters decoded, so it is a different string from
        // the fully encoded one and has to parse back to the same path as well.
        EXPECT_EQ(devicePathOf(QUrl(url->toString())), path) << name.toStdString();
    }
}
