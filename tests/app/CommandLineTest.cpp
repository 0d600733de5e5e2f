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
    };
    for (const Case& c : cases)
        EXPECT_EQ(startFolderFromArguments(c.arguments, "/work"), c.expected) << c.arguments.join(' ').toStdString();
}
