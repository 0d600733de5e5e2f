/*
 * Runs file operations against a mounted share and checks what arrives. Operations are given paths
 * under `mounted`, while the tests prepare and inspect files directly under `onServer`, the same
 * share seen from the server, so a wrong view through the mount cannot hide a wrong result. The
 * fixture sends diagnostics to a log in a temporary folder, which lets a test count the lines an
 * operation wrote. Commands run through runCounting(), which spins the event loop until the
 * operation finishes; New Folder is awaited by its effect instead.
 */
#include "SambaShares.h"
#include "model/operations/FileOperation.h"
#include "model/operations/ProgressCenter.h"
#include "model/prefs/States.h"
#include "platform/Diagnostics.h"
#include "platform/FileSystem.h"
#include "support/TempDir.h"
#include "support/TestArchives.h"
#include "support/TestUtils.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QObject>
#include <QTimer>

#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

// The writable guest share as a user mounts it (through gvfs), and its folder on the server.
class ShareWrites : public PublicShare
{
protected:
    void SetUp() override
    {
        PublicShare::SetUp();
        // A fatal assertion in the base SetUp() ends that function alone, so without this check
        // the fixture would carry on with a share that was never set up.
        if (HasFatalFailure())
            return;
        writeDiagnosticsTo(diagnostics.filePath("diagnostics.log"));
    }
    // Runs while the fixture's temporary folders still exist: the log's path is given up here,
    // before the members, and the log's folder with them, are destroyed.
    void TearDown() override { writeDiagnosticsTo(QString()); }

    // Runs the operation's command to its end, counting the error questions it asked (each skipped).
    int runCounting(const std::function<void(FileOperation&)>& command)
    {
        auto operation = FileOperation::create(&window);
        int questions = 0;
        bool finished = false;
        // Owner of both connections and of the queued answers. It is declared after the locals the
        // handlers capture by reference, so it is destroyed first and no late signal can reach a
        // counter or flag that is gone.
        QObject context;
        QObject::connect(operation.get(), &FileOperation::finished, &context, [&] { finished = true; });
        QObject::connect(&operation->operationProgress(), &OperationProgress::changed, &context, [&] {
            if (operation->operationProgress().noAccess()) {
                ++questions;
                // The answer is queued for the next turn of the event loop, so the operation is
                // not called back from inside its own changed signal. The lambda holds its own
                // copy of the operation pointer until then.
                QTimer::singleShot(
                    0, &context, [operation] { operation->answerError(FileOperation::ErrorAnswer::skip); });
            }
        });
        command(*operation);
        EXPECT_TRUE(waitUntil([&] { return finished; }, 60s));
        spinEventLoop(50ms);
        return questions;
    }

    QStringList diagnosticLines() const
    {
        return QString::fromUtf8(fileContents(diagnostics.filePath("diagnostics.log")))
            .split(u'\n', Qt::SkipEmptyParts);
    }

    // Gives the permission and special bits without the file type, for example 0100644 & 07777 =
    // 0644. A symbolic link is not followed, and since the struct starts zeroed a failed lstat
    // gives 0.
    static mode_t modeOf(const QString& path)
    {
        struct stat info
        {
        };
        ::lstat(encodedFileName(path).constData(), &info);
        return info.st_mode & 07777;
    }

    TempDir local;
    TempDir diagnostics;
    States window;
    const QString onServer = publicOnServer();
};

