/*
 * Checks the help pages' addresses, the Help menu's entries and the acknowledgments window without
 * opening a browser. Addresses are built by pageURL() from a site and a path, and the menu is
 * filled into a bare QMenu, so no browser window is needed either.
 */
#include "app/HelpCommands.h"

#include <QMenu>
#include <QWidget>

#include <gtest/gtest.h>

TEST(HelpCommands, everyPageIsAnHttpsAddressOfTheSiteWithOnlyTheRefQuery)
{
    const QString site = HelpCommands::siteAddress();
    ASSERT_TRUE(site.startsWith("https://"));
    QStringList paths;
    for (const HelpCommands::Link& link : HelpCommands::links()) {
        // For the path "/faq/" the result is the site address, then "/faq/?ref=app".
        const QUrl url = HelpCommands::pageURL(site, link.path);
        EXPECT_EQ(url.toString(), site + link.path + "?ref=app");
        EXPECT_EQ(url.query(), "ref=app");
        paths << link.path;
    }
    EXPECT_EQ(paths, (QStringList {"/guide/", "/shortcuts/", "/faq/", "/fromwindows/", "/askquestion/", "/reportbug/",
                         "/suggestfeature/"}));
    // A site address that is not https opens nothing.
    for (const QString& bad : {QString("http://example.com"), QString("file:///etc"), QString("javascript:alert(1)"),
             QString("https://")})
        EXPECT_TRUE(HelpCommands::pageURL(bad, "/guide/").isEmpty()) << bad.toStdString();
}

TEST(HelpCommands, theMenuListsThePagesThenAcknowledgmentsAndTheUpdateCheck)
{
    QMenu menu;
    HelpCommands::fillHelpMenu(menu);
    QStringList titles;
    // Separators become "-", so one comparison covers the titles, their order and the grouping.
    for (const QAction* action : menu.actions())
        titles << (action->isSeparator() ? QStringLiteral("-") : action->text());
    EXPECT_EQ(titles,
        (QStringList {QString::fromUtf8("User’s Guide"), "Keyboard Shortcuts", "Frequently Asked Questions",
            "Coming from Windows", "-", "Ask a Question", "Report an Issue", "Suggest a Feature", "-",
            "Acknowledgments...", "-", "Check for Updates..."}));
    for (const QAction* action : menu.actions())
        EXPECT_TRUE(action->isEnabled());
}

TEST(HelpCommands, acknowledgmentsIsOneWindowShownAgain)
{
    AcknowledgmentsWindow::show();
    QWidget* first = AcknowledgmentsWindow::window();
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->isVisible());
    first->close();
    EXPECT_FALSE(first->isVisible());
    AcknowledgmentsWindow::show();
    // The pointer is used after close(), so closing must hide the window and not delete it; the
    // second show() has to bring back the same object.
    EXPECT_EQ(AcknowledgmentsWindow::window(), first);
    EXPECT_TRUE(first->isVisible());
    first->close();
}
