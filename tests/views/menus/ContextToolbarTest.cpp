#include "views/menus/ContextToolbar.h"
#include "model/files/FileItem.h"
#include "model/prefs/Preferences.h"
#include "model/prefs/States.h"
#include "model/operations/TrashContents.h"
#include "platform/Pasteboard.h"
#include "support/OwnTrashes.h"
#include "support/TempDir.h"
#include "support/TestUtils.h"
#include "model/tools/CustomAction.h"
#include "model/commands/Responders.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QUuid>
#include <QVBoxLayout>

#include <functional>
#include <optional>
#include <utility>

namespace {

// Keeps the order of the items, so comparing the result checks their sequence as well as their
// presence. An id is a group and a command, as in "delete:trash", or a group alone, as in
// "sourceControl"; some commands end in a colon of their own, as in "copy:cut:".
QStringList idsOf(const QList<ToolbarItem>& items)
{
    QStringList ids;
    for (const ToolbarItem& item : items)
        ids << item.id();
    return ids;
}

// The starting point for most cases: an ordinary folder with count items selected. anyNotSymlink
// follows the count, so selected(0) has it off and selected(2) has it on; a case about links must
// switch it off itself. The format ends up in the Compress tooltip.
ToolbarFacts selected(qsizetype count)
{
    ToolbarFacts f;
    f.selected = count;
    f.anyNotSymlink = count > 0;
    f.compressFormat = QStringLiteral(".ZIP");
    return f;
}

struct PartCase
{
    const char* name;
    // A failing case calls this a second time to print the ids, so it must give the same facts on
    // every call.
    std::function<ToolbarFacts()> facts;
    QStringList expected;
};

// Every call makes a new id, so actions with the same name and body would still be distinct.
CustomAction customAction(const char* name, const char* body)
{
    return CustomAction {QUuid::createUuid(), QString::fromUtf8(name), CustomAction::Kind::shell,
        QString::fromUtf8(body), true};
}

} // namespace

