/*
 * Tests opening items whose content may still have to arrive from a cloud drive. Opening a pending
 * item starts a wait that polls the shared drive and launches the application once the state has
 * settled. The tests play the drive's part by assigning to TestCloudDrive::states while the event
 * loop runs, then read the recorded launches. Failures go to the caller's completion or, without
 * one, to the States set as those of the key window. The waits and their time limit outlive a
 * single test, so the fixture resets both.
 */
#include "model/files/ItemOpening.h"

#include "model/files/FileItem.h"
#include "model/prefs/ErrorReporting.h"
#include "model/prefs/States.h"
#include "model/utilities/SharedObjects.h"

#include "support/RecordingLauncher.h"
#include "support/TempDir.h"
#include "support/TestUtils.h"

#include <QHash>

#include <gtest/gtest.h>

namespace {

// A cloud drive of the test's own: this machine has none.
class TestCloudDrive final : public CloudDownloads
{
public:
    bool isDownloaded(const QUrl& url) override
    {
        // A URL missing from the map gives nullopt, which differs from NotDownloaded and therefore
        // counts as downloaded. So does Downloading.
        return states.value(url, std::nullopt) != CloudState::NotDownloaded;
    }
    void startDownloading(const QUrl& url) override
    {
        // The request is noted before the throw, so a refused one can still be checked.
        requests.append(url);
        if (refuse)
            throw std::runtime_error("refused");
    }
    std::pair<std::optional<CloudState>, bool> currentState(const FileItem& item) override
    {
        // Counting the reads lets a test tell when polling has stopped.
        ++reads;
        return {states.value(item.url, std::nullopt), true};
    }

    // Starting a download does not touch this map; a download advances when the test assigns a new
    // state here.
    QHash<QUrl, std::optional<CloudState>> states;
    QList<QUrl> requests;
    bool refuse = false;
    int reads = 0;
};

class Opening : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CloudDownloads::setShared(&drive);
        keyWindowStates() = &states;
    }
    // Waits are cancelled before the drive and the states are withdrawn, since both are members
    // that die with the fixture and a running wait would still use them.
    void TearDown() override
    {
        ::ItemOpening::cancelAllWaits();
        ::ItemOpening::setDownloadWaitLimit(std::chrono::minutes(5));
        CloudDownloads::setShared(nullptr);
        keyWindowStates() = nullptr;
    }

    // The record and the drive start with the same state. Later the tests change just the drive's
    // entry, and the record has to catch up through polling.
    FileItemPtr item(const QString& name, std::optional<CloudState> state)
    {
        const FileItemPtr made = FileItem::fromLocalUrl(QUrl::fromLocalFile(dir.write(name, "text\n")));
        made->cloudState = state;
        drive.states.insert(made->url, state);
        return made;
    }

    RecordingLauncher launcher;
    TempDir dir;
    TestCloudDrive drive;
    States states;
};

} // namespace

TEST_F(Opening, readyItemsOpenAtOnceWithoutADownload)
{
    // Error, Unknown and Uploading are ready too: what makes an item wait is NotDownloaded or
    // Downloading.
    const std::optional<CloudState> ready[] {
        std::nullopt, CloudState::Current, CloudState::Unknown, CloudState::Error, CloudState::Uploading};
    int index = 0;
    for (const std::optional<CloudState>& state : ready) {
        const FileItemPtr file = item(QStringLiteral("ready%1.txt").arg(index++), state);
        file->open();
        EXPECT_EQ(::ItemOpening::runningWaits(), 0);
        // The index was already raised while naming the file, so it equals the number of launches
        // expected so far.
        ASSERT_TRUE(launcher.waitForLaunches(index));
        EXPECT_EQ(launcher.launches().last().mid(1), QStringList {QStringLiteral("arg=") + file->path()});
    }
    EXPECT_TRUE(drive.requests.isEmpty());
}

