#include "platform/Pasteboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QSignalSpy>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace {

QUrl localURL(const char* path)
{
    return QUrl::fromLocalFile(QString::fromUtf8(path));
}

QUrl deviceURL(const char* path)
{
    return QUrl(QStringLiteral("idevice://0000-1111") + QString::fromUtf8(path));
}

std::unique_ptr<QMimeData> mimeWith(const QList<QPair<const char*, QByteArray>>& entries)
{
    auto data = std::make_unique<QMimeData>();
    for (const auto& [type, bytes] : entries)
        data->setData(QString::fromLatin1(type), bytes);
    return data;
}

} // namespace

TEST(Pasteboard, writtenItemsReadBackInOrderWithTheirNamesAndCutMark)
{
    struct Case
    {
        QList<QUrl> urls;
        bool cut;
    };
    const Case cases[] = {
        {{localURL("/tmp/a b.txt"), localURL("/tmp/ü/c/")}, false},
        {{localURL("/tmp/one")}, true},
        {{deviceURL("/DCIM/IMG_1.JPG")}, true},
        {{localURL("/tmp/a"), deviceURL("/DCIM/x"), localURL("/tmp/b"), deviceURL("/y")}, false},
        {{deviceURL("/x"), localURL("/tmp/a")}, true},
    };
    for (const Case& c : cases) {
        std::unique_ptr<QMimeData> data(Pasteboard::makeMimeData(c.urls, c.cut));
        EXPECT_EQ(Pasteboard::itemURLs(data.get()), c.urls);
        EXPECT_EQ(Pasteboard::isCut(data.get()), c.cut);
        EXPECT_TRUE(Pasteboard::hasFileURL(data.get()));
        QStringList names;
        QList<QUrl> files;
        for (const QUrl& url : c.urls) {
            names.append(url.adjusted(QUrl::StripTrailingSlash).fileName());
            if (url.isLocalFile())
                files.append(url);
        }
        EXPECT_EQ(data->text(), names.join(QLatin1Char('\n')));
        EXPECT_EQ(Pasteboard::fileURLs(data.get()), files);
        // Other file managers read the file items and the cut from GNOME's list.
        if (!files.isEmpty()) {
            const QByteArray gnome = data->data(QString::fromLatin1(Pasteboard::gnomeCopiedFilesType));
            EXPECT_EQ(gnome.split('\n').value(0), c.cut ? "cut" : "copy");
            EXPECT_EQ(gnome.count('\n'), files.size());
        }
    }
}

TEST(Pasteboard, foreignContentsAreReadWithoutTheLinesThatAreNoURLs)
{
    struct Case
    {
        QList<QPair<const char*, QByteArray>> entries;
        QList<QUrl> items;
        bool cut;
        bool hasFileURL;
    };
    const Case cases[] = {
        {{}, {}, false, false},
        {{{"text/plain", "/tmp/a"}}, {}, false, false},
        {{{"text/uri-list", "# comment\r\nfile:///x\r\nno scheme\r\n\xff\xfe:\r\nfile:///y"}},
            {localURL("/x"), localURL("/y")}, false, true},
        {{{"text/uri-list", "file:///a\r\n"}, {"x-special/gnome-copied-files", "cut\nfile:///a"}},
            {localURL("/a")}, true, true},
        {{{"text/uri-list", "file:///a\n"}, {"application/x-kde-cutselection", "1"}}, {localURL("/a")}, true,
            true},
        // An older device list with one line per device item and no placeholders.
        {{{"com.quenlith.arvenzo.idevice-url", "idevice://0000-1111/x\n"}}, {deviceURL("/x")}, false, true},
        {{{"text/uri-list", ""}}, {}, false, true},
        // The device type carries device items only: a local path or a URL without a device is no item.
        {{{"com.quenlith.arvenzo.idevice-url", "file:///etc/passwd\nidevice:///x\nidevice://0000-1111/x\n"}},
            {deviceURL("/x")}, false, true},
    };
    for (const Case& c : cases) {
        const auto data = mimeWith(c.entries);
        EXPECT_EQ(Pasteboard::itemURLs(data.get()), c.items);
        EXPECT_EQ(Pasteboard::isCut(data.get()), c.cut);
        EXPECT_EQ(Pasteboard::hasFileURL(data.get()), c.hasFileURL);
    }
    EXPECT_TRUE(Pasteboard::itemURLs(nullptr).isEmpty());
    EXPECT_FALSE(Pasteboard::isCut(nullptr));
}