TEST(ContextToolbarParts, theLeadingGroupsFollowTheSelectionThePlaceAndAlt)
{
    // Each case changes only the facts it is about. An empty expected list means that the leading
    // part offers nothing.
    const std::vector<PartCase> cases = {
        {"nothing selected in an ordinary folder", [] { return selected(0); }, {}},
        {"nothing selected in a work tree",
            [] {
                ToolbarFacts f = selected(0);
                f.gitRepo = true;
                return f;
            },
            {"sourceControl"}},
        {"an action that needs no selection",
            [] {
                // Both flags are needed: having custom actions is not enough while nothing is
                // selected, as the test of the actions button shows.
                ToolbarFacts f = selected(0);
                f.hasCustomActions = f.anyActionWithoutSelection = true;
                return f;
            },
            {"actions"}},
        {"one file", [] { return selected(1); },
            {"create:newDirAndMove", "create:compress", "delete:trash", "edit:rename", "edit:duplicate",
                "edit:touch", "edit:preview", "copy:cut:", "copy:copy:"}},
        {"searching with one selected",
            [] {
                // Commands that change files, such as rename and trash, drop out while searching.
                // The three reveal commands are there for one selected item and gone for two, as
                // the next case shows.
                ToolbarFacts f = selected(1);
                f.searching = true;
                return f;
            },
            {"edit:preview", "copy:copy:", "reveal:revealHere", "reveal:revealInNewWindow",
                "reveal:revealInNewTab"}},
        {"searching with two selected",
            [] {
                ToolbarFacts f = selected(2);
                f.searching = true;
                return f;
            },
            {"edit:preview", "copy:copy:"}},
        {"items in the Trash",
            [] {
                // In the Trash the delete button is delete:rm even without Alt, and creating,
                // renaming and duplicating are not offered.
                ToolbarFacts f = selected(2);
                f.inTrash = true;
                return f;
            },
            {"delete:rm", "edit:preview", "copy:cut:", "copy:copy:"}},
        {"Alt held in an ordinary folder",
            [] {
                // Compared with the "one file" case, Alt swaps exactly two ids: delete:trash
                // becomes delete:rm and copy:copy: becomes copy:copyAsPath.
                ToolbarFacts f = selected(2);
                f.optPressed = true;
                return f;
            },
            {"create:newDirAndMove", "create:compress", "delete:rm", "edit:rename", "edit:duplicate",
                "edit:touch", "edit:preview", "copy:cut:", "copy:copyAsPath"}},
        {"Alt held in a device folder",
            [] {
                // On a device Alt still brings delete:rm, but copy:copy: stays as it is. The
                // create group and edit:touch are missing here.
                ToolbarFacts f = selected(1);
                f.deviceFolder = f.optPressed = true;
                return f;
            },
            {"delete:rm", "edit:rename", "edit:duplicate", "edit:preview", "copy:cut:", "copy:copy:"}},
        {"an archive shown, no entry selected",
            [] {
                ToolbarFacts f = selected(0);
                f.archiveFolder = true;
                return f;
            },
            {"edit:unarchive"}},
        {"an archive shown with entries selected",
            [] {
                // selected stays 0, because entries inside an archive are counted in
                // archiveSelected. Those 2 entries are what adds delete:trash and edit:preview to
                // the edit:unarchive of the case before.
                ToolbarFacts f = selected(0);
                f.archiveFolder = true;
                f.archiveSelected = 2;
                return f;
            },
            {"delete:trash", "edit:unarchive", "edit:preview"}},
        {"one archive selected",
            [] {
                // An archive is offered for extraction instead of compression: create:compress
                // goes, and edit:unarchive comes in before the preview.
                ToolbarFacts f = selected(1);
                f.singleIsArchive = true;
                return f;
            },
            {"create:newDirAndMove", "delete:trash", "edit:rename", "edit:duplicate", "edit:touch",
                "edit:unarchive", "edit:preview", "copy:cut:", "copy:copy:"}},
        {"only links selected",
            [] {
                // selected(2) had set anyNotSymlink, and turning it off removes create:compress
                // while the other file commands stay. gitRepo also shows that sourceControl comes
                // after them all.
                ToolbarFacts f = selected(2);
                f.anyNotSymlink = false;
                f.gitRepo = true;
                return f;
            },
            {"create:newDirAndMove", "delete:trash", "edit:rename", "edit:duplicate", "edit:touch",
                "edit:preview", "copy:cut:", "copy:copy:", "sourceControl"}},
    };
    for (const PartCase& c : cases)
        EXPECT_EQ(idsOf(leadingToolbarItems(c.facts())), c.expected)
            << c.name << ": " << idsOf(leadingToolbarItems(c.facts())).join(u' ').toStdString();

    // An id can stay the same while its tooltip depends on the place. On a device no create group
    // comes first, so item 0 is the delete button.
    ToolbarFacts device = selected(1);
    device.deviceFolder = true;
    EXPECT_EQ(leadingToolbarItems(device).at(0).tooltip, QStringLiteral("Move to Private Trash"));
    ToolbarFacts archive = selected(0);
    archive.archiveFolder = true;
    EXPECT_EQ(leadingToolbarItems(archive).at(0).tooltip, QStringLiteral("Extract All"));
    // Item 0 is create:newDirAndMove and item 1 create:compress, whose tooltip takes its ending
    // from compressFormat.
    EXPECT_EQ(leadingToolbarItems(selected(1)).at(1).tooltip, QStringLiteral("Compress to .ZIP"));
}

