#include "views/area/FilesViewFixture.h"

#include "model/dirs/DirMonitor2.h"
#include "model/dirs/FolderMonitor2.h"
#include "model/shelf/ShelfStore.h"
#include "model/utilities/SharedObjects.h"
#include "platform/Pasteboard.h"
#include "views/common/MyTextField.h"
#include "views/list/FilesList.h"
#include "views/menus/CommandRouter.h"
#include "views/menus/ContextMenuBuilder.h"
#include "views/menus/ValidatingMenu.h"

#include <QApplication>
#include <QFileInfo>
#include <QMimeData>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleHints>

#include <cmath>
#include <mutex>
#include <tuple>

namespace {

class FilesListFixture : public FilesViewFixture
{
protected:
    void TearDown() override
    {
        FilesViewFixture::TearDown();
        Preferences::shared().storage().remove(QStringLiteral("fileView"));
        Preferences::shared().storage().remove(QStringLiteral("showThumbnailsList"));
    }

    // A folder of `count` files named 000.txt, 001.txt, ..., shown as a list.
    void showListOf(int count)
    {
        for (int i = 0; i < count; ++i)
            temp.write(QStringLiteral("%1.txt").arg(i, 3, 10, QLatin1Char('0')), "x");
        showFolder(temp.path());
        states->setViewType(FileViewType::List);
        ASSERT_TRUE(waitUntil([&] { return list()->isVisible(); }));
    }

