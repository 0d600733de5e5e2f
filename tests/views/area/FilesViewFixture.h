#pragma once

#include "model/dirs/DirItem.h"
#include "model/dirs/WindowFolders.h"
#include "model/files/FileList.h"
#include "model/prefs/Preferences.h"
#include "model/prefs/States.h"
#include "support/TempDir.h"
#include "support/TestUtils.h"
#include "views/area/FilesTableView.h"
#include "views/area/FilesView.h"
#include "views/gallery/FilesGalleryView.h"
#include "views/gallery/GalleryStripe.h"
#include "views/grid/FilesGrid.h"
#include "views/grid/MyCollectionView.h"
#include "views/list/FilesList.h"
#include "views/table/MyTableView.h"
#include "views/table/TableController.h"
#include "views/table/TableDataSource.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QFile>
#include <QHeaderView>
#include <QMenu>
#include <QMouseEvent>
#include <QTest>

#include <functional>
#include <memory>
#include <utility>

// A window's file area over a temporary folder, shown offscreen, with the table's model checked
// after every change.
class FilesViewFixture : public ::testing::Test
{
protected:
    void TearDown() override
    {
        tester.reset();
        view.reset();
        states.reset();
        for (const char* key : {"sorting", "sortOrder", "foldersFirst", "showHiddenFiles1", "folderSorting"})
            Preferences::shared().storage().remove(QString::fromLatin1(key));
    }

    static DirItemPtr folderNode(const QString& path)
    {
        DirItem::Init init;
        init.path = path;
        return DirItem::create(init);
    }

    // The file area of a window on `path`, shown and loaded.
    void showFolder(const QString& path) { showNode(folderNode(path)); }
    void showNode(const DirItemPtr& node)
    {
        openNode(node);
        ASSERT_TRUE(waitForLoad());
    }
    // The view of a window on `node`, shown, its listing started and not waited for.
    void openNode(const DirItemPtr& node)
    {
        states = std::make_unique<States>(Preferences::shared());
        startAt(*states, node);
        states->setIsKeyWindow(true);
        view = std::make_unique<FilesView>(states.get());
        tester = std::make_unique<QAbstractItemModelTester>(
            model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
        view->resize(800, 500);
        view->show();
    }

    bool waitForLoad() const
    {
        return waitUntil([&] { return !view->isLoading(); }) && model()->isConsistent();
    }

    // Moves the window to another folder, as the sidebar does.
    void navigate(const QString& path) { setCurrentFolder(*states, folderNode(path)); }

    TableController* controller() const { return view->tableHost()->controller(); }
    MyTableView* table() const { return controller()->tableView(); }
    // The window's rows, and the table's columns over them.
    FileRowModel* model() const { return view->rows(); }
    TableDataSource* columns() const { return controller()->dataSource(); }

    QStringList rowNames() const
    {
        QStringList names;
        for (const FileItemPtr& item : model()->items())
            names << item->fullFileName;
        return names;
    }
    QStringList selectedNames() const
    {
        QStringList names;
        for (const FileItemPtr& item : states->selection())
            names << item->fullFileName;
        names.sort();
        return names;
    }
    int rowOf(const QString& name) const { return int(rowNames().indexOf(name)); }
    QPoint cellCenter(int row, int column = 0) const
    {
        return table()->visualRect(model()->index(row, column)).center();
    }
    // A drag with the left button held on a viewport, in a few moves from `from` to `to`; `during`
    // runs before the button goes up.
    static void dragMouse(QWidget* viewport, QPoint from, QPoint to, Qt::KeyboardModifiers modifiers = {},
        const std::function<void()>& during = {})
    {
        QTest::mousePress(viewport, Qt::LeftButton, modifiers, from);
        for (int step = 1; step <= 4; ++step) {
            const QPoint at = from + (to - from) * step / 4;
            QMouseEvent move(
                QEvent::MouseMove, at, viewport->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, modifiers);
            QCoreApplication::sendEvent(viewport, &move);
        }
        if (during)
            during();
        QTest::mouseRelease(viewport, Qt::LeftButton, modifiers, to);
    }
    // A band dragged over a view from empty space: the colour of the viewport just inside the band's
    // start before, during and after the drag, and the items the view selected meanwhile against those
    // whose rectangles the band meets.
    struct BandDrag
    {
        QColor before;
        QColor during;
        QColor after;
        QStringList selected;
        QStringList met;
    };
    BandDrag dragBand(QAbstractItemView* view, QPoint from, QPoint to)
    {
        BandDrag drag;
        const QPoint probe = from + QPoint(to.x() < from.x() ? -3 : 3, to.y() < from.y() ? -3 : 3);
        EXPECT_FALSE(view->indexAt(from).isValid());
        EXPECT_FALSE(view->indexAt(probe).isValid());
        const auto colour = [&] { return view->viewport()->grab().toImage().pixelColor(probe); };
        drag.before = colour();
        dragMouse(view->viewport(), from, to, {}, [&] {
            drag.during = colour();
            for (const QModelIndex& row : view->selectionModel()->selectedRows())
                drag.selected << model()->itemAtRow(row.row())->fullFileName;
        });
        drag.after = colour();
        const QRect band = QRect(from, to).normalized();
        for (int row = 0; row < model()->rowCount(); ++row)
            if (view->visualRect(model()->index(row, 0)).intersects(band))
                drag.met << model()->itemAtRow(row)->fullFileName;
        drag.selected.sort();
        drag.met.sort();
        return drag;
    }
    // The item view of a view type, and the same as the host of its renames.
    std::pair<QAbstractItemView*, FileView*> shownView(FileViewType type) const
    {
        switch (type) {
        case FileViewType::List:
            return {view->listView(), view->listView()};
        case FileViewType::Icons:
            return {view->gridHost()->collectionView(), view->gridHost()->collectionView()};
        case FileViewType::Gallery:
            return {view->galleryHost()->strip(), view->galleryHost()->strip()};
        default:
            return {table(), table()};
        }
    }
    void clickRow(int row, Qt::KeyboardModifiers modifiers = {})
    {
        QTest::mouseClick(table()->viewport(), Qt::LeftButton, modifiers, cellCenter(row));
    }

    TempDir temp;
    std::unique_ptr<States> states;
    std::unique_ptr<FilesView> view;
    std::unique_ptr<QAbstractItemModelTester> tester;
};