// Copies and moves onto a share keep its bytes and leave what the share cannot keep (mode, owner,
// times, user attributes), as cp does without --preserve; the log says so once per operation.
TEST_F(ShareWrites, itemsArriveOnAShareThatKeepsNoModesOrAttributes)
{
    const QString report = local.write("report.txt", "quarterly figures");
    ::chmod(encodedFileName(report).constData(), 0640);
    ::setxattr(encodedFileName(report).constData(), "user.xdg.comment", "draft", 5, 0);
    local.write("tree/inner/deep.txt", QByteArray(3 << 20, 'd'));
    local.write("tree/small.txt", "small");
    local.write("moving.txt", "on its way");

    EXPECT_EQ(runCounting([&](FileOperation& operation) {
        operation.copy({{localFileURL(report), localFileURL(mounted + "/report.txt")},
            {localFileURL(local.filePath("tree")), localFileURL(mounted + "/tree")}});
    }),
        0)
        << diagnosticLines().join(u'\n').toStdString();
    EXPECT_EQ(fileContents(onServer + "/report.txt"), "quarterly figures");
    EXPECT_EQ(fileContents(onServer + "/tree/small.txt"), "small");
    EXPECT_EQ(fileContents(onServer + "/tree/inner/deep.txt").size(), 3 << 20);
    EXPECT_EQ(fileContents(mounted + "/report.txt"), "quarterly figures");
    EXPECT_EQ(QDir(onServer).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name),
        (QStringList {"report.txt", "tree"}))
        << "no staging name stays behind";
    // The log is read before the later operations can add to it. The one copy brought three files
    // and two folders, so a single line shows that the notice is given per operation and not per
    // item.
    const QStringList notKept = diagnosticLines().filter("does not keep");
    EXPECT_EQ(notKept.size(), 1) << diagnosticLines().join(u'\n').toStdString();

    // A move across volumes removes the source once the copy is there.
    EXPECT_EQ(runCounting([&](FileOperation& operation) {
        operation.move({{localFileURL(local.filePath("moving.txt")), localFileURL(mounted + "/moving.txt")}});
    }),
        0);
    EXPECT_EQ(fileContents(onServer + "/moving.txt"), "on its way");
    EXPECT_FALSE(QFile::exists(local.filePath("moving.txt")));

    EXPECT_EQ(runCounting([&](FileOperation& operation) {
        operation.duplicate({localFileURL(mounted + "/report.txt")});
    }),
        0);
    EXPECT_EQ(fileContents(onServer + "/report copy.txt"), "quarterly figures");

    // New Folder finishes on the interface thread without an operation's end.
    auto folder = FileOperation::create(&window);
    folder->createFolderAtPath(mounted + "/New Folder");
    EXPECT_TRUE(waitUntil([&] { return QFileInfo(onServer + "/New Folder").isDir(); }, 30s));

    const QString archive = local.filePath("bundle.zip");
    writeTestZip(archive, {{"a.txt", "alpha", false, false}, {"sub/b.txt", "bravo", false, false}});
    // Put straight into the server's folder, so the extraction meets an archive that already lies
    // on the share and both reads and writes through the mount.
    QFile::copy(archive, onServer + "/bundle.zip");
    EXPECT_EQ(runCounting([&](FileOperation& operation) {
        operation.extractArchive(localFileURL(mounted + "/bundle.zip"), mounted);
    }),
        0)
        << diagnosticLines().join(u'\n').toStdString();
    EXPECT_TRUE(waitUntil([&] { return fileContents(onServer + "/bundle/sub/b.txt") == "bravo"; }, 30s))
        << QDir(onServer).entryList().join(u' ').toStdString();
    EXPECT_EQ(fileContents(onServer + "/bundle/a.txt"), "alpha");
}

// A share's files arrive with the mode a new file of the user gets, not the one the share makes up.
TEST_F(ShareWrites, itemsFromAShareGetTheUsualModesForTheUmask)
{
    QDir().mkpath(onServer + "/folder/inner");
    QFile notes(onServer + "/from-server.txt");
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    notes.write("from the server");
    notes.close();
    QFile inner(onServer + "/folder/inner/deeper.txt");
    ASSERT_TRUE(inner.open(QIODevice::WriteOnly));
    inner.write("deeper");
    inner.close();
    for (const char* path : {"/from-server.txt", "/folder/inner/deeper.txt"})
        ::chmod(encodedFileName(onServer + path).constData(), 0644);
    // gvfs gives its own user's bits alone, whatever the server keeps.
    ASSERT_EQ(modeOf(mounted + "/from-server.txt") & 077, 0u);

    const mode_t mask = processUmask().value_or(022);
    const QString target = local.mkdir("arrived");
    EXPECT_EQ(runCounting([&](FileOperation& operation) {
        operation.copy(
            {{localFileURL(mounted + "/from-server.txt"), localFileURL(target + "/from-server.txt")},
                {localFileURL(mounted + "/folder"), localFileURL(target + "/folder")}});
    }),
        0);
    EXPECT_EQ(fileContents(target + "/from-server.txt"), "from the server");
    EXPECT_EQ(fileContents(target + "/folder/inner/deeper.txt"), "deeper");
    const struct
    {
        const char* path;
        mode_t mode;
    } cases[] = {
        {"/from-server.txt", 0666},
        {"/folder", 0777},
        {"/folder/inner", 0777},
        {"/folder/inner/deeper.txt", 0666},
    };
    // With a mask of 022 a file is expected at 0666 & ~022 = 0644 and a folder at 0777 & ~022 =
    // 0755. A copy that carried over the mount's bits would have none for group and others and
    // fail here.
    for (const auto& c : cases)
        EXPECT_EQ(modeOf(target + c.path), c.mode & ~mask) << c.path;
}

} // namespace