    FilesList* list() const { return view->listView(); }
    void clickName(const QString& name, Qt::KeyboardModifiers modifiers = {})
    {
        QTest::mouseClick(list()->viewport(), Qt::LeftButton, modifiers, namePoint(name));
    }
    // A point on the item's name, right of its icon.
    QPoint namePoint(const QString& name) const
    {
        const QRect item = list()->visualRect(indexOfName(name));
        return QPoint(FileListDelegate::nameRect(item).left() + 10, item.center().y());
    }
    // The open rename field; a closed one is hidden until it is deleted.
    MyTextField* field() const
    {
        for (MyTextField* editor : list()->findChildren<MyTextField*>()) {
            if (editor->isVisible())
                return editor;
        }
        return nullptr;
    }
    QModelIndex indexOfName(const QString& name) const { return model()->index(rowOf(name), 0); }
    // Selects `name` alone and scrolls it to the middle of the list, as a user looking at it.
    QModelIndex lookAt(const QString& name) const
    {
        const QModelIndex looked = indexOfName(name);
        list()->selectionModel()->setCurrentIndex(
            looked, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        list()->scrollTo(looked, QAbstractItemView::PositionAtCenter);
        return looked;
    }
};

} // namespace

TEST_F(FilesListFixture, asListShowsTheItemsInColumnsThatScrollSideways)
{
    showListOf(200);
    EXPECT_FALSE(table()->isVisible());
    EXPECT_EQ(view->focusProxy(), list());
    const ColumnFlowLayout& flow = list()->flow();
    const int perColumn = flow.itemsPerColumn();
    ASSERT_GT(perColumn, 1);
    ASSERT_LT(perColumn, 200);
    EXPECT_EQ(int(flow.columns().size()), (200 + perColumn - 1) / perColumn);
    EXPECT_GT(list()->horizontalScrollBar()->maximum(), 0);

    // Down the first column, then on at the top of the next.
    const QRect first = list()->visualRect(indexOfName("000.txt"));
    const QRect second = list()->visualRect(indexOfName("001.txt"));
    const QRect nextColumn = list()->visualRect(model()->index(rowOf("000.txt") + perColumn, 0));
    EXPECT_EQ(second.left(), first.left());
    EXPECT_GT(second.top(), first.bottom());
    EXPECT_GT(nextColumn.left(), first.right());
    EXPECT_EQ(nextColumn.top(), first.top());

    // Every item's rectangle leads back to it; a point between columns holds no item.
    for (int row = 0; row < model()->rowCount(); row += 7) {
        const QRect rect = list()->visualRect(model()->index(row, 0));
        if (rect.intersects(list()->viewport()->rect()))
            EXPECT_EQ(list()->indexAt(rect.center()).row(), row);
    }
    EXPECT_FALSE(list()->indexAt(QPoint(first.right() + 8, first.center().y())).isValid());

    // Scrolling to the last item brings its column into view, and the rectangles move with it.
    const QModelIndex last = model()->index(model()->rowCount() - 1, 0);
    list()->scrollTo(last);
    EXPECT_TRUE(list()->viewport()->rect().contains(list()->visualRect(last)));
    EXPECT_EQ(list()->indexAt(list()->visualRect(last).center()), last);
}

TEST_F(FilesListFixture, theSelectionIsTheWindowsInTheListAndTheTable)
{
    showListOf(30);
    QTest::mouseClick(
        list()->viewport(), Qt::LeftButton, {}, list()->visualRect(indexOfName("003.txt")).center());
    QTest::mouseClick(list()->viewport(), Qt::LeftButton, Qt::ControlModifier,
        list()->visualRect(indexOfName("005.txt")).center());
    ASSERT_TRUE(waitUntil([&] { return selectedNames() == QStringList {"003.txt", "005.txt"}; }));

    states->setViewType(FileViewType::Table);
    ASSERT_TRUE(waitUntil([&] { return table()->isVisible(); }));
    EXPECT_FALSE(list()->isVisible());
    EXPECT_TRUE(table()->selectionModel()->isRowSelected(rowOf("003.txt")));
    EXPECT_TRUE(table()->selectionModel()->isRowSelected(rowOf("005.txt")));
    clickRow(rowOf("010.txt"));

    states->setViewType(FileViewType::List);
    ASSERT_TRUE(waitUntil([&] { return list()->isVisible(); }));
    EXPECT_EQ(list()->selectionModel()->selectedRows(), QModelIndexList {indexOfName("010.txt")});
    EXPECT_EQ(selectedNames(), QStringList {"010.txt"});
}

TEST_F(FilesListFixture, theArrowsMoveDownTheColumnAndAcrossToTheNext)
{
    showListOf(60);
    const int perColumn = list()->flow().itemsPerColumn();
    ASSERT_LT(perColumn, 59);
    list()->setFocus();
    list()->setCurrentIndex(indexOfName("000.txt"));
    auto currentName = [&] { return rowNames().value(list()->currentIndex().row()); };
    auto nameAt = [](int i) { return QStringLiteral("%1.txt").arg(i, 3, 10, QLatin1Char('0')); };

    QTest::keyClick(list(), Qt::Key_Down);
    EXPECT_EQ(currentName(), nameAt(1));
    QTest::keyClick(list(), Qt::Key_Right);
    EXPECT_EQ(currentName(), nameAt(1 + perColumn));
    QTest::keyClick(list(), Qt::Key_Left);
    EXPECT_EQ(currentName(), nameAt(1));
    QTest::keyClick(list(), Qt::Key_Up);
    EXPECT_EQ(currentName(), nameAt(0));
    // Shift extends the selection along the display order.
    QTest::keyClick(list(), Qt::Key_Down, Qt::ShiftModifier);
    QTest::keyClick(list(), Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_TRUE(waitUntil([&] { return selectedNames() == QStringList {nameAt(0), nameAt(1), nameAt(2)}; }));
    // Right in the last column leads past the end: nothing stays selected.
    QTest::keyClick(list(), Qt::Key_End);
    EXPECT_EQ(currentName(), nameAt(59));
    QTest::keyClick(list(), Qt::Key_Right);
    EXPECT_TRUE(waitUntil([&] { return selectedNames().isEmpty(); }));
    EXPECT_FALSE(list()->currentIndex().isValid());
    // Typing a name selects it.
    QTest::keyClicks(list(), "04");
    EXPECT_EQ(currentName(), nameAt(40));
}

TEST_F(FilesListFixture, returnAndADoubleClickOpenAsInTheTable)
{
    temp.mkdir(QStringLiteral("Inner"));
    showListOf(3);
    const QPoint inner = list()->visualRect(indexOfName("Inner")).center();
    QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, inner);
    QTest::mouseDClick(list()->viewport(), Qt::LeftButton, {}, inner);
    EXPECT_EQ(states->appendPath(), temp.filePath(QStringLiteral("Inner")));

    states->setAppendPath({});
    list()->setFocus();
    list()->setCurrentIndex(indexOfName("Inner"));
    QTest::keyClick(list(), Qt::Key_Return);
    EXPECT_EQ(states->appendPath(), temp.filePath(QStringLiteral("Inner")));
}

TEST_F(FilesListFixture, theContextMenuActsOnTheClickedItemOrTheSelectionOrTheFolder)
{
    showListOf(6);
    clickName("001.txt");
    clickName("002.txt", Qt::ControlModifier);
    ASSERT_TRUE(waitUntil([&] { return selectedNames() == QStringList {"001.txt", "002.txt"}; }));
    const auto namesOf = [](const QList<FileItemPtr>& items) {
        QStringList names;
        for (const FileItemPtr& item : items)
            names << item->fullFileName;
        return names;
    };

    // On a selected item: the selection in display order.
    std::unique_ptr<QMenu> menu(list()->makeContextMenu(namePoint("002.txt")));
    ASSERT_TRUE(menu);
    EXPECT_EQ(namesOf(list()->affectedItems), (QStringList {"001.txt", "002.txt"}));
    const QStringList shown = shownMenuIds(*menu);
    // Two items: Batch Rename... stands where Rename stands for one.
    EXPECT_TRUE(shown.contains(QStringLiteral("batchRename")));
    EXPECT_TRUE(shown.contains(QStringLiteral("trash")));
    EXPECT_FALSE(list()->isTarget());

    // On an unselected item: that item alone, the selection untouched.
    menu.reset(list()->makeContextMenu(namePoint("004.txt")));
    EXPECT_EQ(namesOf(list()->affectedItems), QStringList {"004.txt"});
    EXPECT_EQ(selectedNames(), (QStringList {"001.txt", "002.txt"}));

    // On empty space: nothing, and the folder is the target.
    const QRect last = list()->visualRect(indexOfName("005.txt"));
    menu.reset(list()->makeContextMenu(QPoint(last.center().x(), last.bottom() + 40)));
    ASSERT_TRUE(menu);
    EXPECT_TRUE(list()->affectedItems.isEmpty());
    EXPECT_TRUE(list()->isTarget());
    EXPECT_TRUE(shownMenuIds(*menu).contains(QStringLiteral("newDir")));
}

TEST_F(FilesListFixture, theWindowsCommandsActOnTheListsSelection)
{
    showListOf(5);
    list()->setFocus();
    clickName("003.txt");
    clickName("001.txt", Qt::ControlModifier);
    ASSERT_TRUE(waitUntil([&] { return selectedNames() == QStringList {"001.txt", "003.txt"}; }));

    // The router finds the list as the file view in focus; Copy puts the items in display order.
    ASSERT_TRUE(CommandRouter::sendAction(Command::copy, {}, list()));
    EXPECT_EQ(Pasteboard::general().fileURLs(),
        (QList<QUrl> {
            QUrl::fromLocalFile(temp.filePath("001.txt")), QUrl::fromLocalFile(temp.filePath("003.txt"))}));

    // Duplicate makes copies beside them.
    ASSERT_TRUE(CommandRouter::sendAction(Command::duplicate, {}, list()));
    EXPECT_TRUE(waitUntil(
        [&] {
            return QFileInfo::exists(temp.filePath(QStringLiteral("001 copy.txt")))
                && QFileInfo::exists(temp.filePath(QStringLiteral("003 copy.txt")));
        },
        std::chrono::seconds(10)));

    // With nothing selected, item commands are disabled and folder commands are not.
    list()->clearSelection();
    EXPECT_FALSE(CommandRouter::validate(Command::trash, list()));
    EXPECT_TRUE(CommandRouter::validate(Command::newDir, list()));
    Pasteboard::general().clear();
}

// Resizing the list while a name is edited ends the edit without renaming.
TEST_F(FilesListFixture, aResizeEndsAnOpenRenameWithoutRenaming)
{
    temp.write(QStringLiteral("notes.txt"), "x");
    showListOf(3);
    list()->setFocus();
    clickName("notes.txt");
    QTest::keyClick(list(), Qt::Key_F2);
    ASSERT_TRUE(waitUntil([&] { return field() != nullptr; }));
    QTest::keyClicks(field(), "other");
    list()->resize(list()->width() - 40, list()->height() - 40);
    EXPECT_TRUE(waitUntil([&] { return field() == nullptr && !list()->isEditing; }));
    EXPECT_TRUE(QFileInfo::exists(temp.filePath("notes.txt")));
}

TEST_F(FilesListFixture, renamingInPlaceCommitsTheTypedNameOrGoesBackOnEscape)
{
    if (!DirMonitor2::shared())
        DirMonitor2::makeShared(QUrl::fromLocalFile(QStringLiteral("/")));
    temp.write(QStringLiteral("archive.tar.gz"), "x");
    showListOf(3);
    list()->setFocus();
    clickName("archive.tar.gz");

    // F2 opens the field over the name with the stem selected; the folder waits for the edit.
    QTest::keyClick(list(), Qt::Key_F2);
    ASSERT_TRUE(waitUntil([&] { return field() != nullptr; }));
    EXPECT_EQ(field()->selectedText(), QStringLiteral("archive.tar"));
    EXPECT_TRUE(list()->isEditing);
    EXPECT_FALSE(states->fileViewAcceptsUpdates);
    const QRect item = list()->visualRect(indexOfName("archive.tar.gz"));
    EXPECT_EQ(field()->geometry().top(), item.top());
    EXPECT_GT(field()->geometry().left(), item.left());

    // Escape goes back: no rename, updates resume.
    QTest::keyClicks(field(), "other");
    QTest::keyClick(field(), Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return field() == nullptr; }));
    EXPECT_FALSE(list()->isEditing);
    EXPECT_TRUE(states->fileViewAcceptsUpdates);
    EXPECT_TRUE(QFileInfo::exists(temp.filePath("archive.tar.gz")));

    // A name with "/" is refused, saying why (in the key window), and the item keeps its name.
    keyWindowStates() = states.get();
    const auto noKeyWindow = qScopeGuard([] { keyWindowStates() = nullptr; });
    list()->setFocus();
    states->setShowError(false);
    ASSERT_TRUE(CommandRouter::sendAction(Command::rename, {}, list()));
    ASSERT_TRUE(waitUntil([&] { return field() != nullptr; }));
    field()->selectAll();
    QTest::keyClicks(field(), "a/b:c.tar.gz");
    QTest::keyClick(field(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return states->showError(); }));
    EXPECT_EQ(
        states->errorText, QStringLiteral("Unable to rename “archive.tar.gz”: A name cannot contain “/”."));
    ASSERT_TRUE(waitUntil([&] { return field() == nullptr; }));
    EXPECT_TRUE(QFileInfo::exists(temp.filePath("archive.tar.gz")));

    // The rename command opens it again; Return commits the name as typed, its colon included.
    list()->setFocus();
    ASSERT_TRUE(CommandRouter::sendAction(Command::rename, {}, list()));
    ASSERT_TRUE(waitUntil([&] { return field() != nullptr; }));
    field()->selectAll();
    QTest::keyClicks(field(), "b:c.tar.gz");
    QTest::keyClick(field(), Qt::Key_Return);
    EXPECT_TRUE(waitUntil([&] { return QFileInfo::exists(temp.filePath("b:c.tar.gz")); }));
    EXPECT_FALSE(QFileInfo::exists(temp.filePath("archive.tar.gz")));
    EXPECT_TRUE(waitUntil([&] { return selectedNames() == QStringList {"b:c.tar.gz"}; }));
}

