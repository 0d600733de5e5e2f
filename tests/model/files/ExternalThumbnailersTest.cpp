/*
 * Tests thumbnailers described by desktop entry files, using small shell scripts as the programs.
 * It covers parsing such an entry, then the path from an installed entry through the program's run
 * to the item's thumbnail, the shared cache and the info panel, and last the time limit for a
 * program that hangs. The scripts copy one prepared picture and write down their arguments or
 * process ids, which the tests read back as evidence.
 */
#include "model/files/ExternalThumbnailers.h"

#include "model/files/FileItem.h"
#include "model/files/FileList.h"
#include "model/files/SharedThumbnails.h"
#include "model/info/PreviewPictures.h"
#include "platform/FileSystem.h"
#include "support/TempDir.h"
#include "support/TestUtils.h"

#include <QFile>
#include <QImage>

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <thread>

namespace {

// Sets an environment variable for one test and puts it back.
class ScopedVariable
{
public:
    ScopedVariable(const char* name, const QByteArray& value)
        : m_name(name)
        , m_had(qEnvironmentVariableIsSet(name))
        , m_before(qgetenv(name))
    {
        // The members above have already saved the old state when this runs, so the value put back
        // is the one from before the test.
        qputenv(name, value);
    }
    ~ScopedVariable()
    {
        // qgetenv gives an empty array both for an unset and for an empty variable, so the
        // separate flag decides between restoring and unsetting.
        if (m_had)
            qputenv(m_name, m_before);
        else
            qunsetenv(m_name);
    }

private:
    // The pointer is kept without copying the text, so the name must outlive this object, as a
    // string literal does.
    const char* m_name;
    bool m_had;
    QByteArray m_before;
};

QString executable(const TempDir& dir, const QString& name, const QByteArray& script)
{
    const QString path = dir.write(name, "#!/bin/sh\n" + script);
    // The owner's execute bit is added to the existing permissions, because a script without it
    // cannot be started directly.
    QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::ExeOwner);
    return path;
}

QString greenPicture(const TempDir& dir)
{
    // The 2:1 shape makes the expected sizes easy to follow: 256x128 in the shared cache, 128x64
    // at size 128.
    QImage image(400, 200, QImage::Format_RGB32);
    image.fill(QColor(30, 200, 30));
    const QString path = dir.filePath("green.png");
    EXPECT_TRUE(image.save(path, "PNG"));
    return path;
}

TEST(ExternalThumbnailers, thumbnailerFilesAreReadAsTheDesktopWritesThem)
{
    const struct
    {
        const char* name;
        QByteArray contents;
        // An empty command marks an entry that must be rejected as a whole.
        QList<QByteArray> command;
        QStringList types;
    } cases[] = {
        {"gdk-pixbuf",
            "[Thumbnailer Entry]\nTryExec=/bin/sh\nExec=/usr/bin/gdk-pixbuf-thumbnailer -s %s %u %o\n"
            "MimeType=image/png;image/jpeg;\n",
            {"/usr/bin/gdk-pixbuf-thumbnailer", "-s", "%s", "%u", "%o"},
            {QStringLiteral("image/png"), QStringLiteral("image/jpeg")}},
        {"quoted, escaped, other groups skipped",
            "# comment\n[Other]\nExec=wrong\n[Thumbnailer Entry]\nExec=sh -c \"echo \\\\\"a b\\\\\" $1\" x "
            "%i\\s%o\n"
            "MimeType=font/ttf\n",
            {"sh", "-c", "echo \"a b\" $1", "x", "%i", "%o"}, {QStringLiteral("font/ttf")}},
        {"missing TryExec",
            "[Thumbnailer Entry]\nTryExec=/nonexistent/thumbnailer\nExec=a %i\nMimeType=a/b;\n", {}, {}},
        {"open quote", "[Thumbnailer Entry]\nExec=a \"%i\nMimeType=a/b;\n", {}, {}},
        {"no types", "[Thumbnailer Entry]\nExec=a %i\n", {}, {}},
        {"no group", "Exec=a %i\nMimeType=a/b;\n", {}, {}},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        const auto parsed = ExternalThumbnailers::parse(QStringLiteral("x.thumbnailer"), entry.contents);
        ASSERT_EQ(parsed.has_value(), !entry.command.isEmpty());
        if (!parsed)
            continue;
        EXPECT_EQ(parsed->command, entry.command);
        EXPECT_EQ(parsed->mimeTypes, entry.types);
    }
}

