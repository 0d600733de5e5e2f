/*
 * Exercises the URL helpers in both directions: schemeURL turns a file URL into a scheme URL, and
 * parseSchemeURL turns scheme URLs, also hand-written ones, back into an action and a local file.
 * Further tests cover the folder check, device data on the pasteboard, icon descriptions read from
 * extended attributes, and the symbol name filter. The tests share no state, and those that need
 * real files build them in a TempDir of their own. Many are tables of inputs with expected
 * results, where an empty optional means the input must be turned down.
 */
#include "model/utilities/UrlHelpers.h"

#include "model/devices/IDeviceManager.h"
#include "platform/ExtendedAttributes.h"
#include "platform/FileSystem.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <QMimeData>

TEST(UrlHelpersTest, schemeURLsKeepEncodingAndTrailingSlash)
{
    const QUrl file = QUrl::fromLocalFile(QStringLiteral("/home/me/My Files/Ünïcode/"));
    const QUrl scheme = schemeURL(file, openScheme);
    EXPECT_EQ(scheme.toString(QUrl::FullyEncoded),
        QStringLiteral("arvenzo:///home/me/My%20Files/%C3%9Cn%C3%AFcode/"));
    EXPECT_EQ(schemeURL(QUrl::fromLocalFile(QStringLiteral("/a/b.txt")), revealScheme).toString(),
        QStringLiteral("arvenzoreveal:///a/b.txt"));
    // The new window request is spelled as a path holding only an encoded "#". The table in the
    // next test shows that only this exact spelling counts: with "localhost" as host, or with a
    // single slash, the same path opens the item "/#".
    EXPECT_EQ(newWindowSchemeURL().toString(QUrl::FullyEncoded), QStringLiteral("arvenzo:///%23"));
    // An address that is not a local file yields an invalid QUrl, so callers must check isValid().
    EXPECT_FALSE(schemeURL(QUrl(QStringLiteral("idevice://udid/DCIM")), openScheme).isValid());
}

TEST(UrlHelpersTest, schemeURLsFromOtherProgramsAreStandardised)
{
    using Action = SchemeRequest::Action;
    const struct
    {
        QString url;
        // Empty when parseSchemeURL must refuse the URL: a NUL byte, a foreign host, a relative
        // path, a query, a fragment or another scheme.
        std::optional<Action> action;
        // The decoded, normalised path. In "/home/me/../../etc/./passwd" the two ".." remove "me"
        // and "home", which leaves "/etc/passwd". Dots written as %2E count the same, and surplus
        // ".." stop at "/".
        QString path;
    } cases[] = {
        {"arvenzo:///home/me/Documents/", Action::Open, "/home/me/Documents/"},
        {"arvenzoreveal:///home/me/a%20b.txt", Action::Reveal, "/home/me/a b.txt"},
        {"arvenzo:///%23", Action::NewWindow, ""},
        {"arvenzo://localhost/tmp", Action::Open, "/tmp"},
        {"arvenzo:///home/me/../../etc/./passwd", Action::Open, "/etc/passwd"},
        {"arvenzo:///home/me/%2E%2E/%2E%2E/etc", Action::Open, "/etc"},
        {"arvenzo:///../../..", Action::Open, "/"},
        {"arvenzo:///tmp/a%00b", std::nullopt, ""},
        {"arvenzo://evil.example.com/tmp", std::nullopt, ""},
        {"arvenzo:relative/path", std::nullopt, ""},
        {"arvenzo:///tmp?x=1", std::nullopt, ""},
        {"arvenzo:///tmp#frag", std::nullopt, ""},
        {"file:///tmp", std::nullopt, ""},
        {"arvenzo:///", Action::Open, "/"},
        {"arvenzo://localhost/%23", Action::Open, "/#"},
        {"arvenzo:/%23", Action::Open, "/#"},
        {"arvenzo:///tmp/%23", Action::Open, "/tmp/#"},
    };
    for (const auto& c : cases) {
        const auto request = parseSchemeURL(QUrl(c.url));
        // Fatal on a mismatch, because the lines below dereference both optionals.
        ASSERT_EQ(request.has_value(), c.action.has_value()) << c.url.toStdString();
        if (!request)
            continue;
        EXPECT_EQ(request->action, *c.action) << c.url.toStdString();
        // A new window request names no item, so its row has no path to compare.
        if (*c.action != Action::NewWindow) {
            EXPECT_EQ(request->fileURL.toLocalFile(), c.path) << c.url.toStdString();
        }
    }
    // A scheme URL made here comes back as the same item.
    const QUrl item = QUrl::fromLocalFile(QStringLiteral("/home/me/Ünïcode #1.txt"));
    EXPECT_EQ(parseSchemeURL(schemeURL(item, revealScheme))->fileURL, item);
}

// The scheme URL of any item names that item again: Unicode non-characters and bytes that are not
// UTF-8 included.
TEST(UrlHelpersTest, schemeURLsOfEveryNameComeBackAsTheSameItem)
{
    // Besides the non-characters, the list has a lone byte 0xE9, which is not valid UTF-8 before a
    // slash, and literal percent signs, which must not be read as the start of an escape on the
    // way back.
    const QStringList paths {QStringLiteral("/tmp/a") + QChar(0xFFFF) + u'b',
        QStringLiteral("/tmp/a") + QChar(0xFFFE) + u'b', QStringLiteral("/tmp/") + QChar(0xFDD0),
        QStringLiteral("/tmp/") + QChar(0xFDEF) + QChar(0xFFFF),
        QStringLiteral("/tmp/a") + QString::fromUcs4(U"\U0001FFFE") + u'b',
        QStringLiteral("/tmp/") + QString::fromUcs4(U"\U0001FFFF\U0002FFFE\U000EFFFF"),
        QStringLiteral("/tmp/") + QString::fromUcs4(U"\U0010FFFE\U0010FFFF") + QStringLiteral(".txt"),
        QStringLiteral("/tmp/100%") + QString::fromUcs4(U"\U0010FFFF"),
        decodedFileName("/tmp/caf\xe9/"), QStringLiteral("/tmp/100%.txt")};
    for (const QString& path : paths) {
        const std::optional<SchemeRequest> request
            = parseSchemeURL(schemeURL(localFileURL(path), openScheme));
        ASSERT_TRUE(request) << path.toStdString();
        // Both sides are compared in their encoded form, so the test is about the name given to
        // the file system, not about the QString that carries it.
        EXPECT_EQ(encodedFileName(localFilePath(request->fileURL)), encodedFileName(path));
    }
}

