#include "SessionBus.h"
#include "platform/FileSystem.h"
#include "support/TempDir.h"
#include "support/TestArchives.h"
#include "support/TestUtils.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <sys/stat.h>

#if defined(ARVENZO_BINARY) && defined(ARVENZO_APP_BINARY) && defined(ARVENZO_FORWARD_BINARY)

namespace {

// The shared libraries a program loads before its main runs, by file name.
QStringList loadedLibraries(const QString& program)
{
    QProcess ldd;
    ldd.start(QStringLiteral("ldd"), {program});
    if (!ldd.waitForFinished(30000) || ldd.exitCode() != 0)
        return {};
    QStringList names;
    static const QRegularExpression name(QStringLiteral(R"(^\s*(\S+))"), QRegularExpression::MultilineOption);
    for (auto match = name.globalMatch(QString::fromUtf8(ldd.readAllStandardOutput())); match.hasNext();)
        names << match.next().captured(1).section(QLatin1Char('/'), -1);
    return names;
}

bool loadsAnyOf(const QStringList& libraries, const QStringList& prefixes, QString& found)
{
    for (const QString& library : libraries) {
        for (const QString& prefix : prefixes) {
            if (library.startsWith(prefix)) {
                found = library;
                return true;
            }
        }
    }
    return false;
}

// The shared libraries mapped into the running process `pid`, by file name.
QStringList mappedLibraries(qint64 pid)
{
    QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
    if (!maps.open(QIODevice::ReadOnly))
        return {};
    QStringList names;
    static const QRegularExpression name(
        QStringLiteral(R"(/([^/\s]+\.so[^/\s]*)$)"), QRegularExpression::MultilineOption);
    for (auto match = name.globalMatch(QString::fromUtf8(maps.readAll())); match.hasNext();)
        names << match.next().captured(1);
    names.removeDuplicates();
    return names;
}

} // namespace

// Every start pays for what its program loads: the command every start runs loads no Qt at all, the
// program that hands a start to the running instance no interface library, and the program itself
// none of the libraries that only some files need (they are modules, loaded on first use).
TEST(StartupLibraries, startsLoadOnlyWhatEveryStartNeeds)
{
    struct Case
    {
        QString program;
        QString needed; // a library it does load, so that an empty answer cannot pass
        QStringList forbidden;
    };
    const QStringList largeLibraries {"libavformat", "libavcodec", "libswscale", "libpoppler",
        "libimobiledevice", "libcanberra", "libQt6Multimedia", "libarchive", "libzip", "libexiv2", "libtag",
        "liblcms2", "libavahi", "libgif", "libopenjp2", "libgio-2.0", "libgobject-2.0", "libQt6Network", "libgssapi_krb5"};
    for (const Case& c : {
             Case {ARVENZO_BINARY, "libc", QStringList {"libQt6"} + largeLibraries},
             Case {ARVENZO_FORWARD_BINARY, "libQt6DBus",
                 QStringList {"libQt6Gui", "libQt6Widgets"} + largeLibraries},
             Case {ARVENZO_APP_BINARY, "libQt6Widgets", largeLibraries},
         }) {
        const QStringList libraries = loadedLibraries(c.program);
        EXPECT_TRUE(libraries.contains(c.needed + QStringLiteral(".so.6")))
            << c.program.toStdString() << " loads " << libraries.join(u' ').toStdString();
        QString found;
        EXPECT_FALSE(loadsAnyOf(libraries, c.forbidden, found))
            << c.program.toStdString() << " loads " << found.toStdString();
    }
}

// The archive libraries are loaded by the first archive opened, not by a start on a folder that
// holds archives (nor are the metadata and share browsing libraries); once loaded they read the
// archive the window then shows.
TEST(StartupLibraries, archiveLibrariesAreLoadedWhenAnArchiveIsFirstOpened)
{
    SessionBus bus;
    ASSERT_TRUE(bus.isRunning());
    TempDir dir;
    const QString folder = dir.mkdir(QStringLiteral("Downloads"));
    const QString zip = folder + QStringLiteral("/photos.zip");
    writeTestZip(zip, {{"a.txt", "zip"}});
    const QString tarGz = folder + QStringLiteral("/sources.tar.gz");
    writeTestArchive(tarGz, ARCHIVE_FORMAT_TAR_PAX_RESTRICTED, ARCHIVE_FILTER_GZIP, {{"b.txt", "tar"}});

    QProcessEnvironment env = bus.environment();
    env.insert("XDG_CONFIG_HOME", dir.mkdir("config"));
    env.insert("XDG_DATA_HOME", dir.mkdir("data"));
    env.insert("XDG_CACHE_HOME", dir.mkdir("cache"));
    env.insert("HOME", dir.mkdir("home"));
    const QString runtime = dir.mkdir("run");
    ::chmod(encodedFileName(runtime).constData(), 0700);
    env.insert("XDG_RUNTIME_DIR", runtime);
    env.insert("ARVENZO_REPORT_WINDOWS", "1");
    QProcess running;
    running.setProcessEnvironment(env);
    running.start(ARVENZO_BINARY, {folder});
    QString output;
    const auto shown = [&](const QString& path) {
        return waitUntil(
            [&] {
                output += QString::fromUtf8(running.readAllStandardOutput());
                return output.contains(QStringLiteral(" ") + path + QStringLiteral("\n"));
            },
            std::chrono::seconds(30));
    };
    ASSERT_TRUE(shown(folder)) << output.toStdString() << running.readAllStandardError().toStdString();
    QString found;
    const QStringList atStart = mappedLibraries(running.processId());
    EXPECT_TRUE(loadsAnyOf(atStart, {"libQt6Widgets"}, found)) << atStart.join(u' ').toStdString();
    EXPECT_FALSE(loadsAnyOf(atStart, {"libarchive", "libzip", "libexiv2", "libtag", "libavahi"}, found))
        << found.toStdString();

    struct Case
    {
        QString archive;
        QString library;
    };
    for (const Case& c : {Case {zip, "libzip"}, Case {tarGz, "libarchive"}}) {
        QProcess later;
        later.setProcessEnvironment(env);
        later.start(ARVENZO_BINARY, {"--open", c.archive});
        ASSERT_TRUE(later.waitForFinished(30000));
        EXPECT_EQ(later.exitCode(), 0) << later.readAllStandardError().toStdString();
        // "window-shown", not "window-failed": the archive was read.
        EXPECT_TRUE(shown(c.archive)) << output.toStdString();
        EXPECT_FALSE(output.contains(QStringLiteral("window-failed"))) << output.toStdString();
        EXPECT_TRUE(loadsAnyOf(mappedLibraries(running.processId()), {c.library}, found))
            << c.library.toStdString();
    }
    running.terminate();
    EXPECT_TRUE(running.waitForFinished(10000));
}

#endif