// A type our makers do not picture (a font) gets the picture of a thumbnailer installed in a data
// folder, run with the file's own bytes, and the picture goes to the shared cache for everyone.
TEST(ExternalThumbnailers, anInstalledThumbnailerPicturesATypeOursDoNot)
{
    TempDir dir;
    const QString green = greenPicture(dir);
    const QString arguments = dir.filePath("arguments");
    // The script writes its arguments one per line and then copies the picture to its second
    // argument, which is where the Exec line below places %o.
    const QString script = executable(dir, QStringLiteral("thumbnail-font"),
        "printf '%s\\n' \"$@\" > '" + arguments.toUtf8() + "'\ncp '" + green.toUtf8() + "' \"$2\"\n");
    const TempDir data;
    data.write("thumbnailers/test-font.thumbnailer",
        "[Thumbnailer Entry]\nTryExec=" + script.toUtf8() + "\nExec=" + script.toUtf8()
            + " %i %o %s %u\nMimeType=application/x-font-ttf;font/ttf;\n");
    // Ours comes before whatever the desktop installed; the desktop's folders stay for the type
    // database and the icons, which are read once per process.
    const QByteArray desktop = qgetenv("XDG_DATA_DIRS");
    // An unset or empty XDG_DATA_DIRS stands for the two default folders, so they are written out
    // here; setting the variable to the test folder alone would drop them.
    const ScopedVariable dataDirs("XDG_DATA_DIRS",
        data.path().toUtf8() + ':' + (desktop.isEmpty() ? QByteArray("/usr/local/share:/usr/share") : desktop));

    // The name joins a valid two-byte letter with 0xFF, which cannot occur in UTF-8, and with
    // characters that need escaping in a URI. It has no line break, since the arguments are split
    // by lines below.
    const QByteArray name = "f\xc3\xb6nt [1];\xff.ttf";
    const QString path = dir.write(decodedFileName(name), QByteArray(2048, '\x01'));

    auto list = std::make_shared<FileList>();
    FileItem::Options options;
    options.parent = list;
    const FileItemPtr item = FileItem::fromLocalUrl(localFileURL(path), options);
    list->data.append(item);
    runOffMainThread([&] { item->loadThumbnail(96, true, false, true, 0); });
    // The load ran on another thread, so the test waits for the thumbnail to reach the item
    // instead of reading it at once.
    ASSERT_TRUE(waitUntil([&] { return item->thumbnail(96).has_value(); }));
    EXPECT_EQ(item->thumbnail(96)->size(), QSize(192, 96));
    EXPECT_NEAR(item->thumbnail(96)->pixelColor(20, 20).green(), 200, 30);

    // %i %o %s %u, each the bytes of its own.
    const QList<QByteArray> received = fileContents(arguments).split('\n');
    // Four arguments, each ended by a line break, split into five parts, the last of them empty.
    ASSERT_EQ(received.size(), 5);
    EXPECT_EQ(received[0], encodedFileName(path));
    EXPECT_TRUE(received[1].endsWith(".png"));
    EXPECT_EQ(received[2], "256");
    EXPECT_EQ(received[3], SharedThumbnails::uriOf(path));
    EXPECT_TRUE(SharedThumbnails::uriOf(path).endsWith("f%C3%B6nt%20%5B1%5D%3B%FF.ttf"));
    const QImage shared(*SharedThumbnails::shared().filePath(path, 256));
    ASSERT_FALSE(shared.isNull());
    // The script delivered 400x200, so the cached picture was scaled down until its longer side
    // met the 256 that was asked for.
    EXPECT_EQ(shared.size(), QSize(256, 128));
    EXPECT_EQ(shared.text(QStringLiteral("Thumb::URI")), QString::fromLatin1(SharedThumbnails::uriOf(path)));

    // The info panel's picture of another font comes from it too, at the panel's size.
    const QString other = dir.write(QStringLiteral("other.ttf"), QByteArray(2048, '\x02'));
    PreviewPicture preview;
    runOffMainThread(
        [&] { preview = PreviewPictures::loadPreviewImage(2.0, PreviewSubject::ofLocalFile(other)); });
    EXPECT_TRUE(preview.isThumbnail);
    ASSERT_FALSE(preview.image.isNull());
    // The picture keeps its own 400x200 although 1024 was requested, so a smaller result is not
    // enlarged.
    EXPECT_EQ(preview.image.size(), QSize(400, 200));
    EXPECT_NEAR(preview.image.pixelColor(20, 20).green(), 200, 30);
    EXPECT_EQ(fileContents(arguments).split('\n').value(2), "1024");
    EXPECT_TRUE(QFile::exists(*SharedThumbnails::shared().filePath(other, 1024)));
}

