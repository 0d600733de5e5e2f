#include "WindowFixture.h"

#include "network/widgets/NetworkSheet.h"

#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

namespace {

class NetworkSheetTest : public WindowFixture
{
protected:
    NetworkSheet* openSheet(BrowserWindow* window)
    {
        activate(window);
        statesOf(window)->setShowNetwork(true);
        NetworkSheet* sheet = nullptr;
        EXPECT_TRUE(waitUntil([&] {
            sheet = window->findChild<NetworkSheet*>();
            return sheet && sheet->isVisible();
        }));
        return sheet;
    }
};

// Connect is offered only for an address with a host; it asks for the mount, closes the sheet at
// once, and a share that cannot be reached is reported in the window afterwards.
TEST_F(NetworkSheetTest, anAddressWithAHostIsMountedAndAFailureIsShownAfterwards)
{
    BrowserWindow* window = openWindow();
    States* states = statesOf(window);
    NetworkSheet* sheet = openSheet(window);
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->schemePicker()->currentText(), QStringLiteral("smb://"));
    EXPECT_FALSE(sheet->connectButton()->isEnabled());
    const struct
    {
        const char* address;
        bool usable;
    } cases[] = {{"", false}, {"/share", false}, {"server/share", true}, {"user@server:445/share", true},
        {"smb://server", true}, {"bad host/share", false}};
    for (const auto& c : cases) {
        sheet->addressField()->setText(QString::fromUtf8(c.address));
        EXPECT_EQ(sheet->connectButton()->isEnabled(), c.usable) << c.address;
    }
    sheet->addressField()->setText(QStringLiteral("server/share"));
    EXPECT_EQ(sheet->shareURL(), QUrl(QStringLiteral("smb://server/share")));
    keepScreenshot(sheet->grab().toImage(), QStringLiteral("network-sheet"));

    QTest::keyClick(sheet->addressField(), Qt::Key_Escape);
    EXPECT_TRUE(waitUntil([&] { return !window->findChild<NetworkSheet*>() && !states->showNetwork(); }));
    EXPECT_FALSE(states->didRequestMount);

    sheet = openSheet(window);
    ASSERT_TRUE(sheet);
    sheet->addressField()->setText(QStringLiteral("arvenzo-test.invalid/share"));
    QTest::mouseClick(sheet->connectButton(), Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return !window->findChild<NetworkSheet*>() && !states->showNetwork(); }));
    EXPECT_TRUE(states->didRequestMount);
    ASSERT_TRUE(waitUntil([&] { return states->showError(); }, std::chrono::seconds(60)));
    EXPECT_TRUE(states->errorText.contains(QStringLiteral("arvenzo-test.invalid"))) << states->errorText.toStdString();
    QTest::keyClick(window->findChild<QMessageBox*>(), Qt::Key_Return);
    EXPECT_TRUE(waitUntil([&] { return !states->showError(); }));
}

} // namespace
