/*
 * Tests the Open With feature from the type of an item to the launch of an application. The
 * fixture supplies a set of test applications, small files in a temporary directory and an emptied
 * preference, so the tests know what is offered and what is stored. Remembered applications live
 * in one JSON text in the shared Preferences, which maps a content type, or "*" for all types, to
 * a list of application keys. Some tests write that text directly, others go through OpenWithMenu,
 * and both read it back from the same place. Menus, launches and the remember question need the
 * event loop, so tests that use them wait for a condition with a time limit.
 */
#include "views/menus/OpenWithMenu.h"

#include "model/prefs/Preferences.h"
#include "model/prefs/States.h"
#include "model/utilities/ModalDepth.h"
#include "platform/FileSystem.h"
#include "platform/Workspace.h"
#include "support/OpenWithApps.h"
#include "support/TempDir.h"
#include "support/TestUtils.h"
#include "views/menus/ApplicationChooser.h"

#include <QAbstractButton>
#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Keeps the order of the list, so comparing the names checks the sorting as well as the
// membership.
QStringList namesOf(const QList<QUrl>& apps)
{
    QStringList names;
    for (const QUrl& app : apps)
        names << OpenWithMenu::applicationDisplayName(app);
    return names;
}

// The menu as texts, separators as "-", our applications only.
QStringList menuTexts(const QMenu& menu)
{
    QStringList texts;
    for (QAction* action : menu.actions()) {
        // An action that is no OpenWithMenuItem passes unfiltered. An application's entry passes
        // only if ours() keeps its title, so applications installed on the machine do not disturb
        // the expected lists. The mark is cut from a copy, because QString::remove works in place:
        // "bravo Writer (default)" is looked up as "bravo Writer" but reported in full.
        if (action->isSeparator())
            texts << QStringLiteral("-");
        else if (!qobject_cast<OpenWithMenuItem*>(action)
            || !OpenWithApps::ours({QString(action->text()).remove(QStringLiteral(" (default)"))}).isEmpty())
            texts << action->text();
    }
    return texts;
}

// Reads the stored text itself instead of going through loadRememberedApps. Text that is no JSON
// object gives an empty object.
QJsonObject storedApps()
{
    return QJsonDocument::fromJson(Preferences::shared().openWithApps().toUtf8()).object();
}

// Replaces the whole stored text without checking it, so that tests can store malformed JSON too.
void store(const char* json)
{
    Preferences::shared().setOpenWithApps(QString::fromUtf8(json));
}

// Clicks the button titled `button` in the remember question as soon as it shows (a sheet or a
// modal alert). Returns at once, with where the question's text and informative text go.
std::shared_ptr<QString> answerQuestionWith(const QString& button)
{
    // Shared with the timer's lambda, which runs after this function has returned. The text stays
    // empty until a question has been answered.
    auto asked = std::make_shared<QString>();
    // The timer has no parent and polls until it has clicked, so each call must be followed by a
    // question that has this button.
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, timer, [timer, button, asked] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(widget);
            // Matching the object name and the visibility keeps the timer from answering some
            // other message box.
            if (!box || box->objectName() != u"openWithRememberQuestion" || !box->isVisible())
                continue;
            for (QAbstractButton* candidate : box->buttons()) {
                // The whole title must match, so "Add" does not click "Add for All Types".
                if (candidate->text() == button) {
                    *asked = box->text() + u'\n' + box->informativeText();
                    // The timer is stopped before the click because the click runs the button's
                    // handlers before it returns, and a timer still running could fire again if
                    // they enter an event loop. deleteLater keeps the timer and the lambda's
                    // captures alive while this slot is running.
                    timer->deleteLater();
                    timer->stop();
                    candidate->click();
                    return;
                }
            }
        }
    });
    timer->start(20);
    return asked;
}