TEST(ContextToolbarParts, theTrailingPartOffersEmptyTrashAndThePasteCommands)
{
    // Files on the clipboard are what brings the paste commands: the first case has an item
    // selected but no such files, and gets nothing.
    const auto withFiles = [](qsizetype count) {
        ToolbarFacts f = selected(count);
        f.hasFileURL = true;
        return f;
    };
    const std::vector<PartCase> cases = {
        {"no files on the clipboard", [] { return selected(1); }, {}},
        {"files, one folder selected",
            [&] {
                // clipboard:pasteIntoDir needs a single selected folder as its destination, so it
                // comes only with singleIsDirectory, or with the matching fact for an archive
                // entry further down.
                ToolbarFacts f = withFiles(1);
                f.singleIsDirectory = true;
                return f;
            },
            {"clipboard:paste:", "clipboard:pasteIntoDir", "clipboard:pasteAsSymlinks"}},
        {"the same with Alt held",
            [&] {
                // Alt turns paste into moveItemHere and drops pasteAsSymlinks, while pasteIntoDir
                // stays.
                ToolbarFacts f = withFiles(1);
                f.singleIsDirectory = f.optPressed = true;
                return f;
            },
            {"clipboard:moveItemHere", "clipboard:pasteIntoDir"}},
        {"aliases preferred, Alt held",
            [&] {
                // With linkingSymlinks off, Alt no longer drops clipboard:pasteAsSymlinks, unlike
                // in the case above.
                ToolbarFacts f = withFiles(0);
                f.linkingSymlinks = false;
                f.optPressed = true;
                return f;
            },
            {"clipboard:moveItemHere", "clipboard:pasteAsSymlinks"}},
        {"after a Cut",
            [&] {
                // A waiting Cut leaves only the plain paste; linking to the files is not offered.
                ToolbarFacts f = withFiles(0);
                f.cutWaiting = true;
                return f;
            },
            {"clipboard:paste:"}},
        {"a writable archive with one folder entry selected",
            [&] {
                // The folder is an entry of the archive, so selected is 0 and the archive facts
                // stand in for it. Links are not offered inside an archive.
                ToolbarFacts f = withFiles(0);
                f.archiveFolder = true;
                f.archiveSelected = 1;
                f.singleArchiveEntryIsDirectory = true;
                return f;
            },
            {"clipboard:paste:", "clipboard:pasteIntoDir"}},
        {"a read-only archive",
            [&] {
                // Being read-only outweighs the files on the clipboard, so no paste command is
                // left.
                ToolbarFacts f = withFiles(0);
                f.archiveFolder = f.readOnlyArchive = true;
                return f;
            },
            {}},
        {"a device folder",
            [&] {
                ToolbarFacts f = withFiles(0);
                f.deviceFolder = true;
                return f;
            },
            {"clipboard:paste:"}},
        {"the Trash while searching",
            [&] {
                // Files are on the clipboard here too, but the Trash brings its own single button
                // and no paste command.
                ToolbarFacts f = withFiles(0);
                f.inTrash = f.searching = true;
                return f;
            },
            {"emptyTrash"}},
    };
    for (const PartCase& c : cases)
        EXPECT_EQ(idsOf(trailingToolbarItems(c.facts())), c.expected)
            << c.name << ": " << idsOf(trailingToolbarItems(c.facts())).join(u' ').toStdString();

    // The empty Trash disables the button, by the last look at it once there was one (hidden items
    // count), else by the rows; an empty folder inside the Trash does not.
    const struct
    {
        std::optional<bool> trashEmpty;
        qint64 itemCount;
        // Without a look at the Trash the rows decide: 0 rows disable the button and 3 enable it.
        // With a look its answer wins, so {false, 0} is enabled although no row shows.
        bool enabled;
    } trashCases[] = {{std::nullopt, 0, false}, {std::nullopt, 3, true}, {true, 0, false}, {false, 0, true},
        {false, 3, true}};
    for (const auto& c : trashCases) {
        ToolbarFacts trashNode = selected(0);
        trashNode.inTrash = trashNode.trashNode = true;
        trashNode.trashEmpty = c.trashEmpty;
        trashNode.itemCount = c.itemCount;
        EXPECT_EQ(trailingToolbarItems(trashNode).at(0).enabled, c.enabled)
            << c.trashEmpty.value_or(-1) << " " << c.itemCount;
    }
    ToolbarFacts inside = selected(0);
    inside.inTrash = true;
    EXPECT_TRUE(trailingToolbarItems(inside).at(0).enabled);
}

