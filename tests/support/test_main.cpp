#include <QApplication>
#include <QDir>

#include <cstdlib>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

// Sanitizer settings live in the program so they hold however it is started (ctest, by hand, a
// debugger).
extern "C" const char* __asan_default_options()
{
    return "detect_leaks=1:abort_on_error=0:strict_string_checks=1";
}

extern "C" const char* __lsan_default_options()
{
    return "suppressions=" ARVENZO_LSAN_SUPPRESSIONS ":print_suppressions=0";
}

extern "C" const char* __ubsan_default_options()
{
    return "print_stacktrace=1:halt_on_error=1";
}

namespace {

// Tests never touch the user's own settings, caches or Trash. Test programs run in parallel and
// several write settings (the home folder, sidebar switches), store and release thumbnails or move
// items to the Trash, so each process gets a settings folder, a cache folder and a data folder (with
// its Trash) of its own; child processes it starts inherit them.
QStringList setUpTestHome()
{
    const QString home = QStringLiteral(ARVENZO_TEST_HOME);
    const QString process = QStringLiteral("/process-") + QString::number(::getpid());
    const QString settings = home + QStringLiteral("/config") + process;
    const QString cache = home + QStringLiteral("/cache") + process;
    const QString data = home + QStringLiteral("/data") + process;
    for (const QString& folder : {settings, cache, data})
        QDir(folder).removeRecursively();
    const QString runtime = home + QStringLiteral("/runtime");
    for (const QString& folder : {settings, cache, data, runtime})
        QDir().mkpath(folder);
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    ::setenv("XDG_CONFIG_HOME", QFile::encodeName(settings).constData(), 1);
    ::setenv("XDG_CACHE_HOME", QFile::encodeName(cache).constData(), 1);
    ::setenv("XDG_DATA_HOME", QFile::encodeName(data).constData(), 1);
    ::setenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime).constData(), 1);
    return {settings, cache, data};
}

} // namespace

// Tests run on the main thread of a real QApplication, so the main queue and widgets work.
int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // A desktop's platform theme (gtk3, qt6ct) swaps Qt's dialogs for native ones no test can drive,
    // and its style or a style override changes every palette and metric the widget tests compare:
    // the tests meet Qt's own, and those about light and dark set their palettes themselves.
    qunsetenv("QT_QPA_PLATFORMTHEME");
    qunsetenv("QT_STYLE_OVERRIDE");
    const QStringList ownFolders = setUpTestHome();
    int result = 0;
    {
        QApplication app(argc, argv);
        ::testing::InitGoogleMock(&argc, argv);
        result = RUN_ALL_TESTS();
    }
    for (const QString& folder : ownFolders)
        QDir(folder).removeRecursively();
    return result;
}