// Gives each test the same three documents and an emptied preference. GoogleTest creates a new
// fixture object for every test, so the members start afresh each time.
class OpenWithMenuTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Must be read before the preference is emptied, or TearDown would write back the emptied
        // text.
        saved = Preferences::shared().openWithApps();
        store("");
        // The contents are plain words, so the types the tests expect for these files rest on the
        // extensions.
        odt = temp.write(QStringLiteral("report.odt"), "not really a document");
        odt2 = temp.write(QStringLiteral("letter.odt"), "neither");
        epub = temp.write(QStringLiteral("novel.epub"), "a book");
        keyWindowStates() = &states;
    }
    void TearDown() override
    {
        // The pointer leads to a member of this fixture, which is destroyed soon after TearDown,
        // so it must not stay set.
        keyWindowStates() = nullptr;
        Preferences::shared().setOpenWithApps(saved);
    }
    static QUrl url(const QString& path) { return QUrl::fromLocalFile(path); }

    OpenWithApps apps;
    TempDir temp;
    States states;
    QString saved;
    QString odt, odt2, epub;
};

} // namespace

TEST_F(OpenWithMenuTest, anItemsTypeComesFromItsContentsAndNameOrItsExtension)
{
    EXPECT_EQ(OpenWithMenu::contentTypeIdentifier(url(odt)), u"application/vnd.oasis.opendocument.text");
    // Gone items fall back to their extension; without one they have no type.
    EXPECT_EQ(OpenWithMenu::contentTypeIdentifier(url(temp.filePath("gone.epub"))), u"application/epub+zip");
    EXPECT_EQ(OpenWithMenu::contentTypeIdentifier(url(temp.filePath("gone"))), std::nullopt);
    EXPECT_EQ(OpenWithMenu::contentTypeIdentifier(url(temp.path())), u"inode/directory");
    // A name that is not UTF-8 is typed by the item's own contents, not by its look-alike's.
    const QString picture = temp.write(decodedFileName("picture\xe9"), "\x89PNG\r\n\x1a\n");
    // This second file has the name under which the first one is displayed, but PDF contents. A
    // lookup that went by the displayed name would end up here and not give image/png.
    temp.write(displayedFileName(decodedFileName("picture\xe9")), "%PDF-1.4\n");
    EXPECT_EQ(OpenWithMenu::contentTypeIdentifier(localFileURL(picture)), u"image/png");
}

// The result is what the items' types have in common. The .odt type offers Alpha Reader and bravo
// Writer, the .epub type bravo Writer and Charlie Books, so both together leave only bravo Writer,
// in whichever order the items come.
TEST_F(OpenWithMenuTest, theRegistryOffersWhatOpensEveryItemSortedByName)
{
    struct Case
    {
        const char* name;
        QList<QUrl> items;
        QStringList expected;
    };
    const std::vector<Case> cases = {
        // Sorted without regard to case; the supertype's application is not mixed in.
        {"one document", {url(odt)}, {"Alpha Reader", "bravo Writer"}},
        {"two documents of one type", {url(odt), url(odt2)}, {"Alpha Reader", "bravo Writer"}},
        {"two types", {url(odt), url(epub)}, {"bravo Writer"}},
        {"two types the other way round", {url(epub), url(odt)}, {"bravo Writer"}},
        {"nothing selected", {}, {}},
        // A type no application declares gets its nearest supertype's (a spreadsheet is a ZIP archive).
        {"a supertype's", {url(temp.write(QStringLiteral("sheet.ods"), "cells"))}, {"Foxtrot Archive"}},
    };
    // The registry may also know applications installed on the machine, hence the filter through
    // ours().
    for (const Case& c : cases)
        EXPECT_EQ(OpenWithApps::ours(namesOf(OpenWithMenu::uniqueApplications(c.items))), c.expected)
            << c.name;
    // One item nothing opens empties the whole list, whatever the others offer.
    EXPECT_TRUE(OpenWithMenu::uniqueApplications({url(odt), url(temp.filePath("gone"))}).isEmpty());
}

TEST_F(OpenWithMenuTest, theDefaultApplicationFollowsTheUsersMimeappsList)
{
    const QString type = QStringLiteral("application/vnd.oasis.opendocument.text");
    Workspace::setDefaultApplicationForType(apps.app("bravo"), type);
    EXPECT_EQ(OpenWithMenu::collectDefaultApplications(url(odt)), apps.app("bravo"));
    // Setting a second default for the same type replaces the first.
    Workspace::setDefaultApplicationForType(apps.app("alpha"), type);
    EXPECT_EQ(OpenWithMenu::collectDefaultApplications(url(odt)), apps.app("alpha"));
    // Written to the user's own list, the standard place.
    const QString list = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/mimeapps.list");
    // Looks into the file itself, where an entry has the form type=desktop file id.
    EXPECT_TRUE(fileContents(list).contains(type.toUtf8() + "=arvenzo-ow-alpha.desktop"));
    EXPECT_EQ(OpenWithMenu::collectDefaultApplications(url(temp.filePath("gone"))), std::nullopt);
    // An application entry that does not exist is refused with an exception.
    EXPECT_THROW(
        Workspace::setDefaultApplicationForType(url(temp.filePath("nothing.desktop")), type), std::exception);
}

