/*
 * Checks how Updater compares the clipboard with two shared lists, the cut files and the pairs of
 * original and trashed URLs, and how it reacts when the clipboard changes. The first tests hand
 * mime data straight to the static comparisons or let them read the application clipboard. The
 * later ones build an Updater, write through Pasteboard::general(), and then either call
 * pollPasteboard() or run the event loop until the change is noticed. The lists and the
 * replaced-clipboard question outlive a single watcher, so the tests have to reset them.
 */
#include "model/operations/Updater.h"

#include "model/utilities/SharedObjects.h"

#include "model/devices/PasteboardItemURL.h"
#include "platform/Pasteboard.h"
#include "support/TestUtils.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <gtest/gtest.h>

namespace {

QUrl file(const char* path)
{
    return QUrl::fromLocalFile(QString::fromLatin1(path));
}

// A null array leaves its format out altogether, whereas an empty but non-null one would still add
// the format with no bytes. Passing {} therefore builds mime data without any URL format.
std::unique_ptr<QMimeData> uriList(const QByteArray& lines, const QByteArray& deviceLines = {})
{
    auto data = std::make_unique<QMimeData>();
    if (!lines.isNull())
        data->setData(QStringLiteral("text/uri-list"), lines);
    if (!deviceLines.isNull())
        data->setData(QString::fromLatin1(deviceItemURLType), deviceLines);
    return data;
}

} // namespace

TEST(Updater, comparesTheClipboardWithTheCutListAsSets)
{
    const QList<QUrl> cut {file("/a"), file("/b")};
    EXPECT_TRUE(Updater::pasteboardFileURLs(uriList({}).get(), {}));
    // Order and repeats do not matter: the lines b, a, b match the cut list a, b.
    EXPECT_TRUE(Updater::pasteboardFileURLs(uriList("file:///b\r\nfile:///a\r\nfile:///b\r\n").get(), cut));
    EXPECT_FALSE(Updater::pasteboardFileURLs(uriList("file:///c\r\n").get(), cut));
    EXPECT_FALSE(Updater::pasteboardFileURLs(nullptr, cut));

    // A device item counts for the cut list but not for the Cut-via-Trash check.
    const QUrl device(QStringLiteral("idevice://0000-1111/DCIM/IMG_1.JPG"));
    const auto onlyDevice = uriList(QByteArray(), device.toEncoded() + "\n");
    EXPECT_TRUE(Updater::pasteboardFileURLs(onlyDevice.get(), {device}));
    // The device item is left out of this comparison, so nothing is matched against an empty
    // record and the answer is true. With one pair in the record, as below, nothing is matched
    // against one URL and the answer is false.
    EXPECT_TRUE(Updater::checkPasteboard(onlyDevice.get(), {}));
    EXPECT_FALSE(Updater::checkPasteboard(onlyDevice.get(), {{device, device}}));
}

TEST(Updater, checksTheTrashedUrlsAndSkipsLinesThatAreNotUrls)
{
    // Each pair holds the original URL first and the trashed one second; the clipboard is compared
    // with the second.
    const QList<QPair<QUrl, QUrl>> record {{file("/home/u/a"), file("/home/u/.local/share/Trash/files/a")}};
    EXPECT_TRUE(
        Updater::checkPasteboard(uriList("file:///home/u/.local/share/Trash/files/a\r\n").get(), record));
    EXPECT_FALSE(Updater::checkPasteboard(uriList("file:///home/u/other\r\n").get(), record));
    EXPECT_TRUE(Updater::checkPasteboard(uriList("not a url\r\n").get(), {}));
    // The free function returns the URLs themselves, while the Updater member of the same name
    // returns whether they match. Comment lines and lines without a scheme are dropped, leaving
    // one URL out of three lines.
    EXPECT_EQ(pasteboardFileURLs(uriList("# comment\r\nfile:///x\r\nno scheme\r\n").get()),
        QList<QUrl> {file("/x")});
}

