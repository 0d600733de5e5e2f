/*
 * Feeds a table of argument lists to startFolderFromArguments, with /work as the folder that
 * relative paths start from, and compares each resulting path.
 */
#include "app/CommandLine.h"

#include <QDir>

#include <gtest/gtest.h>

TEST(CommandLine, startFolderIsTheFirstPlainArgumentMadeAbsolute)
{
    struct Case
    {
        QStringList arguments;
        QString expected;
    };
    const QString home = QDir::homePath();
    const Case cases[] = {
        {{"arvenzo"}, home},
        {{"arvenzo", "--verbose"}, home},
        {{"arvenzo", "/tmp/a/../b/"}, "/tmp/b"},
        {{"arvenzo", "sub/dir"}, "/work/sub/dir"},
        {{"arvenzo", "-x", "file:///srv/data%20set"}, "/srv/data set"},
        {{"arvenzo", "file:///x/%00y"}, home},
        {{"arvenzo", "file:///x/%00y", "/tmp"}, "/tmp"},
        {{"arvenzo", "../../../../.."}, "/"},
        {{"arvenzo", "/../../etc/.."}, "/"},
        {{"arvenzo", "file://host/share"}, home},
        {{"arvenzo", "file://localhost/srv"}, "/srv"},
        {{"arvenzo", "#"}, "/work/#"},
        {{"arvenzo", "file:///srv/%23"}, "/srv/#"},
        {{"arvenzo", "arvenzo:///srv/%23"}, "/srv/#"},
        {{"arvenzo", "arvenzo:///%23"}, home},
        {{"arvenzo", "arvenzoreveal:///srv/a.txt"}, "/srv"},
        {{"arvenzo", "arvenzo://evil.example.com/srv"}, home},
    };
    // EXPECT lets the remaining cases run after a mismatch.
    for (const Case& c : cases)
        EXPECT_EQ(startFolderFromArguments(c.arguments, "/work"), c.expected) << c.arguments.join(' ').toStdString();
}
