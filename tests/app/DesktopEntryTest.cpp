/*
 * Checks the installed-style desktop entry and D-Bus service files as text, and the entry also
 * with desktop-file-validate. The tests exist only when the build defines ARVENZO_DESKTOP_FOLDER;
 * without it the file compiles to nothing but its includes.
 */
#include <QFile>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

#ifdef ARVENZO_DESKTOP_FOLDER

namespace {

QString desktopFile(const char* name)
{
    // The macro must expand to a string literal, since it is joined with "/" at compile time.
    return QStringLiteral(ARVENZO_DESKTOP_FOLDER "/") + QLatin1String(name);
}

QString readAll(const QString& path)
{
    QFile file(path);
    // A file that cannot be opened reads as empty text, so the content checks that follow fail
    // instead of the helper.
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

TEST(DesktopEntry, passesTheValidator)
{
    QProcess validator;
    validator.start(QStringLiteral("desktop-file-validate"), {desktopFile("com.quenlith.arvenzo-pro.desktop")});
    // A missing program is caught here, apart from a validator that ran and rejected the entry.
    ASSERT_TRUE(validator.waitForStarted()) << "desktop-file-validate is missing (scripts/install-deps installs it)";
    ASSERT_TRUE(validator.waitForFinished(30000));
    EXPECT_EQ(validator.exitCode(), 0) << validator.readAllStandardOutput().toStdString()
                                       << validator.readAllStandardError().toStdString();
}

TEST(DesktopEntry, declaresFoldersSchemesAndTheNewWindowAction)
{
    const QString entry = readAll(desktopFile("com.quenlith.arvenzo-pro.desktop"));
    for (const char* line : {"MimeType=inode/directory;x-scheme-handler/arvenzo;x-scheme-handler/arvenzoreveal;",
             "Actions=new-window;", "[Desktop Action new-window]"})
        EXPECT_TRUE(entry.contains(QLatin1String(line))) << line;
    // The newlines at both ends pin the whole line, so the %U command and the --new-window command
    // cannot match each other's pattern. \S+ accepts any install path without spaces.
    EXPECT_TRUE(entry.contains(QRegularExpression(QStringLiteral("\nExec=\\S+/arvenzo %U\n"))));
    EXPECT_TRUE(entry.contains(QRegularExpression(QStringLiteral("\nExec=\\S+/arvenzo --new-window\n"))));
}

TEST(DesktopEntry, busFilesStartTheApplicationWithoutAWindow)
{
    // Each file is paired with the bus name it must claim; the second name differs from its file's
    // name.
    for (const auto& [file, name] : {std::pair {"com.quenlith.arvenzo-pro.service", "com.quenlith.arvenzo-pro"},
             std::pair {"com.quenlith.arvenzo-pro.FileManager1.service", "org.freedesktop.FileManager1"}}) {
        const QString text = readAll(desktopFile(file));
        EXPECT_TRUE(text.startsWith(QLatin1String("[D-BUS Service]\n"))) << file;
        EXPECT_TRUE(text.contains(QLatin1String("\nName=") + QLatin1String(name) + u'\n')) << file;
        EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("\nExec=\\S+/arvenzo --service\n")))) << file;
    }
}

#endif
