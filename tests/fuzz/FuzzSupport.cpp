#include "FuzzSupport.h"

#include <QDir>
#include <QFile>

#include <cstdio>
#include <cstdlib>

extern "C" const char* __asan_default_options()
{
    // The parsers are linked twice, here with coverage and in the libraries: the copies in the
    // program take precedence, which is what ODR checking would report.
    return "detect_leaks=1:strict_string_checks=1:detect_odr_violation=0";
}

extern "C" const char* __lsan_default_options()
{
    return "suppressions=" ARVENZO_LSAN_SUPPRESSIONS ":print_suppressions=0";
}

extern "C" const char* __ubsan_default_options()
{
    return "print_stacktrace=1:halt_on_error=1";
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Nothing a parser calls may reach the user's settings, data or Trash.
    const QString home = QStringLiteral(ARVENZO_FUZZ_HOME);
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME"}) {
        const QString folder = home + QLatin1Char('/') + QString::fromLatin1(name).toLower();
        QDir().mkpath(folder);
        ::setenv(name, QFile::encodeName(folder).constData(), 1);
    }
    // Dates in the records are local time; one zone keeps runs repeatable.
    ::setenv("TZ", "UTC", 1);
    return 0;
}

QByteArray fuzzBytes(const uint8_t* data, size_t size)
{
    return QByteArray(reinterpret_cast<const char*>(data), qsizetype(size));
}

QList<QByteArray> fuzzFields(const uint8_t* data, size_t size, char separator)
{
    return fuzzBytes(data, size).split(separator);
}

void fuzzCheck(bool holds, const char* what)
{
    if (holds)
        return;
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
}
