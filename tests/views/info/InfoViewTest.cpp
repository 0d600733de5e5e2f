#include "views/info/InfoView.h"
#include "views/info/FileTags.h"
#include "views/info/ItemDetailsSections.h"
#include "views/info/ItemHeader.h"
#include "views/info/SingleFileInfoView.h"
#include "views/info/TagCloudView.h"
#include "model/dirs/DirItem.h"
#include "model/prefs/Preferences.h"
#include "model/prefs/States.h"
#include "model/utilities/SharedObjects.h"
#include "support/TempDir.h"
#include "support/TestUtils.h"
#include "views/common/MyTextField.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>
#include <QTextLayout>
#include <QToolButton>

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

// A search result's path shows as it is, broken into lines by the layout alone (no character put
// into its text), and Ctrl+C and the context menu copy it as it is.
TEST_F(InfoViewTest, aSearchResultsPathShowsAndCopiesAsItIs)
{
    const QString file = temp.write(QStringLiteral("Projects of the long winter/two\tparts/Quarterly reports "
                                                   "and their drafts/report.final.pdf"),
        "x");
    panel->show();
    states.isQuerying = true;
    states.setIsSearching(true);
    states.setSelection({itemAt(file)});
    ASSERT_TRUE(waitUntil([&] { return panel->content() == InfoContent::Single; }));
    ItemPathRow* row = panel->singleView()->section<ItemPathRow>();
    ASSERT_TRUE(waitUntil([&] { return row->isVisible(); }));
    const QString shownPath = QString(file).replace(u'\t', QChar(0x2409));
    QTextEdit* text = row->findChild<QTextEdit*>();
    ASSERT_TRUE(text);
    EXPECT_EQ(text->toPlainText(), shownPath);
    // The panel's width breaks it into lines, all of them in the row.
    const QTextLayout* lines = text->document()->firstBlock().layout();
    EXPECT_GE(lines->lineCount(), 2);
    EXPECT_GE(text->height(), int(text->document()->size().height()));
    EXPECT_LE(lines->boundingRect().width(), text->viewport()->width() + 1);

    // Copied, the mark is the tab again, and nothing else is in the text.
    text->selectAll();
    QGuiApplication::clipboard()->clear();
    QTest::keyClick(text, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), file);
    QGuiApplication::clipboard()->clear();
    std::unique_ptr<QMenu> menu(text->createStandardContextMenu());
    QAction* copy = nullptr;
    for (QAction* action : menu->actions()) {
        if (action->objectName() == u"edit-copy")
            copy = action;
    }
    ASSERT_TRUE(copy);
    ASSERT_TRUE(copy->isEnabled());
    copy->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), file);
    states.setIsSearching(false);
    states.isQuerying = false;
}

TEST_F(InfoViewTest, renamingInTheHeaderKeepsTheNameRefusesEmptyOrDotNamesAndSkipsAnUnchangedOne)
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

    // Names no file can have are refused and the file keeps its name.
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

    // A colon is a character of the name like any other.
    typeName(QStringLiteral("a:b c"));
    EXPECT_TRUE(waitUntil([&] { return QFile::exists(temp.filePath("a:b c")); }));
    EXPECT_FALSE(QFile::exists(file));
}

// What the file itself holds now, read into a fresh record.
FileItemPtr onDisk(const QString& path)
{
    FileItemPtr item = itemAt(path);
    item->readTags();
    item->readStarRating();
    item->readFinderComment();
    return item;
}

