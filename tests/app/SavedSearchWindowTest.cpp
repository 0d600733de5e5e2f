/*
 * Runs saved searches in a browser window by double-clicking them, once as a file in the table and
 * once as a row in the sidebar. The fixture prepares one file that matches "invoice" and one that
 * does not, so a search that ran is told from a plain listing by its single result. The saved
 * searches folder is shared state outside the window, so it is emptied before and after each test.
 * Table, search and sidebar fill in their own time, which is why rows and results are polled for
 * before anything is clicked.
 */
#include "WindowFixture.h"

#include "model/files/FileList.h"
#include "model/listing/FileRowModel.h"
#include "model/search/SavedSearchWriter.h"
#include "views/area/FilesView.h"
#include "views/search/MetadataSearchPanel.h"
#include "views/search/SpotlightRow.h"
#include "views/sidebar/MyOutlineView.h"
#include "views/sidebar/TreeViewDataSource.h"
#include "views/table/MyTableView.h"

#include <QFileDialog>
#include <QLineEdit>

namespace {

class SavedSearchWindow : public WindowFixture
{
protected:
    // The base set-up comes first, since it provides what the rest uses. The saved searches are
    // removed before the sidebar sections are added, so no leftover file can appear there.
    void SetUp() override
    {
        WindowFixture::SetUp();
        temp.write("Bills/invoice-march.pdf", "x");
        temp.write("notes.txt", "x");
        QDir(savedSearchFolder()).removeRecursively();
        // The sections the application adds at start, Saved Searches among them.
        DirTree::shared().addSectionRoots();
        window = openWindow();
        activate(window);
        states = statesOf(window);
        // The cast gives null for another kind of area, and a fatal failure in SetUp keeps the
        // test body from running with a null pointer.
        files = qobject_cast<FilesView*>(window->currentContent()->fileArea());
        ASSERT_NE(files, nullptr);
    }

    void TearDown() override
    {
        QDir(savedSearchFolder()).removeRecursively();
        WindowFixture::TearDown();
    }

    // Sorted, so that comparisons do not depend on the order in which results arrive.
    QStringList listedNames() const
    {
        QStringList names;
        for (const FileItemPtr& item : files->fileList()->filtered())
            names << item->description();
        names.sort();
        return names;
    }

    // Asks for the search node, its path and its result together. The path alone could match
    // before any result is in, and the names alone could come from the live search or from the
    // Bills folder.
    bool showsSavedSearch(const QString& file) const
    {
        const DirItemPtr dir = states->currDir();
        return dir && dir->isSearchNode && dir->path == file
            && listedNames() == QStringList {QStringLiteral("invoice-march.pdf")};
    }

    // The sidebar's row for the node at `path`, looked for below every section.
    QModelIndex sidebarRow(MyOutlineView* outline, const QString& path) const
    {
        TreeViewDataSource* model = outline->dataSource();
        for (int section = 0; section < model->rowCount(); ++section) {
            const QModelIndex parent = model->index(section, 0);
            // Opened before its rows are counted; a row under a closed section would also have no
            // rectangle to click.
            outline->expand(parent);
            for (int row = 0; row < model->rowCount(parent); ++row) {
                const QModelIndex index = model->index(row, 0, parent);
                if (const DirItemPtr node = outline->nodeAt(index); node && node->path == path)
                    return index;
            }
        }
        // An invalid index means not listed yet, so callers can poll with it.
        return {};
    }

    BrowserWindow* window = nullptr;
    States* states = nullptr;
    FilesView* files = nullptr;
};

} // namespace

// A saved search's file, wherever it lies, opens as the search it holds in the window.
TEST_F(SavedSearchWindow, doubleClickingASavedSearchFileRunsIt)
{
    const QString file = temp.filePath(QStringLiteral("Searches/Unpaid.savedSearch"));
    QDir().mkpath(temp.filePath(QStringLiteral("Searches")));
    // The pattern matches Bills/invoice-march.pdf but not notes.txt, and the search covers the
    // whole temporary folder.
    ASSERT_EQ(writeSavedSearch(file,
                  savedSearchData(QStringLiteral("kMDItemFSName == '*invoice*'cd"), false, temp.path(), temp.path())),
        QString());
    ASSERT_TRUE(goTo(states, QStringLiteral("Searches")));
    auto* table = window->currentContent()->findChild<MyTableView*>();
    ASSERT_NE(table, nullptr);
    // The saved search is the only file in Searches, so row 0 is certain to be it.
    ASSERT_TRUE(waitUntil([&] { return table->model()->rowCount() == 1; }));
    const QPoint point = table->visualRect(table->model()->index(0, 0)).center();
    // visualRect gives viewport coordinates, so the click is sent to the viewport and not to the
    // table.
    QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, point);
    EXPECT_TRUE(waitUntil([&] { return showsSavedSearch(file); }))
        << listedNames().join(u',').toStdString() << " at " << states->currDir()->path.toStdString();
}

// A search saved from the criteria editor is listed by the sidebar at once, and runs from there.
TEST_F(SavedSearchWindow, aSavedSearchShowsInTheSidebarAndRunsFromIt)
{
    states->setSearchWithSpotlight(true);
    states->setSearchString(QStringLiteral("invoice"));
    states->setIsSpotlightSearching(true);
    // The results must be in before saving, which shows that the criteria work while still
    // unsaved.
    ASSERT_TRUE(waitUntil([&] { return listedNames() == QStringList {QStringLiteral("invoice-march.pdf")}; }));
    files->metadataPanel()->saveButton()->click();
    auto* dialog = window->findChild<QFileDialog*>(QStringLiteral("SaveSearchDialog"));
    ASSERT_NE(dialog, nullptr);
    // QFileDialog::accept is protected, so it is called by name through the meta-object, taking
    // the name the dialog offers.
    QMetaObject::invokeMethod(dialog, "accept");
    // The file is named after the search string, "invoice".
    const QString file = savedSearchFolder() + QStringLiteral("/invoice.savedSearch");
    ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(file); }));

    // The search is ended and another folder shown, so that the final check cannot be met by the
    // results already on screen.
    states->setIsSpotlightSearching(false);
    ASSERT_TRUE(goTo(states, QStringLiteral("Bills")));
    MyOutlineView* outline = window->currentContent()->dirsView()->outlineView();
    QModelIndex row;
    ASSERT_TRUE(waitUntil([&] { return (row = sidebarRow(outline, file)).isValid(); }));
    // Brings the row into view first, as a click outside the visible part would miss it.
    outline->scrollTo(row);
    const QPoint point = outline->visualRect(row).center();
    QTest::mouseDClick(outline->viewport(), Qt::LeftButton, {}, point);
    EXPECT_TRUE(waitUntil([&] { return showsSavedSearch(file); }))
        << listedNames().join(u',').toStdString() << " at " << states->currDir()->path.toStdString();
}
