/*
 * Plays both sides of the desktop's shared thumbnail cache: pictures are put there the way other
 * programs do it, and the pictures written by the code under test are read back. An item first
 * looks in the cache with loadCachedThumbnail, and loadThumbnail makes a picture when that finds
 * nothing; both run off the main thread, and the result is waited for on the item. The tests share
 * one store on disk, which stays free of clashes because a thumbnail's name is derived from the
 * file's path and each test works in its own TempDir.
 */
#include "model/files/SharedThumbnails.h"
#include "model/files/FileItem.h"
#include "model/files/FileList.h"
#include "platform/ExactProcess.h"
#include "platform/FileSystem.h"
#include "support/TempDir.h"
#include "support/TestUtils.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QIcon>
#include <QImage>
#include <QImageWriter>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <utime.h>

namespace {

// The default is 3:2, so fitted into 192 pixels it gives 192 × 128, the size expected further
// down.
QImage filled(QColor colour, int width = 900, int height = 600)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// The picture encoded, for TempDir::write to put under any name's bytes.
QByteArray encoded(const QImage& image, const char* format)
{
    // The buffer writes straight into the byte array, and has to be open before the image can be
    // saved to it.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, format));
    return bytes;
}

// The word struct is needed because a function of the same name hides the type. The expectation
// does not stop the caller, so after a failed call the fields read as zero.
struct stat statusOf(const QString& path)
{
    struct stat status
    {
    };
    EXPECT_EQ(::stat(encodedFileName(path).constData(), &status), 0) << path.toStdString();
    return status;
}

// What another program of the desktop leaves in the shared cache.
void writeAsAnotherProgram(const QString& file, QImage image, const QMap<QString, QString>& keys)
{
    // Its folders private, as GLib's programs make them.
    const QString folder = file.section(u'/', 0, -2);
    // ASSERT macros return from the function they stand in, which is why this one returns void.
    // The caller carries on after such a failure.
    ASSERT_TRUE(QDir().mkpath(folder));
    // The size folder and the folder above it, since mkpath may have created both.
    for (const QString& made : {folder, folder.section(u'/', 0, -2)})
        QFile::setPermissions(made, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // Image texts become text chunks in the PNG, where thumbnail keys belong. They have to be set
    // before the write, and on the parameter's own copy of the image.
    for (auto key = keys.begin(); key != keys.end(); ++key)
        image.setText(key.key(), key.value());
    QImageWriter writer(file, "png");
    ASSERT_TRUE(writer.write(image));
}

// Each call makes a new record, also for a path used before, so a second item for a file starts
// without the first one's picture.
FileItemPtr itemOf(const QString& path, const std::shared_ptr<FileList>& list)
{
    FileItem::Options options;
    options.parent = list;
    FileItemPtr item = FileItem::fromLocalUrl(localFileURL(path), options);
    list->data.append(item);
    return item;
}

TEST(SharedThumbnails, namesAreThoseTheDesktopsOtherProgramsCompute)
{
    // As GLib (gio info, Nautilus, Thunar, gdk-pixbuf) writes them, byte for byte.
    const struct
    {
        // Held as bytes because a file name need not be valid UTF-8: the \xff in the second path
        // has to come out as %FF.
        QByteArray path;
        // The escaping must match exactly, as the cache name is a hash of this text. A semicolon
        // becomes %3B while =, :, @ and ~ stay as they are; escaping one character differently
        // would give another file name and a thumbnail no other program finds.
        QByteArray uri;
    } names[] = {
        {"/home/u/Photo 1.jpg", "file:///home/u/Photo%201.jpg"},
        {"/tmp/a b[]{}|^`\"<>\\#?%\xc3\xa9!$&'()*+,;=:@~\xff.png",
            "file:///tmp/a%20b%5B%5D%7B%7D%7C%5E%60%22%3C%3E%5C%23%3F%25%C3%A9!$&'()*+,%3B=:@~%FF.png"},
    };
    const SharedThumbnails store(QStringLiteral("/c/thumbnails"));
    for (const auto& name : names) {
        // The path travels as a QString, so the undecodable byte has to survive the trip there and
        // back into the URI.
        const QString path = decodedFileName(name.path);
        EXPECT_EQ(SharedThumbnails::uriOf(path), name.uri);
        const QString md5
            = QString::fromLatin1(QCryptographicHash::hash(name.uri, QCryptographicHash::Md5).toHex());
        EXPECT_EQ(
            store.filePath(path, 256), QStringLiteral("/c/thumbnails/large/") + md5 + QStringLiteral(".png"));
        // A failure has the same hashed name, but in the application's own folder under "fail",
        // apart from the pictures.
        EXPECT_EQ(store.failurePath(path),
            QStringLiteral("/c/thumbnails/fail/arvenzo-pro/") + md5 + QStringLiteral(".png"));
    }
    const struct
    {
        // Sizes round up to the next standard one: 128 still fits "normal", 129 needs 256 and 513
        // needs 1024. Past the largest there is nothing to round up to, so 4000 gets 1024 too.
        int pixels;
        int size;
        const char* folder;
    } sizes[] = {{32, 128, "normal"}, {128, 128, "normal"}, {129, 256, "large"}, {192, 256, "large"},
        {512, 512, "x-large"}, {513, 1024, "xx-large"}, {4000, 1024, "xx-large"}};
    for (const auto& size : sizes) {
        EXPECT_EQ(SharedThumbnails::standardSize(size.pixels), size.size) << size.pixels;
        EXPECT_EQ(SharedThumbnails::folderName(size.size), QLatin1String(size.folder));
    }
}

// A picture another program left is shown as it is while its keys describe the file; a stale one
// (another time, size or file) is made again and replaced, with our keys, private to the user.
TEST(SharedThumbnails, anotherProgramsThumbnailIsUsedWhileCurrentAndReplacedOnceStale)
{
    TempDir dir;
    // Reads the file's status at the moment of the call, so it can describe the file both before a
    // load and after it.
    const auto stampKeys = [](const QString& path) {
        const struct stat status = statusOf(path);
        return QMap<QString, QString> {
            {QStringLiteral("Thumb::URI"), QString::fromLatin1(SharedThumbnails::uriOf(path))},
            {QStringLiteral("Thumb::MTime"), QString::number(status.st_mtime)},
            {QStringLiteral("Thumb::Size"), QString::number(status.st_size)}};
    };
    const struct
    {
        // An empty key leaves the correct stamps alone; otherwise that single key gets the wrong
        // value. One wrong key must be enough to reject the picture.
        const char* name;
        QString key;
        QString value;
        bool used;
    } cases[] = {
        {"current", {}, {}, true},
        {"older", QStringLiteral("Thumb::MTime"), QStringLiteral("1000"), false},
        {"resized", QStringLiteral("Thumb::Size"), QStringLiteral("7"), false},
        {"another file", QStringLiteral("Thumb::URI"), QStringLiteral("file:///elsewhere.jpg"), false},
    };
    auto list = std::make_shared<FileList>();
    SharedThumbnails& shared = SharedThumbnails::shared();
    int index = 0;
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        // The name mixes brackets, a semicolon, a space and a byte that is not UTF-8, so the whole
        // path from file to cache name is exercised. The index keeps the cases on separate cache
        // files.
        const QString path
            = dir.write(decodedFileName("photo [" + QByteArray::number(index++) + "]; \xc3\xa9\xff.jpg"),
                encoded(filled(QColor(200, 30, 30)), "JPEG"));
        // Slot 96 at twice the scale shows 192 pixels: the large folder's.
        const QString file = *shared.filePath(path, 256);
        QMap<QString, QString> keys = stampKeys(path);
        if (!entry.key.isEmpty())
            keys[entry.key] = entry.value;
        // Blue in the cache, red in the file: the colour shown later tells which of the two was
        // used.
        writeAsAnotherProgram(file, filled(QColor(30, 30, 200), 256, 171), keys);
        const QByteArray before = fileContents(file);

        const FileItemPtr item = itemOf(path, list);
        bool hit = false;
        // The order the application depends on: ask the cache, and make the picture just on a
        // miss. hit is read right after this call, so the helper has to have finished the work by
        // the time it returns.
        runOffMainThread([&] {
            hit = item->loadCachedThumbnail(96, false);
            if (!hit)
                item->loadThumbnail(96, true, false, true, 0);
        });
        EXPECT_EQ(hit, entry.used);
        // The picture reaches the item some time after the load, so it is waited for. ASSERT,
        // because the lines below dereference it.
        ASSERT_TRUE(waitUntil([&] { return item->thumbnail(96).has_value(); }));
        EXPECT_EQ(item->thumbnail(96)->size(), QSize(192, 128));
        const QColor shown = item->thumbnail(96)->pixelColor(20, 20);
        // The right picture has about 200 in the channel looked at and the wrong one about 30, so
        // a tolerance of 30 absorbs JPEG and scaling losses without confusing them.
        EXPECT_NEAR(entry.used ? shown.blue() : shown.red(), 200, 30);
        EXPECT_EQ(item->isThumbnailCached(96, false), true);
        if (entry.used) {
            // A current thumbnail belongs to the program that made it and must not be rewritten,
            // not even with the same picture.
            EXPECT_EQ(fileContents(file), before);
            continue;
        }
        const QImage written(file);
        ASSERT_FALSE(written.isNull());
        // As the decoder fits 900 × 600 into 256.
        EXPECT_EQ(written.width(), 256);
        // 600 × 256 / 900 is 170.67; the range admits 170 and 171, whichever way the decoder
        // rounds.
        EXPECT_NEAR(written.height(), 170.5, 0.5);
        // The replacement has to carry correct values for all three keys, including the one that
        // was wrong before.
        const QMap<QString, QString> expected = stampKeys(path);
        for (auto key = expected.begin(); key != expected.end(); ++key)
            EXPECT_EQ(written.text(key.key()), key.value()) << key.key().toStdString();
        // The mask removes the file type and keeps the special bits, so a stray one of those would
        // fail as well.
        EXPECT_EQ(statusOf(file).st_mode & 07777, 0600u);
        // Nothing is left of the write beside it.
        for (const QString& name :
            QDir(file.left(file.lastIndexOf(u'/'))).entryList(QDir::Hidden | QDir::Files))
            EXPECT_FALSE(name.startsWith(u'.')) << name.toStdString();
    }
    // Our own store is not used for local files: no list claims a name.
    EXPECT_TRUE(list->thumbnailNames.isEmpty());
}

// A file nothing can picture is recorded once and not tried again until it changes.
TEST(SharedThumbnails, aFailureIsRecordedAndNotRetriedWhileTheFileIsUnchanged)
{
    QIcon::setThemeSearchPaths({QStringLiteral("/usr/share/icons")});
    QIcon::setThemeName(QStringLiteral("Adwaita"));
    TempDir dir;
    // The name promises a PNG and the bytes are none, so the decoder is tried and fails.
    const QString path = dir.write("broken.png", QByteArray(3000, 'z'));
    auto list = std::make_shared<FileList>();
    const FileItemPtr item = itemOf(path, list);
    SharedThumbnails& shared = SharedThumbnails::shared();
    runOffMainThread([&] {
        EXPECT_FALSE(item->loadCachedThumbnail(96, false));
        item->loadThumbnail(96, true, false, true, 0);
    });
    ASSERT_TRUE(waitUntil([&] { return item->thumbnail(96).has_value(); }));
    // Its icon, square.
    EXPECT_EQ(item->thumbnail(96)->size(), QSize(192, 192));
    // The mark is itself a readable PNG. Its keys tie it to the file's URI and modification time,
    // which is how a later look decides whether it still holds.
    const QImage mark(*shared.failurePath(path));
    ASSERT_FALSE(mark.isNull());
    EXPECT_EQ(mark.text(QStringLiteral("Thumb::URI")), QString::fromLatin1(SharedThumbnails::uriOf(path)));
    EXPECT_EQ(mark.text(QStringLiteral("Thumb::MTime")), QString::number(statusOf(path).st_mtime));
    // Made by us: the file and its folders private to the user.
    const QString failures = shared.failurePath(path)->section(u'/', 0, -2);
    // The mark and the two folders above it. Files get 0600; folders need the execute bit to be
    // entered, so they get 0700.
    for (const QString& made : {*shared.failurePath(path), failures, failures.section(u'/', 0, -2)})
        EXPECT_EQ(statusOf(made).st_mode & 07777, made.endsWith(QLatin1String(".png")) ? 0600u : 0700u)
            << made.toStdString();

    // The new record knows nothing of the first attempt, so a hit can come from the mark on disk
    // alone.
    const FileItemPtr again = itemOf(path, list);
    bool hit = false;
    runOffMainThread([&] { hit = again->loadCachedThumbnail(96, false); });
    // A recorded failure counts as an answer: the load is a hit although there is no picture, and
    // the item gets something to show without another decoding attempt.
    EXPECT_TRUE(hit);
    ASSERT_TRUE(waitUntil([&] { return again->thumbnail(96).has_value(); }));

    // The bytes and the size stay the same; setting another modification time is enough to make
    // the mark stale.
    const struct utimbuf changed
    {
        1000000000, 1000000000
    };
    ASSERT_EQ(::utime(encodedFileName(path).constData(), &changed), 0);
    const FileItemPtr edited = itemOf(path, list);
    runOffMainThread([&] { hit = edited->loadCachedThumbnail(96, false); });
    // A miss, which lets the file be tried again after a change.
    EXPECT_FALSE(hit);
}

// GLib and gdk-pixbuf, the libraries of GNOME's and Xfce's file managers, as the other program:
// a picture gdk-pixbuf-thumbnailer made and GLib placed is ours to use, and ours is theirs.
TEST(SharedThumbnails, gdkPixbufsThumbnailsAreReadAndOursReadBackByGLibsRules)
{
    const QString thumbnailer = QStandardPaths::findExecutable(QStringLiteral("gdk-pixbuf-thumbnailer"));
    QProcess probe;
    probe.start(QStringLiteral("/usr/bin/python3"),
        {QStringLiteral("-c"),
            QStringLiteral("import gi; gi.require_version('GdkPixbuf', '2.0'); from gi.repository import "
                           "Gio, GdkPixbuf")});
    // scripts/install-deps installs both; a machine without them fails here rather than passing
    // without checking anything.
    ASSERT_FALSE(thumbnailer.isEmpty()) << "gdk-pixbuf-thumbnailer is missing (libgdk-pixbuf2.0-bin)";
    // The import is tried in a process of its own, so missing bindings are reported by name here
    // instead of as a script error later.
    ASSERT_TRUE(probe.waitForFinished(60000) && probe.exitCode() == 0)
        << "Python's GObject bindings are missing (python3-gi, gir1.2-gdkpixbuf-2.0): "
        << probe.readAllStandardError().toStdString();

    // make PATH: the URI and the place by GLib, the picture by gdk-pixbuf-thumbnailer, the keys as
    // GNOME's thumbnail factory saves them. check PATH: GLib's place holds a picture whose keys
    // describe the file, private to the user.
    const QByteArray script = R"(
import os, sys, hashlib, subprocess, stat, gi
gi.require_version('GdkPixbuf', '2.0')
from gi.repository import Gio, GLib, GdkPixbuf
mode, path = sys.argv[1], os.fsencode(sys.argv[2])
uri = Gio.File.new_for_path(path).get_uri()
folder = os.path.join(GLib.get_user_cache_dir(), 'thumbnails', 'large')
place = os.path.join(folder, hashlib.md5(uri.encode()).hexdigest() + '.png')
mtime = str(int(os.stat(path).st_mtime))
if mode == 'make':
    os.makedirs(folder, 0o700, exist_ok=True)
    made = place + '.gnome'
    subprocess.run([sys.argv[3], '-s', '256', uri, made], check=True)
    GdkPixbuf.Pixbuf.new_from_file(made).savev(place, 'png', ['tEXt::Thumb::URI', 'tEXt::Thumb::MTime'], [uri, mtime])
    os.unlink(made)
else:
    pixbuf = GdkPixbuf.Pixbuf.new_from_file(place)
    assert pixbuf.get_option('tEXt::Thumb::URI') == uri, pixbuf.get_option('tEXt::Thumb::URI')
    assert pixbuf.get_option('tEXt::Thumb::MTime') == mtime
    size = pixbuf.get_option('tEXt::Thumb::Size')
    assert size is None or size == str(os.stat(path).st_size)
    assert stat.S_IMODE(os.stat(place).st_mode) == 0o600 and stat.S_IMODE(os.stat(folder).st_mode) == 0o700
    # GLib's own check, which reads only plain text chunks.
    info = Gio.File.new_for_path(path).query_info('thumbnail::path,thumbnail::is-valid', 0, None)
    assert info.get_attribute_byte_string('thumbnail::path') == place, info.get_attribute_byte_string('thumbnail::path')
    assert info.get_attribute_boolean('thumbnail::is-valid')
    print('valid', pixbuf.get_width(), pixbuf.get_height())
)";
    TempDir dir;
    const QString scriptFile = dir.write("glib-side.py", script);
    // Runs the script in one of its modes and returns what it printed. A failed assert in the
    // script ends it with a nonzero exit code, which the expectation below turns into a test
    // failure.
    const auto glibSide = [&](const QString& mode, const QString& path) {
        QProcess process;
        // Passes the script's error output on to the test's own, so the message of a failed assert
        // can be read there.
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // The path's own bytes: Python reads them back with os.fsencode.
        ExactProcessStart start;
        // The arguments arrive in the script as argv[1] to argv[3]: mode, path and thumbnailer.
        // The last is used by "make" alone.
        start.program = "/usr/bin/python3";
        start.arguments = {
            encodedFileName(scriptFile), mode.toLatin1(), encodedFileName(path), thumbnailer.toLocal8Bit()};
        startExactProcess(process, start);
        EXPECT_TRUE(process.waitForFinished(60000));
        EXPECT_EQ(process.exitCode(), 0) << mode.toStdString();
        return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    };

