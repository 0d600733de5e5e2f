/*
 * Runs the metadata search panel with a real search over a temporary folder: the panel's rows
 * become a query string in States, the search gathers its results, and the found names are
 * compared. Saving the search, the save dialog and the switch to the name search are covered as
 * well. Gathering goes on in the background, so results are read after isGathering() has turned
 * false. Pickers and fields are set in two steps, the new value and then a signal emitted by hand,
 * because Qt sends activated() and textEdited() for a user's action and not for a setter.
 */
#include "views/search/MetadataSearchPanel.h"
#include "model/dirs/DirItem.h"
#include "model/dirs/WindowFolders.h"
#include "model/prefs/Preferences.h"
#include "model/prefs/States.h"
#include "platform/PropertyList.h"
#include "model/search/RawQuery.h"
#include "model/search/SavedSearchWriter.h"
#include "model/search/SpotlightSearch.h"
#include "views/search/SpotlightRow.h"
#include "support/TempDir.h"
#include "support/TestUtils.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

namespace {

class MetadataSearchPanelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // For the search text "report" the two files and the folder "Reports" match, while
        // notes.txt does not. The sizes of 1 and 5000 bytes lie on either side of the 1000 used in
        // the size test.
        temp.write("Reports/annual report.txt", "x");
        temp.write("Reports/big report.bin", QByteArray(5000, 'x'));
        temp.write("notes.txt");
        folder = DirItem::create({.path = temp.path()});
        setCurrentFolder(states, folder);
        states.setSearchString(QStringLiteral("report"));
    }

    // Results come in no order the tests rely on, so the names are sorted. Capitals sort first,
    // which puts "Reports" ahead of "annual report.txt".
    QStringList found() const
    {
        QStringList names;
        for (const QUrl& url : search.result())
            names << url.fileName();
        names.sort();
        return names;
    }

    // The order of the members matters at the end: the search is destroyed before States, and the
    // temporary folder is removed after both.
    TempDir temp;
    States states {Preferences::shared()};
    SpotlightSearch search;
    DirItemPtr folder;
};

TEST_F(MetadataSearchPanelTest, showingThePanelSearchesTheNamesForTheSearchText)
{
    MetadataSearchPanel panel(&states, &search);
    // The panel is not shown in these tests, so the call that starts the first search is made by
    // hand.
    panel.onAppear();
    ASSERT_EQ(panel.rows().size(), 1);
    EXPECT_EQ(states.queryString(), QStringLiteral("kMDItemFSName == '*report*'cd"));
    EXPECT_TRUE(states.isSpotlightSearching());
    ASSERT_TRUE(waitUntil([&] { return !search.isGathering(); }));
    EXPECT_EQ(found(), (QStringList {"Reports", "annual report.txt", "big report.bin"}));
    // The last row cannot go.
    EXPECT_TRUE(panel.rows().first()->removeButton()->isHidden());
}

TEST_F(MetadataSearchPanelTest, rowsAddUpAndAnIncompleteOneDisablesSearch)
{
    MetadataSearchPanel panel(&states, &search);
    panel.onAppear();
    panel.rows().first()->addButton()->click();
    ASSERT_EQ(panel.rows().size(), 2);
    SpotlightRow* size = panel.rows().last();
    size->attributePicker()->setCurrentIndex(size->attributePicker()->findData("kMDItemFSSize"));
    emit size->attributePicker()->activated(size->attributePicker()->currentIndex());
    EXPECT_EQ(size->conditionPicker()->currentText(), QStringLiteral("equals"));
    // The new row has a condition but no number yet, and one incomplete row is enough to turn the
    // button off.
    EXPECT_FALSE(panel.searchButton()->isEnabled());
    size->conditionPicker()->setCurrentIndex(
        size->conditionPicker()->findData(int(Condition::isGreaterThan)));
    emit size->conditionPicker()->activated(size->conditionPicker()->currentIndex());
    size->numberField()->setText(QStringLiteral("1000"));
    emit size->numberField()->textEdited(size->numberField()->text());
    EXPECT_TRUE(panel.searchButton()->isEnabled());
    panel.searchButton()->click();
    // The rows are joined with "&&", and the typed "1000" is written as a decimal number,
    // "1000.0".
    EXPECT_EQ(
        states.queryString(), QStringLiteral("kMDItemFSName == '*report*'cd && kMDItemFSSize > 1000.0"));
    ASSERT_TRUE(waitUntil([&] { return !search.isGathering(); }));
    EXPECT_EQ(found(), QStringList {"big report.bin"});
    EXPECT_FALSE(panel.rows().first()->removeButton()->isHidden());
    panel.removeCriterion(panel.rows().first());
    EXPECT_EQ(panel.rows().size(), 1);
}