TEST(Pasteboard, changeCountRisesOnceForEachWriteOfOursAndForOtherWriters)
{
    Pasteboard& pasteboard = Pasteboard::general();
    QSignalSpy changes(&pasteboard, &Pasteboard::changed);
    const qint64 start = pasteboard.changeCount();

    pasteboard.writeURLs({localURL("/tmp/a"), localURL("/tmp/b")}, true);
    EXPECT_EQ(pasteboard.changeCount(), start + 1);
    EXPECT_EQ(pasteboard.itemURLs(), (QList<QUrl> {localURL("/tmp/a"), localURL("/tmp/b")}));
    EXPECT_TRUE(pasteboard.isCut());
    EXPECT_TRUE(pasteboard.hasFileURL());

    pasteboard.writeText(QStringLiteral("some words"));
    EXPECT_EQ(pasteboard.changeCount(), start + 2);
    EXPECT_FALSE(pasteboard.hasFileURL());
    EXPECT_EQ(pasteboard.text(), QStringLiteral("some words"));

    // Another writer in this process goes straight to Qt's clipboard.
    QGuiApplication::clipboard()->setText(QStringLiteral("elsewhere"));
    EXPECT_EQ(pasteboard.changeCount(), start + 3);

    pasteboard.clear();
    EXPECT_EQ(pasteboard.changeCount(), start + 4);
    EXPECT_TRUE(pasteboard.itemURLs().isEmpty());
    EXPECT_TRUE(pasteboard.types().isEmpty());
    ASSERT_EQ(changes.size(), 4);
    EXPECT_EQ(changes.last().at(0).toLongLong(), start + 4);
}

TEST(Pasteboard, aDragOfDeviceItemsWritesThemOnlyWhenAnotherProgramAsksForFiles)
{
    const QList<QUrl> items {
        localURL("/a"), deviceURL("/DCIM/b.jpg"), deviceURL("/gone.jpg"), localURL("/c")};
    std::atomic<int> writes = 0;
    std::atomic<bool> onMainThread = false;
    Pasteboard::setPromiseWriter([&](const QList<QUrl>& devices) {
        ++writes;
        onMainThread = QThread::currentThread() == qApp->thread();
        EXPECT_EQ(devices, (QList<QUrl> {deviceURL("/DCIM/b.jpg"), deviceURL("/gone.jpg")}));
        // The second could not be written.
        return QList<std::optional<QUrl>> {localURL("/tmp/drop/b.jpg"), std::nullopt};
    });
    std::unique_ptr<QMimeData> data(Pasteboard::makeDragData(items));
    // This program reads the items as they are.
    EXPECT_EQ(Pasteboard::itemURLs(data.get()), items);
    EXPECT_EQ(writes, 0);
    EXPECT_TRUE(data->formats().contains("text/uri-list"));
    // Another program asks for files: written once, off the interface thread, in the items' order,
    // without the one that failed.
    for (int ask = 0; ask < 2; ++ask)
        EXPECT_EQ(data->urls(), (QList<QUrl> {localURL("/a"), localURL("/tmp/drop/b.jpg"), localURL("/c")}));
    EXPECT_EQ(writes, 1);
    EXPECT_FALSE(onMainThread);
    Pasteboard::setPromiseWriter(nullptr);
    // Without device items a drag is the clipboard's contents.
    std::unique_ptr<QMimeData> plain(Pasteboard::makeDragData({localURL("/a")}));
    EXPECT_EQ(qobject_cast<PromisedItemsMimeData*>(plain.get()), nullptr);
}

// While device items are written for a drop, the interface thread goes on with its events: here the
// writing waits for a timer of the interface thread, which could never fire if the interface thread
// did the writing or slept until it ended.
TEST(Pasteboard, theWindowsGoOnWhileDroppedDeviceItemsAreWritten)
{
    std::mutex lock;
    std::condition_variable released;
    bool timerFired = false;
    Pasteboard::setPromiseWriter([&](const QList<QUrl>&) {
        std::unique_lock guard(lock);
        // Bounded, so that a regression fails instead of hanging.
        released.wait_for(guard, std::chrono::seconds(20), [&] { return timerFired; });
        return QList<std::optional<QUrl>> {
            localURL(timerFired ? "/tmp/drop/in-time.jpg" : "/tmp/drop/late.jpg")};
    });
    std::unique_ptr<QMimeData> data(Pasteboard::makeDragData({deviceURL("/DCIM/a.jpg")}));
    QTimer::singleShot(0, [&] {
        const std::lock_guard guard(lock);
        timerFired = true;
        released.notify_all();
    });
    EXPECT_EQ(data->urls(), QList<QUrl> {localURL("/tmp/drop/in-time.jpg")});
    Pasteboard::setPromiseWriter(nullptr);
}
