#include "model/info/FolderIconAttribute.h"

#include "model/utilities/UrlHelpers.h"
#include "platform/ExtendedAttributes.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

using namespace FolderIconAttribute;

TEST(FolderIconAttribute, oneCharacterIsAnEmojiAnythingElseASymbol)
{
    const struct
    {
        QString icon;
        QByteArray json;
    } cases[] = {
        {QStringLiteral("star"), R"({"sym":"star"})"},
        {QStringLiteral("🍎"), QByteArray(R"({"emoji":")") + "🍎" + R"("})"},
        // Two regional indicators make one flag; a skin tone stays with its hand.
        {QStringLiteral("🇫🇷"), QByteArray(R"({"emoji":")") + "🇫🇷" + R"("})"},
        {QStringLiteral("👍🏽"), QByteArray(R"({"emoji":")") + "👍🏽" + R"("})"},
        {QStringLiteral("🍎🍎"), QByteArray(R"({"sym":")") + "🍎🍎" + R"("})"},
        // Quotes and backslashes stay text: the result is JSON of one key.
        {QStringLiteral("a\"b\\c"), R"({"sym":"a\"b\\c"})"},
        {QStringLiteral("\""), R"({"emoji":"\""})"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(jsonFor(c.icon), c.json) << c.icon.toStdString();
}

TEST(FolderIconAttribute, writtenIconsReadBackAndClearingRemovesThem)
{
    TempDir dir;
    const QString folder = dir.mkdir(QStringLiteral("Projects"));
    if (!TempDir::supportsUserAttributes(folder))
        GTEST_FAIL() << "the test folder takes no user attributes";
    const QUrl url = QUrl::fromLocalFile(folder);

    ASSERT_TRUE(write(url, QStringLiteral("🍎")));
    EXPECT_EQ(iconDescriptionFromJSON(url), QStringLiteral("🍎"));
    EXPECT_EQ(ExtendedAttributes::get(folder, attributeName()), jsonFor(QStringLiteral("🍎")));

    // A symbol name holding a quote is stored as valid JSON; the reader refuses it as no plain name.
    ASSERT_TRUE(write(url, QStringLiteral("x\"}")));
    EXPECT_EQ(ExtendedAttributes::get(folder, attributeName()), QByteArray(R"({"sym":"x\"}"})"));

    // Another program's attribute with further keys is read and kept until the user picks again.
    ExtendedAttributes::set(folder, attributeName(), R"({"sym":"star","color":"red"})");
    EXPECT_EQ(iconDescriptionFromJSON(url), QStringLiteral("star"));
    ASSERT_TRUE(write(url, QStringLiteral("folder")));
    EXPECT_EQ(ExtendedAttributes::get(folder, attributeName()), QByteArray(R"({"sym":"folder"})"));

    ASSERT_TRUE(write(url, std::nullopt));
    EXPECT_FALSE(iconDescriptionFromJSON(url));
    EXPECT_FALSE(ExtendedAttributes::get(folder, attributeName()));
    // Clearing a folder without an icon changes nothing and reports that nothing was there.
    EXPECT_FALSE(write(url, std::nullopt));
    // Not a local folder: nothing is written.
    EXPECT_FALSE(write(QUrl(QStringLiteral("idevice://abc/DCIM")), QStringLiteral("star")));
}

TEST(FolderIconAttribute, malformedAttributesAreSkipped)
{
    TempDir dir;
    const QString folder = dir.mkdir(QStringLiteral("Odd"));
    const QUrl url = QUrl::fromLocalFile(folder);
    for (const QByteArray& value :
        {QByteArray("{not json"), QByteArray(R"({"sym":3})"), QByteArray(R"(["sym"])")}) {
        ExtendedAttributes::set(folder, attributeName(), value);
        EXPECT_FALSE(iconDescriptionFromJSON(url)) << value.constData();
    }
}