TEST(ContextToolbarParts, theActionsButtonAndTheHatchFollowWhatTheBarCanOffer)
{
    struct Case
    {
        const char* name;
        // Applied to facts that already have custom actions, so a row names only what differs from
        // that.
        std::function<void(ToolbarFacts&)> set;
        bool actions;
    };
    const std::vector<Case> cases = {
        {"no actions", [](ToolbarFacts& f) { f.hasCustomActions = false; }, false},
        {"actions that all need a selection, nothing selected", [](ToolbarFacts&) {}, false},
        {"an action using only the folder", [](ToolbarFacts& f) { f.anyActionWithoutSelection = true; },
            true},
        {"the same while showing query results",
            [](ToolbarFacts& f) { f.anyActionWithoutSelection = f.querying = true; }, false},
        {"something selected", [](ToolbarFacts& f) { f.selected = 1; }, true},
        {"in the Trash", [](ToolbarFacts& f) { f.selected = 1, f.inTrash = true; }, false},
        {"on a device", [](ToolbarFacts& f) { f.selected = 1, f.deviceFolder = true; }, false},
        {"inside an archive", [](ToolbarFacts& f) { f.selected = 1, f.archiveFolder = true; }, false},
        {"while searching", [](ToolbarFacts& f) { f.selected = 1, f.searching = true; }, false},
        {"access denied", [](ToolbarFacts& f) { f.selected = 1, f.accessDenied = true; }, false},
    };
    for (const Case& c : cases) {
        ToolbarFacts f;
        // Set before c.set runs, so that the first row can switch it off again.
        f.hasCustomActions = true;
        c.set(f);
        EXPECT_EQ(isActionsButtonAvailable(f), c.actions) << c.name;
    }
    // Plain facts offer nothing, files on the clipboard give the bar content through the paste
    // commands, and searching takes that away again.
    EXPECT_FALSE(toolbarHasContent(ToolbarFacts {}));
    ToolbarFacts files;
    files.hasFileURL = true;
    EXPECT_TRUE(toolbarHasContent(files));
    files.searching = true;
    EXPECT_FALSE(toolbarHasContent(files));
}

TEST(ContextToolbarParts, theActionsMenuListsEveryActionByName)
{
    const QList<CustomAction> stored = Preferences::shared().customActions();
    // Stored in the order 10, 2, 1 and expected as 1, 2, 10, so the menu sorts by number and
    // ignores case. A plain text comparison would put "Action 10" before "action 2".
    Preferences::shared().setCustomActions({customAction("Action 10", "ls {path}"),
        customAction("action 2", "ls"), customAction("Action 1", "ls")});
    std::unique_ptr<QMenu> menu(makeCustomActionsMenu(nullptr, nullptr));
    QStringList titles;
    for (const QAction* item : menu->actions()) {
        // The editor and the output window follow the actions.
        if (item->isSeparator())
            break;
        titles << item->text();
    }
    EXPECT_EQ(titles, (QStringList {"Action 1", "action 2", "Action 10"}));
    // The comparison above is an EXPECT, which carries on after a failure, so the stored actions
    // are put back either way.
    Preferences::shared().setCustomActions(stored);
}

namespace {

// A file view stand-in that takes the bar's commands, allows some and records what it carried out.
class RecordingView : public QWidget, public FilesViewResponder
{
public:
    explicit RecordingView(QWidget* parent)
        : QWidget(parent)
    {
        setFocusPolicy(Qt::StrongFocus);
    }
    // Takes every command, which leaves validateAction alone to decide whether one is carried out.
    bool respondsToAction(Command) const override { return true; }
    bool validateAction(Command action) const override
    {
        // Counted so that a refused command can be told from one the view was never asked about.
        // The counter is mutable because validateAction is const.
        ++validations;
        return allowed.contains(action);
    }
    void performAction(Command action, const QVariant&) override { performed << action; }

    QList<Command> allowed;
    QList<Command> performed;
    mutable int validations = 0;
};

} // namespace

