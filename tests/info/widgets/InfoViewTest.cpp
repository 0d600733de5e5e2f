#include "info/widgets/InfoView.h"
#include "info/widgets/ItemDetailsSections.h"
#include "info/widgets/ItemHeader.h"
#include "info/widgets/SingleFileInfoView.h"
#include "model/dirs/DirItem.h"
#include "model/prefs/Preferences.h"
#include "model/prefs/States.h"
#include "model/utilities/SharedObjects.h"
#include "support/TempDir.h"
#include "support/TestUtils.h"
#include "views/TableView/MyTextField.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTest>

namespace {

FileItemPtr itemAt(const QString& path)
{
    FileItem::Options options;
    return FileItem::fromLocalUrl(QUrl::fromLocalFile(path), options);
}

// A window state over a real folder with the panel shown beside nothing else.
class InfoViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        states.setCurrDir(
            DirItem::create({.path = temp.path()}), FolderFacts {.url = QUrl::fromLocalFile(temp.path())});
        keyWindowStates() = &states;
        panel = std::make_unique<InfoView>(&states);
        panel->resize(InfoView::panelWidth, 900);
    }

    void TearDown() override
    {
        panel.reset();
        keyWindowStates() = nullptr;
    }

    TempDir temp;
    States states;
    std::unique_ptr<InfoView> panel;
};

TEST_F(InfoViewTest, thePanelDescribesTheFolderWithItsVolumeThenTheOneSelectedItem)
{
    const QString file = temp.write("report.final.pdf", QByteArray(2500, 'x'));
    const QString folder = temp.mkdir("Photos");
    for (int i = 0; i < 12; ++i)
        temp.write(QStringLiteral("Photos/%1.jpg").arg(i), "x");
    panel->show();

    // Nothing selected: the current folder, then its volume's real figures.
    ASSERT_TRUE(waitUntil([&] { return panel->content() == InfoContent::CurrentFolder; }));
    SingleFileInfoView* folderView = panel->folderView();
    EXPECT_TRUE(folderView->isVisible());
    EXPECT_FALSE(panel->singleView()->isVisible());
    EXPECT_EQ(folderView->section<ItemHeader>()->nameText(), QDir(temp.path()).dirName());
    ASSERT_TRUE(waitUntil([&] { return folderView->section<KindLine>()->text().contains(u"items"); }));
    EXPECT_TRUE(folderView->section<KindLine>()->text().startsWith(u"Current folder, 2 items"))
        << folderView->section<KindLine>()->text().toStdString();
    ASSERT_TRUE(waitUntil([&] { return panel->freeSpace().has_value(); }));
    EXPECT_GT(panel->capacity(), 1.0);
    EXPECT_TRUE(panel->volumeSummary()->isVisible());

    // One file: its own view, name, kind and size, and its dates in the order of the details.
    states.setSelection({itemAt(file)});
    ASSERT_TRUE(waitUntil([&] { return panel->content() == InfoContent::Single; }));
    SingleFileInfoView* single = panel->singleView();
    EXPECT_TRUE(single->isVisible());
    EXPECT_FALSE(folderView->isVisible());
    EXPECT_EQ(single->section<ItemHeader>()->nameText(), QStringLiteral("report.final.pdf"));
    // A file has no count: its kind, one comma, its size.
    EXPECT_EQ(single->section<KindLine>()->text(), single->file()->fileType + QStringLiteral(", 2.5 KB"));
    QStringList titles;
    for (const auto& [title, text] : single->section<ItemDates>()->rows()) {
        titles << title;
        EXPECT_FALSE(text.isEmpty());
    }
    EXPECT_TRUE(titles.contains(QStringLiteral("Last modified: ")));
    EXPECT_LT(
        titles.indexOf(QStringLiteral("Last modified: ")), titles.indexOf(QStringLiteral("Last accessed: ")));

    // A folder: its entries counted in the background.
    states.setSelection({itemAt(folder)});
    ASSERT_TRUE(waitUntil([&] { return single->section<KindLine>()->text().contains(u"12 items"); }))
        << single->section<KindLine>()->text().toStdString();

    // The path shows only while a search lists items of many folders.
    EXPECT_FALSE(single->section<ItemPathRow>()->isVisible());
    states.isQuerying = true;
    states.setIsSearching(true);
    ASSERT_TRUE(waitUntil([&] { return single->section<ItemPathRow>()->isVisible(); }));
    EXPECT_FALSE(single->section<ItemHeader>()->canRename());
    states.setIsSearching(false);
    states.isQuerying = false;

    // Two items: the single view goes; nothing selected during a search: the search's view.
    states.setSelection({itemAt(file), itemAt(folder)});
    ASSERT_TRUE(waitUntil([&] { return panel->content() == InfoContent::Several; }));
    EXPECT_FALSE(single->isVisible());
    states.setSelection({});
    states.setIsSearching(true);
    ASSERT_TRUE(waitUntil([&] { return panel->content() == InfoContent::Search; }));
    states.setIsSearching(false);
}

TEST_F(InfoViewTest, renamingInTheHeaderCleansTheNameRefusesEmptyOrDotNamesAndSkipsAnUnchangedOne)
{
    const QString file = temp.write("report.final.pdf", "x");
    panel->show();
    states.setSelection({itemAt(file)});
    ASSERT_TRUE(waitUntil([&] { return panel->content() == InfoContent::Single; }));
    ItemHeader* header = panel->singleView()->section<ItemHeader>();
    ASSERT_TRUE(header->canRename());

    const auto typeName = [&](const QString& typed) {
        header->startRenaming();
        EXPECT_TRUE(header->isRenaming());
        MyTextField* field = header->renameField();
        field->setText(typed);
        QTest::keyClick(field, Qt::Key_Return);
        spinEventLoop(std::chrono::milliseconds(100));
        EXPECT_FALSE(header->isRenaming());
    };

    // The stem is selected, up to the last dot.
    header->startRenaming();
    ASSERT_TRUE(header->isRenaming());
    EXPECT_EQ(header->renameField()->text(), QStringLiteral("report.final.pdf"));
    EXPECT_EQ(header->renameField()->selectedText(), QStringLiteral("report.final"));
    QTest::keyClick(header->renameField(), Qt::Key_Escape);
    EXPECT_FALSE(header->isRenaming());

    // Names that are nothing once cleaned are refused and the file keeps its name.
    struct Case
    {
        QString typed;
        bool refused;
    };
    for (const Case& refusal : {Case {"", true}, Case {".", true}, Case {"..", true}, Case {"/:", true},
             Case {"report.final.pdf", false}}) {
        states.errorText.clear();
        typeName(refusal.typed);
        EXPECT_TRUE(QFile::exists(file)) << refusal.typed.toStdString();
        EXPECT_EQ(QDir(temp.path()).entryList(QDir::Files).size(), 1);
        if (refusal.refused)
            EXPECT_TRUE(waitUntil([&] { return !states.errorText.isEmpty(); }))
                << refusal.typed.toStdString();
        else
            EXPECT_TRUE(states.errorText.isEmpty());
    }

    // Slashes and colons are dropped: "a/b:c" names the file "abc".
    typeName(QStringLiteral("a/b:c"));
    EXPECT_TRUE(waitUntil([&] { return QFile::exists(temp.filePath("abc")); }));
    EXPECT_FALSE(QFile::exists(file));
}

} // namespace
