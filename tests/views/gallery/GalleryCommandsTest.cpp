#include "views/area/FilesViewFixture.h"

#include "model/dirs/DirMonitor2.h"
#include "platform/Pasteboard.h"
#include "views/common/FileViewController.h"
#include "views/common/MyTextField.h"
#include "views/gallery/FilesGalleryView.h"
#include "views/gallery/GalleryPreview.h"
#include "views/gallery/GalleryStripe.h"
#include "views/menus/CommandRouter.h"
#include "views/menus/ContextMenuBuilder.h"

#include <QApplication>
#include <QMimeData>
#include <QSignalSpy>

namespace {

class GalleryCommandsFixture : public FilesViewFixture
{
protected:
    void TearDown() override
    {
        FilesViewFixture::TearDown();
        Preferences::shared().storage().remove(QStringLiteral("fileView"));
        Preferences::shared().storage().remove(QStringLiteral("return"));
    }

    void showGalleryOf(const QStringList& names)
    {
        for (const QString& name : names)
            temp.write(name, "x");
        showFolder(temp.path());
        states->setViewType(FileViewType::Gallery);
        ASSERT_TRUE(waitUntil([&] { return strip()->isVisible(); }));
        view->resize(1000, 700);
        QCoreApplication::processEvents();
        strip()->setFocus();
    }

    GalleryStripe* strip() const { return view->galleryHost()->strip(); }
    QModelIndex indexOfName(const QString& name) const { return model()->index(rowOf(name), 0); }
    QPoint itemPoint(const QString& name) const { return strip()->visualRect(indexOfName(name)).center(); }
    void clickItem(const QString& name, Qt::KeyboardModifiers modifiers = {})
    {
        QTest::mouseClick(strip()->viewport(), Qt::LeftButton, modifiers, itemPoint(name));
    }
    MyTextField* field() const
    {
        for (MyTextField* editor : strip()->findChildren<MyTextField*>())
            if (editor->isVisible())
                return editor;
        return nullptr;
    }
    // Drags `urls` over the item named `name` and drops them there; whether the drop was taken.
    bool drop(const QList<QUrl>& urls, const QString& name)
    {
        QMimeData data;
        data.setUrls(urls);
        const QPoint point = itemPoint(name);
        const Qt::DropActions possible = Qt::CopyAction | Qt::MoveAction;
        QWidget* target = strip()->viewport();
        QDragEnterEvent enter(point, possible, &data, Qt::LeftButton, {});
        QCoreApplication::sendEvent(target, &enter);
        QDragMoveEvent move(point, possible, &data, Qt::LeftButton, {});
        QCoreApplication::sendEvent(target, &move);
        if (!move.isAccepted()) {
            QDragLeaveEvent leave;
            QCoreApplication::sendEvent(target, &leave);
            return false;
        }
        // The item a drop would go into is drawn as the target meanwhile.
        EXPECT_EQ(strip()->dropRow(), rowOf(name));
        QDropEvent dropped(QPointF(point), possible, &data, Qt::LeftButton, {});
        QCoreApplication::sendEvent(target, &dropped);
        return dropped.isAccepted();
    }
    static QStringList namesOf(const QList<FileItemPtr>& items)
    {
        QStringList names;
        for (const FileItemPtr& item : items)
            names << item->fullFileName;
        return names;
    }
};

} // namespace

