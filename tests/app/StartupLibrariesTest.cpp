#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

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
        "libimobiledevice", "libcanberra", "libQt6Multimedia"};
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

#endif