TEST_F(Opening, aPendingItemOpensOnceItsDownloadArrivedEvenWhenTheRequestWasRefused)
{
    drive.refuse = true;
    // Error ends the wait just as Current does, and the item is opened in both cases.
    for (const CloudState arrived : {CloudState::Current, CloudState::Error}) {
        const qsizetype before = launcher.launches().size();
        const FileItemPtr file
            = item(QStringLiteral("cloud%1.txt").arg(int(arrived)), CloudState::NotDownloaded);
        file->open();
        EXPECT_EQ(drive.requests.last(), file->url);
        // Half a second with the drive's state unchanged must bring no launch.
        spinEventLoop(std::chrono::milliseconds(500));
        EXPECT_EQ(launcher.launches().size(), before); // still downloading
        drive.states[file->url] = arrived;
        ASSERT_TRUE(launcher.waitForLaunches(before + 1));
        EXPECT_EQ(file->cloudState, arrived);
        EXPECT_TRUE(file->cloudStateActualized);
    }
    EXPECT_EQ(::ItemOpening::runningWaits(), 0);
}

TEST_F(Opening, aReleasedItemOrARepeatedRequestOpensNothingExtra)
{
    FileItemPtr gone = item(QStringLiteral("gone.txt"), CloudState::Downloading);
    gone->open();
    const QUrl goneURL = gone->url;
    // This drops the test's own pointer to the record; the running wait must not open the item
    // after that.
    gone.reset();
    drive.states[goneURL] = CloudState::Current;
    // The wait of a released record ends at its next check without opening anything.
    EXPECT_TRUE(waitUntil([] { return ::ItemOpening::runningWaits() == 0; }));

    const FileItemPtr twice = item(QStringLiteral("twice.txt"), CloudState::NotDownloaded);
    twice->open();
    twice->open();
    // The second open() adds no wait of its own while the first is still running.
    EXPECT_EQ(::ItemOpening::runningWaits(), 1);
    drive.states[twice->url] = CloudState::Current;
    ASSERT_TRUE(launcher.waitForLaunches(1));
    spinEventLoop(std::chrono::milliseconds(600));
    // This covers both halves of the test: a second launch would come from the repeated request,
    // and one for gone.txt from the released item.
    ASSERT_EQ(launcher.launches().size(), 1);
    EXPECT_EQ(launcher.launches().at(0).mid(1), QStringList {QStringLiteral("arg=") + twice->path()});
}

TEST_F(Opening, aDownloadThatNeverFinishesEndsAtTheTimeLimitWithAnError)
{
    ::ItemOpening::setDownloadWaitLimit(std::chrono::milliseconds(600));
    const FileItemPtr stuck = item(QStringLiteral("stuck.txt"), CloudState::NotDownloaded);
    stuck->open();
    EXPECT_TRUE(waitUntil([&] { return states.showError(); }));
    EXPECT_TRUE(states.errorText.contains(QStringLiteral("stuck.txt"))) << qPrintable(states.errorText);
    EXPECT_EQ(::ItemOpening::runningWaits(), 0);
    // The count is taken after the wait has ended, so a single further read in the next half
    // second would show that polling went on.
    const int reads = drive.reads;
    spinEventLoop(std::chrono::milliseconds(500));
    EXPECT_EQ(drive.reads, reads); // no longer polled
    EXPECT_TRUE(launcher.launches().isEmpty());

    // The same limit for a chosen application, reported to the caller's completion.
    const FileItemPtr other = item(QStringLiteral("other.txt"), CloudState::Downloading);
    std::exception_ptr reported;
    bool called = false;
    openFileItems({other}, QUrl::fromLocalFile(launcher.entryPath),
        [&](const auto& launched, std::exception_ptr error) {
            called = true;
            EXPECT_FALSE(launched);
            reported = error;
        });
    ASSERT_TRUE(waitUntil([&] { return called; }));
    EXPECT_TRUE(reported);
}