TEST_F(InfoViewTest, theTagEditorWritesColoursTagsRatingAndCommentWithUndoAndRefusesBlankTagNames)
{
    ASSERT_TRUE(TempDir::supportsUserAttributes(temp.path()))
        << "no user attributes on " << temp.path().toStdString();
    const QString file = temp.write("plan.txt", "x");
    panel->show();
    states.setSelection({itemAt(file)});
    ASSERT_TRUE(waitUntil([&] { return panel->content() == InfoContent::Single; }));
    FileTags* tags = panel->singleView()->section<FileTags>();
    ASSERT_TRUE(tags->isVisible());

    // Nothing yet: seven open circles, no stars, no tags.
    for (int number : FileTags::colorOrder())
        EXPECT_EQ(tags->colorDot(number)->accessibleDescription(), QStringLiteral("off"));
    EXPECT_EQ(tags->starRating(), 0);
    EXPECT_TRUE(tags->textTags().isEmpty());

    // Red on, from the circle; undo takes it off again and the panel shows the file's state.
    QTest::mouseClick(tags->colorDot(6), Qt::LeftButton);
    EXPECT_EQ(onDisk(file)->colorTagNumbers(), QList<int> {6});
    EXPECT_EQ(tags->colorDot(6)->accessibleDescription(), QStringLiteral("on"));
    EXPECT_EQ(tags->colorDot(7)->accessibleDescription(), QStringLiteral("off"));
    ASSERT_TRUE(states.undoManager.canUndo());
    states.undoManager.undo();
    EXPECT_TRUE(onDisk(file)->colorTagNumbers().isEmpty());
    ASSERT_TRUE(
        waitUntil([&] { return tags->colorDot(6)->accessibleDescription() == QStringLiteral("off"); }));

    // Typed tags are trimmed; blank names and names with a line break are refused, no step made.
    struct Typed
    {
        QString text;
        QStringList expected;
    };
    for (const Typed& typed : {Typed {"  Project  ", {"Project"}}, Typed {"   ", {"Project"}},
             Typed {"a\nb", {"Project"}}, Typed {"Two\u2028Lines", {"Project"}}}) {
        QTest::mouseClick(tags->addTagButton(), Qt::LeftButton);
        ASSERT_TRUE(tags->isAddingTag());
        tags->newTagField()->setText(typed.text);
        QTest::keyClick(tags->newTagField(), Qt::Key_Return);
        EXPECT_FALSE(tags->isAddingTag());
        EXPECT_EQ(onDisk(file)->tags(), typed.expected) << typed.text.toStdString();
        EXPECT_EQ(tags->textTags(), typed.expected);
    }
    // The tag's capsule removes it.
    auto* capsule = qobject_cast<QAbstractButton*>(tags->tagCloud()->itemFor(QStringLiteral("Project")));
    ASSERT_TRUE(capsule);
    capsule->click();
    EXPECT_TRUE(onDisk(file)->tags().isEmpty());
    ASSERT_TRUE(waitUntil([&] { return tags->textTags().isEmpty(); }));

    // Three stars; pointing at the fifth fills five until the pointer leaves.
    qobject_cast<QAbstractButton*>(tags->star(2))->click();
    EXPECT_EQ(onDisk(file)->starRating, 3);
    EXPECT_EQ(tags->starRating(), 3);
    tags->setStarHover(5);
    EXPECT_EQ(tags->starHover(), 5);
    tags->setStarHover(tags->starRating());
    qobject_cast<QAbstractButton*>(tags->clearRatingButton())->click();
    EXPECT_EQ(onDisk(file)->starRating, 0);

    // The comment is written on Return only.
    tags->commentField()->setText(QStringLiteral("for Monday"));
    spinEventLoop(std::chrono::milliseconds(50));
    EXPECT_TRUE(onDisk(file)->finderComment().isEmpty());
    QTest::keyClick(tags->commentField(), Qt::Key_Return);
    EXPECT_TRUE(waitUntil([&] { return onDisk(file)->finderComment() == QStringLiteral("for Monday"); }));
}

} // namespace

namespace {

TEST(FlowLayout, rowsWrapOnlyPastTheWidthAndAWideItemStandsAlone)
{
    using Rows = QList<QList<int>>;
    struct Case
    {
        QList<QSizeF> sizes;
        double width;
        Rows rows;
        double height;
    };
    const QSizeF small(40, 20);
    const Case cases[] = {
        {{}, 100, {}, 0},
        {{small, small, small}, 80, {{0, 1}, {2}}, 40},
        {{small, small, small}, 0, {{0}, {1}, {2}}, 60},
        {{small, QSizeF(200, 30), small}, 100, {{0}, {1}, {2}}, 70},
        {{small, QSizeF(30, 35), small}, std::numeric_limits<double>::infinity(), {{0, 1, 2}}, 35},
    };
    for (const Case& c : cases) {
        Rows rows;
        double height = 0;
        for (const FlowLayout::Row& row : FlowLayout::computeRows(c.sizes, c.width)) {
            rows << row.indices;
            height += row.height;
        }
        EXPECT_EQ(rows, c.rows) << c.width;
        EXPECT_EQ(height, c.height) << c.width;
    }
}

} // namespace

// A name of 255 bytes without a space keeps its ending in sight in the header: wrapped anywhere when
// shown whole, cut in the middle when shown on one line.
TEST_F(InfoViewTest, theHeaderShowsTheEndingOfALongNameWithoutSpaces)
{
    const QString name = QString(244, u'n') + QStringLiteral("-ending.txt");
    const QString file = temp.write(name, "x");
    Preferences& preferences = Preferences::shared();
    const bool truncated = preferences.truncateInInfo();
    const bool atEnd = preferences.truncateAtEnd();
    preferences.setTruncateAtEnd(false);
    panel->show();
    states.setSelection({itemAt(file)});
    ASSERT_TRUE(waitUntil([&] { return panel->content() == InfoContent::Single; }));
    ItemHeader* header = panel->singleView()->section<ItemHeader>();
    for (const bool oneLine : {false, true}) {
        SCOPED_TRACE(oneLine ? "one line" : "whole");
        preferences.setTruncateInInfo(oneLine);
        QLabel* label = nullptr;
        for (QLabel* each : header->findChildren<QLabel*>()) {
            if (QString(each->text()).remove(QChar(0x200B)).contains(QStringLiteral("nnn")))
                label = each;
        }
        ASSERT_TRUE(label);
        const QString shown = label->text();
        const QRect drawn = QFontMetrics(label->font())
                                .boundingRect(QRect(0, 0, label->width(), 100000), Qt::TextWordWrap, shown);
        EXPECT_LE(drawn.width(), label->width());
        EXPECT_TRUE(QString(shown).remove(QChar(0x200B)).endsWith(QStringLiteral("-ending.txt")))
            << shown.toStdString();
        if (!oneLine)
            EXPECT_EQ(QString(shown).remove(QChar(0x200B)), name);
    }
    preferences.setTruncateInInfo(truncated);
    preferences.setTruncateAtEnd(atEnd);
}

