#include "app/ArvenzoApp.h"

#include "model/dirs/DirTree.h"
#include "model/network/NetworkMounter.h"
#include "SambaShares.h"
#include "model/prefs/Preferences.h"
#include "model/prefs/States.h"
#include "platform/NetworkMount.h"
#include "platform/NotificationCenter.h"

#include <QDir>
#include <QFileInfo>
#include <QTimer>

namespace {

// The application's start, beside the other tests of the private Samba server: GIO keeps the first
// session bus it reaches, so every test of the shares lives in this one program.
class PinnedSharesAtLaunch : public SambaShares
{
protected:
    void SetUp() override
    {
        SambaShares::SetUp();
        DirTree::resetShared();
        NetworkMount::shared().setAskers(
            [](const QUrl&, const MountCredentialRequest&, std::function<void(MountCredentials)> reply) {
                MountCredentials answer;
                answer.anonymous = true;
                reply(answer);
            },
            {});
    }

    void TearDown() override
    {
        NetworkMount::shared().setAskers({}, {});
        Preferences::shared().storage().remove(QStringLiteral("remountPinnedShares"));
        Preferences::shared().setNetHistory({});
        keyWindowStates() = nullptr;
        DirTree::resetShared();
    }

    TempDir dir;
};

// With "Automatically remount all pinned shares" on, a start hands every pinned share that is not
// hidden to the mounter and goes on; a share or server that is not there is no error at start.
TEST_F(PinnedSharesAtLaunch, aStartRemountsThePinnedSharesAndSaysNothingOfOnesThatAreAway)
{
    const QUrl unreachable(QStringLiteral("smb://127.0.0.1:1/nothing"));
    Preferences::shared().setNetHistory({
        {QStringLiteral("guest"), share("guest"), true, std::nullopt, std::nullopt},
        {QStringLiteral("missing"), share("missing"), true, std::nullopt, std::nullopt},
        {QStringLiteral("nothing"), unreachable, true, std::nullopt, std::nullopt},
    });
    Preferences::shared().setRemountPinnedShares(true);
    // Where an error would be shown.
    States window;
    keyWindowStates() = &window;
    QStringList mounted;
    QObject context;
    NotificationCenter::defaultCenter().addObserver(
        shareFolderMountedNotification, &context, [&](const Notification& note) {
            mounted << QDir::cleanPath(note.userInfo.value("path").toString());
        });

    ArvenzoApp::Options options;
    options.supportFolder = dir.filePath("support");
    options.runtimeFolder = dir.mkdir("runtime");
    options.startCrashReporter = false;
    options.appcastURL = QUrl();
    ArvenzoApp app(QDBusConnection(QStringLiteral("not-connected")), options);
    app.launch({});

    ASSERT_TRUE(waitUntil([&] { return !mounted.isEmpty(); }, std::chrono::seconds(60)));
    // The three were asked for together: the two that fail end too.
    EXPECT_TRUE(waitUntil(
        [&] {
            return !NetworkMounter::shared().isPending(share("missing"))
                && !NetworkMounter::shared().isPending(unreachable);
        },
        std::chrono::seconds(60)));
    // An error reaches the window through the main queue: one more turn for it to arrive.
    bool ran = false;
    QTimer::singleShot(0, [&ran] { ran = true; });
    waitUntil([&] { return ran; });
    EXPECT_TRUE(window.errorText.isEmpty()) << window.errorText.toStdString();
    EXPECT_FALSE(window.showError());

    std::optional<std::optional<MyError>> ended;
    NetworkMounter::shared().unmount(
        QUrl::fromLocalFile(mounted.first()), [&](const std::optional<MyError>& error) { ended = error; });
    EXPECT_TRUE(waitUntil([&] { return ended.has_value(); }, std::chrono::seconds(30)));
}

} // namespace