TEST(Updater, readsTheApplicationClipboard)
{
    cutItems() = {file("/tmp/one")};
    // The clipboard takes ownership in setMimeData(), so the test must not delete this object.
    auto* data = new QMimeData;
    data->setUrls({file("/tmp/one")});
    QGuiApplication::clipboard()->setMimeData(data);
    EXPECT_TRUE(Updater::pasteboardFileURLs());
    // The clipboard still holds the file; emptying the list alone turns the match into a mismatch.
    cutItems().clear();
    EXPECT_FALSE(Updater::pasteboardFileURLs());

    // The watcher reads the one Cut-via-Trash list the operations keep.
    cutToTrashItems() = {{file("/home/u/a"), file("/tmp/trash/a")}};
    auto* trashed = new QMimeData;
    trashed->setUrls({file("/tmp/trash/a")});
    QGuiApplication::clipboard()->setMimeData(trashed);
    EXPECT_TRUE(Updater::checkPasteboard());
    cutToTrashItems().clear();
    EXPECT_FALSE(Updater::checkPasteboard());
    QGuiApplication::clipboard()->clear();
}

namespace {

// The watcher's published state after each poll, and the questions it asked.
struct WatcherProbe
{
    explicit WatcherProbe(Updater& watcher)
    {
        // The context object ends this connection when the probe is destroyed, so the lambda
        // cannot run with a dangling this.
        QObject::connect(&watcher, &Updater::changed, &context, [this] { ++changes; });
        Updater::setReplacedClipboardQuestion([this] {
            ++questions;
            return restore;
        });
    }
    // The question is static and its lambda captures this, so it has to be removed before the
    // probe is gone.
    ~WatcherProbe() { Updater::setReplacedClipboardQuestion({}); }

    QObject context;
    int changes = 0;
    int questions = 0;
    // The answer given to the question: true puts the trashed URLs back on the clipboard, false
    // gives up the record.
    bool restore = true;
};

QUrl watchedFile(const char* path)
{
    return QUrl::fromLocalFile(QString::fromLatin1(path));
}

class UpdaterWatcherTest : public ::testing::Test
{
protected:
    // Runs before a test builds its watcher, so this clearing is not counted among the changes the
    // watcher publishes.
    void SetUp() override
    {
        cutItems().clear();
        cutToTrashItems().clear();
        Pasteboard::general().clear();
    }
    void TearDown() override
    {
        cutItems().clear();
        cutToTrashItems().clear();
    }
};

} // namespace

TEST_F(UpdaterWatcherTest, anUnchangedClipboardIsNotReadAndNothingIsPublished)
{
    Updater watcher;
    WatcherProbe probe(watcher);
    const bool before = watcher.updater();
    watcher.pollPasteboard();
    watcher.pollPasteboard();
    EXPECT_EQ(probe.changes, 0);
    EXPECT_EQ(watcher.updater(), before);
    EXPECT_FALSE(watcher.hasFileURL());
}

TEST_F(UpdaterWatcherTest, aPlainCutKeepsItsMarksUntilTheClipboardHoldsSomethingElse)
{
    Updater watcher;
    WatcherProbe probe(watcher);
    const QList<QUrl> cut {watchedFile("/tmp/a"), watchedFile("/tmp/b")};
    Pasteboard::general().writeURLs(cut, true);
    // The marks must be in place before the poll, which compares them with the clipboard just
    // written.
    cutItems() = cut;
    watcher.pollPasteboard();
    EXPECT_EQ(cutItems(), cut);
    EXPECT_TRUE(watcher.hasFileURL());
    EXPECT_EQ(probe.changes, 1);

    // Several changes between two polls are one change.
    Pasteboard::general().writeText(QStringLiteral("one"));
    Pasteboard::general().writeText(QStringLiteral("two"));
    watcher.pollPasteboard();
    EXPECT_TRUE(cutItems().isEmpty());
    EXPECT_FALSE(watcher.hasFileURL());
    EXPECT_EQ(probe.changes, 2);
    // A plain cut has no trash record, so its marks are dropped without asking.
    EXPECT_EQ(probe.questions, 0);
    EXPECT_EQ(watcher.changeCount(), Pasteboard::general().changeCount());
}

TEST_F(UpdaterWatcherTest, aDeviceItemAloneOffersAPaste)
{
    Updater watcher;
    Pasteboard::general().writeURLs({QUrl(QStringLiteral("idevice://0000-1111/DCIM/IMG_1.JPG"))});
    watcher.pollPasteboard();
    EXPECT_TRUE(watcher.hasFileURL());
}