TEST_F(FilesListFixture, aClickOnTheNameOfASelectedItemRenamesButNotWithModifiersOrOnTheIcon)
{
    showListOf(3);
    list()->setFocus();
    clickName("001.txt");
    ASSERT_TRUE(waitUntil([&] { return selectedNames() == QStringList {"001.txt"}; }));
    const int interval = QGuiApplication::styleHints()->mouseDoubleClickInterval();

    // Shift- and Ctrl-clicks never start it; nor does a click on the icon.
    QTest::qWait(interval + 50);
    clickName("001.txt", Qt::ShiftModifier);
    QTest::qWait(interval + 100);
    EXPECT_EQ(field(), nullptr);
    list()->selectionModel()->select(
        indexOfName("001.txt"), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    const QRect item = list()->visualRect(indexOfName("001.txt"));
    QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, QPoint(item.left() + 8, item.center().y()));
    QTest::qWait(interval + 100);
    EXPECT_EQ(field(), nullptr);

    // A plain click on the name opens it once the double-click time has passed.
    QTest::qWait(interval + 50);
    clickName("001.txt");
    EXPECT_TRUE(waitUntil([&] { return field() != nullptr; }));
}

TEST_F(FilesListFixture, filesDroppedOntoTheListLandInItsFoldersOrTheShownFolderNeverInThemselves)
{
    TempDir outside;
    const QString moved = outside.write(QStringLiteral("moved.txt"), "m");
    const QString copied = outside.write(QStringLiteral("copied.txt"), "c");
    const QString box = temp.mkdir(QStringLiteral("Box"));
    showListOf(2);
    const auto drop = [&](const QList<QUrl>& urls, const QPoint& point, Qt::KeyboardModifiers modifiers = {},
                          Qt::DropActions possible = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction) {
        QMimeData data;
        data.setUrls(urls);
        QWidget* target = list()->viewport();
        QDragEnterEvent enter(point, possible, &data, Qt::LeftButton, modifiers);
        QApplication::sendEvent(target, &enter);
        QDragMoveEvent move(point, possible, &data, Qt::LeftButton, modifiers);
        QApplication::sendEvent(target, &move);
        const bool highlighted = list()->dropRow() == rowOf(QStringLiteral("Box"));
        const bool folderTargeted = list()->isTarget();
        if (!move.isAccepted()) {
            QDragLeaveEvent leave;
            QApplication::sendEvent(target, &leave);
            return std::tuple {false, highlighted, folderTargeted};
        }
        QDropEvent dropped(QPointF(point), possible, &data, Qt::LeftButton, modifiers);
        QApplication::sendEvent(target, &dropped);
        return std::tuple {dropped.isAccepted(), highlighted, folderTargeted};
    };
    const QPoint onBox = list()->visualRect(indexOfName("Box")).center();
    const QRect last = list()->visualRect(indexOfName("001.txt"));
    const QPoint empty(last.center().x(), last.bottom() + 60);

    // Onto a folder item: a move, highlighted while over it; with Ctrl a copy.
    EXPECT_EQ(drop({QUrl::fromLocalFile(moved)}, onBox), std::tuple(true, true, false));
    EXPECT_TRUE(waitUntil([&] { return QFileInfo::exists(box + "/moved.txt") && !QFileInfo::exists(moved); },
        std::chrono::seconds(10)));
    EXPECT_EQ(std::get<0>(drop({QUrl::fromLocalFile(copied)}, onBox, Qt::ControlModifier)), true);
    EXPECT_TRUE(waitUntil([&] { return QFileInfo::exists(box + "/copied.txt"); }, std::chrono::seconds(10)));
    EXPECT_TRUE(QFileInfo::exists(copied));
    EXPECT_FALSE(list()->dropRow().has_value());

    // Onto empty space: the shown folder, with its border while the drag is over it.
    EXPECT_EQ(drop({QUrl::fromLocalFile(copied)}, empty, Qt::ControlModifier), std::tuple(true, false, true));
    EXPECT_TRUE(
        waitUntil([&] { return QFileInfo::exists(temp.filePath("copied.txt")); }, std::chrono::seconds(10)));
    EXPECT_FALSE(list()->isTarget());

    // Refused: a folder onto itself, items moved to where they are, a source that allows no move
    // gets no move, and anything but local files.
    EXPECT_FALSE(std::get<0>(drop({QUrl::fromLocalFile(box)}, onBox)));
    EXPECT_FALSE(std::get<0>(drop({QUrl::fromLocalFile(temp.filePath("000.txt"))}, empty)));
    EXPECT_FALSE(std::get<0>(drop({QUrl(QStringLiteral("https://example.com/a.txt"))}, onBox)));
    const QString kept = outside.write(QStringLiteral("kept.txt"), "k");
    EXPECT_TRUE(std::get<0>(drop({QUrl::fromLocalFile(kept)}, onBox, {}, Qt::CopyAction)));
    EXPECT_TRUE(waitUntil([&] { return QFileInfo::exists(box + "/kept.txt"); }, std::chrono::seconds(10)));
    EXPECT_TRUE(QFileInfo::exists(kept));
    EXPECT_TRUE(QFileInfo(box).isDir());
}