// The key of an application with a desktop entry is the file name of that entry, and the key of a
// plain program is its full path. applicationForKey leads back from either form to the URL.
TEST_F(OpenWithMenuTest, applicationsAreKnownByTheirDesktopFileIdAndShownByName)
{
    EXPECT_EQ(OpenWithMenu::applicationKey(apps.app("alpha")), OpenWithApps::id("alpha"));
    EXPECT_EQ(OpenWithMenu::applicationKey(apps.app("echo")), u"arvenzo-ow-echo.desktop");
    EXPECT_EQ(OpenWithMenu::applicationForKey(QStringLiteral("arvenzo-ow-echo.desktop")), apps.app("echo"));
    const QString program = temp.write(QStringLiteral("Tool.AppImage"), "#!/bin/sh\n");
    EXPECT_EQ(OpenWithMenu::applicationKey(url(program)), program);
    EXPECT_EQ(OpenWithMenu::applicationForKey(program), url(program));
    // Both forms of key are checked against what exists now, so a stored key whose application has
    // gone gives no URL.
    EXPECT_EQ(OpenWithMenu::applicationForKey(temp.filePath("gone.AppImage")), std::nullopt);
    EXPECT_EQ(OpenWithMenu::applicationForKey(QStringLiteral("arvenzo-ow-gone.desktop")), std::nullopt);

    EXPECT_EQ(OpenWithMenu::applicationDisplayName(apps.app("alpha")), u"Alpha Reader");
    // An entry that cannot be read shows its file name, without ".desktop" only in that spelling.
    EXPECT_EQ(OpenWithMenu::applicationDisplayName(url(temp.write("Viewer.desktop", "no entry"))), u"Viewer");
    EXPECT_EQ(OpenWithMenu::applicationDisplayName(url(temp.write("Viewer.DESKTOP", "no entry"))),
        u"Viewer.DESKTOP");
    EXPECT_EQ(OpenWithMenu::applicationDisplayName(url(program)), u"Tool.AppImage");
    // A broken icon path gives no icon, not a failure.
    EXPECT_TRUE(OpenWithMenu::applicationIcon(apps.app("charlie")).isNull());
}

TEST_F(OpenWithMenuTest, rememberedApplicationsAreThoseListedForEveryItemAndStillInstalled)
{
    // The list under "*" counts for items of every type, and for items without a type it is the
    // only one.
    store(
        R"({"application/vnd.oasis.opendocument.text": ["arvenzo-ow-echo.desktop", "arvenzo-ow-gone.desktop"],
              "application/epub+zip": ["arvenzo-ow-echo.desktop", "arvenzo-ow-alpha.desktop"],
              "*": ["arvenzo-ow-delta.desktop"]})");
    const OpenWithMenu::RememberedApps remembered = OpenWithMenu::loadRememberedApps();
    struct Case
    {
        const char* name;
        QList<QUrl> items;
        QStringList expected;
    };
    // Take the .odt and the .epub together: the first lists echo and gone, the second echo and
    // alpha, so echo is what they share. Delta from "*" is added and the result is sorted by name,
    // which gives "Delta Tool", "Echo Viewer".
    const std::vector<Case> cases = {
        // A vanished application is left out.
        {"one type with all types", {url(odt)}, {"Delta Tool", "Echo Viewer"}},
        {"two types keep what both list", {url(odt), url(epub)}, {"Delta Tool", "Echo Viewer"}},
        {"the other type", {url(epub)}, {"Alpha Reader", "Delta Tool", "Echo Viewer"}},
        {"an item without a type gets all types' list", {url(temp.filePath("gone"))}, {"Delta Tool"}},
        {"no items", {}, {}},
    };
    // No filter through ours() is needed, since these applications come from the stored text
    // alone.
    for (const Case& c : cases)
        EXPECT_EQ(namesOf(OpenWithMenu::collectApplications(c.items, remembered)), c.expected) << c.name;
    // The vanished one stays stored.
    EXPECT_TRUE(Preferences::shared().openWithApps().contains(u"arvenzo-ow-gone.desktop"));

    // The candidates leave out of the remembered list what the registry offers already.
    const OpenWithMenu::Candidates found = OpenWithMenu::findCandidates({url(epub)}, remembered, true);
    // For the .epub the registry offers bravo and Charlie, neither of which is remembered here, so
    // both lists appear whole. The submenu test has the case where an application is in both.
    EXPECT_EQ(OpenWithApps::ours(namesOf(found.apps)), QStringList({"bravo Writer", "Charlie Books"}));
    EXPECT_EQ(namesOf(found.rememberedApps), QStringList({"Alpha Reader", "Delta Tool", "Echo Viewer"}));
}

