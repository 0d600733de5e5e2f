/*
 * Checks the functions behind the text typed into the path bar: parsePathBarInput sorts a text
 * into a local path or a remote address, evaluatePathBarText also decides whether it can be
 * opened, and typedFormOfPath turns a path back into the notation in use. The home folder and the
 * mounted shares are passed in as fixed values, so the results do not depend on the machine. Only
 * the last test needs real files, because there validity depends on what exists on disk.
 */
#include "views/pathbar/PathBarInput.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

namespace {

const QString home = QStringLiteral("/home/ann");
// Each entry gives the server, the share and the folder it is mounted on.
const std::vector<ShareMount> shares = {
    {QStringLiteral("fileserver"), QStringLiteral("Projects"), QStringLiteral("/mnt/projects")},
    {QStringLiteral("192.168.1.5"), QStringLiteral("media"),
        QStringLiteral("/run/user/1000/gvfs/smb-share:server=192.168.1.5,share=media")},
};

struct ParseCase
{
    QString text;
    // A complete input rather than just a path, so the kind, the URL and the path are all
    // compared, including the one that this kind leaves unset.
    PathBarInput expected;
};

PathBarInput remote(const char* url)
{
    return PathBarInput::remote(QUrl(QString::fromUtf8(url)));
}

PathBarInput local(const QString& path)
{
    return PathBarInput::local(path);
}

} // namespace

TEST(PathBarInput, typedTextsAreClassifiedAsSharesOrLocalPaths)
{
    // The tilde stands for the home folder only alone or before a slash, so "~bob" stays as typed.
    // Server and share match without regard to case, and the rest is joined with slashes:
    // "\\FILESERVER\projects\2026\Q1" becomes /mnt/projects plus /2026/Q1. An IPv6 server gets
    // brackets, since its colons would otherwise read as the start of a port.
    const ParseCase cases[] = {
        {"~", local("/home/ann")},
        {"~/Documents", local("/home/ann/Documents")},
        {"~/", local("/home/ann/")},
        {"~bob", local("~bob")},
        {"smb://server/share", remote("smb://server/share")},
        {"afp://server/share", remote("afp://server/share")},
        {"nfs://server/export", remote("nfs://server/export")},
        {"https://example.org/dav", remote("https://example.org/dav")},
        {"http://example.org", remote("http://example.org")},
        // The scheme test is case-sensitive: capitals make a (relative) local path.
        {"SMB://server/share", local("SMB://server/share")},
        {"ftp://server", local("ftp://server")},
        {"smb://", remote("smb://")},
        {"\\\\192.168.1.9", remote("smb://192.168.1.9")},
        {"\\\\fe80::1", remote("smb://[fe80::1]")},
        // A mounted share maps to its folder, keeping the rest of the path.
        {"\\\\fileserver\\Projects", local("/mnt/projects")},
        {"\\\\FILESERVER\\projects\\2026\\Q1", local("/mnt/projects/2026/Q1")},
        {"\\\\fileserver\\Projects\\", local("/mnt/projects/")},
        {"\\\\192.168.1.5\\media\\Films",
            local("/run/user/1000/gvfs/smb-share:server=192.168.1.5,share=media/Films")},
        // One that is not mounted goes to the mounter.
        {"\\\\nas\\backup\\daily", remote("smb://nas/backup/daily")},
        {"\\\\nas", remote("smb://nas")},
        {"\\\\", local("")},
        {"192.168.1.9", local("192.168.1.9")},
        {"/usr/share", local("/usr/share")},
        {"relative/path", local("relative/path")},
    };
    for (const ParseCase& test : cases) {
        const PathBarInput input = parsePathBarInput(test.text, home, shares);
        EXPECT_EQ(input.kind, test.expected.kind) << test.text.toStdString();
        EXPECT_EQ(input.url, test.expected.url) << test.text.toStdString();
        EXPECT_EQ(input.path, test.expected.path) << test.text.toStdString();
    }
}

