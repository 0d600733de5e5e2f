/*
 * Emits the request for an access warning on the shared DirTree and follows the sheet it raises
 * through three ways of closing. The signal carries a path but no window, so the test first makes
 * its own window the key one. The stored preference must stay off after Dismiss and Escape and
 * turn on only after the last button.
 */
#include "WindowFixture.h"

#include "sheets/AccessWarningSheet.h"

#include <QLabel>

namespace {

class AccessWarningSheetTest : public WindowFixture
{
protected:
    void TearDown() override
    {
        // The shared preferences outlive the test; a choice left set here would reach the tests
        // that run after it.
        Preferences::shared().storage().remove(QStringLiteral("hideAccessWarningForever"));
        WindowFixture::TearDown();
    }

    AccessWarningSheet* sheetIn(BrowserWindow* window)
    {
        AccessWarningSheet* sheet = nullptr;
        // EXPECT, since ASSERT cannot be used in a function that returns a value. After a timeout
        // the pointer may be null, so callers assert it.
        EXPECT_TRUE(waitUntil([&] {
            sheet = window->findChild<AccessWarningSheet*>();
            return sheet && sheet->isVisible();
        }));
        return sheet;
    }

    bool sheetGone(BrowserWindow* window)
    {
        // Waits for the old sheet to be destroyed as well as the state cleared; otherwise the next
        // search for a sheet could find the one just closed.
        return waitUntil([&] {
            return !window->findChild<AccessWarningSheet*>() && !statesOf(window)->showAccessWarning();
        });
    }
};

TEST_F(AccessWarningSheetTest, anUnreadableDriveWarnsInTheWindowInUseUntilTheUserSilencesIt)
{
    BrowserWindow* window = openWindow();
    activate(window);
    ASSERT_TRUE(waitUntil([&] { return keyWindowStates() == statesOf(window); }));

    emit DirTree::shared().accessWarningRequested(QStringLiteral("/media/user/STICK"));
    AccessWarningSheet* sheet = sheetIn(window);
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(sheet->messageLabel()->text().contains(QStringLiteral("permission to browse it")));
    EXPECT_FALSE(sheet->dismissButton()->isDefault());
    EXPECT_FALSE(sheet->dontShowAgainButton()->isDefault());
    keepScreenshot(sheet->grab().toImage(), QStringLiteral("access-warning"));

    // Dismiss leaves the warning on for the next drive.
    sheet->dismissButton()->click();
    ASSERT_TRUE(sheetGone(window));
    EXPECT_FALSE(Preferences::shared().hideAccessWarningForever());

    // Escape closes it the same way.
    emit DirTree::shared().accessWarningRequested(QStringLiteral("/media/user/STICK"));
    sheet = sheetIn(window);
    ASSERT_TRUE(sheet);
    QTest::keyClick(sheet, Qt::Key_Escape);
    ASSERT_TRUE(sheetGone(window));
    EXPECT_FALSE(Preferences::shared().hideAccessWarningForever());

    emit DirTree::shared().accessWarningRequested(QStringLiteral("/media/user/STICK"));
    sheet = sheetIn(window);
    ASSERT_TRUE(sheet);
    sheet->dontShowAgainButton()->click();
    ASSERT_TRUE(sheetGone(window));
    EXPECT_TRUE(Preferences::shared().hideAccessWarningForever());
}

TEST_F(AccessWarningSheetTest, theLinkLeadsToTheGuideOnTheSite)
{
    const struct
    {
        const char* site;
        const char* expected;
    } cases[] = {
        {"https://arvenzo.example", "https://arvenzo.example/guide/#getting-started"},
        {"https://arvenzo.example/", "https://arvenzo.example/guide/#getting-started"},
    };
    // With or without a closing "/", the site gives one address with no doubled slash.
    for (const auto& c : cases)
        EXPECT_EQ(AccessWarningSheet::learnMoreURL(QString::fromLatin1(c.site)).toString(),
            QString::fromLatin1(c.expected))
            << c.site;
}

} // namespace
