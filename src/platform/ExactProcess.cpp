#include "platform/ExactProcess.h"

#include "platform/FileSystem.h"

#include <algorithm>
#include <deque>
#include <memory>
#include <vector>

#include <unistd.h>

extern char** environ;

namespace {

// Strings and pointer tables made before the fork: the child may only call what is safe there.
struct ExactProcessImage
{
    // A deque: what is added later never moves what the tables point to.
    std::deque<QByteArray> storage;
    std::vector<char*> argv;
    std::vector<char*> envp;
    QByteArray workingFolder;
    // Written to the standard error when the folder cannot be entered.
    QByteArray folderFailure;
    bool ownGroup = false;
};

char* keptString(ExactProcessImage& image, QByteArray bytes)
{
    image.storage.push_back(std::move(bytes));
    return image.storage.back().data();
}

} // namespace

void startExactProcess(QProcess& process, const ExactProcessStart& start)
{
    auto image = std::make_shared<ExactProcessImage>();
    image->workingFolder = start.workingFolder;
    image->folderFailure = "The folder " + start.workingFolder + " cannot be entered.\n";
    image->ownGroup = start.ownGroup;
    image->argv.push_back(keptString(*image, start.program));
    for (const QByteArray& argument : start.arguments)
        image->argv.push_back(keptString(*image, argument));
    image->argv.push_back(nullptr);
    std::vector<QByteArray> environment;
    for (char** line = environ; line && *line; ++line) {
        const QByteArray entry(*line);
        const bool replaced = std::any_of(start.variables.cbegin(), start.variables.cend(),
            [&](const auto& variable) { return entry.startsWith(variable.first + '='); });
        if (!replaced)
            environment.push_back(entry);
    }
    for (const auto& [name, value] : start.variables)
        environment.push_back(name + '=' + value);
    for (QByteArray& entry : environment)
        image->envp.push_back(keptString(*image, std::move(entry)));
    image->envp.push_back(nullptr);

    // QProcess has set up the channels when the modifier runs; exec here puts our bytes in place of
    // the ones it would have made.
    process.setProgram(decodedFileName(start.program));
    process.setArguments({});
    process.setChildProcessModifier([image] {
        if (image->ownGroup)
            ::setpgid(0, 0);
        if (!image->workingFolder.isEmpty() && ::chdir(image->workingFolder.constData()) != 0) {
            [[maybe_unused]] const auto written = ::write(
                STDERR_FILENO, image->folderFailure.constData(), size_t(image->folderFailure.size()));
            ::_exit(127);
        }
        ::execve(image->argv.front(), image->argv.data(), image->envp.data());
        ::_exit(127);
    });
    process.start();
}