TEST_F(OpenWithMenuTest, aStoredListThatIsNoJsonObjectReadsAsEmptyAndBadValuesAreSkipped)
{
    for (const char* text : {"", "not json", "[1, 2]", "{\"text/plain\": 3}"}) {
        store(text);
        EXPECT_TRUE(OpenWithMenu::loadRememberedApps().isEmpty()) << text;
        EXPECT_TRUE(
            OpenWithMenu::collectApplications({url(odt)}, OpenWithMenu::loadRememberedApps()).isEmpty());
    }
    // The number under "text/plain" is no list, so that key is dropped altogether. In the list
    // under "*" only the 7 is dropped and the id beside it stays.
    store(R"({"text/plain": 3, "*": ["arvenzo-ow-delta.desktop", 7]})");
    EXPECT_EQ(OpenWithMenu::loadRememberedApps(),
        OpenWithMenu::RememberedApps({{"*", {QStringLiteral("arvenzo-ow-delta.desktop")}}}));
}

TEST_F(OpenWithMenuTest, rememberingAndForgettingKeepEachApplicationOncePerList)
{
    const QString odtType = QStringLiteral("application/vnd.oasis.opendocument.text");
    const QString epubType = QStringLiteral("application/epub+zip");
    const QUrl echo = apps.app("echo");
    const QString echoId = QStringLiteral("arvenzo-ow-echo.desktop");

    // Items none of which has a type change nothing.
    OpenWithMenu::rememberApp(echo, {url(temp.filePath("gone"))});
    // Compares the stored text and not the parsed map, because a stored {} would parse to an empty
    // map as well.
    EXPECT_EQ(Preferences::shared().openWithApps(), u"");

    // Two of the three items share a type, so this makes two keys. The second call, for a type
    // that already lists echo, must not add it again.
    OpenWithMenu::rememberApp(echo, {url(odt), url(epub), url(odt2)});
    OpenWithMenu::rememberApp(echo, {url(odt)});
    EXPECT_EQ(OpenWithMenu::loadRememberedApps(),
        OpenWithMenu::RememberedApps({{odtType, {echoId}}, {epubType, {echoId}}}));
    EXPECT_TRUE(OpenWithMenu::isRememberedForTypes(echo, {url(odt), url(epub)}));
    // Without a typed item there is no list echo could be in, and the answer is false, not true
    // for want of a counterexample.
    EXPECT_FALSE(OpenWithMenu::isRememberedForTypes(echo, {url(temp.filePath("gone"))}));
    // Being listed under each type in use is not the same as being listed under "*".
    EXPECT_FALSE(OpenWithMenu::isRememberedForAllTypes(echo));

    // Forgetting for one of two types leaves the other and drops the emptied key.
    OpenWithMenu::rememberApp(apps.app("delta"), {url(epub)});
    // The .epub list goes from echo and delta to delta alone. The .odt list is untouched, as no
    // item of that type is passed.
    OpenWithMenu::forgetApp(echo, {url(epub)});
    EXPECT_EQ(OpenWithMenu::loadRememberedApps(),
        OpenWithMenu::RememberedApps({{odtType, {echoId}}, {epubType, {OpenWithApps::id("delta")}}}));
    // One type that does not list the application is enough for false.
    EXPECT_FALSE(OpenWithMenu::isRememberedForTypes(echo, {url(odt), url(epub)}));

    // For all types: out of every type's list, once in "*".
    OpenWithMenu::rememberAppForAllTypes(echo);
    OpenWithMenu::rememberAppForAllTypes(echo);
    // Echo was the only entry of the .odt list, so that key has gone, while the .epub key stays
    // for delta's sake.
    EXPECT_EQ(OpenWithMenu::loadRememberedApps(),
        OpenWithMenu::RememberedApps({{epubType, {OpenWithApps::id("delta")}}, {"*", {echoId}}}));
    EXPECT_TRUE(OpenWithMenu::isRememberedForAllTypes(echo));
    // Only the .odt is named, yet echo leaves the "*" list, because that list counts for the .odt
    // too.
    OpenWithMenu::forgetApp(echo, {url(odt)});
    EXPECT_EQ(storedApps(), QJsonObject({{epubType, QJsonArray({OpenWithApps::id("delta")})}}));
    // Forgetting what is not stored writes nothing.
    Preferences::shared().setOpenWithApps(
        QStringLiteral("{\"application/epub+zip\":[\"arvenzo-ow-delta.desktop\"]} "));
    OpenWithMenu::forgetApp(echo, {url(odt)});
    // Writing the JSON anew would lose the space stored after the closing brace, so finding it
    // still there shows that nothing was written.
    EXPECT_TRUE(Preferences::shared().openWithApps().endsWith(u' '));
}