// The bar in a window: it follows the window's selection, sends its commands to the focused view only
// when they validate there, swaps with Alt and hides from its own menu.
TEST(ContextToolbar, followsTheSelectionAndSendsOnlyWhatValidates)
{
    // Nothing on the clipboard and no custom actions: the bar has nothing to offer at first.
    Pasteboard::general().clear();
    const QList<CustomAction> actions = Preferences::shared().customActions();
    Preferences::shared().setCustomActions({});
    // Declared before the window, so it is destroyed after it: the bar is a child of the window
    // and was given a pointer to this object.
    States states;
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* bar = new ContextToolbar(&states, &window);
    auto* view = new RecordingView(&window);
    layout->addWidget(bar);
    layout->addWidget(view, 1);
    window.resize(800, 300);
    window.show();
    QApplication::setActiveWindow(&window);
    view->setFocus();
    // The bar sends to the focused view, and focus arrives through the event loop, so the clicks
    // below must not start before it is there.
    ASSERT_TRUE(waitUntil([&] { return view->hasFocus(); }));
    EXPECT_TRUE(bar->showsHatch());
    EXPECT_TRUE(bar->shownItems().isEmpty());

    // The view draws the selection in the window's next paint; the bar already offers what it can do
    // then, not a frame later.
    struct NextPaint : QObject
    {
        std::function<void()> painted;
        bool eventFilter(QObject*, QEvent* event) override
        {
            // exchange() empties painted before the function runs, so it is called for one paint
            // only, even if another comes while it runs.
            if (event->type() == QEvent::Paint && painted)
                std::exchange(painted, nullptr)();
            // Returning false lets the paint go on to the view.
            return false;
        }
    } nextPaint;
    // What the bar offers at the view's next paint, and where its new button stands then.
    std::optional<QStringList> atNextPaint;
    // Stays empty if the button is missing or hidden at that paint, and the comparison further
    // down then fails.
    QRect trashAtNextPaint;
    nextPaint.painted = [&] {
        // The filter sees the event before the view does, so this is what the bar offers just
        // before the view draws.
        atNextPaint = bar->shownItems();
        if (QAbstractButton* trash = bar->buttonFor(QStringLiteral("delete:trash"));
            trash && trash->isVisible())
            trashAtNextPaint = QRect(trash->mapTo(bar, QPoint()), trash->size());
    };
    // Installed only after the wait for focus, so the paints before it do not use up the single
    // call.
    view->installEventFilter(&nextPaint);
    // Changed in a turn of the event loop, as the window's own changes are.
    QMetaObject::invokeMethod(
        view,
        [&] {
            // update() only schedules a paint, so the selection still changes before the view
            // draws. By then the paint is already asked for, and the bar has to be ready for that
            // same one.
            view->update();
            // One selected item is the "one file" case of the table above, so delete:trash must
            // appear.
            states.setSelection(
                {std::make_shared<FileItem>(QUrl::fromLocalFile(QStringLiteral("/nowhere/a.txt")))});
        },
        Qt::QueuedConnection);
    ASSERT_TRUE(waitUntil([&] { return bar->shownItems().contains(QStringLiteral("delete:trash")); }));
    EXPECT_FALSE(bar->showsHatch());
    view->removeEventFilter(&nextPaint);
    // The optional tells a paint that never came from a paint at which the bar was empty.
    ASSERT_TRUE(atNextPaint);
    EXPECT_TRUE(atNextPaint->contains(QStringLiteral("delete:trash")));
    QAbstractButton* trash = bar->buttonFor(QStringLiteral("delete:trash"));
    ASSERT_TRUE(trash);
    // The event loop has run on since that paint, so equal rectangles mean the button already
    // stood in its final place then. The next check makes sure that this place lies within the
    // bar.
    EXPECT_EQ(trashAtNextPaint, QRect(trash->mapTo(bar, QPoint()), trash->size()));
    EXPECT_TRUE(bar->rect().contains(trashAtNextPaint));

    // Refused where it would go: nothing runs, and the focus stays with the view.
    trash->click();
    // allowed is still empty. A count above zero shows that the click did reach the view's
    // validation and was not simply lost.
    EXPECT_GT(view->validations, 0);
    EXPECT_TRUE(view->performed.isEmpty());
    view->allowed = {Command::trash};
    trash->click();
    EXPECT_EQ(view->performed, QList<Command> {Command::trash});
    EXPECT_TRUE(view->hasFocus());

    // Alt held over the window swaps in Delete Permanently; released, Move to Trash comes back.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Alt, Qt::AltModifier);
    // The key goes to the view, not to the bar, so the bar has to notice Alt wherever the focus is
    // in the window. The items are checked without waiting, so the swap must be done when
    // sendEvent returns.
    QApplication::sendEvent(view, &press);
    EXPECT_TRUE(bar->shownItems().contains(QStringLiteral("delete:rm")));
    EXPECT_FALSE(bar->shownItems().contains(QStringLiteral("delete:trash")));
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Alt, Qt::NoModifier);
    QApplication::sendEvent(view, &release);
    EXPECT_TRUE(bar->shownItems().contains(QStringLiteral("delete:trash")));

    // Source Control comes once the folder is known to lie in a work tree, before its status.
    states.setInGitWorkTree(true);
    // Unlike the Alt swap, a change in States may reach the bar a little later, so both directions
    // are waited for.
    EXPECT_TRUE(waitUntil([&] { return bar->shownItems().contains(QStringLiteral("sourceControl")); }));
    states.setInGitWorkTree(false);
    EXPECT_TRUE(waitUntil([&] { return !bar->shownItems().contains(QStringLiteral("sourceControl")); }));

    // "Hide Action Toolbar" turns the window's setting off.
    const bool shown = states.showActionToolbar.value();
    std::unique_ptr<QMenu> menu(bar->makeBarMenu(nullptr));
    // An ASSERT, because first() below needs an action to be there.
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions().first()->text(), QStringLiteral("Hide Action Toolbar"));
    menu->actions().first()->trigger();
    EXPECT_FALSE(states.showActionToolbar.value());
    states.showActionToolbar.setValue(shown);
    Preferences::shared().setCustomActions(actions);
}