TEST_F(MetadataSearchPanelTest, aSavedSearchReadsBackAndAFailedSaveSaysWhy)
{
    MetadataSearchPanel panel(&states, &search);
    panel.onAppear();
    const QString file = temp.filePath("report.savedSearch");
    // An empty string means success; otherwise the text is the reason for the failure, as for the
    // missing folder at the end of this test.
    EXPECT_EQ(panel.writeSearchTo(file), QString());
    const std::optional<SavedSearch> saved = readSavedSearch(file);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->query, QStringLiteral("kMDItemFSName == '*report*'cd"));
    EXPECT_EQ(saved->scopeUrl, QUrl::fromLocalFile(temp.path()));
    QFile raw(file);
    ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
    const QVariantMap root = PropertyList::parse(raw.readAll())->toMap();
    // A QVariantMap keeps its keys sorted, so the expected names are in alphabetical order and not
    // in that of the file.
    EXPECT_EQ(root.keys(),
        (QStringList {
            "CompatibleVersion", "RawQuery", "RawQueryDict", "SearchCriteria", "SuggestedAttributes"}));
    EXPECT_EQ(root.value("RawQueryDict").toMap().keys(),
        (QStringList {"FinderFilesOnly", "RawQuery", "SearchScopes", "UserFilesOnly"}));
    EXPECT_EQ(root.value("SearchCriteria").toMap().value("FXScope").toLongLong(), 1396925286);
    // The whole computer is named by its scope constant.
    const QVariantMap computer = PropertyList::parse(savedSearchData("q", true, "/", "/"))->toMap();
    EXPECT_EQ(computer.value("RawQueryDict").toMap().value("SearchScopes").toList(),
        QVariantList {"kMDQueryScopeComputer"});
    EXPECT_FALSE(panel.writeSearchTo(temp.filePath("no such folder/x.savedSearch")).isEmpty());
}

TEST_F(MetadataSearchPanelTest, theSaveDialogProposesTheSearchedWordsAndAddsTheEnding)
{
    MetadataSearchPanel panel(&states, &search);
    panel.onAppear();
    struct Case {
        const char* typed;
        const char* written;
    };
    // The ending is added when it is not there yet: "report.v2" keeps its ".v2" and gains the
    // ending, while "done.savedSearch" does not get a second one.
    for (const Case& c : {Case {"Quarterly", "Quarterly.savedSearch"}, Case {"report.v2", "report.v2.savedSearch"},
             Case {"done.savedSearch", "done.savedSearch"}}) {
        panel.saveSearch();
        auto* dialog = panel.findChild<QFileDialog*>(QStringLiteral("SaveSearchDialog"));
        ASSERT_NE(dialog, nullptr);
        // This is the object name of the line edit inside Qt's own file dialog. A native dialog
        // would have no such child.
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(name, nullptr);
        EXPECT_EQ(name->text(), QStringLiteral("report"));
        EXPECT_EQ(QDir(dialog->directory()).absolutePath(), QDir(savedSearchFolder()).absolutePath());
        dialog->selectFile(QString::fromUtf8(c.typed));
        // accept() is protected in QFileDialog, so it is called by name as a slot.
        QMetaObject::invokeMethod(dialog, "accept");
        const QString file = savedSearchFolder() + u'/' + QString::fromUtf8(c.written);
        EXPECT_TRUE(waitUntil([&] { return QFileInfo::exists(file); })) << c.typed;
        // The old dialog has to be gone before the next round, or findChild() could return it in
        // place of the new one.
        ASSERT_TRUE(waitUntil([&] { return !panel.findChild<QFileDialog*>(QStringLiteral("SaveSearchDialog")); }));
        // The file lies in the folder for saved searches, which the fixture does not clear.
        QFile::remove(file);
    }
    // Opened without a text, the editor's own words name the search.
    states.setSearchString(QString());
    panel.rows().first()->textField()->setText(QStringLiteral("tax/2025"));
    emit panel.rows().first()->textField()->textEdited(QStringLiteral("tax/2025"));
    // A slash cannot be part of a file name, so it is proposed as a hyphen.
    EXPECT_EQ(panel.proposedSaveName(), QStringLiteral("tax-2025"));
}

TEST_F(MetadataSearchPanelTest, theSwitchGoesToTheNameSearchForGood)
{
    MetadataSearchPanel panel(&states, &search);
    panel.onAppear();
    panel.switchButton()->click();
    EXPECT_FALSE(states.isSpotlightSearching());
    EXPECT_TRUE(states.isSearching());
    EXPECT_FALSE(Preferences::shared().searchWithSpotlight());
    // The click changed the shared preferences, which outlive this test, so the value is put back
    // for the others.
    Preferences::shared().setSearchWithSpotlight(true);
    // A device folder goes over to the name search too.
    states.setIsSearching(false);
    DirItemPtr device = DirItem::create({.path = temp.path(), .prefix = QStringLiteral("idevice-0001")});
    panel.setSearchDir(device);
    EXPECT_TRUE(states.isSearching());
}

} // namespace