TEST_F(InfoViewTest, theNameAndKindReadInTheirOwnDirectionInARightToLeftPanel)
{
    const QString file = temp.write("--help", "x");
    panel->setLayoutDirection(Qt::RightToLeft);
    panel->show();
    states.setSelection({itemAt(file)});
    ASSERT_TRUE(waitUntil([&] { return panel->content() == InfoContent::Single; }));
    ItemHeader* header = panel->singleView()->section<ItemHeader>();
    // The labels isolate them left to right, so that "--help" does not show as "help--".
    const QChar lri(0x2066), pdi(0x2069);
    QStringList names;
    for (const QLabel* label : header->findChildren<QLabel*>()) {
        if (label->text().contains(QStringLiteral("help")))
            names << label->text();
    }
    EXPECT_EQ(names, QStringList({lri + QStringLiteral("--help") + pdi}));
    ASSERT_TRUE(waitUntil([&] { return !panel->singleView()->section<KindLine>()->text().isEmpty(); }));
    const QString kind = panel->singleView()->section<KindLine>()->text();
    EXPECT_TRUE(kind.startsWith(lri) && kind.endsWith(pdi)) << kind.toStdString();
}

// The header's name and the kind line stand at the panel's leading side, by its layout direction,
// whatever direction their text reads in; and in a line of a Hebrew kind, "33 bytes" keeps its order.
TEST_F(InfoViewTest, theTitleAndKindLineStandAtTheLeadingSideAndTheSizeKeepsItsOrder)
{
    const QString file = temp.write("notes.txt", "thirty-three bytes of plain text\n");
    // Where the ink of what a label draws begins and ends, across its width.
    const auto inkSpan = [](QLabel* label) {
        const QImage image = label->grab().toImage();
        const QColor background = image.pixelColor(0, 0);
        int first = -1, last = -1;
        for (int x = 0; x < image.width(); ++x) {
            for (int y = 0; y < image.height(); ++y) {
                if (std::abs(image.pixelColor(x, y).lightness() - background.lightness()) > 80) {
                    first = first < 0 ? x : first;
                    last = x;
                    break;
                }
            }
        }
        return std::pair {first, last};
    };
    for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        SCOPED_TRACE(int(direction));
        panel->setLayoutDirection(direction);
        panel->show();
        const FileItemPtr item = itemAt(file);
        item->fileType = QStringLiteral("מסמך טקסט");
        states.setSelection({item});
        ASSERT_TRUE(waitUntil([&] { return panel->content() == InfoContent::Single; }));
        ItemHeader* header = panel->singleView()->section<ItemHeader>();
        KindLine* kindLine = panel->singleView()->section<KindLine>();
        ASSERT_TRUE(waitUntil([&] { return kindLine->text().contains(QStringLiteral("33")); }));
        QCoreApplication::processEvents();
        QLabel* title = nullptr;
        for (QLabel* label : header->findChildren<QLabel*>())
            if (label->text().contains(QStringLiteral("notes.txt")))
                title = label;
        QLabel* kind = kindLine->findChild<QLabel*>();
        ASSERT_TRUE(title && kind);
        for (QLabel* label : {title, kind}) {
            const auto [first, last] = inkSpan(label);
            ASSERT_GE(first, 0) << label->text().toStdString();
            // A short text: at the leading edge, clear of the other half.
            if (direction == Qt::LeftToRight) {
                EXPECT_LE(first, 6) << label->text().toStdString();
                EXPECT_LT(last, label->width() / 2 + label->width() / 4);
            } else {
                EXPECT_GE(last, label->width() - 7) << label->text().toStdString();
                EXPECT_GT(first, label->width() / 4);
            }
        }
        // Laid out as the label lays its paragraph out, "33" stands left of "bytes" (read between
        // letters, where a cursor's place is never the edge of a run).
        const QString text = kind->text();
        QTextLayout layout(text, kind->font());
        layout.beginLayout();
        layout.createLine();
        layout.endLayout();
        const QTextLine line = layout.lineAt(0);
        const qsizetype number = text.indexOf(QStringLiteral("33"));
        const qsizetype unit = text.indexOf(QStringLiteral("bytes"));
        ASSERT_GE(number, 0);
        ASSERT_GT(unit, number);
        EXPECT_LT(line.cursorToX(int(number) + 1), line.cursorToX(int(unit) + 1)) << text.toStdString();
        panel->hide();
    }
}