TEST_F(UpdaterWatcherTest, aReplacedClipboardIsAskedAboutOnceAndEachAnswerHoldsAfterwards)
{
    for (const bool restore : {true, false}) {
        Updater watcher;
        WatcherProbe probe(watcher);
        probe.restore = restore;
        const QList<QPair<QUrl, QUrl>> record {
            {watchedFile("/home/u/a"), watchedFile("/home/u/.local/share/Trash/files/a")},
            {watchedFile("/home/u/b"), watchedFile("/home/u/.local/share/Trash/files/b")}};
        cutToTrashItems() = record;
        Pasteboard::general().writeURLs({record[0].second, record[1].second});
        // The clipboard matches the record here, so this poll publishes the first change and asks
        // nothing.
        watcher.pollPasteboard();
        EXPECT_EQ(probe.questions, 0) << restore;

        Pasteboard::general().writeText(QStringLiteral("something else"));
        watcher.pollPasteboard();
        EXPECT_EQ(probe.questions, 1) << restore;
        // One change for the trashed URLs and one for their replacement; putting the URLs back
        // does not add a third.
        EXPECT_EQ(probe.changes, 2) << restore;
        if (restore) {
            EXPECT_EQ(cutToTrashItems(), record);
            EXPECT_EQ(Pasteboard::general().fileURLs(), (QList<QUrl> {record[0].second, record[1].second}));
            EXPECT_TRUE(watcher.hasFileURL());
        } else {
            EXPECT_TRUE(cutToTrashItems().isEmpty());
            EXPECT_EQ(Pasteboard::general().text(), QStringLiteral("something else"));
        }
        // The restore was the watcher's own write: no second question, now or at the next change.
        watcher.pollPasteboard();
        EXPECT_EQ(probe.questions, 1) << restore;
        Pasteboard::general().writeText(QStringLiteral("later"));
        watcher.pollPasteboard();
        // After a restore the record still stands, so the new text is a second replacement and
        // asks again. After a refusal the record is gone and the count stays at 1.
        EXPECT_EQ(probe.questions, restore ? 2 : 1) << restore;
        cutToTrashItems().clear();
    }
}

// The watcher follows what the clipboard announces, with no poll; an announcement that comes while
// the replaced-clipboard question is open asks nothing more, and is looked at once it is answered.
TEST_F(UpdaterWatcherTest, announcedChangesAreFollowedAndNoneAsksAgainWhileTheQuestionIsOpen)
{
    Updater watcher;
    WatcherProbe probe(watcher);
    const QList<QUrl> cut {watchedFile("/tmp/a")};
    Pasteboard::general().writeURLs(cut, true);
    ASSERT_TRUE(waitUntil([&] { return probe.changes == 1; }));
    EXPECT_TRUE(watcher.hasFileURL());

    const QList<QPair<QUrl, QUrl>> record {
        {watchedFile("/home/u/a"), watchedFile("/home/u/.local/share/Trash/files/a")}};
    cutToTrashItems() = record;
    Pasteboard::general().writeURLs({record[0].second});
    ASSERT_TRUE(waitUntil([&] { return probe.changes == 2; }));
    // Takes the place of the probe's own question. The probe's destructor removes this one too, so
    // the captured references do not outlive the test.
    Updater::setReplacedClipboardQuestion([&] {
        // As a modal question's own event loop would: the user copies meanwhile.
        if (++probe.questions == 1) {
            Pasteboard::general().writeText(QStringLiteral("copied meanwhile"));
            spinEventLoop(std::chrono::milliseconds(50));
        }
        // Refusing drops the record, so looking at the text copied meanwhile has nothing left to
        // ask about.
        return false;
    });
    Pasteboard::general().writeText(QStringLiteral("something else"));
    ASSERT_TRUE(waitUntil([&] { return probe.questions >= 1 && probe.changes >= 3; }));
    // Gives an unwanted second question time to show up before the count is checked.
    spinEventLoop(std::chrono::milliseconds(50));
    EXPECT_EQ(probe.questions, 1);
    EXPECT_TRUE(cutToTrashItems().isEmpty());
    // Equal counts show that the copy made during the question was looked at after the answer.
    EXPECT_EQ(watcher.changeCount(), Pasteboard::general().changeCount());
    EXPECT_EQ(Pasteboard::general().text(), QStringLiteral("copied meanwhile"));
}