TEST(FileListDelegateTest, changedItemsAreBoldByTheirFirstKnownDate)
{
    const QDateTime opened = QDateTime::currentDateTime();
    const QDateTime before = opened.addSecs(-60);
    const QDateTime after = opened.addSecs(60);
    struct Case
    {
        std::optional<QDateTime> created, modified, added;
        bool bold;
    };
    const QList<Case> cases {
        {after, std::nullopt, std::nullopt, true},
        {before, after, std::nullopt, false},
        {std::nullopt, after, before, true},
        {std::nullopt, std::nullopt, after, true},
        {std::nullopt, std::nullopt, std::nullopt, false},
    };
    for (const Case& each : cases) {
        FileItem item(QUrl::fromLocalFile(QStringLiteral("/tmp/a.txt")));
        item.creationDate = each.created;
        item.contentModificationDate = each.modified;
        item.addedToDirectoryDate = each.added;
        EXPECT_EQ(FileListDelegate::isChangedSince(item, opened), each.bold);
    }
    FileItem item(QUrl::fromLocalFile(QStringLiteral("/tmp/a.txt")));
    item.creationDate = after;
    Preferences::shared().setBoldChanges(false);
    EXPECT_FALSE(FileListDelegate::isChangedSince(item, opened));
    Preferences::shared().storage().remove(QStringLiteral("boldChanges"));
}

TEST_F(FilesListFixture, thumbnailsAreAskedForTheItemsOnScreenOnly)
{
    QImage picture(32, 32, QImage::Format_RGB32);
    picture.fill(Qt::red);
    for (int i = 0; i < 300; ++i)
        picture.save(temp.filePath(QStringLiteral("p%1.png").arg(i, 3, 10, QLatin1Char('0'))));
    showFolder(temp.path());
    states->setViewType(FileViewType::List);
    ASSERT_TRUE(waitUntil([&] { return list()->isVisible(); }));
    states->setShowThumbnails(true);
    ASSERT_TRUE(states->applied.showThumbnails);
    ASSERT_TRUE(waitForLoad());
    // The model's checker walks every cell of every row at each change: with hundreds of pictures
    // arriving one by one, the waits below would go to it.
    tester.reset();
    const auto claimed = [&](const QString& name) {
        const FileItemPtr item = model()->itemAtRow(rowOf(name));
        const std::lock_guard guard(thumbnailClaimLock());
        return item && item->thumbnailsClaimed.contains(16);
    };
    // The options' change may read the folder again: the items drawn then are asked for.
    EXPECT_TRUE(waitUntil([&] {
        // Drawn whether or not the offscreen window was exposed yet.
        list()->viewport()->grab();
        return claimed(QStringLiteral("p000.png"));
    }));
    ASSERT_FALSE(list()->viewport()->rect().intersects(list()->visualRect(indexOfName("p299.png"))));
    EXPECT_FALSE(claimed(QStringLiteral("p299.png")));
    // The picture arrives and is drawn in place of the icon (drawn again each time: a folder read
    // again hands over new items, asked for when they are drawn).
    EXPECT_TRUE(waitUntil(
        [&] {
            list()->viewport()->grab();
            return model()->itemAtRow(rowOf(QStringLiteral("p000.png")))->thumbnail(16).has_value();
        },
        std::chrono::seconds(20)));
}

TEST_F(FilesListFixture, aCutInTheListIsPastedBackInAnotherFolder)
{
    const QString from = temp.mkdir(QStringLiteral("From"));
    const QString to = temp.mkdir(QStringLiteral("To"));
    temp.write(QStringLiteral("From/cut.txt"), "cut");
    showFolder(from);
    states->setViewType(FileViewType::List);
    ASSERT_TRUE(waitUntil([&] { return list()->isVisible(); }));
    list()->setFocus();
    clickName(QStringLiteral("cut.txt"));
    ASSERT_TRUE(CommandRouter::sendAction(Command::cutViaTrash, {}, list()));
    ASSERT_TRUE(waitUntil([&] { return !cutToTrashItems().isEmpty(); }, std::chrono::seconds(10)));
    EXPECT_FALSE(QFileInfo::exists(from + QStringLiteral("/cut.txt")));
    navigate(to);
    ASSERT_TRUE(waitUntil([&] { return states->applied.dirURL.toLocalFile().startsWith(to); }));
    ASSERT_TRUE(CommandRouter::sendAction(Command::paste, {}, list()));
    ASSERT_TRUE(waitUntil(
        [&] { return QFileInfo::exists(to + QStringLiteral("/cut.txt")); }, std::chrono::seconds(10)));
    EXPECT_TRUE(cutToTrashItems().isEmpty());
}

