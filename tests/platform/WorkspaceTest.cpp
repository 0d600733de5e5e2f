/*
 * Checks that opening items starts the expected program with the expected arguments and working
 * folder, and that failures throw SystemError. Each test creates a RecordingLauncher, which offers
 * a desktop entry and a script and returns every launch as a list of lines: the working folder
 * first, then one "arg=" line per item. A started program reports from its own process, so a test
 * waits for a number of launches before it reads them by index. Records add up within a test, so
 * the second launch is awaited as 2 and read at index 1.
 */
#include "platform/Workspace.h"

#include "platform/FileSystem.h"
#include "platform/SystemError.h"

#include "support/RecordingLauncher.h"
#include "support/TempDir.h"

#include <QFile>

#include <gtest/gtest.h>

#include <functional>

#include <sys/stat.h>

namespace {

// Sets the mode outright, so the umask has no part in it, and returns the path so that the call
// can wrap dir.write(). encodeName gives the system call the name in its on-disk bytes.
QString chmodded(const QString& path, mode_t mode)
{
    ::chmod(QFile::encodeName(path).constData(), mode);
    return path;
}

} // namespace

TEST(Workspace, defaultApplicationOpensAnItemByItsContentType)
{
    // Has to come first: the queries below expect this launcher's entry to be the default
    // application for text/plain.
    RecordingLauncher launcher;
    TempDir dir;
    // The spaces would split the path into several arguments if it were put into a command line
    // unquoted.
    const QString note = dir.write(QStringLiteral("note with space.txt"), "hello\n");
    EXPECT_EQ(Workspace::defaultApplicationIdForType(QStringLiteral("text/plain")),
        RecordingLauncher::desktopFileId);

    const Workspace::LaunchedApplication launched = Workspace::openURL(QUrl::fromLocalFile(note));
    EXPECT_EQ(launched.desktopFileId, RecordingLauncher::desktopFileId);
    EXPECT_EQ(launched.displayName, QStringLiteral("Arvenzo Test Recorder"));
    EXPECT_GT(launched.processIdentifier, 0);
    ASSERT_TRUE(launcher.waitForLaunches(1));
    EXPECT_TRUE(launcher.launches().at(0).contains(QStringLiteral("arg=") + note));
}

TEST(Workspace, anItemNoApplicationHandlesIsAnErrorNotASilentSuccess)
{
    RecordingLauncher launcher;
    TempDir dir;
    // The length is given because the first byte is zero, where a C string would end. Bytes that
    // are no text, with an unknown suffix, keep the file from being taken for text/plain, which
    // the recorder would open.
    const QString odd = dir.write(QStringLiteral("data.arvenzo-unknown"), QByteArray("\x00\x01\x02\xff", 4));
    EXPECT_THROW(Workspace::openURL(QUrl::fromLocalFile(odd)), SystemError);
    EXPECT_THROW(
        Workspace::openURL(QUrl::fromLocalFile(dir.filePath(QStringLiteral("missing.txt")))), SystemError);
    // Naming an application does not help when its desktop entry does not exist: that is an error
    // too, with no fallback to a default.
    EXPECT_THROW(Workspace::openURLs({QUrl::fromLocalFile(odd)},
                     QUrl::fromLocalFile(dir.filePath(QStringLiteral("none.desktop")))),
        SystemError);
    // A plain file that is not executable is no application.
    EXPECT_THROW(Workspace::openURLs({QUrl::fromLocalFile(odd)}, QUrl::fromLocalFile(odd)), SystemError);
    // A program started by mistake would leave its record only after a moment, so the empty list
    // means something only after this pause.
    spinEventLoop(std::chrono::milliseconds(200));
    EXPECT_TRUE(launcher.launches().isEmpty());
}

TEST(Workspace, chosenApplicationGetsAllItemsInOrder)
{
    RecordingLauncher launcher;
    TempDir dir;
    // "b.txt" is handed over before a name that sorts ahead of it, so sorting the items on the way
    // would show.
    const QString a = dir.write(QStringLiteral("b.txt"));
    // Quotes and $(name) would be altered or expanded if the path went through a shell unquoted.
    // The argument must arrive character for character.
    const QString b = dir.write(QStringLiteral("a \"quoted\" $(name).bin"));
    const QString c = dir.mkdir(QStringLiteral("folder"));
    const Workspace::LaunchedApplication launched
        = Workspace::openURLs({QUrl::fromLocalFile(a), QUrl::fromLocalFile(b), QUrl::fromLocalFile(c)},
            QUrl::fromLocalFile(launcher.entryPath));
    EXPECT_EQ(launched.desktopFileId, RecordingLauncher::desktopFileId);
    ASSERT_TRUE(launcher.waitForLaunches(1));
    const QStringList lines = launcher.launches().at(0);
    // mid(1) skips the working folder, which this test does not choose.
    EXPECT_EQ(lines.mid(1),
        (QStringList {QStringLiteral("arg=") + a, QStringLiteral("arg=") + b, QStringLiteral("arg=") + c}));

    // A plain executable program gets the paths as its arguments.
    Workspace::openURLs({QUrl::fromLocalFile(b)}, QUrl::fromLocalFile(launcher.scriptPath));
    ASSERT_TRUE(launcher.waitForLaunches(2));
    EXPECT_EQ(launcher.launches().at(1).mid(1), QStringList {QStringLiteral("arg=") + b});
}

