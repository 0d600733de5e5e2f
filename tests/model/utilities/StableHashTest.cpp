#include "model/utilities/StableHash.h"

#include <gtest/gtest.h>

TEST(StableHash, sdbmOverUnicodeScalars)
{
    EXPECT_EQ(stableHash(QString()), 0);
    EXPECT_EQ(stableHash(QStringLiteral("a")), 97);
    EXPECT_EQ(stableHash(QStringLiteral("abc")), 417419622498);
    // A character outside the basic plane counts once, as its scalar value, not as two UTF-16 units.
    const QString clef = QString::fromUcs4(U"\U0001D11E");
    EXPECT_EQ(stableHash(clef), 0x1D11E);
    // Long texts wrap around without trouble and stay deterministic.
    const QString longText(100000, QLatin1Char('z'));
    EXPECT_EQ(stableHash(longText), stableHash(QString(100000, QLatin1Char('z'))));
    // Normalisation is not applied to the hash.
    EXPECT_NE(stableHash(QStringLiteral("\u00e9")), stableHash(QStringLiteral("e\u0301")));
}

TEST(StableHash, urlsHashTheirEncodedAbsoluteText)
{
    const QUrl url = QUrl::fromLocalFile(QStringLiteral("/home/al/a b"));
    EXPECT_EQ(stableHash(url), stableHash(QStringLiteral("file:///home/al/a%20b")));
    EXPECT_NE(stableHash(QUrl(QStringLiteral("file:///home/al/"))),
        stableHash(QUrl(QStringLiteral("file:///home/al"))));
}

TEST(StableHash, uuidIsNameBasedOnTheNfcForm)
{
    EXPECT_EQ(stableUUIDForString(QStringLiteral("abc")).toString(QUuid::WithoutBraces),
        QStringLiteral("90015098-3cd2-5fb0-9696-3f7d28e17f72"));
    EXPECT_EQ(
        stableUUIDForString(QStringLiteral("caf\u00e9")), stableUUIDForString(QStringLiteral("cafe\u0301")));
    EXPECT_NE(stableUUIDForString(QStringLiteral("/a")), stableUUIDForString(QStringLiteral("/b")));
}