TEST_F(GalleryCommandsFixture, theContextMenuActsOnTheClickedItemOrTheSelectionOrTheFolder)
{
    showGalleryOf({"a.txt", "b.txt", "c.txt", "d.txt"});
    clickItem("c.txt");
    clickItem("a.txt", Qt::ControlModifier);
    ASSERT_TRUE(waitUntil([&] { return selectedNames() == QStringList {"a.txt", "c.txt"}; }));

    // On a selected item: the selection in display order, never the order it was made in.
    std::unique_ptr<QMenu> menu(strip()->makeContextMenu(itemPoint("c.txt")));
    ASSERT_TRUE(menu);
    EXPECT_EQ(namesOf(strip()->affectedItems), (QStringList {"a.txt", "c.txt"}));
    const QStringList shown = shownMenuIds(*menu);
    // Two items: Batch Rename... stands where Rename stands for one.
    EXPECT_TRUE(shown.contains(QStringLiteral("batchRename")));
    EXPECT_TRUE(shown.contains(QStringLiteral("trash")));

    // On an unselected item: that item alone; the selection stays.
    menu.reset(strip()->makeContextMenu(itemPoint("d.txt")));
    EXPECT_EQ(namesOf(strip()->affectedItems), QStringList {"d.txt"});
    EXPECT_EQ(selectedNames(), (QStringList {"a.txt", "c.txt"}));

    // On empty space: the folder.
    const QRect last = strip()->visualRect(indexOfName("d.txt"));
    menu.reset(strip()->makeContextMenu(QPoint(last.right() + 60, last.center().y())));
    ASSERT_TRUE(menu);
    EXPECT_TRUE(strip()->affectedItems.isEmpty());
    EXPECT_TRUE(shownMenuIds(*menu).contains(QStringLiteral("newDir")));
}

// A secondary click on the large preview opens the context menu of what it shows: the selection, as
// on a selected item of the strip.
TEST_F(GalleryCommandsFixture, theLargePreviewHasTheContextMenuOfTheItemsItShows)
{
    showGalleryOf({"a.txt", "b.txt", "c.txt"});
    clickItem("b.txt");
    ASSERT_TRUE(waitUntil([&] { return selectedNames() == QStringList {"b.txt"}; }));
    const QStringList onItem
        = shownMenuIds(*std::unique_ptr<QMenu>(strip()->makeContextMenu(itemPoint("b.txt"))));
    ASSERT_TRUE(onItem.contains(QStringLiteral("rename")));

    QWidget* preview = view->galleryHost()->preview();
    const QPoint point = preview->rect().center();
    QStringList shown;
    QTimer::singleShot(0, [&] {
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            shown = shownMenuIds(*menu);
            menu->close();
        }
    });
    QContextMenuEvent event(QContextMenuEvent::Mouse, point, preview->mapToGlobal(point));
    QApplication::sendEvent(preview, &event);
    // The item's menu (its Option alternates hidden while the menu is open), not the folder's.
    for (const char* id : {"open", "rename", "trash", "quickLook"})
        EXPECT_TRUE(shown.contains(QString::fromLatin1(id))) << id;
    for (const QString& id : shown)
        EXPECT_TRUE(onItem.contains(id)) << id.toStdString();
    EXPECT_FALSE(shown.contains(QStringLiteral("newDir")));
    EXPECT_EQ(namesOf(strip()->affectedItems), QStringList {"b.txt"});
}

TEST_F(GalleryCommandsFixture, theWindowsCommandsActOnTheStripsSelection)
{
    showGalleryOf({"a.txt", "b.txt", "c.txt"});
    clickItem("c.txt");
    clickItem("a.txt", Qt::ControlModifier);
    ASSERT_TRUE(waitUntil([&] { return selectedNames() == QStringList {"a.txt", "c.txt"}; }));
    ASSERT_TRUE(CommandRouter::sendAction(Command::copy, {}, strip()));
    EXPECT_EQ(Pasteboard::general().fileURLs(),
        (QList<QUrl> {
            QUrl::fromLocalFile(temp.filePath("a.txt")), QUrl::fromLocalFile(temp.filePath("c.txt"))}));
    ASSERT_TRUE(CommandRouter::sendAction(Command::duplicate, {}, strip()));
    EXPECT_TRUE(waitUntil(
        [&] {
            return QFileInfo::exists(temp.filePath("a copy.txt"))
                && QFileInfo::exists(temp.filePath("c copy.txt"));
        },
        std::chrono::seconds(10)));
    strip()->clearSelection();
    EXPECT_FALSE(CommandRouter::validate(Command::trash, strip()));
    EXPECT_TRUE(CommandRouter::validate(Command::newDir, strip()));
    Pasteboard::general().clear();
}