    auto list = std::make_shared<FileList>();
    const QString theirs
        = dir.write(decodedFileName("theirs [1];\xff.png"), encoded(filled(QColor(30, 200, 30)), "PNG"));
    // Has to come before the item looks in the cache, as this is what puts the picture there.
    glibSide(QStringLiteral("make"), theirs);
    const FileItemPtr item = itemOf(theirs, list);
    bool hit = false;
    // No loadThumbnail follows, so the green picture can have come from nowhere but the cache file
    // the script placed.
    runOffMainThread([&] { hit = item->loadCachedThumbnail(96, false); });
    EXPECT_TRUE(hit);
    ASSERT_TRUE(waitUntil([&] { return item->thumbnail(96).has_value(); }));
    EXPECT_NEAR(item->thumbnail(96)->pixelColor(20, 20).green(), 200, 30);

    // A different undecodable byte and another format than above, so the writing side is tested on
    // a name of its own.
    const QString ours
        = dir.write(decodedFileName("ours [2];\xfe.jpg"), encoded(filled(QColor(200, 30, 30)), "JPEG"));
    const FileItemPtr mine = itemOf(ours, list);
    runOffMainThread([&] { mine->loadThumbnail(96, true, false, true, 0); });
    // The check reads the file this load writes, so it must not start before the picture is there.
    ASSERT_TRUE(waitUntil([&] { return mine->thumbnail(96).has_value(); }));
    // The script prints "valid", the width and the height. The prefix "17" accepts a height of 170
    // or 171, the two ways of rounding 170.67.
    EXPECT_TRUE(glibSide(QStringLiteral("check"), ours).startsWith(QStringLiteral("valid 256 17")));
}

} // namespace