TEST_F(OpenWithMenuTest, theSubmenuListsTheRegistrysApplicationsThenTheRememberedOnesThenOtherApp)
{
    store(
        R"({"application/vnd.oasis.opendocument.text": ["arvenzo-ow-echo.desktop", "arvenzo-ow-bravo.desktop"]})");
    // The default application comes first, marked as the default, then the others by name.
    Workspace::setDefaultApplicationForType(
        apps.app("bravo"), QStringLiteral("application/vnd.oasis.opendocument.text"));
    // Declared before the menus and so destroyed after them. A child deleted first leaves its
    // parent's list of children, whereas a parent that went first would delete the child and leave
    // the unique_ptr dangling.
    QWidget parent;
    std::unique_ptr<QMenu> menu(makeOpenWithMenu({url(odt)}, &parent));
    // bravo is offered by the registry, so it is not repeated among the remembered ones.
    const QStringList expected
        = {"bravo Writer (default)", "Alpha Reader", "-", "Echo Viewer", "-", "Other App..."};
    // The entries may arrive after makeOpenWithMenu has returned, so the whole list is compared
    // again and again until it fits. On a time-out the failure message shows what the menu held.
    ASSERT_TRUE(waitUntil([&] { return menuTexts(*menu) == expected; }, std::chrono::seconds(20)))
        << menuTexts(*menu).join(u'|').toStdString();
    // The right title does not prove that the entry leads to the right application, so its URL is
    // checked as well.
    for (QAction* action : menu->actions()) {
        if (auto* item = qobject_cast<OpenWithMenuItem*>(action); item && item->text() == u"Echo Viewer")
            EXPECT_EQ(item->appUrl, apps.app("echo"));
    }

    // Nothing the registry knows, one remembered for every type: no separator above it.
    store(R"({"*": ["arvenzo-ow-delta.desktop"]})");
    std::unique_ptr<QMenu> untyped(makeOpenWithMenu({url(temp.filePath("gone"))}, &parent));
    const QStringList only = {"Delta Tool", "-", "Other App..."};
    ASSERT_TRUE(waitUntil([&] { return menuTexts(*untyped) == only; }, std::chrono::seconds(20)))
        << menuTexts(*untyped).join(u'|').toStdString();
    store("");
    std::unique_ptr<QMenu> none(makeOpenWithMenu({url(temp.filePath("gone"))}, &parent));
    // The expected menu may be there from the start, so waiting for it could succeed too early. A
    // fixed pause gives unwanted entries time to turn up.
    spinEventLoop(std::chrono::milliseconds(300));
    EXPECT_EQ(menuTexts(*none), QStringList({"Other App..."}));
}

