/*
 * Checks how the password sheet turns a request and what is typed into an answer, with no server
 * and without showing the sheet. Each test builds a dialog from a URL and a request, sets its
 * widgets directly and reads credentials() back. The URL's scheme decides about the warning, the
 * request about the guest choice.
 */
#include "views/network/MountCredentialsDialog.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

namespace {

// Name, password and saving are always on, so dialogs differ only by their URL and `anonymous`.
MountCredentialRequest passwordRequest(bool anonymous = false)
{
    MountCredentialRequest request;
    request.message = QStringLiteral("Password required for share “secret” on “nas”");
    request.needsUser = true;
    request.needsPassword = true;
    request.anonymousAllowed = anonymous;
    request.savingSupported = true;
    return request;
}

TEST(MountCredentialsDialog, answersWithWhatWasTypedAndOnlyWhenAccepted)
{
    MountCredentialsDialog dialog(QUrl("smb://nas/secret"), passwordRequest());
    EXPECT_EQ(dialog.passwordField()->echoMode(), QLineEdit::Password);
    EXPECT_FALSE(dialog.warning());
    // The keyring may keep it, as gvfs offers.
    EXPECT_EQ(dialog.rememberPicker()->count(), 3);
    EXPECT_FALSE(dialog.connectButton()->isEnabled());
    dialog.userField()->setText(QStringLiteral("alice"));
    dialog.passwordField()->setText(QStringLiteral("wonderland"));
    EXPECT_TRUE(dialog.connectButton()->isEnabled());
    // Filled fields are no answer yet: credentials() reads as cancelled until Connect is clicked,
    // so it is read again afterwards.
    EXPECT_TRUE(dialog.credentials().cancelled);
    dialog.connectButton()->click();
    const MountCredentials answer = dialog.credentials();
    EXPECT_FALSE(answer.cancelled);
    EXPECT_EQ(answer.user, QStringLiteral("alice"));
    EXPECT_EQ(answer.password, QStringLiteral("wonderland"));
    // The picker was left alone, so nothing is remembered although saving is offered.
    EXPECT_EQ(answer.remember, MountCredentials::Remember::never);
}

TEST(MountCredentialsDialog, anUnencryptedWebFolderWarnsAndNeverRemembers)
{
    MountCredentialsDialog dialog(QUrl("http://filer/dav"), passwordRequest());
    // Fatal on null, because the next line dereferences the label.
    ASSERT_TRUE(dialog.warning());
    EXPECT_FALSE(dialog.warning()->text().isEmpty());
    EXPECT_TRUE(dialog.rememberPicker()->isHidden());
    for (int i = 0; i < dialog.rememberPicker()->count(); ++i)
        EXPECT_NE(dialog.rememberPicker()->itemData(i).toInt(), int(MountCredentials::Remember::permanently));
    // The same request over https: only the scheme can make the difference.
    MountCredentialsDialog secure(QUrl("https://filer/dav"), passwordRequest());
    EXPECT_FALSE(secure.warning());
}

TEST(MountCredentialsDialog, aGuestNeedsNoName)
{
    MountCredentialsDialog dialog(QUrl("smb://nas/public"), passwordRequest(true));
    ASSERT_TRUE(dialog.guestChoice());
    dialog.guestChoice()->setChecked(true);
    EXPECT_FALSE(dialog.userField()->isEnabled());
    // Nothing was typed though the request needs a name and a password: choosing guest is enough
    // to enable Connect.
    EXPECT_TRUE(dialog.connectButton()->isEnabled());
    dialog.connectButton()->click();
    EXPECT_TRUE(dialog.credentials().anonymous);
    EXPECT_TRUE(dialog.credentials().password.isEmpty());
}

} // namespace
