/*
 * Tests the helpers that compare paths, name the application behind a cloud container, and open
 * folders in a terminal or file browser. The path tests are plain tables. The others install
 * desktop entries in the user's data directory or use a recording launcher, which notes the
 * working directory and arguments of what was started. Launches and their errors arrive later than
 * the call, so the tests wait for them before looking.
 */
#include "model/dirs/SystemHelpers.h"

#include "model/prefs/Preferences.h"
#include "model/prefs/States.h"
#include "model/utilities/SharedObjects.h"

#include "support/RecordingLauncher.h"
#include "support/TempDir.h"
#include "support/TestUtils.h"

#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSaveFile>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace {

// The id is the file name below the applications folder and the body is appended to a minimal
// entry. QSaveFile puts the file in place only at commit(), so a reader never finds half an entry.
QString writeEntry(const QString& id, const QByteArray& body)
{
    const QString path = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
        + QStringLiteral("/applications/") + id;
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write("[Desktop Entry]\nType=Application\nExec=true\n" + body);
    file.commit();
    return path;
}

// Restores the terminal setting a test changes.
struct TerminalSetting
{
    // The member saved is initialised before this body runs, although it is declared further down,
    // so it still holds the previous path.
    explicit TerminalSetting(const QString& path) { Preferences::shared().setTerminalAppPath(path); }
    ~TerminalSetting() { Preferences::shared().setTerminalAppPath(saved); }
    QString saved = Preferences::shared().terminalAppPath();
};

} // namespace

TEST(SystemHelpers, commonAncestorOfPaths)
{
    const auto url = [](const char* path) { return QUrl::fromLocalFile(QString::fromUtf8(path)); };
    struct Case
    {
        QList<QUrl> urls;
        QString expected;
    };
    // Whole path components count: /a/bc and /a/b share the text /a/b but only the folder /a. A
    // single path is its own ancestor, and an empty list gives the root.
    const Case cases[] {
        {{}, QStringLiteral("/")},
        {{url("/a/b/c"), url("/a/b/d")}, QStringLiteral("/a/b")},
        {{url("/a"), url("/b")}, QStringLiteral("/")},
        {{url("/a/b/c")}, QStringLiteral("/a/b/c")},
        {{url("/a/bc"), url("/a/b")}, QStringLiteral("/a")},
        {{url("/Users/a/x"), url("/Users/a/y"), url("/Users/b")}, QStringLiteral("/Users")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(commonAncestorURL(c.urls).toLocalFile(), c.expected) << qPrintable(c.expected);
}

TEST(SystemHelpers, sameOrInsideComparesWholePathComponents)
{
    const auto url = [](const char* path) { return QUrl::fromLocalFile(QString::fromUtf8(path)); };
    struct Case
    {
        const char* item;
        const char* container;
        bool expected;
    };
    // The path is cleaned before the comparison, so X/../Y is Y and lies outside X, and a trailing
    // slash makes no difference. The root contains nothing by this rule, not even itself.
    const Case cases[] {
        {"/media/u/X/Sub", "/media/u/X", true},
        {"/media/u/X", "/media/u/X/", true},
        {"/media/u/XY", "/media/u/X", false},
        {"/media/u/X/../Y", "/media/u/X", false},
        {"/anything", "/", false},
        {"/", "/", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isSameOrInside(url(c.item), url(c.container)), c.expected)
            << c.item << " in " << c.container;
    // An empty container URL must not match everything.
    EXPECT_FALSE(isSameOrInside(url("/a"), QUrl()));
}

TEST(SystemHelpers, containerFoldersNameTheApplicationThatOwnsThem)
{
    // This id has an extra part, iWork, that the container name com~apple~Keynote lacks, so
    // replacing ~ by dots is not enough to find it. The second entry is found that way.
    writeEntry(
        QStringLiteral("com.apple.iWork.Keynote.desktop"), "Name=Keynote\nIcon=x-office-presentation\n");
    writeEntry(QStringLiteral("com.example.app.desktop"), "Name=Example App\n");
    // The part before the first ~ is either iCloud or a team prefix and is left out of the search:
    // ABCDE12345~com~example~app leads to com.example.app.
    const std::pair<const char*, std::optional<QString>> cases[] {
        {"iCloud~com~apple~Keynote", QStringLiteral("Keynote")},
        {"ABCDE12345~com~example~app", QStringLiteral("Example App")},
        {"iCloud~com~example~app", QStringLiteral("Example App")},
        {"abcde12345~com~example~app", std::nullopt}, // the team prefix is upper case only
        {"iCloud~org~not~installed", std::nullopt},
    };
    for (const auto& [name, expected] : cases)
        EXPECT_EQ(iCloudContainerAppName(QString::fromUtf8(name)), expected) << name;

    QImage base(64, 64, QImage::Format_ARGB32);
    base.fill(Qt::blue);
    const std::optional<QImage> picture
        = iCloudContainerDisplayName(base, QStringLiteral("iCloud~com~apple~Keynote"));
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->size(), QSize(512, 512));
    // The 64-pixel base is enlarged to 512, and this point near the corner must still show its
    // colour.
    EXPECT_EQ(picture->pixelColor(10, 10), QColor(Qt::blue));
    EXPECT_FALSE(iCloudContainerDisplayName(base, QStringLiteral("iCloud~org~not~installed")));
}

TEST(SystemHelpers, applicationsThatOpenFolders)
{
    RecordingLauncher launcher;
    // An entry that names only text/plain as its type must be refused. The launcher's script is
    // refused as well, being no desktop entry.
    const QString textOnly
        = writeEntry(QStringLiteral("arvenzo-test-text-only.desktop"), "Name=T\nMimeType=text/plain;\n");
    EXPECT_TRUE(appCanOpenDirectories(QUrl::fromLocalFile(launcher.entryPath)));
    EXPECT_FALSE(appCanOpenDirectories(QUrl::fromLocalFile(textOnly)));
    EXPECT_FALSE(appCanOpenDirectories(QUrl::fromLocalFile(launcher.scriptPath)));
    // This application is not installed as the folder handler in the tests.
    EXPECT_TRUE(finderIsDefaultFileViewer());
}

TEST(SystemHelpers, terminalStartsInTheFolderWithoutAShell)
{
    RecordingLauncher launcher;
    TempDir dir;
    const TerminalSetting terminal(launcher.scriptPath);
    // Quotes and a command substitution in the name stay part of the path.
    const QString folder = dir.mkdir(QStringLiteral("it's $(touch pwned) \"here\""));
    openInTerminal(QUrl::fromLocalFile(folder));
    ASSERT_TRUE(launcher.waitForLaunches(1));
    // The list holds the working directory and nothing else, so the folder is not passed as an
    // argument either.
    EXPECT_EQ(launcher.launches().at(0), QStringList {QStringLiteral("cwd=") + folder});
    // A shell would have run the touch either in the new folder or in the test's own directory, so
    // both places are checked.
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/pwned")));
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("pwned")));

    // A folder the terminal cannot start in: the terminal starts anyway, elsewhere.
    openInTerminal(QUrl::fromLocalFile(dir.filePath(QStringLiteral("gone"))));
    ASSERT_TRUE(launcher.waitForLaunches(2));
    EXPECT_NE(launcher.launches().at(1),
        QStringList {QStringLiteral("cwd=") + dir.filePath(QStringLiteral("gone"))});
}