TEST_F(FilesListFixture, filesCreatedAboveTheShownColumnsLeaveWhatTheUserLooksAtInPlace)
{
    showListOf(300);
    list()->setFocus();
    // At the start, names that come before the first keep the start in view.
    list()->setCurrentIndex(indexOfName("000.txt"));
    const int early = list()->flow().itemsPerColumn() + 1;
    QSet<QByteArray> first;
    for (int i = 0; i < early; ++i) {
        const QString name = QStringLiteral("+first-%1.txt").arg(i, 2, 10, QLatin1Char('0'));
        temp.write(name, "x");
        first.insert(name.toUtf8());
    }
    view->folderMonitor()->incrementFolderDidChange(EntryChanges {false, first});
    ASSERT_TRUE(waitUntil([&] { return model()->rowCount() == 300 + early; }, std::chrono::seconds(10)));
    ASSERT_EQ(rowOf("+first-00.txt"), 0);
    EXPECT_EQ(list()->horizontalScrollBar()->value(), 0);
    const QModelIndex looked = lookAt(QStringLiteral("200.txt"));
    ASSERT_GT(list()->horizontalScrollBar()->value(), 0);
    const int left = list()->visualRect(looked).left();
    ASSERT_TRUE(waitUntil([&] { return selectedNames() == QStringList {"200.txt"}; }));

    // Names that sort between 150.txt and 151.txt, before the item looked at.
    QSet<QByteArray> created;
    for (int i = 0; i < 40; ++i) {
        const QString name = QStringLiteral("150-%1.txt").arg(i, 2, 10, QLatin1Char('0'));
        temp.write(name, "x");
        created.insert(name.toUtf8());
    }
    view->folderMonitor()->incrementFolderDidChange(EntryChanges {false, created});
    ASSERT_TRUE(waitUntil([&] { return model()->rowCount() == 340 + early; }, std::chrono::seconds(10)));
    ASSERT_TRUE(model()->isConsistent());
    ASSERT_LT(rowOf("150-00.txt"), rowOf("200.txt"));
    EXPECT_EQ(list()->visualRect(indexOfName("200.txt")).left(), left);
    EXPECT_EQ(selectedNames(), QStringList {"200.txt"});

    // Another folder starts at its beginning.
    const QString other = temp.mkdir(QStringLiteral("other"));
    for (int i = 0; i < 300; ++i)
        temp.write(QStringLiteral("other/%1.txt").arg(i, 3, 10, QLatin1Char('0')), "x");
    navigate(other);
    ASSERT_TRUE(waitUntil([&] { return model()->rowCount() == 300 && !view->isLoading(); }));
    EXPECT_EQ(list()->horizontalScrollBar()->value(), 0);
}

// A thousand files that come among the shown ones while the user looks far along: each shows once, in
// the folder's order, and the selected item keeps its place on screen.
TEST_F(FilesListFixture, aThousandFilesCreatedWhileShownEachComeOnceInOrder)
{
    showListOf(300);
    const QModelIndex looked = lookAt(QStringLiteral("250.txt"));
    ASSERT_GT(list()->horizontalScrollBar()->value(), 0);
    const int left = list()->visualRect(looked).left();

    // Between every pair of the present names, and past the last.
    QSet<QByteArray> created;
    for (int i = 0; i < 1000; ++i) {
        const QString name = QStringLiteral("%1-%2.txt").arg(i % 330, 3, 10, QLatin1Char('0')).arg(i);
        temp.write(name, "x");
        created.insert(name.toUtf8());
    }
    const auto shownNames = [&] {
        QStringList names;
        for (int row = 0; row < model()->rowCount(); ++row)
            names << model()->itemAtRow(row)->fullFileName;
        return names;
    };
    view->folderMonitor()->incrementFolderDidChange(EntryChanges {false, created});
    ASSERT_TRUE(waitUntil([&] { return model()->rowCount() >= 1300; }, std::chrono::seconds(30)));
    ASSERT_TRUE(model()->isConsistent());
    const QStringList shown = shownNames();
    EXPECT_EQ(QSet<QString>(shown.begin(), shown.end()).size(), 1300);
    EXPECT_EQ(list()->visualRect(indexOfName("250.txt")).left(), left);
    EXPECT_EQ(selectedNames(), QStringList {"250.txt"});
    // The order a whole read of the folder gives.
    const FileItemPtr before = model()->itemAtRow(0);
    view->listing()->reload();
    ASSERT_TRUE(waitUntil([&] { return !view->isLoading() && model()->itemAtRow(0) != before; }));
    EXPECT_EQ(shownNames(), shown);
}

TEST_F(FilesListFixture, leftAndRightKeepTheRowOverAShortColumnUntilUpOrDown)
{
    showListOf(60);
    const int perColumn = list()->flow().itemsPerColumn();
    const int lastCount = 60 - (59 / perColumn) * perColumn;
    // A last column shorter than the one before it, and a row below its end.
    ASSERT_GE(59 / perColumn, 1);
    ASSERT_LT(lastCount, perColumn);
    const int row = perColumn - 1;
    const int start = (59 / perColumn - 1) * perColumn + row;
    auto nameAt = [](int i) { return QStringLiteral("%1.txt").arg(i, 3, 10, QLatin1Char('0')); };
    auto currentName = [&] { return rowNames().value(list()->currentIndex().row()); };
    list()->setFocus();
    list()->setCurrentIndex(indexOfName(nameAt(start)));

    QTest::keyClick(list(), Qt::Key_Right);
    EXPECT_EQ(currentName(), nameAt(59));
    QTest::keyClick(list(), Qt::Key_Left);
    EXPECT_EQ(currentName(), nameAt(start));
    // Up forgets the row: from the last item, Left takes the row the cursor is on.
    QTest::keyClick(list(), Qt::Key_Right);
    QTest::keyClick(list(), Qt::Key_Up);
    EXPECT_EQ(currentName(), nameAt(58));
    QTest::keyClick(list(), Qt::Key_Left);
    EXPECT_EQ(currentName(), nameAt(58 - perColumn));
    // A click forgets it too.
    QTest::keyClick(list(), Qt::Key_Right);
    clickName(nameAt(59));
    QTest::keyClick(list(), Qt::Key_Left);
    EXPECT_EQ(currentName(), nameAt(59 - perColumn));
}

