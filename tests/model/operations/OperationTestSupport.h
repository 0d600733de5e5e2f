#pragma once

#include "model/operations/FileOperation.h"
#include "model/operations/ProgressCenter.h"
#include "model/prefs/States.h"
#include "platform/FileSystem.h"
#include "support/TestUtils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QObject>
#include <QTimer>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <memory>

// What the file operation tests share: small readers of the file system and a runner that drives an
// operation to its end, answering its questions the way the test says.
namespace opstest {

inline QByteArray readAll(const QString& path)
{
    return fileContents(path);
}

inline bool exists(const QString& path)
{
    return pathExists(path);
}

inline QStringList entriesOf(const QString& folder)
{
    return QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

inline QUrl url(const QString& path)
{
    return localFileURL(path);
}

// Every item below `root` by its relative path: "dir", "link:" and the link's text, or the file's
// contents. Links are read, never followed.
inline QMap<QString, QByteArray> itemsBelow(const QString& root)
{
    QMap<QString, QByteArray> tree;
    std::function<void(const QString&)> walk = [&](const QString& relative) {
        for (const QString& name : entriesOf(relative.isEmpty() ? root : root + u'/' + relative)) {
            const QString item = relative.isEmpty() ? name : relative + u'/' + name;
            const QFileInfo info(root + u'/' + item);
            if (info.isSymLink()) {
                char target[4096];
                const ssize_t length
                    = ::readlink(QFile::encodeName(info.filePath()).constData(), target, sizeof target);
                tree[item] = "link:" + QByteArray(target, int(std::max<ssize_t>(length, 0)));
            } else if (info.isDir()) {
                tree[item] = "dir";
                walk(item);
            } else {
                tree[item] = readAll(info.filePath());
            }
        }
    };
    walk(QString());
    return tree;
}

// Answers the operation's questions as a user would, and counts them.
struct Answerer
{
    std::function<void(FileOperation&)> file = [](FileOperation& operation) {
        operation.answerFileConflict(FileOperation::FileAnswer::skip, false);
    };
    std::function<void(FileOperation&)> folder = [](FileOperation& operation) {
        operation.answerDirConflict(FileOperation::DirAnswer::skip, false);
    };
    std::function<void(FileOperation&)> error
        = [](FileOperation& operation) { operation.answerError(FileOperation::ErrorAnswer::skip); };
    int fileQuestions = 0;
    int folderQuestions = 0;
    int errorQuestions = 0;
};

// Answers the operation's questions as `answers` says while `context` lives: each question once,
// when its flag rises, from the event loop. Every run is an operation's.
inline void answerQuestions(const std::shared_ptr<OperationRun>& run, Answerer& answers, QObject& context)
{
    const std::shared_ptr<FileOperation> operation = std::static_pointer_cast<FileOperation>(run);
    struct Raised
    {
        bool file = false, folder = false, error = false;
    };
    auto raised = std::make_shared<Raised>();
    QObject::connect(&operation->operationProgress(), &OperationProgress::changed, &context,
        [&answers, &context, operation, raised] {
            OperationProgress& progress = operation->operationProgress();
            const auto rise
                = [&](bool now, bool& before, int& count, const std::function<void(FileOperation&)>& answer) {
                      if (now && !before) {
                          ++count;
                          QTimer::singleShot(0, &context, [operation, answer] { answer(*operation); });
                      }
                      before = now;
                  };
            rise(progress.fileExists(), raised->file, answers.fileQuestions, answers.file);
            rise(progress.dirExists(), raised->folder, answers.folderQuestions, answers.folder);
            rise(progress.noAccess(), raised->error, answers.errorQuestions, answers.error);
        });
}

// Starts the operation and runs the event loop until it has finished and its results are selected,
// answering its questions.
inline bool runToEnd(
    const std::shared_ptr<FileOperation>& operation, const std::function<void()>& start, Answerer& answers)
{
    bool finished = false;
    QObject context;
    QObject::connect(operation.get(), &FileOperation::finished, &context, [&] { finished = true; });
    answerQuestions(operation, answers, context);
    start();
    const bool ended = waitUntil([&] { return finished; }, std::chrono::seconds(60));
    // The selection is handed over on the main queue after the end.
    spinEventLoop(std::chrono::milliseconds(20));
    return ended;
}

// Undo (or redo) on the window's stack, until `done` holds and no operation shows progress.
inline bool undoStepAndWait(States& window, bool redo, const std::function<bool()>& done)
{
    using namespace std::chrono_literals;
    // The step is ready once the operation that registered it has ended.
    if (!waitUntil([&] { return redo ? window.undoManager.canRedo() : window.undoManager.canUndo(); }, 30s))
        return false;
    if (redo)
        window.undoManager.redo();
    else
        window.undoManager.undo();
    const bool ok = waitUntil([&] { return done() && ProgressCenter::shared().entries().isEmpty(); }, 30s);
    spinEventLoop(50ms);
    return ok;
}

} // namespace opstest