TEST_F(GalleryCommandsFixture, renamingInPlaceUnderTheThumbnailCommitsOrGoesBack)
{
    if (!DirMonitor2::shared())
        DirMonitor2::makeShared(QUrl::fromLocalFile(QStringLiteral("/")));
    showGalleryOf({"photo.old.jpg", "z.txt"});
    clickItem("photo.old.jpg");
    ASSERT_TRUE(waitUntil([&] { return selectedNames() == QStringList {"photo.old.jpg"}; }));

    // F2 opens the field under the thumbnail with the stem selected.
    QTest::keyClick(strip(), Qt::Key_F2);
    ASSERT_TRUE(waitUntil([&] { return field() != nullptr; }));
    EXPECT_EQ(field()->selectedText(), QStringLiteral("photo.old"));
    const QRect item = strip()->visualRect(indexOfName("photo.old.jpg"));
    EXPECT_GT(field()->geometry().top(), item.top() + 96);
    QTest::keyClick(field(), Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return field() == nullptr; }));
    EXPECT_TRUE(QFileInfo::exists(temp.filePath("photo.old.jpg")));

    // With Return set to rename, Return opens it; the name is committed as typed, its colon included.
    Preferences::shared().setRetKey(2);
    strip()->setFocus();
    QTest::keyClick(strip(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return field() != nullptr; }));
    field()->selectAll();
    QTest::keyClicks(field(), "new:name.jpg");
    QTest::keyClick(field(), Qt::Key_Return);
    EXPECT_TRUE(waitUntil([&] { return QFileInfo::exists(temp.filePath("new:name.jpg")); }));
    EXPECT_FALSE(QFileInfo::exists(temp.filePath("photo.old.jpg")));
}

TEST_F(GalleryCommandsFixture, returnOpensTheSelectionAndArrowsMoveAlongTheRow)
{
    showGalleryOf({"a.txt", "b.txt", "c.txt"});
    clickItem("a.txt");
    ASSERT_TRUE(waitUntil([&] { return selectedNames() == QStringList {"a.txt"}; }));
    QTest::keyClick(strip(), Qt::Key_Right);
    ASSERT_TRUE(waitUntil([&] { return selectedNames() == QStringList {"b.txt"}; }));
    QTest::keyClick(strip(), Qt::Key_Right, Qt::ShiftModifier);
    ASSERT_TRUE(waitUntil([&] { return selectedNames() == QStringList {"b.txt", "c.txt"}; }));
    // Past the end the last item stays.
    QTest::keyClick(strip(), Qt::Key_Right);
    QTest::keyClick(strip(), Qt::Key_Right);
    ASSERT_TRUE(waitUntil([&] { return selectedNames() == QStringList {"c.txt"}; }));

    QSignalSpy opened(strip()->inputController, &FileViewController::openingItems);
    QTest::keyClick(strip(), Qt::Key_Return);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(namesOf(opened.first().first().value<QList<FileItemPtr>>()), QStringList {"c.txt"});
}

// With no item to move from, Left starts at the last item and Right at the first (the other way round
// in a right-to-left layout); End goes to the last item and Home to the first, as in the other views.
TEST_F(GalleryCommandsFixture, anArrowWithoutACurrentItemStartsAtTheEndItPointsFrom)
{
    const struct
    {
        Qt::Key key;
        Qt::LayoutDirection direction;
        const char* selected;
    } cases[] = {
        {Qt::Key_Left, Qt::LeftToRight, "c.txt"},
        {Qt::Key_Right, Qt::LeftToRight, "a.txt"},
        {Qt::Key_Left, Qt::RightToLeft, "a.txt"},
        {Qt::Key_Right, Qt::RightToLeft, "c.txt"},
        {Qt::Key_End, Qt::LeftToRight, "c.txt"},
        {Qt::Key_Home, Qt::LeftToRight, "a.txt"},
    };
    showGalleryOf({"a.txt", "b.txt", "c.txt"});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.selected);
        strip()->setLayoutDirection(c.direction);
        strip()->selectionModel()->clear();
        ASSERT_FALSE(strip()->currentIndex().isValid());
        // The window hears of the empty selection first: the earlier case's item is no answer.
        ASSERT_TRUE(waitUntil([&] { return selectedNames().isEmpty(); }));
        QTest::keyClick(strip(), c.key);
        EXPECT_TRUE(
            waitUntil([&] { return selectedNames() == QStringList {QString::fromLatin1(c.selected)}; }));
    }
    strip()->setLayoutDirection(Qt::LeftToRight);
}