// A change made as the window is built shows in its first frame, which no update request brings.
TEST(ContextToolbar, aChangeBeforeTheWindowShowsIsInItsFirstFrame)
{
    // With no files on the clipboard, the selection set below is what has to bring delete:trash.
    Pasteboard::general().clear();
    States states;
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* bar = new ContextToolbar(&states, &window);
    layout->addWidget(bar);
    layout->addStretch(1);
    window.resize(800, 300);
    states.setSelection({std::make_shared<FileItem>(QUrl::fromLocalFile(QStringLiteral("/nowhere/a.txt")))});
    window.show();
    // Checked straight after show() with no wait, so a bar that caught up only in a later turn of
    // the event loop would fail here.
    EXPECT_TRUE(bar->shownItems().contains(QStringLiteral("delete:trash")));
    EXPECT_FALSE(bar->showsHatch());
}

// What "Empty Trash" would delete: every item of every Trash folder once, hidden ones too; a Trash
// folder that is gone or is no folder gives nothing, and the others are still listed.
TEST(ContextToolbar, emptyTrashListsEveryTrashOnceAndSkipsWhatCannotBeListed)
{
    struct Case
    {
        const char* name;
        std::function<void(const OwnTrashes&)> prepare;
        // Written in sorted order to match the sorted result: ".hidden" comes before "Folder", and
        // "data" before "private-trash".
        QStringList expected; // relative to the test's folder
    };
    const QList<Case> cases {
        {"no Trash folder at all", [](const OwnTrashes&) {}, {}},
        {"empty Trash folders", [](const OwnTrashes& t) { QDir().mkpath(t.homeTrashFiles); }, {}},
        {"a home Trash that is a file, beside a private trash with an item",
            [](const OwnTrashes& t) {
                // Makes only the parent folder, so that a plain file can then take the place of
                // the Trash folder itself.
                QDir().mkpath(QFileInfo(t.homeTrashFiles).path());
                QFile file(t.homeTrashFiles);
                // A failed ASSERT returns from this lambda only, and the test then goes on to
                // compare the list.
                ASSERT_TRUE(file.open(QIODevice::WriteOnly));
                // The private trash folder must already be there, since opening a file for writing
                // does not create its folder.
                QFile kept(t.privateTrash + QStringLiteral("/kept.txt"));
                ASSERT_TRUE(kept.open(QIODevice::WriteOnly));
            },
            {"private-trash/kept.txt"}},
        {"items in both, one hidden",
            [](const OwnTrashes& t) {
                // Creates the Trash folder along with the item inside it; a folder is expected in
                // the list as one entry.
                QDir().mkpath(t.homeTrashFiles + QStringLiteral("/Folder"));
                QFile hidden(t.homeTrashFiles + QStringLiteral("/.hidden"));
                ASSERT_TRUE(hidden.open(QIODevice::WriteOnly));
                QFile other(t.privateTrash + QStringLiteral("/other.txt"));
                ASSERT_TRUE(other.open(QIODevice::WriteOnly));
            },
            {"data/Trash/files/.hidden", "data/Trash/files/Folder", "private-trash/other.txt"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new directory for each case, so nothing is left over from the one before. It is
        // declared first and therefore outlives trashes, which is built on it.
        TempDir temp;
        const OwnTrashes trashes(temp);
        c.prepare(trashes);
        QStringList listed;
        // Other volumes' Trash folders of this machine are listed too; only the test's own count here.
        for (const QUrl& url : listTrashForEmptying()) {
            // The slash keeps out neighbours that merely begin with the same path: for /tmp/a, an
            // item in /tmp/ab does not count.
            if (url.toLocalFile().startsWith(temp.path() + u'/'))
                listed << QDir(temp.path()).relativeFilePath(url.toLocalFile());
        }
        // The order of listing is not what is tested. Duplicates survive the sort, so an item
        // listed twice would still fail the comparison.
        listed.sort();
        EXPECT_EQ(listed, c.expected);
    }
}