TEST(Workspace, onlyLaunchersTheUserMadeExecutableRunWhenOpened)
{
    RecordingLauncher launcher;
    TempDir dir;
    QFile entry(launcher.entryPath);
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    // Both files below get this same text, so their mode is the only difference that can decide
    // between opening and running.
    const QByteArray text = entry.readAll();
    // Mode 0644 has no executable bit and 0755 has all three.
    const QString untrusted = chmodded(dir.write(QStringLiteral("downloaded.desktop"), text), 0644);
    const QString trusted = chmodded(dir.write(QStringLiteral("trusted.desktop"), text), 0755);

    // Opened as a document (a desktop entry is text) by the text application, not run.
    Workspace::openURL(QUrl::fromLocalFile(untrusted));
    ASSERT_TRUE(launcher.waitForLaunches(1));
    EXPECT_EQ(launcher.launches().at(0).mid(1), QStringList {QStringLiteral("arg=") + untrusted});

    Workspace::openURL(QUrl::fromLocalFile(trusted));
    ASSERT_TRUE(launcher.waitForLaunches(2));
    EXPECT_EQ(launcher.launches().at(1).size(), 1); // run itself, with no documents
}

TEST(Workspace, applicationsWithAWorkingFolderAndTheirEntries)
{
    RecordingLauncher launcher;
    TempDir dir;
    const QString folder = dir.mkdir(QStringLiteral("work dir"));
    Workspace::launchApplication(QUrl::fromLocalFile(launcher.entryPath), folder);
    ASSERT_TRUE(launcher.waitForLaunches(1));
    // The whole record is compared, so a stray argument would fail the test as surely as a wrong
    // folder.
    EXPECT_EQ(launcher.launches().at(0), QStringList {QStringLiteral("cwd=") + folder});

    Workspace::launchApplication(QUrl::fromLocalFile(launcher.scriptPath), folder);
    ASSERT_TRUE(launcher.waitForLaunches(2));
    EXPECT_EQ(launcher.launches().at(1), QStringList {QStringLiteral("cwd=") + folder});

    // A working folder that does not exist is an error; the program must not start in some other
    // folder instead.
    EXPECT_THROW(Workspace::launchApplication(
                     QUrl::fromLocalFile(launcher.scriptPath), dir.filePath(QStringLiteral("missing"))),
        SystemError);

    // The id is given here without the .desktop suffix.
    EXPECT_EQ(Workspace::applicationPathForId(QStringLiteral("arvenzo-test-recorder")), launcher.entryPath);
    EXPECT_FALSE(Workspace::applicationPathForId(QStringLiteral("no-such-app-anywhere")));
    EXPECT_EQ(Workspace::applicationDisplayName(QUrl::fromLocalFile(launcher.entryPath)),
        QStringLiteral("Arvenzo Test Recorder"));
    EXPECT_EQ(Workspace::applicationIconName(QUrl::fromLocalFile(launcher.entryPath)),
        QStringLiteral("text-x-generic"));
    EXPECT_EQ(Workspace::applicationSupportedTypes(QUrl::fromLocalFile(launcher.entryPath)),
        (QStringList {QStringLiteral("text/plain"), QStringLiteral("inode/directory")}));
    // A bare program has no desktop entry to declare types, which gives an empty list, not an
    // error.
    EXPECT_TRUE(Workspace::applicationSupportedTypes(QUrl::fromLocalFile(launcher.scriptPath)).isEmpty());
}

// An item and a folder whose names are not UTF-8, each beside the look-alike that a conversion to
// text and back would name: every way of handing them over gives the application the item's bytes.
TEST(Workspace, itemsWhoseNamesAreNotUtf8ReachTheApplicationAsTheirOwnBytes)
{
    RecordingLauncher launcher;
    TempDir dir;
    // The byte 0xE9 followed by a dot is not valid UTF-8. decodedFileName carries it in a QString
    // in a form that can be turned back into the same byte, which a plain conversion would lose.
    const QString item = dir.write(decodedFileName("caf\xe9.txt"), "hello\n");
    const QString folder = dir.mkdir(decodedFileName("dossier\xe9"));
    // The look-alikes really exist, so a path damaged on the way would open a wrong item without
    // any failure. Only comparing the recorded argument or folder reveals it.
    dir.write(displayedFileName(decodedFileName("caf\xe9.txt")), "hello\n");
    dir.mkdir(displayedFileName(decodedFileName("dossier\xe9")));
    const QString arg = QStringLiteral("arg=") + item;
    const QString cwd = QStringLiteral("cwd=") + folder;

    // Each row is one way to hand over the item or the folder. The item travels in a URL from
    // localFileURL, the folder as a plain path.
    const struct
    {
        const char* road;
        std::function<void()> launch;
        QStringList expected; // the lines after the working folder, or all of them
        bool withFolder;
    } cases[] = {
        {"default application", [&] { Workspace::openURL(localFileURL(item)); }, {arg}, false},
        {"chosen desktop entry", [&] { Workspace::openURLs({localFileURL(item)}, QUrl::fromLocalFile(launcher.entryPath)); },
            {arg}, false},
        {"chosen program", [&] { Workspace::openURLs({localFileURL(item)}, QUrl::fromLocalFile(launcher.scriptPath)); },
            {arg}, false},
        {"desktop entry in a folder",
            [&] { Workspace::launchApplication(QUrl::fromLocalFile(launcher.entryPath), folder); }, {cwd}, true},
        {"program in a folder",
            [&] { Workspace::launchApplication(QUrl::fromLocalFile(launcher.scriptPath), folder); }, {cwd}, true},
    };
    // One launcher serves all rows and keeps earlier records, so row n waits for n launches and
    // reads index n - 1.
    qsizetype count = 0;
    for (const auto& road : cases) {
        road.launch();
        ASSERT_TRUE(launcher.waitForLaunches(++count)) << road.road;
        const QStringList lines = launcher.launches().at(count - 1);
        // With a chosen folder the working-folder line is part of the check; otherwise it is
        // skipped and only the arguments count.
        EXPECT_EQ(road.withFolder ? lines : lines.mid(1), road.expected) << road.road;
    }
}
