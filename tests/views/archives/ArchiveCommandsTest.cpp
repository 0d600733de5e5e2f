/*
 * Tests the commands an archive window offers on its entries, at two levels. Some tests drive a
 * real outline over a zip written to a temporary folder: they send clicks, keys or commands, wait
 * for the work to finish, then read the archive, the clipboard or the extracted files back from
 * outside the view. The others call the rules directly, with tables of facts or trees built from
 * plain paths, and need no archive on disk. The window tests change state shared by the whole
 * process (key window, clipboard, working folder), so they put it back or clear it at their end.
 */
#include "model/archives/EntryList.h"
#include "model/dirs/DirItem.h"
#include "model/operations/ProgressCenter.h"
#include "model/prefs/States.h"
#include "model/utilities/SharedObjects.h"
#include "platform/Pasteboard.h"
#include "support/OwnTrashes.h"
#include "support/RecordingLauncher.h"
#include "support/TempDir.h"
#include "support/TestArchives.h"
#include "support/TestUtils.h"
#include "views/archives/ArchiveController.h"
#include "views/archives/ArchiveDataSource.h"
#include "views/archives/ArchiveOutlineView.h"

#include "model/operations/OperationTestSupport.h"

#include <QApplication>
#include <QLineEdit>
#include <QScopeGuard>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// A tree from entry paths; a path ending in "/" is a folder entry.
ArchiveItemList treeOf(const QStringList& paths)
{
    // Only a name for the items to refer to: no file is opened, so it need not exist.
    const QUrl archive = QUrl::fromLocalFile(QStringLiteral("/archives/box.zip"));
    ArchiveItemList items;
    for (const QString& path : paths) {
        SomeArchiveEntry entry;
        entry.path = path;
        entry.type = path.endsWith(u'/') ? ArchiveEntryType::directory : ArchiveEntryType::file;
        items.append(std::make_shared<ArchiveItem>(archive, entry));
    }
    EntryList::buildTree(items, archive);
    return items;
}

// Keeps the order of the paths. Folders are named without the slash here: the entry "docs/" is
// picked as "docs".
QList<MutableArchiveItemPtr> pick(const ArchiveItemList& tree, const QStringList& paths)
{
    QList<MutableArchiveItemPtr> picked;
    for (const QString& path : paths)
        picked.append(archiveItemInTree(tree, path));
    return picked;
}

// Writes an item as path=relative, in the order given: docs/sub with the relative path sub becomes
// "docs/sub=sub". Comparing the text therefore checks the order as well.
QString described(const QList<ArchiveItemWithPath>& pairs)
{
    QStringList parts;
    for (const auto& [item, relative] : pairs)
        parts << item->path + u'=' + relative;
    return parts.join(u' ');
}

// The tree of a real archive, as the window lists it.
ArchiveItemList listedTree(const QString& archive)
{
    const QUrl url = QUrl::fromLocalFile(archive);
    SomeArchive opened(url, SomeArchive::AccessMode::read, std::nullopt, url);
    ArchiveItemList items;
    for (const SomeArchiveEntry& entry : opened.entries())
        items.append(std::make_shared<ArchiveItem>(url, entry));
    EntryList::buildTree(items, url);
    return items;
}

// The application's working folder, made at its start, where copies of entries are written; one of
// the test's own while it lives.
class OwnWorkFolder
{
public:
    // The old folder is saved before it is replaced. The setter takes all three folders together,
    // so the other two are handed back to it unchanged.
    explicit OwnWorkFolder(TempDir& temp)
        : m_saved(workingFolders().appWorkFolderURL())
    {
        workingFolders().set(workingFolders().privateTrashFolderURL(),
            QUrl::fromLocalFile(temp.mkdir(QStringLiteral("work"))), workingFolders().favoritesFolderURL());
    }
    ~OwnWorkFolder()
    {
        workingFolders().set(
            workingFolders().privateTrashFolderURL(), m_saved, workingFolders().favoritesFolderURL());
    }

private:
    std::optional<QUrl> m_saved;
};