// Holding Right Arrow runs along the row without telling the window (so no preview loads on the
// way); the item stopped on is delivered once, after the key's release.
TEST_F(GalleryCommandsFixture, aHeldArrowDeliversOnlyTheItemStoppedOnAfterTheRelease)
{
    showGalleryOf({"a.txt", "b.txt", "c.txt", "d.txt", "e.txt"});
    clickItem("a.txt");
    ASSERT_TRUE(waitUntil([&] { return selectedNames() == QStringList {"a.txt"}; }));
    QSignalSpy delivered(states.get(), &States::selectionChanged);
    auto send = [&](QEvent::Type type, bool repeat) {
        QKeyEvent event(type, Qt::Key_Right, Qt::NoModifier, QString(), repeat);
        QCoreApplication::sendEvent(strip(), &event);
    };
    send(QEvent::KeyPress, false);
    for (int step = 0; step < 3; ++step) {
        send(QEvent::KeyRelease, true);
        send(QEvent::KeyPress, true);
    }
    spinEventLoop(std::chrono::milliseconds(300));
    // The strip moved to the fifth item; the window still has the first.
    EXPECT_TRUE(strip()->selectionModel()->isRowSelected(rowOf("e.txt"), {}));
    EXPECT_EQ(selectedNames(), QStringList {"a.txt"});
    EXPECT_EQ(delivered.size(), 0);

    send(QEvent::KeyRelease, false);
    ASSERT_TRUE(waitUntil([&] { return selectedNames() == QStringList {"e.txt"}; }));
    spinEventLoop(std::chrono::milliseconds(300));
    EXPECT_EQ(delivered.size(), 1);

    // A click right after a release is told at once, and the release's delivery, now stale, adds
    // nothing.
    send(QEvent::KeyPress, false);
    send(QEvent::KeyRelease, false);
    clickItem("b.txt");
    ASSERT_TRUE(waitUntil([&] { return selectedNames() == QStringList {"b.txt"}; }));
    spinEventLoop(std::chrono::milliseconds(400));
    EXPECT_EQ(selectedNames(), QStringList {"b.txt"});
    EXPECT_EQ(delivered.size(), 2);
}

TEST_F(GalleryCommandsFixture, dropsGoIntoTheFolderUnderThemAndNeverIntoThemselves)
{
    TempDir outside;
    outside.write("in.txt", "x");
    temp.mkdir("box");
    showGalleryOf({"a.txt"});
    ASSERT_GE(rowOf("box"), 0);

    EXPECT_TRUE(drop({QUrl::fromLocalFile(outside.filePath("in.txt"))}, "box"));
    EXPECT_TRUE(
        waitUntil([&] { return QFileInfo::exists(temp.filePath("box/in.txt")); }, std::chrono::seconds(10)));
    // A folder dropped onto itself does nothing, and the source is told so.
    EXPECT_FALSE(drop({QUrl::fromLocalFile(temp.filePath("box"))}, "box"));
    // Text that names no file is no drop.
    QMimeData text;
    text.setText(QStringLiteral("hello"));
    QDragEnterEvent enter(itemPoint("box"), Qt::CopyAction, &text, Qt::LeftButton, {});
    QCoreApplication::sendEvent(strip()->viewport(), &enter);
    EXPECT_FALSE(enter.isAccepted());
}