TEST(UrlHelpersTest, onlyRealFoldersAreDirectories)
{
    TempDir dir;
    const QString folder = dir.mkdir(QStringLiteral("folder"));
    const QString file = dir.write(QStringLiteral("file.txt"), "x");
    const QString linkToFolder = dir.symlink(folder, QStringLiteral("link"));
    // The target "gone" is never created, so this link dangles.
    const QString broken = dir.symlink(dir.filePath(QStringLiteral("gone")), QStringLiteral("broken"));
    EXPECT_TRUE(isDirectoryResource(QUrl::fromLocalFile(folder)));
    EXPECT_FALSE(isDirectoryResource(QUrl::fromLocalFile(file)));
    // A link is judged as itself: the answer is false although its target is a real folder.
    EXPECT_FALSE(isDirectoryResource(QUrl::fromLocalFile(linkToFolder)));
    EXPECT_FALSE(isDirectoryResource(QUrl::fromLocalFile(broken)));
    EXPECT_FALSE(isDirectoryResource(QUrl::fromLocalFile(dir.filePath(QStringLiteral("missing")))));
    EXPECT_FALSE(isDirectoryResource(QUrl(QStringLiteral("idevice://x/y"))));
}

TEST(UrlHelpersTest, deviceItemsAreFoundAmongOtherData)
{
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/a"))});
    EXPECT_FALSE(containsDeviceItems(&data));
    // Adds a second format next to the file URL set above. The device format alone turns the
    // answer to true.
    data.setData(ideviceURLPasteboardType(), "idevice://udid/DCIM/a.jpg");
    EXPECT_TRUE(containsDeviceItems(&data));
    EXPECT_FALSE(containsDeviceItems(nullptr));
}

TEST(UrlHelpersTest, iconDescriptions)
{
    TempDir dir;
    // Fails instead of skipping, so a test folder without attribute support cannot pass unnoticed.
    if (!TempDir::supportsUserAttributes(dir.path()))
        FAIL() << "the test folder keeps no user attributes";
    const struct
    {
        QList<QPair<QString, QByteArray>> attributes;
        // "sym" wins over "emoji", and a "sym" that is not a plain name falls back to "emoji". An
        // array, broken JSON or a "sym" of the wrong type passes the search on to the next
        // attribute, but an object with neither key ends it: {"other":"z"} gives nothing although
        // the next attribute says "folder".
        std::optional<QString> expected;
    } cases[] = {
        {{{"com.apple.icon.folder#S", R"({"emoji":"x","sym":"folder"})"}}, QStringLiteral("folder")},
        {{{"com.apple.icon.folder#S", R"({"emoji":"🎵"})"}}, QStringLiteral("🎵")},
        {{{"com.apple.icon.a", "[1,2]"}, {"com.apple.icon.b", R"({"sym":"star.fill"})"}},
            QStringLiteral("star.fill")},
        {{{"com.apple.icon.a", "not json"}, {"com.apple.icon.b", R"({"emoji":"y"})"}}, QStringLiteral("y")},
        {{{"com.apple.icon.a", R"({"other":"z"})"}, {"com.apple.icon.b", R"({"sym":"folder"})"}},
            std::nullopt},
        {{{"com.apple.icon.a", R"({"sym":1})"}, {"com.apple.icon.b", R"({"sym":"doc"})"}},
            QStringLiteral("doc")},
        {{{"com.apple.icon.folder#S", R"({"sym":"../../etc/passwd"})"}}, std::nullopt},
        {{{"com.apple.icon.folder#S", R"({"sym":"<img src=x>","emoji":"e"})"}}, QStringLiteral("e")},
        {{{"unrelated", R"({"sym":"folder"})"}}, std::nullopt},
        {{}, std::nullopt},
    };
    int n = 0;
    for (const auto& c : cases) {
        // Each row gets a fresh folder, so attributes of earlier rows cannot leak in. As n is
        // raised here, a failure in the first row is reported as 1.
        const QString item = dir.mkdir(QStringLiteral("item%1").arg(n++));
        for (const auto& [name, value] : c.attributes)
            ExtendedAttributes::set(item, name, value);
        EXPECT_EQ(iconDescriptionFromJSON(QUrl::fromLocalFile(item)), c.expected) << n;
    }
    EXPECT_EQ(
        iconDescriptionFromJSON(QUrl::fromLocalFile(dir.filePath(QStringLiteral("missing")))), std::nullopt);
}

TEST(UrlHelpersTest, plainSymbolNames)
{
    for (const char* good : {"folder", "star.fill", "icloud.and.arrow.down", "a_b-c9"})
        EXPECT_TRUE(isPlainSymbolName(QString::fromLatin1(good))) << good;
    // Read as UTF-8, unlike the ASCII names above, so that "ä" arrives as one non-ASCII letter.
    for (const char* bad : {"", "../x", "a/b", "a b", "x;rm", "ä"})
        EXPECT_FALSE(isPlainSymbolName(QString::fromUtf8(bad))) << bad;
}
