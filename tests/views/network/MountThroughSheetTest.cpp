#include "views/network/MountCredentialsDialog.h"
#include "views/network/NetworkSheet.h"

#include "model/network/SambaShares.h"
#include "model/network/ServiceDiscovery.h"
#include "model/prefs/Preferences.h"
#include "model/prefs/States.h"
#include "platform/NetworkMount.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

namespace {

// The road a user takes: an address typed in the connect sheet, the server's questions answered in
// the password sheet, against the test's own Samba server through gvfs.
class MountThroughSheet : public SambaShares
{
protected:
    void SetUp() override
    {
        SambaShares::SetUp();
        if (HasFatalFailure())
            return;
        installMountAskers();
        lastKeyWindowStates() = &states;
    }
    void TearDown() override
    {
        NetworkMount::shared().setAskers({}, {});
        lastKeyWindowStates() = nullptr;
    }

    // Types the share's address into a connect sheet and clicks Connect.
    void connectTo(const QString& name)
    {
        NetworkSheet sheet(&states, nullptr);
        sheet.selectService(manualEntryService());
        sheet.addressField()->setText(QString("127.0.0.1:%1/%2").arg(SambaServer::port).arg(name));
        ASSERT_TRUE(sheet.connectButton()->isEnabled());
        sheet.connectButton()->click();
        EXPECT_TRUE(states.didRequestMount);
    }

    // The password sheet once it shows, after the event loop has gone on turning while it asks:
    // however long the user takes, nothing else answers for them.
    MountCredentialsDialog* passwordSheet()
    {
        MountCredentialsDialog* shown = nullptr;
        waitUntil([&] {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                if (auto* dialog = qobject_cast<MountCredentialsDialog*>(widget);
                    dialog && dialog->isVisible())
                    shown = dialog;
            }
            return shown != nullptr;
        });
        QPointer<MountCredentialsDialog> alive(shown);
        for (int turn = 0; turn < 20 && alive; ++turn) {
            bool ran = false;
            QTimer::singleShot(0, [&ran] { ran = true; });
            waitUntil([&] { return ran; });
        }
        return alive;
    }

    States states {Preferences::shared()};
};

TEST_F(MountThroughSheet, aWrongPasswordAsksAgainKeepingTheNameAndTheRightOneOpensTheShare)
{
    connectTo("secret");
    MountCredentialsDialog* first = passwordSheet();
    ASSERT_TRUE(first);
    EXPECT_TRUE(states.errorText.isEmpty()) << states.errorText.toStdString();
    EXPECT_TRUE(states.didRequestMount);
    EXPECT_FALSE(first->refusal());
    first->userField()->setText("alice");
    first->passwordField()->setText("wrong");
    first->connectButton()->click();

    MountCredentialsDialog* second = passwordSheet();
    ASSERT_TRUE(second);
    EXPECT_EQ(second->userField()->text(), "alice");
    EXPECT_TRUE(second->refusal());
    EXPECT_TRUE(states.errorText.isEmpty()) << states.errorText.toStdString();
    second->passwordField()->setText("wonderland");
    second->connectButton()->click();

    ASSERT_TRUE(waitUntil([&] { return !states.replacePath().isEmpty() || !states.errorText.isEmpty(); },
        std::chrono::seconds(60)));
    EXPECT_TRUE(states.errorText.isEmpty()) << states.errorText.toStdString();
    const QString folder = states.replacePath();
    EXPECT_TRUE(QFile::exists(folder + "/s.txt")) << folder.toStdString();

    std::optional<std::optional<MyError>> unmounted;
    NetworkMounter::shared().unmount(
        QUrl::fromLocalFile(folder), [&](const std::optional<MyError>& error) { unmounted = error; });
    EXPECT_TRUE(waitUntil([&] { return unmounted.has_value(); }));
}

TEST_F(MountThroughSheet, aCancelledPasswordSheetReportsNothing)
{
    connectTo("secret");
    MountCredentialsDialog* sheet = passwordSheet();
    ASSERT_TRUE(sheet);
    sheet->reject();
    ASSERT_TRUE(waitUntil([&] { return !states.didRequestMount; }, std::chrono::seconds(60)));
    EXPECT_FALSE(NetworkMounter::shared().isPending(share("secret")));
    // The error reaches the window through the main queue: one more turn for it to arrive.
    bool ran = false;
    QTimer::singleShot(0, [&ran] { ran = true; });
    waitUntil([&] { return ran; });
    EXPECT_TRUE(states.errorText.isEmpty()) << states.errorText.toStdString();
    EXPECT_TRUE(states.replacePath().isEmpty());
}

} // namespace
