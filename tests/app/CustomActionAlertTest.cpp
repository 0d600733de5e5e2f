/*
 * Runs a shell action over three selected files, two of which make it fail, and reads the alert
 * that the window then shows. The action goes through CommandRouter to the table, which supplies
 * the files, and the outcome is polled for because it arrives later. Closing the alert must also
 * clear the error state in States.
 */
#include "WindowFixture.h"

#include "model/tools/CustomAction.h"
#include "views/table/MyTableView.h"
#include "views/menus/CommandRouter.h"

#include <QMessageBox>

class CustomActionAlertTest : public WindowFixture
{
protected:
    void TearDown() override
    {
        // The preferences are a shared object, so the key is removed here to keep stored actions
        // from reaching the next test.
        Preferences::shared().storage().remove(QStringLiteral("customActions"));
        WindowFixture::TearDown();
    }
};

// A run whose commands fail ends in one alert of the window that names the action and lists each
// failed command's error on a line of its own.
TEST_F(CustomActionAlertTest, aFailedRunShowsOneAlertListingTheErrors)
{
    for (const char* name : {"Photos/a.png", "Photos/b.png", "Photos/c.png"})
        temp.write(QString::fromLatin1(name));
    BrowserWindow* window = openWindow();
    activate(window);
    States* states = statesOf(window);
    ASSERT_TRUE(goTo(states, QStringLiteral("Photos")));
    auto* table = window->findChild<MyTableView*>();
    ASSERT_TRUE(table);
    // Selecting before all three rows are listed would run the action on fewer files.
    ASSERT_TRUE(waitUntil([&] { return table->model() && table->model()->rowCount() == 3; }));
    table->selectAll();
    // The bracket test succeeds only for b.png, so a.png and c.png each write a line to stderr and
    // exit with 1.
    const CustomAction check {QUuid::createUuid(), QStringLiteral("Convert image to WebP"),
        CustomAction::Kind::shell,
        QStringLiteral("[ {name} = b.png ] || { echo \"cwebp: cannot read {name}\" >&2; exit 1; }"), true};
    ASSERT_TRUE(CommandRouter::sendAction(Command::runAction, QVariant::fromValue(check), table));

    QMessageBox* alert = nullptr;
    ASSERT_TRUE(waitUntil(
        [&] {
            alert = window->findChild<QMessageBox*>();
            return alert && alert->isVisible();
        },
        std::chrono::seconds(20)));
    // Joining both texts keeps the checks independent of which part of the alert holds the title
    // and which the errors.
    const QString shown = alert->text() + u'|' + alert->informativeText();
    EXPECT_TRUE(shown.contains(QStringLiteral("“Convert image to WebP” failed"))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("cwebp: cannot read a.png\ncwebp: cannot read c.png")))
        << shown.toStdString();
    keepScreenshot(alert->grab().toImage(), QStringLiteral("custom-action-failed"));
    QTest::keyClick(alert, Qt::Key_Return);
    EXPECT_TRUE(waitUntil([&] { return !states->showError(); }));
}