bool processIsGone(const QByteArray& pidText)
{
    bool ok = false;
    const int pid = pidText.trimmed().toInt(&ok);
    // Signal 0 delivers nothing and just tests whether the process exists. ESRCH means there is
    // none, while a permission error would mean it is still there. Text that is not a number
    // counts as not gone, so a broken pid file cannot pass the check.
    return ok && ::kill(pid, 0) != 0 && errno == ESRCH;
}

// One that never ends is killed with what it started once its time is up; another thumbnailer
// meanwhile is not held up by it.
TEST(ExternalThumbnailers, aHangingThumbnailerIsKilledWithoutHoldingUpAnother)
{
    TempDir dir;
    const QString green = greenPicture(dir);
    const QString pids = dir.filePath("pids");
    // The script starts a child, records its own pid and then the child's, and waits for it. The
    // ids go to a temporary file that is renamed at the end, so once "pids" exists it holds both
    // lines.
    const QString hanging = executable(dir, QStringLiteral("hang"),
        "sleep 100000 &\necho $$ > '" + pids.toUtf8() + ".tmp'\necho $! >> '" + pids.toUtf8() + ".tmp'\nmv '"
            + pids.toUtf8() + ".tmp' '" + pids.toUtf8() + "'\nwait\n");
    const QString quick = executable(dir, QStringLiteral("quick"), "cp '" + green.toUtf8() + "' \"$1\"\n");
    const auto entry = [](const QString& program, const QByteArray& arguments, const char* type) {
        return *ExternalThumbnailers::parse(QStringLiteral("t.thumbnailer"),
            "[Thumbnailer Entry]\nExec=" + program.toUtf8() + ' ' + arguments + "\nMimeType=" + type + '\n');
    };
    // Long enough for the other one to run many times over on a busy machine.
    const ExternalThumbnailers thumbnailers(
        {entry(hanging, "%u", "application/x-never-done"), entry(quick, "%o", "application/x-quick")}, 8.0);
    const QString file = dir.write("item", "content");

    // Both threads use this flag while the worker runs, so it is atomic; the plain outcome beside
    // it is read after join().
    std::atomic_bool hangingDone = false;
    ExternalThumbnailers::Outcome hung;
    std::thread worker([&] {
        hung = thumbnailers.make(
            file, SharedThumbnails::uriOf(file), QStringLiteral("application/x-never-done"), 128);
        hangingDone = true;
    });
    // The second request starts once the hanging program is known to be running, so the two really
    // overlap.
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(pids); }));
    const ExternalThumbnailers::Outcome made
        = thumbnailers.make(file, SharedThumbnails::uriOf(file), QStringLiteral("application/x-quick"), 128);
    // The first request is still blocked after the second has returned, which shows that they do
    // not wait for each other.
    EXPECT_FALSE(hangingDone.load());
    EXPECT_EQ(made.kind, ExternalThumbnailers::Outcome::Kind::Made);
    EXPECT_EQ(made.image.size(), QSize(128, 64));
    worker.join();
    EXPECT_EQ(hung.kind, ExternalThumbnailers::Outcome::Kind::Failed);
    const QList<QByteArray> started = fileContents(pids).trimmed().split('\n');
    ASSERT_EQ(started.size(), 2);
    // The sleeping child must go too, not just the shell; a killed process can remain visible
    // until it is reaped, hence the wait.
    for (const QByteArray& pid : started)
        EXPECT_TRUE(waitUntil([&] { return processIsGone(pid); })) << pid.constData();

    // A type that neither entry lists gets an outcome of its own, distinct from a program that ran
    // and failed.
    EXPECT_EQ(thumbnailers.make(file, SharedThumbnails::uriOf(file), QStringLiteral("text/plain"), 128).kind,
        ExternalThumbnailers::Outcome::Kind::NoThumbnailer);
}

} // namespace