// A window, the key one, showing the outline of box.zip (docs/note.txt, top.txt).
struct ShownZip
{
    // The order of the members matters, as they go in reverse: the controller before the window it
    // points to, and the old working folder is back before the temporary one is deleted.
    TempDir temp;
    States window;
    // Read before the constructor's body puts this window in its place. As a QPointer it turns
    // null if that window is destroyed meanwhile.
    QPointer<States> previousKeyWindow = keyWindowStates();
    OwnWorkFolder work {temp};
    QString archive = temp.filePath(QStringLiteral("box.zip"));
    std::unique_ptr<ArchiveController> controller;

    ShownZip()
    {
        keyWindowStates() = &window;
        writeTestZip(archive, {{"docs/note.txt", "note"}, {"top.txt", "top"}});
        const QUrl archiveUrl = QUrl::fromLocalFile(archive);
        // The window has to stand inside the archive, as it would after the user opened it, before
        // the controller is made for it.
        window.setCurrDir(DirItem::create({.path = archive, .prefix = "home:", .isArchive = true}),
            {.url = archiveUrl, .isArchive = true});
        // Without a parent widget, the unique pointer is the controller's only owner.
        controller = std::make_unique<ArchiveController>(listedTree(archive), nullptr, &window);
        controller->resize(600, 300);
        controller->show();
        // The tests click at positions taken from visualRect and send keys to the focused widget,
        // so the window must be on screen first. EXPECT is used because ASSERT returns from its
        // function, which a constructor does not allow.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(controller.get()));
    }
    ~ShownZip() { keyWindowStates() = previousKeyWindow; }
    ArchiveOutlineView* view() const { return controller->outlineView(); }
    QModelIndex indexOf(const QString& path) const { return controller->dataSource()->indexOfPath(path); }
};

} // namespace

