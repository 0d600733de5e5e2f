// The command line of "arvenzo" and of the program it starts; the arguments are NUL-separated here.
#include "FuzzSupport.h"

#include "app/AppRequests.h"
#include "app/CommandLine.h"

#include <QDir>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QStringList arguments {QStringLiteral("arvenzo")};
    // Empty input still adds one empty argument after the program name.
    for (const QByteArray& field : fuzzFields(data, size, '\0'))
        arguments << QString::fromUtf8(field);
    // A fixed directory, so the result does not depend on where the fuzzer was started.
    const QString workingDirectory = QStringLiteral("/work/place");
    const CommandLineRequests requests = parseCommandLine(arguments, workingDirectory);
    // Any one of the four outcomes is enough; only a silent, empty result fails.
    fuzzCheck(!requests.requests.isEmpty() || requests.startedByBus || requests.showHelp
            || !requests.error.isEmpty(),
        "a command line asks for something or says what is wrong");
    const QString folder = startFolderFromArguments(arguments, workingDirectory);
    fuzzCheck(folder.startsWith(u'/') && !folder.contains(QChar(0)), "the start folder is an absolute path");
    // Compares whole path pieces, so a folder called "a..b" passes while "/work/../etc" fails.
    fuzzCheck(!folder.split(u'/').contains(QStringLiteral("..")), "the start folder does not climb");
    return 0;
}
