#include "platform/Diagnostics.h"

#include "platform/FileSystem.h"
#include "support/TempDir.h"

#include <QFile>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray logText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// Once the program names its log, developers' lines go there and not to the terminal; an overgrown
// log is moved aside first, and what is no regular file is refused.
TEST(Diagnostics, linesGoToTheNamedLogWhichStaysSmallAndPrivate)
{
    TempDir dir;
    const QString fifo = dir.filePath(QStringLiteral("fifo.log"));
    ASSERT_EQ(::mkfifo(encodedFileName(fifo).constData(), 0600), 0);
    EXPECT_FALSE(writeDiagnosticsTo(fifo));
    EXPECT_FALSE(writeDiagnosticsTo(dir.filePath(QStringLiteral("missing/deeper/x.log"))));

    const QString log = dir.filePath(QStringLiteral("state/diagnostics.log"));
    dir.write(QStringLiteral("state/diagnostics.log"), QByteArray(1024 * 1024 + 1, 'o'));
    ASSERT_TRUE(writeDiagnosticsTo(log));
    testing::internal::CaptureStdout();
    writeDiagnostic(QStringLiteral("Type.method: what happened"));
    writeDiagnostic(QStringLiteral("Type.other: é"));
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(logText(log), "Type.method: what happened\nType.other: é\n");
    EXPECT_TRUE(printed.empty()) << printed;
    EXPECT_EQ(logText(log + QStringLiteral(".1")).size(), 1024 * 1024 + 1);
    struct stat st
    {
    };
    ASSERT_EQ(::stat(encodedFileName(log).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // Without a log, lines are on standard output again, as the other tests read them.
    ASSERT_TRUE(writeDiagnosticsTo(QString()));
    testing::internal::CaptureStdout();
    writeDiagnostic(QStringLiteral("Type.third: back"));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Type.third: back\n");
    EXPECT_EQ(logText(log), "Type.method: what happened\nType.other: é\n");
}