TEST_F(Opening, chosenApplicationOpensAllItemsInOneRequestAfterThePendingOneArrived)
{
    const FileItemPtr first = item(QStringLiteral("1.txt"), std::nullopt);
    const FileItemPtr second = item(QStringLiteral("2.txt"), CloudState::NotDownloaded);
    const FileItemPtr third = item(QStringLiteral("3.txt"), CloudState::Current);
    std::optional<Workspace::LaunchedApplication> result;
    openFileItems({first, second, third}, QUrl::fromLocalFile(launcher.entryPath),
        [&](const auto& launched, std::exception_ptr error) {
            EXPECT_FALSE(error);
            result = launched;
        });
    // Just the item that is not downloaded is requested; the two ready ones cause no traffic.
    EXPECT_EQ(drive.requests, QList<QUrl> {second->url});
    spinEventLoop(std::chrono::milliseconds(450));
    // The ready items are held back as well, because all three must go out in a single launch.
    EXPECT_TRUE(launcher.launches().isEmpty());
    drive.states[second->url] = CloudState::Current;
    ASSERT_TRUE(launcher.waitForLaunches(1));
    // The arguments keep the order of the list passed in, although the second file was the last to
    // be available.
    EXPECT_EQ(launcher.launches().at(0).mid(1),
        (QStringList {QStringLiteral("arg=") + first->path(), QStringLiteral("arg=") + second->path(),
            QStringLiteral("arg=") + third->path()}));
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
    EXPECT_EQ(result->desktopFileId, RecordingLauncher::desktopFileId);
    // A late second launch would have time to appear here.
    spinEventLoop(std::chrono::milliseconds(300));
    EXPECT_EQ(launcher.launches().size(), 1);
}

TEST_F(Opening, failuresToOpenReachTheCallerOrTheUser)
{
    const FileItemPtr file = item(QStringLiteral("doc.txt"), std::nullopt);
    const QUrl missingApp = QUrl::fromLocalFile(dir.filePath(QStringLiteral("missing.desktop")));
    std::exception_ptr reported;
    bool called = false;
    openFileItems({file}, missingApp, [&](const auto& launched, std::exception_ptr error) {
        called = true;
        EXPECT_FALSE(launched);
        reported = error;
    });
    ASSERT_TRUE(waitUntil([&] { return called; }));
    EXPECT_TRUE(reported);
    // An error handed to a completion is not shown to the user as well.
    EXPECT_FALSE(states.showError());

    // Without a completion the error reporting shows it.
    openFileItems({file}, missingApp);
    EXPECT_TRUE(waitUntil([&] { return states.showError(); }));

    // An item no application opens.
    states.setShowError(false);
    // The length of 3 is given explicitly because the data begins with a zero byte, which would
    // otherwise end the string at once.
    const FileItemPtr odd = FileItem::fromLocalUrl(QUrl::fromLocalFile(
        dir.write(QStringLiteral("blob.arvenzo-unknown"), QByteArray("\x00\x01\xfe", 3))));
    odd->open();
    EXPECT_TRUE(waitUntil([&] { return states.showError(); }));
    EXPECT_TRUE(launcher.launches().isEmpty());
}

// A link whose target is gone launches nothing and says that the item it links to is missing.
TEST_F(Opening, aBrokenLinkSaysItsTargetIsMissing)
{
    // The link is called notes.txt and points to gone.txt, which was never created, so the name in
    // the message tells whether it speaks of the target or of the link.
    const QString link = dir.symlink(dir.filePath(QStringLiteral("gone.txt")), QStringLiteral("notes.txt"));
    const FileItemPtr item = FileItem::fromLocalUrl(QUrl::fromLocalFile(link));
    QString message;
    bool done = false;
    openFileItems({item}, QUrl::fromLocalFile(QStringLiteral("/usr/share/applications/none.desktop")),
        [&](const auto&, std::exception_ptr error) {
            done = true;
            // An exception_ptr can be read only by rethrowing it. Without an error the message
            // stays empty, and the checks below fail.
            try {
                if (error)
                    std::rethrow_exception(error);
            } catch (const std::exception& e) {
                message = bridgedError(e).localizedDescription;
            }
        });
    ASSERT_TRUE(waitUntil([&] { return done; }));
    EXPECT_TRUE(message.contains(QLatin1String("is missing"))) << message.toStdString();
    EXPECT_TRUE(message.contains(QLatin1String("gone.txt"))) << message.toStdString();
    EXPECT_TRUE(launcher.launches().isEmpty());
}