// A file entry opens with its default application and entries copy to the clipboard as files that a
// paste in any file manager takes: each hands over an extracted copy, folders with their contents.
TEST(ArchiveCommands, entriesOpenAndCopyAsExtractedFiles)
{
    RecordingLauncher launcher;
    const ShownZip shown;
    // Declared after the zip, so it runs first: the clipboard is emptied before the folder its
    // files lie in is removed.
    const auto restore = qScopeGuard([] { Pasteboard::general().clear(); });
    ArchiveOutlineView* view = shown.view();
    const QString& archive = shown.archive;
    const QModelIndex top = shown.indexOf(QStringLiteral("top.txt"));
    const QModelIndex docs = shown.indexOf(QStringLiteral("docs"));
    ASSERT_TRUE(top.isValid() && docs.isValid());

    // A folder alone has nothing to open.
    view->selectionModel()->select(docs, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    EXPECT_FALSE(view->validateAction(Command::open));

    const QPoint onTop = view->visualRect(top).center();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, onTop);
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, onTop);
    // The launch comes only after the entry has been extracted, so it is waited for rather than
    // looked up at once.
    ASSERT_TRUE(launcher.waitForLaunches(1, std::chrono::seconds(60)));
    QString opened;
    const QStringList launch = launcher.launches().first();
    for (const QString& line : launch) {
        // The recorded launch is a list of lines, and the file is in one marked "arg=":
        // "arg=/x/top.txt" gives "/x/top.txt". With several such lines the last one counts.
        if (line.startsWith(u"arg="))
            opened = line.mid(4);
    }
    EXPECT_TRUE(opened.endsWith(u"/top.txt")) << opened.toStdString();
    EXPECT_EQ(fileContents(opened), "top");
    EXPECT_NE(opened, archive + QStringLiteral("/top.txt"));

    // The first call replaces the selection and the second adds to it. Clearing in both would
    // leave top.txt alone picked.
    view->selectionModel()->select(docs, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    view->selectionModel()->select(top, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    ASSERT_TRUE(view->validateAction(Command::copy));
    view->performAction(Command::copy, {});
    // Two URLs, not three: the folder counts as one item and carries note.txt inside it. The
    // copies reach the clipboard some time after performAction returns.
    ASSERT_TRUE(
        waitUntil([] { return Pasteboard::general().fileURLs().size() == 2; }, std::chrono::seconds(60)));
    const QList<QUrl> copied = Pasteboard::general().fileURLs();
    EXPECT_EQ(copied[0].fileName(), QStringLiteral("docs"));
    EXPECT_EQ(fileContents(copied[0].toLocalFile() + QStringLiteral("/note.txt")), "note");
    EXPECT_EQ(fileContents(copied[1].toLocalFile()), "top");
    EXPECT_FALSE(Pasteboard::general().isCut());
}

// F2 opens the name field of the picked entry, and the name typed there renames it in the archive;
// the Return that ends the typing opens nothing.
TEST(ArchiveCommands, theNameFieldRenamesTheEntryInTheArchive)
{
    RecordingLauncher launcher;
    const ShownZip shown;
    ArchiveOutlineView* view = shown.view();
    const QString& archive = shown.archive;
    // The key goes to the view and acts on its current entry, so both focus and current index are
    // set before F2.
    view->setFocus();
    view->setCurrentIndex(shown.indexOf(QStringLiteral("top.txt")));
    QTest::keyClick(view, Qt::Key_F2);
    // The name field is found as the widget that took the focus; the cast gives null if F2 opened
    // no line edit.
    auto* field = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->text(), QStringLiteral("top.txt"));
    field->setText(QStringLiteral("memo.txt"));
    QTest::keyClick(field, Qt::Key_Return);
    // The zip itself is read again at each turn, through libarchive instead of the application's
    // own model, so the wait ends only when the new name is on disk.
    ASSERT_TRUE(waitUntil([&] { return archiveListing(archive).contains(QStringLiteral("memo.txt")); },
        std::chrono::seconds(60)))
        << shown.window.errorText.toStdString();
    // The keys of a QMap come sorted, so this comparison holds whatever the order in the zip. It
    // also shows that top.txt is gone and not merely joined by a copy.
    EXPECT_EQ(archiveListing(archive).keys(), (QStringList {"docs/note.txt", "memo.txt"}));
    EXPECT_EQ(archiveListing(archive).value(QStringLiteral("memo.txt")), "top");
    EXPECT_TRUE(launcher.launches().isEmpty());
}

// Move Item Here adds the clipboard's files to the archive and sends to the Trash only those the
// archive took: a file whose name the archive has, skipped when asked, stays where it is.
TEST(ArchiveCommands, moveItemHereTrashesOnlyWhatTheArchiveTook)
{
    TempDir temp;
    const OwnTrashes trashes(temp);
    States window;
    const QPointer<States> previousKeyWindow = keyWindowStates();
    keyWindowStates() = &window;
    // Made after the window, so it runs before the window is destroyed and the key window never
    // points to a dead object.
    const auto restore = qScopeGuard([&] {
        keyWindowStates() = previousKeyWindow;
        Pasteboard::general().clear();
    });
    const QString archive = temp.filePath(QStringLiteral("box.zip"));
    // The archive already has an a.txt, so of the two files below only that one meets a conflict.
    writeTestZip(archive, {{"a.txt", "old a"}});
    const QString skipped = temp.write(QStringLiteral("Src/a.txt"), "new a");
    const QString taken = temp.write(QStringLiteral("Src/b.txt"), "b");
    const QUrl archiveUrl = QUrl::fromLocalFile(archive);
    window.setCurrDir(DirItem::create({.path = archive, .prefix = "home:", .isArchive = true}),
        {.url = archiveUrl, .isArchive = true});
    // The view stands alone, with no controller and no tree: the command needs no picked entry,
    // only the window's current folder and the clipboard.
    ArchiveOutlineView view(&window);
    Pasteboard::general().writeURLs({QUrl::fromLocalFile(skipped), QUrl::fromLocalFile(taken)});

    ASSERT_TRUE(view.validateAction(Command::moveItemHere));
    view.performAction(Command::moveItemHere, {});
    // The operation must be listed as soon as the command returns, since last() below may not be
    // called on an empty list. Its question is hooked up before the event loop runs again.
    ASSERT_FALSE(ProgressCenter::shared().entries().isEmpty());
    // The conflict over a.txt is answered Skip.
    opstest::Answerer answers;
    QObject context;
    opstest::answerQuestions(ProgressCenter::shared().entries().last()->operation, answers, context);
    // Both halves are needed: the source being gone shows that it was moved, and the empty list
    // that the operation has ended and the checks below see its final state.
    ASSERT_TRUE(
        waitUntil([&] { return !opstest::exists(taken) && ProgressCenter::shared().entries().isEmpty(); },
            std::chrono::seconds(60)));
    // One question for two files: b.txt went in without asking.
    EXPECT_EQ(answers.fileQuestions, 1);
    EXPECT_EQ(archiveListing(archive),
        (QMap<QString, QByteArray> {{QStringLiteral("a.txt"), "old a"}, {QStringLiteral("b.txt"), "b"}}));
    EXPECT_EQ(fileContents(trashes.homeTrashFiles + QStringLiteral("/b.txt")), "b");
    // The skipped file keeps its new contents in place while the archive keeps "old a", so neither
    // side overwrote the other.
    EXPECT_EQ(fileContents(skipped), "new a");
    EXPECT_FALSE(opstest::exists(trashes.homeTrashFiles + QStringLiteral("/a.txt")));
}

