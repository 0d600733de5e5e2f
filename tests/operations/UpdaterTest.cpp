/*
 * Checks whether the clipboard still holds what was last cut. One comparison sets its URLs against
 * the plain cut list, the other against the trashed side of the Cut-via-Trash pairs. Both take the
 * data and list as arguments, or read the application clipboard and the shared lists when called
 * without any.
 */
#include "operations/Updater.h"

#include "model/utilities/SharedObjects.h"

#include "devices/PasteboardItemURL.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <gtest/gtest.h>

namespace {

QUrl file(const char* path)
{
    return QUrl::fromLocalFile(QString::fromLatin1(path));
}

std::unique_ptr<QMimeData> uriList(const QByteArray& lines, const QByteArray& deviceLines = {})
{
    auto data = std::make_unique<QMimeData>();
    // A null array leaves the format out altogether, while an empty one would add it without
    // lines. Tests can so build data with only one of the two formats.
    if (!lines.isNull())
        data->setData(QStringLiteral("text/uri-list"), lines);
    if (!deviceLines.isNull())
        data->setData(QString::fromLatin1(deviceItemURLType), deviceLines);
    return data;
}

} // namespace

TEST(Updater, comparesTheClipboardWithTheCutListAsSets)
{
    const QList<QUrl> cut{file("/a"), file("/b")};
    EXPECT_TRUE(Updater::pasteboardFileURLs(uriList({}).get(), {}));
    // Order and repeats do not matter: b, a, b equals the cut list a, b.
    EXPECT_TRUE(Updater::pasteboardFileURLs(uriList("file:///b\r\nfile:///a\r\nfile:///b\r\n").get(), cut));
    EXPECT_FALSE(Updater::pasteboardFileURLs(uriList("file:///c\r\n").get(), cut));
    EXPECT_FALSE(Updater::pasteboardFileURLs(nullptr, cut));

    // A device item counts for the cut list but not for the Cut-via-Trash check.
    const QUrl device(QStringLiteral("idevice://0000-1111/DCIM/IMG_1.JPG"));
    const auto onlyDevice = uriList(QByteArray(), device.toEncoded() + "\n");
    EXPECT_TRUE(Updater::pasteboardFileURLs(onlyDevice.get(), {device}));
    EXPECT_TRUE(Updater::checkPasteboard(onlyDevice.get(), {}));
    // The device URL is ignored here, so an empty set meets a record of one pair and the two
    // differ.
    EXPECT_FALSE(Updater::checkPasteboard(onlyDevice.get(), {{device, device}}));
}

TEST(Updater, checksTheTrashedUrlsAndSkipsLinesThatAreNotUrls)
{
    const QList<QPair<QUrl, QUrl>> record{{file("/home/u/a"), file("/home/u/.local/share/Trash/files/a")}};
    EXPECT_TRUE(Updater::checkPasteboard(uriList("file:///home/u/.local/share/Trash/files/a\r\n").get(), record));
    EXPECT_FALSE(Updater::checkPasteboard(uriList("file:///home/u/other\r\n").get(), record));
    // The line is dropped, which leaves nothing to compare with an empty record.
    EXPECT_TRUE(Updater::checkPasteboard(uriList("not a url\r\n").get(), {}));
    EXPECT_EQ(pasteboardFileURLs(uriList("# comment\r\nfile:///x\r\nno scheme\r\n").get()), QList<QUrl>{file("/x")});
}

TEST(Updater, readsTheApplicationClipboard)
{
    cutItems() = {file("/tmp/one")};
    // The clipboard takes ownership of the data, so it is not deleted here.
    auto* data = new QMimeData;
    data->setUrls({file("/tmp/one")});
    QGuiApplication::clipboard()->setMimeData(data);
    EXPECT_TRUE(Updater::pasteboardFileURLs());
    cutItems().clear();
    EXPECT_FALSE(Updater::pasteboardFileURLs());

    // The watcher reads the one Cut-via-Trash list the operations keep.
    cutToTrashItems() = {{file("/home/u/a"), file("/tmp/trash/a")}};
    auto* trashed = new QMimeData;
    trashed->setUrls({file("/tmp/trash/a")});
    QGuiApplication::clipboard()->setMimeData(trashed);
    EXPECT_TRUE(Updater::checkPasteboard());
    // The clipboard keeps its URL; emptying the list alone has to turn the answer to false.
    cutToTrashItems().clear();
    EXPECT_FALSE(Updater::checkPasteboard());
    QGuiApplication::clipboard()->clear();
}