TEST_F(OpenWithMenuTest, choosingAnEntryOpensTheItemsWithItAndAsksNothing)
{
    store(R"({"*": ["arvenzo-ow-delta.desktop"]})");
    QWidget parent;
    std::unique_ptr<QMenu> menu(makeOpenWithMenu({url(odt), url(odt2)}, &parent));
    OpenWithMenuItem* delta = nullptr;
    ASSERT_TRUE(waitUntil(
        [&] {
            // Searched anew at each poll, as the entry may not be in the menu yet.
            for (QAction* action : menu->actions()) {
                if (auto* item = qobject_cast<OpenWithMenuItem*>(action);
                    item && item->text() == u"Delta Tool")
                    delta = item;
            }
            return delta != nullptr;
        },
        std::chrono::seconds(20)));
    const QString before = Preferences::shared().openWithApps();
    delta->trigger();
    ASSERT_TRUE(apps.launcher.waitForLaunches(1));
    // Both paths must be in the first launch: the application is started once with two arguments,
    // not once for each file.
    EXPECT_TRUE(apps.launcher.launches().first().contains(QStringLiteral("arg=") + odt));
    EXPECT_TRUE(apps.launcher.launches().first().contains(QStringLiteral("arg=") + odt2));
    // Nothing is supposed to happen here, so there is no condition to wait for. The pause lets a
    // late change of the preference show.
    spinEventLoop(std::chrono::milliseconds(200));
    EXPECT_EQ(Preferences::shared().openWithApps(), before);
}

// "Other App..." opens, then asks: "Add for All Types" lists it for any type; the next time it is
// already listed for all types and "Forget" removes it.
TEST_F(OpenWithMenuTest, anotherApplicationIsOfferedForRememberingAfterItOpenedTheItems)
{
    const QUrl echo = apps.app("echo");
    // Compared again after the questions, to show that each modal level entered has also been
    // left.
    const qint64 depth = currentModalDepth();
    bool finished = false;
    // Set up before the opening starts, so that the timer is already running when the question
    // appears.
    answerQuestionWith(QStringLiteral("Add for All Types"));
    openURLsWithApplication({url(odt), url(epub)}, echo, true, [&] { finished = true; });
    // The checks below rely on the callback coming after the answer has been stored.
    ASSERT_TRUE(waitUntil([&] { return finished; }, std::chrono::seconds(20)));
    EXPECT_TRUE(apps.launcher.waitForLaunches(1));
    EXPECT_TRUE(OpenWithMenu::isRememberedForAllTypes(echo));
    EXPECT_EQ(currentModalDepth(), depth);
    // The .png was never written, so its type comes from the extension. That type has no list of
    // its own, so echo can only come from "*".
    EXPECT_EQ(namesOf(OpenWithMenu::collectApplications(
                  {url(temp.filePath("x.png"))}, OpenWithMenu::loadRememberedApps())),
        QStringList({"Echo Viewer"}));

    // Without this reset the next wait would end at once on the value of the previous round.
    finished = false;
    answerQuestionWith(QStringLiteral("Forget"));
    openURLsWithApplication({url(odt)}, echo, true, [&] { finished = true; });
    ASSERT_TRUE(waitUntil([&] { return finished; }, std::chrono::seconds(20)));
    EXPECT_TRUE(OpenWithMenu::loadRememberedApps().isEmpty());

    // "Add" for one type; again: the keep question for this type; "Don’t Add" for two types forgets it.
    finished = false;
    answerQuestionWith(QStringLiteral("Add"));
    openURLsWithApplication({url(odt)}, echo, true, [&] { finished = true; });
    ASSERT_TRUE(waitUntil([&] { return finished; }, std::chrono::seconds(20)));
    EXPECT_TRUE(OpenWithMenu::isRememberedForTypes(echo, {url(odt)}));
    EXPECT_FALSE(OpenWithMenu::isRememberedForTypes(echo, {url(epub)}));

    finished = false;
    // Echo is listed for the .odt but not for the .epub, so the question is again whether to add
    // it. The answer also removes the entry the .odt type had. The apostrophe has to be the
    // typographic one, as titles are compared exactly.
    answerQuestionWith(QStringLiteral("Don’t Add"));
    openURLsWithApplication({url(odt), url(epub)}, echo, true, [&] { finished = true; });
    ASSERT_TRUE(waitUntil([&] { return finished; }, std::chrono::seconds(20)));
    EXPECT_TRUE(OpenWithMenu::loadRememberedApps().isEmpty());
    EXPECT_EQ(currentModalDepth(), depth);
}