TEST(SystemHelpers, aTerminalThatCannotStartIsReported)
{
    States states;
    keyWindowStates() = &states;
    TempDir dir;
    const TerminalSetting terminal(dir.filePath(QStringLiteral("no-terminal-here")));
    openInTerminal(QUrl::fromLocalFile(dir.path()));
    // The failed start is reported through the states of the key window, and only after the call
    // has returned.
    EXPECT_TRUE(waitUntil([&] { return states.showError(); }));
    EXPECT_TRUE(states.errorText.contains(QStringLiteral("no-terminal-here")))
        << qPrintable(states.errorText);
    // The global pointer refers to a local object, so it has to be cleared before the test ends.
    keyWindowStates() = nullptr;
}

TEST(SystemHelpers, withoutADesktopFileBrowserFoldersOpenWithTheirApplication)
{
    RecordingLauncher launcher;
    TempDir dir;
    const QString folder = dir.mkdir(QStringLiteral("shown"));
    const QString item = dir.write(QStringLiteral("shown/item.txt"));
    // Nothing to reveal must start nothing: the first launch recorded has to be the one for the
    // folder opened next.
    revealInFinder({});
    openInFinder(QUrl::fromLocalFile(folder));
    ASSERT_TRUE(launcher.waitForLaunches(1));
    // mid(1) skips the working directory, which the launcher records first.
    EXPECT_EQ(launcher.launches().at(0).mid(1), QStringList {QStringLiteral("arg=") + folder});
    // Both items lie in one folder, so it must be opened once. The second item does not exist,
    // which does not matter for finding its folder.
    revealInFinder({QUrl::fromLocalFile(item), QUrl::fromLocalFile(folder + QStringLiteral("/other"))});
    ASSERT_TRUE(launcher.waitForLaunches(2));
    EXPECT_EQ(launcher.launches().at(1).mid(1), QStringList {QStringLiteral("arg=") + folder});
    // Gives a surplus second launch time to be recorded before the count is checked.
    spinEventLoop(std::chrono::milliseconds(200));
    EXPECT_EQ(launcher.launches().size(), 2); // one folder, opened once
}