// Which commands an archive offers, by the facts of the entries, the archive and the clipboard.
TEST(ArchiveCommands, validationFollowsTheArchiveAndTheEntries)
{
    struct Case
    {
        const char* name;
        ArchiveCommandFacts facts;
        QList<Command> enabled;
        QList<Command> disabled;
    };
    // The facts under which nearly all commands are offered. The cases below switch single facts
    // from here, so a changed result points to the fact that caused it.
    ArchiveCommandFacts entries;
    entries.hasEntries = true;
    entries.hasFileEntries = true;
    entries.hasOneEntry = true;
    entries.clipboardHasFiles = true;
    entries.hasCommonFolder = true;
    // Takes the facts by value, so a case changes its own copy and the base stays as it is for the
    // next one.
    const auto with = [](ArchiveCommandFacts facts, auto change) {
        change(facts);
        return facts;
    };
    // A command in neither list is not checked for that case, as rename while searching. Some
    // cases are told apart by a few commands only: searching forbids trash and rm, querying still
    // allows them, and both forbid the three that add files.
    const QList<Case> cases {
        {"entries of a writable archive", entries,
            {Command::trash, Command::rm, Command::unarchive, Command::preview, Command::paste,
                Command::moveItemHere, Command::pasteIntoDir, Command::open, Command::copy, Command::rename},
            {Command::deselectAll}},
        {"several entries", with(entries, [](auto& f) { f.hasOneEntry = false; }), {Command::copy},
            {Command::rename}},
        {"nothing picked",
            with(entries, [](auto& f) { f.hasEntries = f.hasFileEntries = f.hasCommonFolder = false; }),
            {Command::unarchive, Command::paste, Command::moveItemHere},
            {Command::trash, Command::rm, Command::preview, Command::pasteIntoDir, Command::open,
                Command::copy}},
        {"only folders picked", with(entries, [](auto& f) { f.hasFileEntries = false; }),
            {Command::copy, Command::preview}, {Command::open}},
        {"in the Trash", with(entries, [](auto& f) { f.archiveInTrash = true; }),
            {Command::preview, Command::open, Command::copy},
            {Command::rename, Command::trash, Command::rm, Command::paste, Command::moveItemHere,
                Command::pasteIntoDir, Command::unarchive}},
        {"read-only format", with(entries, [](auto& f) { f.readOnlyArchive = true; }),
            {Command::unarchive, Command::preview},
            {Command::rename, Command::trash, Command::rm, Command::paste, Command::moveItemHere,
                Command::pasteIntoDir}},
        {"searching", with(entries, [](auto& f) { f.searching = true; }),
            {Command::unarchive, Command::preview},
            {Command::trash, Command::rm, Command::paste, Command::moveItemHere, Command::pasteIntoDir}},
        {"querying", with(entries, [](auto& f) { f.querying = true; }),
            {Command::trash, Command::rm, Command::unarchive},
            {Command::paste, Command::moveItemHere, Command::pasteIntoDir}},
        {"no files on the clipboard", with(entries, [](auto& f) { f.clipboardHasFiles = false; }),
            {Command::trash}, {Command::paste, Command::moveItemHere, Command::pasteIntoDir}},
        {"no common folder", with(entries, [](auto& f) { f.hasCommonFolder = false; }), {Command::paste},
            {Command::pasteIntoDir}},
    };
    // The trace names the case in a failure message, and EXPECT lets the remaining commands and
    // cases run on after one fails.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const Command command : c.enabled)
            EXPECT_TRUE(validateArchiveCommand(command, c.facts)) << Commands::name(command).toStdString();
        for (const Command command : c.disabled)
            EXPECT_FALSE(validateArchiveCommand(command, c.facts)) << Commands::name(command).toStdString();
    }
}