TEST_F(OpenWithMenuTest, theKeepQuestionForATypeKeepsTheApplication)
{
    const QUrl echo = apps.app("echo");
    OpenWithMenu::rememberApp(echo, {url(odt)});
    bool finished = false;
    // The result is kept here because this test also checks the wording.
    const std::shared_ptr<QString> asked = answerQuestionWith(QStringLiteral("Keep"));
    openURLsWithApplication({url(odt)}, echo, true, [&] { finished = true; });
    ASSERT_TRUE(waitUntil([&] { return finished; }, std::chrono::seconds(20)));
    // The newline is the one answerQuestionWith puts between the text and the informative text.
    EXPECT_EQ(*asked,
        u"Keep “Echo Viewer” in the Open With menu?\nThe app is already listed for this file type. Forget it "
        u"if the document did not open.");
    EXPECT_TRUE(OpenWithMenu::isRememberedForTypes(echo, {url(odt)}));
}

TEST_F(OpenWithMenuTest, aFailedOpeningShowsTheErrorAndAsksNothing)
{
    // A plain file, and an entry without a command.
    const QUrl notAnApp = url(temp.write(QStringLiteral("plain.txt"), "text"));
    for (const QUrl& app : {notAnApp, apps.app("broken")}) {
        // Both are cleared in each round, or the second application would pass on the error left
        // by the first.
        states.setShowError(false);
        states.errorText.clear();
        bool finished = false;
        openURLsWithApplication({url(odt)}, app, true, [&] { finished = true; });
        ASSERT_TRUE(waitUntil([&] { return finished; }, std::chrono::seconds(20)));
        // The error may show only after the callback has run, so it gets a wait of its own.
        ASSERT_TRUE(waitUntil([&] { return states.showError(); })) << app.toString().toStdString();
        EXPECT_FALSE(states.errorText.isEmpty());
        // No timer answers questions in this test, so one that had been asked would still be
        // visible.
        for (QWidget* widget : QApplication::topLevelWidgets())
            EXPECT_FALSE(widget->isVisible() && widget->objectName() == u"openWithRememberQuestion");
        EXPECT_TRUE(OpenWithMenu::loadRememberedApps().isEmpty());
    }
    EXPECT_EQ(apps.launcher.launches().size(), 0);
}

TEST_F(OpenWithMenuTest, theChooserListsInstalledApplicationsByNameWithAFilter)
{
    ApplicationChooser chooser(QStringLiteral("Choose an application to open the selected items"));
    // Shown with show() and not exec(), so the test keeps control and can operate the dialog
    // itself.
    chooser.show();
    ASSERT_TRUE(waitUntil([&] { return chooser.isLoaded(); }, std::chrono::seconds(20)));
    QStringList shown;
    for (int i = 0; i < chooser.list()->count(); ++i)
        shown << chooser.list()->item(i)->text();
    // The rows are read in list order, so this checks the sorting too. Ignoring case puts "bravo
    // Writer" before "Charlie Books", where a plain comparison would put it last.
    EXPECT_EQ(OpenWithApps::ours(shown),
        QStringList({"Alpha Reader", "Arvenzo Test Recorder", "bravo Writer", "Charlie Books", "Delta Tool",
            "Echo Viewer", "Foxtrot Archive"}));
    // Upper case on purpose, as the filter has to find "Echo Viewer" whatever the case.
    chooser.filterField()->setText(QStringLiteral("ECHO"));
    QStringList visible;
    for (int i = 0; i < chooser.list()->count(); ++i) {
        if (!chooser.list()->item(i)->isHidden())
            visible << chooser.list()->item(i)->text();
    }
    EXPECT_EQ(visible, QStringList({"Echo Viewer"}));
    // Filtered rows are hidden but keep their numbers, so the row of the one visible entry has to
    // be searched for.
    for (int i = 0; i < chooser.list()->count(); ++i) {
        if (!chooser.list()->item(i)->isHidden())
            chooser.list()->setCurrentRow(i);
    }
    for (QPushButton* button : chooser.findChildren<QPushButton*>()) {
        if (button->text() == u"Open")
            button->click();
    }
    // click() runs the dialog's handlers before it returns, so the result can be read at once.
    EXPECT_EQ(chooser.result(), QDialog::Accepted);
    EXPECT_EQ(chooser.chosenApplication(), apps.app("echo"));
}
