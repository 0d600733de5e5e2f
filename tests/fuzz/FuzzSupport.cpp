/*
 * Prepares the process before the first input and gives the targets their input, file and checking
 * helpers. The sanitizers fetch their options through the hooks here, then LLVMFuzzerInitialize
 * redirects the XDG folders. The folder helper reads XDG_CACHE_HOME back, so it depends on that
 * step having run.
 */
#include "FuzzSupport.h"

#include "platform/FileSystem.h"

#include <QDir>
#include <QFile>

#include <cstdio>
#include <cstdlib>
#include <vector>
#include <fcntl.h>
#include <unistd.h>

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

// UBSan by default reports and carries on; halting turns a report into a failed run.
extern "C" const char* __ubsan_default_options()
{
    return "print_stacktrace=1:halt_on_error=1";
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    // libFuzzer reads its options after this returns.
    if (fuzzKeepsMemory && fuzzKeepsMemory()) {
        // Static, because libFuzzer still reads these pointers after the function has returned.
        static std::vector<char*> arguments;
        static char noLeakSearch[] = "-detect_leaks=0";
        arguments.assign(*argv, *argv + *argc);
        arguments.insert(arguments.begin() + 1, noLeakSearch);
        // The closing null is not counted: three arguments become four plus the null, so argc is
        // 4.
        arguments.push_back(nullptr);
        *argc = int(arguments.size()) - 1;
        *argv = arguments.data();
    }
    // Nothing a parser calls may reach the user's settings, data or Trash.
    const QString home = QStringLiteral(ARVENZO_FUZZ_HOME);
    // XDG_CONFIG_HOME, for example, points to the folder xdg_config_home under the fuzzing home.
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

// Empty input still yields one empty field, so callers may take first() unchecked; a trailing
// separator adds an empty last field.
QList<QByteArray> fuzzFields(const uint8_t* data, size_t size, char separator)
{
    return fuzzBytes(data, size).split(separator);
}

void fuzzCheck(bool holds, const char* what)
{
    if (holds)
        return;
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    // An abort is no exception, so a target's catch block can't swallow a failed check.
    std::abort();
}

QString fuzzFolder(const QString& purpose)
{
    // The process ID keeps fuzzers running in parallel out of each other's files.
    const QString folder = qEnvironmentVariable("XDG_CACHE_HOME") + u'/' + purpose + u'-'
        + QString::number(::getpid());
    QDir(folder).removeRecursively();
    fuzzCheck(QDir().mkpath(folder), "the fuzzing folder can be made");
    return folder;
}

void fuzzWriteFile(const QString& path, const QByteArray& bytes)
{
    fuzzCheck(QDir().mkpath(path.left(path.lastIndexOf(u'/'))), "a file's folder can be made");
    const FileDescriptor file(
        ::open(encodedFileName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    fuzzCheck(file.isValid(), "the input can be written to a file");
    const ssize_t written = ::write(file.get(), bytes.constData(), size_t(bytes.size()));
    // A short write also ends the run, so no target parses a truncated input.
    fuzzCheck(written == ssize_t(bytes.size()), "the input is written whole");
}

QString fuzzFileName(const QByteArray& raw, const QString& fallback)
{
    QString name;
    for (const char c : raw) {
        if (name.size() == 40)
            break;
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-'
            || c == '_')
            name += QLatin1Char(c);
    }
    // Tested after filtering, since dropping characters can create these names: "./." is reduced
    // to ".." and gets the fallback.
    return name.isEmpty() || name == u"." || name == u".." ? fallback : name;
}