// The folder "Paste into Folder" pastes into: one of the entries that holds all the others.
TEST(ArchiveCommands, commonFolderIsTheFolderAmongTheEntriesThatHoldsThemAll)
{
    // Only docs has a folder entry of its own; docs/sub and pics are known just from the paths of
    // the files inside them.
    const ArchiveItemList tree
        = treeOf({"docs/", "docs/a.txt", "docs/b.txt", "docs/sub/c.txt", "pics/p.png", "top.txt"});
    struct Case
    {
        QStringList picked;
        QString folder;
    };
    // The folder has to be picked itself. With docs, docs/a.txt and docs/b.txt the answer is docs,
    // which holds the other two; with the two files alone there is none, although both lie in
    // docs.
    const QList<Case> cases {
        {{}, {}},
        {{"top.txt"}, {}},
        {{"docs"}, "docs"},
        {{"docs", "docs/a.txt", "docs/b.txt"}, "docs"},
        {{"docs/a.txt", "docs/b.txt"}, {}},
        {{"docs/a.txt", "pics/p.png"}, {}},
        {{"docs/sub", "docs/sub/c.txt"}, "docs/sub"},
        // A folder the archive lists no entry for is a folder all the same.
        {{"pics"}, "pics"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.picked.join(u',').toStdString());
        const MutableArchiveItemPtr folder = ArchiveOutlineView::commonFolder(pick(tree, c.picked));
        // No common folder comes back as null, which is turned into an empty string to match the
        // cases that name none.
        EXPECT_EQ(folder ? folder->path : QString(), c.folder);
    }
}

// A picked folder brings everything inside it, each entry relative to the folder holding the pick;
// an entry picked inside a picked folder stays once, with the folder's longer path.
TEST(ArchiveCommands, affectedEntriesHoldEverythingInsideEachPickOnce)
{
    const ArchiveItemList tree = treeOf({"docs/a.txt", "docs/sub/c.txt", "top.txt"});
    // The pick docs/sub lies in docs, so "docs/" is cut from the front of each path:
    // docs/sub/c.txt becomes sub/c.txt.
    EXPECT_EQ(described(ArchiveOutlineView::affectedItemsOf(pick(tree, {"docs/sub"}))).toStdString(),
        "docs/sub=sub docs/sub/c.txt=sub/c.txt");
    // Here docs lies at the top, so nothing is cut. Picked alone, docs/a.txt would become a.txt;
    // inside the picked docs it keeps docs/a.txt and is listed once. Three picks give five pairs:
    // four from docs, and top.txt.
    EXPECT_EQ(described(ArchiveOutlineView::affectedItemsOf(pick(tree, {"docs", "docs/a.txt", "top.txt"})))
                  .toStdString(),
        "docs=docs docs/a.txt=docs/a.txt docs/sub=docs/sub docs/sub/c.txt=docs/sub/c.txt top.txt=top.txt");
}