TEST_F(FilesListFixture, aHeldArrowTellsTheWindowOnlyOfTheItemItStopsOn)
{
    showListOf(30);
    list()->setFocus();
    clickName(QStringLiteral("000.txt"));
    ASSERT_TRUE(waitUntil([&] { return selectedNames() == QStringList {"000.txt"}; }));
    QSignalSpy told(states.get(), &States::selectionChanged);
    // A held key repeats as presses marked as repeats.
    QTest::keyPress(list(), Qt::Key_Down);
    QTest::sendKeyEvent(QTest::KeyAction::Press, list(), Qt::Key_Down, QString(), {});
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier, QString(), true);
    QApplication::sendEvent(list(), &repeat);
    QTest::qWait(50);
    EXPECT_EQ(rowNames().value(list()->currentIndex().row()), QStringLiteral("003.txt"));
    EXPECT_EQ(selectedNames(), QStringList {"000.txt"});
    EXPECT_EQ(told.count(), 0);
    QTest::keyRelease(list(), Qt::Key_Down);
    EXPECT_TRUE(waitUntil([&] { return selectedNames() == QStringList {"003.txt"}; }));
    EXPECT_EQ(told.count(), 1);
}

TEST_F(FilesListFixture, farOffThumbnailsGoOnceScrollingStopsWhenTheCacheHoldsThem)
{
    QImage picture(32, 32, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    for (int i = 0; i < 400; ++i)
        picture.save(temp.filePath(QStringLiteral("p%1.png").arg(i, 3, 10, QLatin1Char('0'))));
    showFolder(temp.path());
    states->setViewType(FileViewType::List);
    ASSERT_TRUE(waitUntil([&] { return list()->isVisible(); }));
    states->setShowThumbnails(true);
    ASSERT_TRUE(waitForLoad());
    // The model's checker walks every cell of every row at each change: with hundreds of pictures
    // arriving one by one, the waits below would go to it.
    tester.reset();
    const auto thumbnail = [&](const QString& name) {
        const FileItemPtr item = model()->itemAtRow(rowOf(name));
        return item && item->thumbnail(16).has_value();
    };
    // The newest requests go first: the first item drawn, asked for first, comes last of its screen.
    ASSERT_TRUE(waitUntil(
        [&] {
            list()->viewport()->grab();
            return thumbnail(QStringLiteral("p000.png"));
        },
        std::chrono::seconds(30)));
    // Far along: the first column lies more than a viewport's width out of view.
    list()->horizontalScrollBar()->setValue(list()->horizontalScrollBar()->maximum());
    ASSERT_LT(list()->visualRect(indexOfName("p000.png")).right(), -list()->viewport()->width());
    EXPECT_TRUE(waitUntil([&] { return !thumbnail(QStringLiteral("p000.png")); }, std::chrono::seconds(5)));
    {
        const FileItemPtr item = model()->itemAtRow(rowOf(QStringLiteral("p000.png")));
        const std::lock_guard guard(thumbnailClaimLock());
        EXPECT_FALSE(item->thumbnailsClaimed.contains(16));
    }
    // The items in view keep theirs, and the first one's comes back from the cache when shown again.
    const QModelIndex last = model()->index(model()->rowCount() - 1, 0);
    EXPECT_TRUE(waitUntil(
        [&] {
            list()->viewport()->grab();
            return model()->itemAtRow(last.row())->thumbnail(16).has_value();
        },
        std::chrono::seconds(30)));
    list()->horizontalScrollBar()->setValue(0);
    EXPECT_TRUE(waitUntil(
        [&] {
            list()->viewport()->grab();
            return thumbnail(QStringLiteral("p000.png"));
        },
        std::chrono::seconds(30)));
}

class FileViewShelfKey : public FilesListFixture, public ::testing::WithParamInterface<FileViewType>
{
};

TEST_P(FileViewShelfKey, ctrlRightPutsTheViewsSelectionOnTheShelf)
{
    Preferences::shared().setShelfEnabled(false);
    ShelfStore::shared().setEntries({});
    temp.write(QStringLiteral("one.txt"), "1");
    temp.write(QStringLiteral("two.txt"), "2");
    temp.write(QStringLiteral("three.txt"), "3");
    showFolder(temp.path());
    states->setViewType(GetParam());
    ASSERT_TRUE(waitUntil([&] { return view->focusProxy() && view->focusProxy()->isVisible(); }));
    QWidget* focused = view->focusProxy();
    focused->setFocus();
    auto* selection = model()->selectionModel();
    selection->select(
        indexOfName("one.txt"), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    selection->select(indexOfName("three.txt"), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // The key goes to whichever widget of the view holds the focus.
    QWidget* target = QApplication::focusWidget() && view->isAncestorOf(QApplication::focusWidget())
        ? QApplication::focusWidget()
        : focused;
    QTest::keyClick(target, Qt::Key_Right, Qt::ControlModifier);
    EXPECT_TRUE(
        waitUntil([&] { return ShelfStore::shared().entries().size() == 2; }, std::chrono::seconds(10)));
    EXPECT_TRUE(ShelfStore::shared().containsURL(QUrl::fromLocalFile(temp.filePath("one.txt"))));
    EXPECT_TRUE(ShelfStore::shared().containsURL(QUrl::fromLocalFile(temp.filePath("three.txt"))));
    EXPECT_TRUE(Preferences::shared().shelfEnabled());
    // Items already there are not shelved twice.
    QTest::keyClick(target, Qt::Key_Right, Qt::ControlModifier);
    ShelfStore::shared().waitUntilIdle();
    EXPECT_EQ(ShelfStore::shared().entries().size(), 2u);
    ShelfStore::shared().setEntries({});
    Preferences::shared().storage().remove(QStringLiteral("shelfEnabled"));
}

INSTANTIATE_TEST_SUITE_P(EveryFileView, FileViewShelfKey,
    ::testing::Values(FileViewType::Gallery, FileViewType::Table, FileViewType::List, FileViewType::Icons));

TEST_F(FilesListFixture, typingInTheTableSelectsTheNameThatBeginsSoIgnoringCaseAndAccents)
{
    for (const char* name : {"apple.txt", "eagle.txt",
             "\xc3\x89"
             "clair.txt",
             "zoo.txt"})
        temp.write(QString::fromUtf8(name), "x");
    showFolder(temp.path());
    table()->setFocus();
    // Whichever column holds the current cell.
    table()->setCurrentIndex(
        model()->index(rowOf("apple.txt"), TableDataSource::columnOfId(QStringLiteral("fileType"))));
    auto currentName = [&] { return rowNames().value(table()->currentIndex().row()); };
    QTest::keyClicks(table(), "ec");
    EXPECT_EQ(currentName(),
        QString::fromUtf8("\xc3\x89"
                          "clair.txt"));
    EXPECT_EQ(table()->currentIndex().column(), TableDataSource::columnOfId(QStringLiteral("fileName")));
    ASSERT_TRUE(waitUntil([&] {
        return selectedNames()
            == QStringList {QString::fromUtf8("\xc3\x89"
                                              "clair.txt")};
    }));
    // A beginning no name has leaves the selection.
    QTest::keyClicks(table(), "q");
    EXPECT_EQ(currentName(),
        QString::fromUtf8("\xc3\x89"
                          "clair.txt"));
}

TEST_F(FilesListFixture, groupedItemsAreAsWideAsTheirOwnNames)
{
    // By kind the pictures come before the texts, although their names sort after them.
    for (const char* name :
        {"a.txt", "b.txt", "c.txt", "picture with a long name 1.png", "picture with a long name 2.png"})
        temp.write(QString::fromLatin1(name), "x");
    showFolder(temp.path());
    states->setViewType(FileViewType::List);
    ASSERT_TRUE(waitUntil([&] { return list()->isVisible(); }));
    states->setGrouping(FileGroupType::Kind);
    ASSERT_TRUE(waitUntil([&] { return model()->isGrouped(); }));
    ASSERT_TRUE(model()->isConsistent());
    const QFontMetricsF metrics(list()->font());
    for (int row = 0; row < model()->rowCount(); ++row) {
        const FileItemPtr item = model()->itemAtRow(row);
        if (!item)
            continue;
        EXPECT_GE(list()->visualRect(model()->index(row, 0)).width(),
            int(FileListDelegate::preferredWidth(*item, metrics)))
            << item->fileName.toStdString();
    }
    keepScreenshot(list()->grab().toImage(), QStringLiteral("list-groups"));
    states->setGrouping(FileGroupType::None);
}

TEST_F(FilesListFixture, theColumnsAreLaidOutForTheHeightTheScrollBarLeavesBeforeItComesUp)
{
    // One file needs no scroll bar, 300 need it.
    const QString few = temp.mkdir(QStringLiteral("few"));
    temp.write(QStringLiteral("few/only.txt"), "x");
    const QString many = temp.mkdir(QStringLiteral("many"));
    for (int i = 0; i < 300; ++i)
        temp.write(QStringLiteral("many/%1.txt").arg(i, 3, 10, QLatin1Char('0')), "x");
    showFolder(few);
    states->setViewType(FileViewType::List);
    QScrollBar* bar = list()->horizontalScrollBar();
    ASSERT_TRUE(waitUntil([&] { return list()->isVisible() && !bar->isVisibleTo(list()); }));
    // A height whose tenth row the scroll bar takes: ten rows and half the bar's height.
    const double pitch
        = FileListDelegate::itemHeight(QFontMetricsF(list()->font())) + Preferences::shared().listGap() + 1.5;
    const int barHeight = list()->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, bar);
    const int wanted = 24 + int(std::ceil(10 * pitch)) + barHeight / 2;
    view->resize(view->width(), view->height() + wanted - list()->viewport()->height());
    ASSERT_TRUE(waitUntil([&] { return list()->viewport()->height() == wanted; }));
    ASSERT_EQ(list()->flow().itemsPerColumn(), 10);

    // The layout at the end of the change that brings the rows, before the bar came up.
    std::optional<int> rowsAtChange;
    QRect placeAtChange;
    const QMetaObject::Connection connection = QObject::connect(model(), &FileRowModel::rowsChanged, [&] {
        if (model()->rowCount() == 300) {
            rowsAtChange = list()->flow().itemsPerColumn();
            placeAtChange = list()->visualRect(indexOfName(QStringLiteral("250.txt")));
        }
    });
    navigate(many);
    const bool shown = waitUntil(
        [&] { return model()->rowCount() == 300 && !view->isLoading() && bar->isVisibleTo(list()); });
    QObject::disconnect(connection);
    ASSERT_TRUE(shown);
    EXPECT_EQ(rowsAtChange, 9);
    EXPECT_EQ(list()->flow().itemsPerColumn(), 9);
    // Nothing reflowed when the bar came: an item far along is where it was first drawn.
    EXPECT_EQ(list()->visualRect(indexOfName(QStringLiteral("250.txt"))), placeAtChange);
}

TEST_F(FilesListFixture, aLongListIsMeasuredAfterItsFirstScreenWithoutMovingWhatIsShown)
{
    // Names of many lengths: the columns differ in width.
    auto nameAt = [](int i) {
        return QStringLiteral("%1 %2.txt").arg(i, 4, 10, QLatin1Char('0')).arg(QString(i % 23, u'w'));
    };
    for (int i = 0; i < 3000; ++i)
        temp.write(nameAt(i), "x");
    showFolder(temp.path());
    states->setViewType(FileViewType::List);
    ASSERT_TRUE(waitUntil([&] { return list()->isVisible(); }));
    // Far along at once, while the columns before are still being measured.
    const QModelIndex far = indexOfName(nameAt(2900));
    list()->scrollTo(far, QAbstractItemView::PositionAtCenter);
    const QRect farRect = list()->visualRect(far);
    ASSERT_TRUE(farRect.intersects(list()->viewport()->rect()));
    QList<QPair<QModelIndex, QRect>> shown;
    for (int row = 0; row < model()->rowCount(); ++row) {
        const QRect rect = list()->visualRect(model()->index(row, 0));
        if (rect.intersects(list()->viewport()->rect()))
            shown.append({model()->index(row, 0), rect});
    }
    ASSERT_TRUE(waitUntil([&] { return list()->flow().isMeasured(); }, std::chrono::seconds(60)));

    for (const auto& [index, rect] : std::as_const(shown))
        EXPECT_EQ(list()->visualRect(index), rect) << rowNames().value(index.row()).toStdString();
    // Each column as wide as its widest name, each after the one before.
    const ColumnFlowLayout& flow = list()->flow();
    const QFontMetricsF metrics(list()->font());
    double x = 12;
    for (const ColumnFlowLayout::Column& column : flow.columns()) {
        double widest = 0;
        for (int i = 0; i < column.count; ++i) {
            const int row = *list()->dataSource().row({column.section, column.firstItem + i});
            widest = std::max(widest, FileListDelegate::preferredWidth(*model()->itemAtRow(row), metrics));
        }
        EXPECT_EQ(column.width, widest) << column.firstItem;
        EXPECT_EQ(column.x, x) << column.firstItem;
        x = column.x + column.width + 16;
    }
}

// The names' widths are kept with the items while they are listed: another font measures them again.
TEST_F(FilesListFixture, anotherFontMeasuresTheNamesAgain)
{
    for (int i = 0; i < 40; ++i)
        temp.write(QStringLiteral("%1 %2.txt").arg(i).arg(QString(i % 7, u'w')), "x");
    showFolder(temp.path());
    states->setViewType(FileViewType::List);
    ASSERT_TRUE(waitUntil([&] { return list()->isVisible() && list()->flow().isMeasured(); }));
    const auto widestColumn = [&] {
        double widest = 0;
        for (const ColumnFlowLayout::Column& column : list()->flow().columns())
            widest = std::max(widest, column.width);
        return widest;
    };
    const double before = widestColumn();
    QFont larger = list()->font();
    larger.setPointSizeF(larger.pointSizeF() * 2);
    list()->setFont(larger);
    // A new row lays the list out anew.
    temp.write(QStringLiteral("new.txt"), "x");
    view->folderMonitor()->incrementFolderDidChange(EntryChanges {false, {QByteArrayLiteral("new.txt")}});
    ASSERT_TRUE(waitUntil([&] { return model()->rowCount() == 41 && list()->flow().isMeasured(); }));
    const QFontMetricsF metrics(larger);
    double expected = 0;
    for (int row = 0; row < model()->rowCount(); ++row)
        expected = std::max(expected, FileListDelegate::preferredWidth(*model()->itemAtRow(row), metrics));
    EXPECT_GT(widestColumn(), before);
    EXPECT_EQ(widestColumn(), expected);
}

TEST_F(FilesListFixture, anArrowPastEitherEndLeavesNothingSelectedAndTheNextStartsAtAnEnd)
{
    showListOf(60);
    auto nameAt = [](int i) { return QStringLiteral("%1.txt").arg(i, 3, 10, QLatin1Char('0')); };
    struct Case
    {
        int start;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        // The selection after the key; then after the same key once more without Shift.
        QStringList selected;
        QStringList selectedAgain;
    };
    const QList<Case> cases {
        {59, Qt::Key_Right, {}, {}, {nameAt(0)}},
        {0, Qt::Key_Left, {}, {}, {nameAt(59)}},
        {0, Qt::Key_Up, {}, {}, {nameAt(59)}},
        {59, Qt::Key_Down, {}, {}, {nameAt(0)}},
        // Shift past the end changes nothing.
        {59, Qt::Key_Right, Qt::ShiftModifier, {nameAt(59)}, {}},
        {0, Qt::Key_Up, Qt::ShiftModifier, {nameAt(0)}, {}},
    };
    list()->setFocus();
    for (const Case& c : cases) {
        const QString label = nameAt(c.start) + u' ' + QString::number(c.key);
        list()->selectionModel()->setCurrentIndex(
            indexOfName(nameAt(c.start)), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        QTest::keyClick(list(), c.key, c.modifiers);
        EXPECT_TRUE(waitUntil([&] { return selectedNames() == c.selected; })) << label.toStdString();
        EXPECT_EQ(list()->currentIndex().isValid(), !c.selected.isEmpty()) << label.toStdString();
        if (c.selected.isEmpty()) {
            QTest::keyClick(list(), c.key);
            EXPECT_TRUE(waitUntil([&] { return selectedNames() == c.selectedAgain; })) << label.toStdString();
            EXPECT_EQ(rowNames().value(list()->currentIndex().row()), c.selectedAgain.value(0))
                << label.toStdString();
        }
    }
}

// Shift+click selects the items from the anchor to the clicked one in display order, down one column
// and on at the top of the next, never the rectangle between them.
TEST_F(FilesListFixture, shiftClicksSelectARangeInDisplayOrderNotARectangle)
{
    showListOf(60);
    const int perColumn = list()->flow().itemsPerColumn();
    ASSERT_GT(perColumn, 3);
    const auto name = [](int i) { return QStringLiteral("%1.txt").arg(i, 3, 10, QLatin1Char('0')); };
    clickName(name(perColumn - 2));
    clickName(name(perColumn + 1), Qt::ShiftModifier);
    QStringList expected;
    for (int i = perColumn - 2; i <= perColumn + 1; ++i)
        expected << name(i);
    EXPECT_TRUE(waitUntil([&] { return selectedNames() == expected; }))
        << selectedNames().join(u' ').toStdString();
}

// A drag from empty space draws a translucent band over the list while the button is down and
// selects the items it meets.
TEST_F(FilesListFixture, aBandDraggedFromEmptySpaceIsDrawnAndSelectsWhatItMeets)
{
    showListOf(5);
    const QPoint corner(list()->viewport()->width() - 8, list()->viewport()->height() - 8);
    const BandDrag drag = dragBand(list(), corner, namePoint(QStringLiteral("001.txt")));
    EXPECT_NE(drag.during, drag.before);
    EXPECT_EQ(drag.after, drag.before);
    EXPECT_EQ(drag.met, (QStringList {"001.txt", "002.txt", "003.txt", "004.txt"}));
    EXPECT_EQ(drag.selected, drag.met);
}

TEST_F(FilesListFixture, aNameReadsInItsOwnDirectionInARightToLeftList)
{
    // Names that read left to right keep their dashes where they are.
    struct Case
    {
        QString name;
        bool dashOnTheLeft;
    };
    const QList<Case> cases {{QStringLiteral("--help"), true}, {QStringLiteral("help--"), false}};
    for (const Case& c : cases)
        temp.write(c.name);
    QApplication::setLayoutDirection(Qt::RightToLeft);
    const auto restore = qScopeGuard([] { QApplication::setLayoutDirection(Qt::LeftToRight); });
    showFolder(temp.path());
    states->setViewType(FileViewType::List);
    ASSERT_TRUE(waitUntil([&] { return list()->isVisible(); }));
    for (const Case& c : cases) {
        // Inside the frame of the current item.
        const QRect name
            = FileListDelegate::nameRect(list()->visualRect(indexOfName(c.name))).adjusted(3, 3, -3, -3);
        const double share
            = leftmostInkShare(list()->viewport(), name, QStringLiteral("list-right-to-left-") + c.name);
        EXPECT_GT(share, 0) << c.name.toStdString();
        EXPECT_EQ(share < 0.25, c.dashOnTheLeft) << c.name.toStdString() << " " << share;
    }
}