TEST(PathBarInput, garbageNeverCrashesAndNamesNothingUsable)
{
    // The 4000-letter name is longer than common file systems allow, and a null character cannot
    // be part of a file name.
    const QString garbage[] = {QString(QChar(0)), QStringLiteral("a") + QChar(0) + QStringLiteral("b"),
        QString(4000, QLatin1Char('x')), QString(4000, QLatin1Char('\\')), QStringLiteral("\\\\\\\\"),
        QStringLiteral("~user"), QStringLiteral("::::"), QString::fromUtf8("\xed\xa0\x80")};
    for (const QString& text : garbage) {
        // With an empty window folder, a relative text such as "~user" has nothing to start from
        // and must be refused.
        const PathBarTarget target = evaluatePathBarText(text, QString(), home, shares);
        // The message is cut to 20 characters to keep the long texts out of the log.
        EXPECT_FALSE(target.valid) << text.left(20).toStdString();
    }
}

TEST(PathBarInput, completionsKeepTheNotationTheUserTyped)
{
    struct Case
    {
        QString path;
        QString typed;
        QString expected;
    };
    // The typed start picks the notation, but only if the path really lies there. /home/annex/x
    // shares its first letters with /home/ann and still stays a full path. For a share the mount
    // folder is swapped for its network name: /mnt/projects/2026 becomes
    // "\\fileserver\Projects\2026".
    const Case cases[] = {
        {"/home/ann", "~", "~"},
        {"/home/ann/Desktop", "~/D", "~/Desktop"},
        {"/home/annex/x", "~/", "/home/annex/x"},
        {"/usr/lib", "~/", "/usr/lib"},
        {"/mnt/projects/2026", "\\\\fileserver\\Projects\\2", "\\\\fileserver\\Projects\\2026"},
        {"/mnt/projects", "\\\\fileserver\\P", "\\\\fileserver\\Projects"},
        {"/mnt/other", "\\\\fileserver\\", "/mnt/other"},
        {"/usr/lib", "/usr/l", "/usr/lib"},
    };
    for (const Case& test : cases)
        EXPECT_EQ(typedFormOfPath(test.path, test.typed, home, shares), test.expected)
            << test.path.toStdString();
}

TEST(PathBarInput, usableTextsNameFoldersOrArchivesAndRelativeOnesStartAtTheWindowsFolder)
{
    TempDir temp;
    // Alpha exists only inside Projects, so the bare name "Alpha" can be found only through the
    // window's folder.
    temp.mkdir(QStringLiteral("Projects/Alpha"));
    temp.write(QStringLiteral("notes.txt"), "x");
    temp.write(QStringLiteral("Backups.zip"), "PK");
    // A link to a folder counts as a folder, yet the resolved path stays that of the link and not
    // of its destination.
    temp.symlink(temp.filePath(QStringLiteral("Projects")), QStringLiteral("Shortcut"));
    struct Case
    {
        QString text;
        QString folder;
        bool valid;
        QString resolved;
    };
    const QString root = temp.path();
    // The resolved path is joined but not tidied: "../notes.txt" from Projects keeps its dots, and
    // a final slash survives. Refused texts still report a path when there was one to build. A
    // remote address is accepted without a path, and an empty text gives neither, even with a
    // window folder.
    const Case cases[] = {
        {root + "/Projects", {}, true, root + "/Projects"},
        {root + "/Projects/", {}, true, root + "/Projects/"},
        {root + "/notes.txt", {}, false, root + "/notes.txt"},
        {root + "/Backups.zip", {}, true, root + "/Backups.zip"},
        {root + "/Missing", {}, false, root + "/Missing"},
        {root + "/Shortcut", {}, true, root + "/Shortcut"},
        {"Alpha", root + "/Projects", true, root + "/Projects/Alpha"},
        {"../notes.txt", root + "/Projects", false, root + "/Projects/../notes.txt"},
        // Never the process's working folder.
        {"Alpha", {}, false, {}},
        {"smb://server/share", {}, true, {}},
        {"", root, false, {}},
    };
    for (const Case& test : cases) {
        const PathBarTarget target = evaluatePathBarText(test.text, test.folder, home, {});
        EXPECT_EQ(target.valid, test.valid) << test.text.toStdString();
        EXPECT_EQ(target.resolvedPath, test.resolved) << test.text.toStdString();
    }
}
