#include "views/area/FilesViewFixture.h"

#include "model/dirs/DirMonitor2.h"
#include "model/files/CloudState.h"
#include "model/utilities/SharedObjects.h"
#include "platform/Pasteboard.h"
#include "support/RecordingCloudDrive.h"
#include "support/RecordingLauncher.h"
#include "views/common/FileViewController.h"
#include "views/common/ItemDrag.h"
#include "views/common/TargetBorderView.h"
#include "views/grid/CollectionController.h"
#include "views/grid/CollectionEditContoller.h"
#include "views/grid/CollectionItem.h"
#include "views/grid/FilesGrid.h"
#include "views/grid/MyCollectionView.h"
#include "views/menus/CommandRouter.h"
#include "views/menus/ContextMenuBuilder.h"
#include "views/menus/ValidatingMenu.h"

#include <QDir>
#include <QFileInfo>
#include <QImageWriter>
#include <QMimeData>
#include <QScrollBar>
#include <QSignalSpy>
#include <QWheelEvent>

#include <algorithm>
#include <functional>
#include <vector>

namespace {

// Calls `seen` for each event of `type` that reaches `target`, before the target handles it.
class EventWatcher : public QObject
{
public:
    EventWatcher(QObject* target, QEvent::Type type, std::function<void()> seen)
        : m_type(type)
        , m_seen(std::move(seen))
    {
        target->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == m_type)
            m_seen();
        return false;
    }

private:
    QEvent::Type m_type;
    std::function<void()> m_seen;
};

class FilesGridTest : public FilesViewFixture
{
protected:
    void SetUp() override
    {
        // Change notices of renames reach the shown folder through the shared monitor.
        if (!DirMonitor2::shared())
            DirMonitor2::makeShared(QUrl::fromLocalFile(QStringLiteral("/")));
        Preferences::shared().setIconSize(0);
        Preferences::shared().setFontSize(0);
    }
    void TearDown() override
    {
        keyWindowStates() = nullptr;
        FilesViewFixture::TearDown();
        for (const char* key : {"fileView", "iconSize", "fontSize", "return", "grouping"})
            Preferences::shared().storage().remove(QString::fromLatin1(key));
    }

    // A real picture of the given size and colour, written as the extension says.
    QString writePicture(const QString& name, QSize size, QColor color)
    {
        QImage image(size, QImage::Format_RGB32);
        image.fill(color);
        const QString path = temp.filePath(name);
        QImageWriter writer(path);
        EXPECT_TRUE(writer.write(image)) << writer.errorString().toStdString();
        return path;
    }

    void showGrid()
    {
        showFolder(temp.path());
        states->setViewType(FileViewType::Icons);
        // Errors are shown in the key window.
        keyWindowStates() = states.get();
        ASSERT_TRUE(waitUntil([&] { return grid()->isVisible(); }));
    }

    FilesGrid* host() const { return view->gridHost(); }
    MyCollectionView* grid() const { return host()->collectionView(); }
    QModelIndex indexOfName(const QString& name) const { return model()->index(rowOf(name), 0); }
    QPoint centerOf(const QString& name) const { return grid()->visualRect(indexOfName(name)).center(); }
    QString currentName() const { return rowNames().value(grid()->currentIndex().row()); }
    void click(const QString& name, Qt::KeyboardModifiers modifiers = {})
    {
        QTest::mouseClick(grid()->viewport(), Qt::LeftButton, modifiers, centerOf(name));
    }
};

QString numbered(int i)
{
    return QStringLiteral("%1.txt").arg(i, 3, 10, QLatin1Char('0'));
}

} // namespace

TEST_F(FilesGridTest, asIconsShowsTheItemsInRowsThatWrapAtTheWidth)
{
    for (int i = 0; i < 40; ++i)
        temp.write(numbered(i), "x");
    showGrid();
    EXPECT_FALSE(table()->isVisible());
    EXPECT_EQ(view->focusProxy(), host());
    const int columns = grid()->layout().columnCount();
    // 800 wide: (800 − 32 + 12) ÷ (96 + 12) columns of 96-point cells.
    ASSERT_EQ(columns, 7);
    const QRect first = grid()->visualRect(indexOfName(numbered(0)));
    const QRect second = grid()->visualRect(indexOfName(numbered(1)));
    const QRect below = grid()->visualRect(indexOfName(numbered(columns)));
    EXPECT_EQ(first.size(), QSize(96, 113));
    EXPECT_EQ(second.top(), first.top());
    EXPECT_GT(second.left(), first.right());
    EXPECT_EQ(below.left(), first.left());
    EXPECT_GT(below.top(), first.bottom());
    for (int row = 0; row < model()->rowCount(); row += 3) {
        const QRect rect = grid()->visualRect(model()->index(row, 0));
        if (grid()->viewport()->rect().contains(rect.center()))
            EXPECT_EQ(grid()->indexAt(rect.center()).row(), row);
    }
    // Scrolling to the last item brings it into view; a narrower window reflows and keeps the place.
    const QModelIndex last = indexOfName(numbered(39));
    grid()->scrollTo(last);
    EXPECT_TRUE(grid()->viewport()->rect().contains(grid()->visualRect(last)));
    grid()->verticalScrollBar()->setValue(100);
    view->resize(500, 500);
    ASSERT_TRUE(waitUntil([&] { return grid()->layout().columnCount() == 4; }));
    EXPECT_EQ(grid()->verticalScrollBar()->value(), 100);
}

TEST_F(FilesGridTest, picturesGetTheirThumbnailsAndBadPicturesKeepTheirIcons)
{
    writePicture(QStringLiteral("wide.png"), {200, 100}, Qt::red);
    writePicture(QStringLiteral("tall.jpg"), {60, 120}, Qt::blue);
    QFile truncated(temp.filePath(QStringLiteral("truncated.png")));
    ASSERT_TRUE(truncated.open(QIODevice::WriteOnly));
    truncated.write(QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16));
    truncated.close();
    temp.write(QStringLiteral("text.jpg"), "not a picture at all");
    showGrid();
    grid()->viewport()->repaint();
    auto item = [&](const QString& name) { return model()->itemAtRow(rowOf(name)); };
    ASSERT_TRUE(waitUntil([&] { return item("wide.png")->thumbnail(64) && item("tall.jpg")->thumbnail(64); },
        std::chrono::seconds(20)));
    // Fitted into the 64-point box with its proportions.
    EXPECT_EQ(CollectionItem::fittedIconSize(item("wide.png")->thumbnail(64)->deviceIndependentSize(), 64),
        QSizeF(64, 32));
    EXPECT_EQ(CollectionItem::fittedIconSize(QSizeF(0, 0), 64), QSizeF(64, 64));
    // Painting again starts nothing new: each item was claimed once.
    const int started = grid()->controller()->loadsStarted();
    grid()->viewport()->repaint();
    grid()->viewport()->repaint();
    EXPECT_EQ(grid()->controller()->loadsStarted(), started);
    EXPECT_LE(started, 4);
    // The bad pictures end with no picture or their icon, and the grid still answers.
    QTest::qWait(500);
    click(QStringLiteral("text.jpg"));
    EXPECT_TRUE(waitUntil([&] { return selectedNames() == QStringList {QStringLiteral("text.jpg")}; }));
}

TEST_F(FilesGridTest, clicksWithShiftAndCtrlSelectAndTheTableShowsTheSameSelection)
{
    for (int i = 0; i < 20; ++i)
        temp.write(numbered(i), "x");
    showGrid();
    click(numbered(2));
    click(numbered(5), Qt::ShiftModifier);
    click(numbered(9), Qt::ControlModifier);
    ASSERT_TRUE(waitUntil([&] {
        return selectedNames()
            == QStringList {numbered(2), numbered(3), numbered(4), numbered(5), numbered(9)};
    }));
    click(numbered(3), Qt::ControlModifier);
    ASSERT_TRUE(waitUntil([&] {
        return selectedNames() == QStringList {numbered(2), numbered(4), numbered(5), numbered(9)};
    }));
    // A click on empty space below the items clears the selection.
    QTest::mouseClick(grid()->viewport(), Qt::LeftButton, {}, QPoint(400, 480));
    ASSERT_TRUE(waitUntil([&] { return selectedNames().isEmpty(); }));
    click(numbered(7));
    // A drag of it shows the cell's picture.
    EXPECT_FALSE(itemDragPicture(*grid(), {indexOfName(numbered(7))}).pixmap.isNull());
    states->setViewType(FileViewType::Table);
    ASSERT_TRUE(waitUntil([&] { return table()->isVisible(); }));
    EXPECT_TRUE(table()->selectionModel()->isRowSelected(rowOf(numbered(7))));
    EXPECT_EQ(selectedNames(), QStringList {numbered(7)});
}

// Shift+click selects the items from the anchor to the clicked one in display order, across the rows
// of the grid, never the rectangle between them; a later Shift+click starts again from the anchor.
TEST_F(FilesGridTest, shiftClicksSelectARangeInDisplayOrderNotARectangle)
{
    for (int i = 0; i < 30; ++i)
        temp.write(numbered(i), "x");
    showGrid();
    int columns = 1;
    while (grid()->visualRect(indexOfName(numbered(columns))).top()
        == grid()->visualRect(indexOfName(numbered(0))).top())
        ++columns;
    ASSERT_GE(columns, 3);
    const auto range = [](int from, int to) {
        QStringList names;
        for (int i = from; i <= to; ++i)
            names << numbered(i);
        return names;
    };
    click(numbered(columns - 2));
    click(numbered(columns + 1), Qt::ShiftModifier);
    EXPECT_TRUE(waitUntil([&] { return selectedNames() == range(columns - 2, columns + 1); }))
        << selectedNames().join(u' ').toStdString();
    click(numbered(1), Qt::ShiftModifier);
    EXPECT_TRUE(waitUntil([&] { return selectedNames() == range(1, columns - 2); }))
        << selectedNames().join(u' ').toStdString();
}

TEST_F(FilesGridTest, arrowsMoveByRowsAndColumnsAndKeepTheColumnOverShortRows)
{
    // Ten items in rows of four: 0–3, 4–7, 8–9.
    for (int i = 0; i < 10; ++i)
        temp.write(numbered(i), "x");
    showGrid();
    view->resize(4 * 108 + 32 - 12 + 30, 500);
    ASSERT_TRUE(waitUntil([&] { return grid()->layout().columnCount() == 4; }));
    grid()->setFocus();
    struct Step
    {
        Qt::Key key;
        int expected;
    };
    // From item 3: down to 7, down again lands on the last item (9), up returns to column 3.
    grid()->setCurrentIndex(indexOfName(numbered(3)));
    for (const Step& step : {Step {Qt::Key_Down, 7}, Step {Qt::Key_Down, 9}, Step {Qt::Key_Up, 7},
             Step {Qt::Key_Up, 3}, Step {Qt::Key_Right, 4}, Step {Qt::Key_Left, 3}, Step {Qt::Key_Left, 2}}) {
        QTest::keyClick(grid(), step.key);
        EXPECT_EQ(currentName(), numbered(step.expected)) << "key " << step.key;
    }
    // At the top edge nothing is selected; Shift keeps what it has.
    QTest::keyClick(grid(), Qt::Key_Up);
    EXPECT_TRUE(waitUntil([&] { return selectedNames().isEmpty(); }));
    grid()->setCurrentIndex(indexOfName(numbered(1)));
    QTest::keyClick(grid(), Qt::Key_Down, Qt::ShiftModifier);
    QTest::keyClick(grid(), Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_TRUE(waitUntil([&] {
        return selectedNames() == QStringList {numbered(1), numbered(5), numbered(6)};
    }));
    // Typing selects by name.
    QTest::keyClicks(grid(), "008");
    EXPECT_EQ(currentName(), numbered(8));
}

TEST_F(FilesGridTest, arrowsCrossGroupsToTheNearestNonEmptyOne)
{
    for (int i = 0; i < 6; ++i)
        temp.write(QStringLiteral("text %1.txt").arg(i), "x");
    for (int i = 0; i < 3; ++i)
        writePicture(QStringLiteral("picture %1.png").arg(i), {10, 10}, Qt::green);
    showGrid();
    view->resize(4 * 108 + 32 - 12 + 30, 600);
    states->setGrouping(FileGroupType::Kind);
    ASSERT_TRUE(
        waitUntil([&] { return model()->isGrouped() && grid()->dataSource().sections().size() == 2; }));
    ASSERT_TRUE(waitUntil([&] { return grid()->layout().columnCount() == 4; }));
    const auto& sections = grid()->dataSource().sections();
    const int pictures = sections[0].count == 3 ? 0 : 1;
    const int texts = 1 - pictures;
    using Path = MyCollectionView::IndexPath;
    struct Case
    {
        Path from;
        Qt::Key key;
        std::optional<Path> to;
    };
    const std::vector<Case> cases = pictures == 0
        ? std::vector<Case> {{{0, 2}, Qt::Key_Down, Path {1, 2}}, {{1, 1}, Qt::Key_Up, Path {0, 1}},
            {{1, 3}, Qt::Key_Up, Path {0, 2}}, {{1, 5}, Qt::Key_Down, std::nullopt},
            {{0, 2}, Qt::Key_Right, Path {1, 0}}, {{0, 0}, Qt::Key_Up, std::nullopt}}
        : std::vector<Case> {{{0, 5}, Qt::Key_Down, Path {1, 1}}, {{1, 2}, Qt::Key_Up, Path {0, 6 - 2 + 0}},
            {{0, 3}, Qt::Key_Down, Path {0, 5}}, {{1, 0}, Qt::Key_Down, std::nullopt},
            {{0, 5}, Qt::Key_Right, Path {1, 0}}, {{0, 0}, Qt::Key_Up, std::nullopt}};
    Q_UNUSED(texts)
    for (const Case& c : cases) {
        const std::optional<Path> to = grid()->nextIndexPathForArrow(c.from, c.key, false);
        EXPECT_EQ(to.has_value(), c.to.has_value()) << c.from.section << "," << c.from.item;
        if (to && c.to)
            EXPECT_EQ(*to, *c.to) << c.from.section << "," << c.from.item << " key " << c.key;
        // Each case starts with no kept column.
        grid()->nextIndexPathForArrow(c.from, Qt::Key_Left, false);
    }
}

TEST_F(FilesGridTest, zoomKeysAndTheWheelStepTheIconSizeWithinItsRange)
{
    temp.write(QStringLiteral("a.txt"), "x");
    showGrid();
    grid()->setFocus();
    struct Case
    {
        double start;
        std::function<void()> act;
        double expected;
    };
    const auto key = [&](Qt::Key k) { return [&, k] { QTest::keyClick(grid(), k, Qt::ControlModifier); }; };
    const auto wheel = [&](int delta, Qt::KeyboardModifiers modifiers) {
        return [&, delta, modifiers] {
            const QPointF at(50, 50);
            QWheelEvent event(at, grid()->viewport()->mapToGlobal(at), {}, QPoint(0, delta), Qt::NoButton,
                modifiers, Qt::NoScrollPhase, false);
            QApplication::sendEvent(grid()->viewport(), &event);
        };
    };
    const std::vector<Case> cases {
        {0, key(Qt::Key_Equal), 4},
        {2, key(Qt::Key_Minus), 0},
        {190, key(Qt::Key_Equal), 192},
        {100, wheel(120, Qt::ControlModifier), 102},
        {100, wheel(-240, Qt::ControlModifier), 96},
        {100, wheel(30, Qt::ControlModifier), 100},
        {191, wheel(120, Qt::ControlModifier), 192},
        {100, wheel(120, {}), 100},
    };
    for (const Case& c : cases) {
        Preferences::shared().setIconSize(c.start);
        c.act();
        EXPECT_DOUBLE_EQ(Preferences::shared().iconSize(), c.expected) << c.start;
        EXPECT_DOUBLE_EQ(grid()->layout().input().itemSize.width(), c.expected + 96);
    }
    // A stored size outside the range shows the nearest one the grid has.
    Preferences::shared().setIconSize(5000);
    EXPECT_DOUBLE_EQ(grid()->layout().input().itemSize.width(), 192 + 96);
    Preferences::shared().setFontSize(-100);
    EXPECT_DOUBLE_EQ(CollectionItem::nameFont().pointSizeF(), 8);
}

TEST_F(FilesGridTest, renamingInPlaceCommitsWithReturnAndKeepsTheNameWithEscape)
{
    temp.write(QStringLiteral("report.pdf"), "x");
    temp.write(QStringLiteral("other.txt"), "y");
    showGrid();
    ASSERT_TRUE(grid()->beginRename(rowOf(QStringLiteral("report.pdf"))));
    CollectionTextField* editor = grid()->editLabel()->textView();
    ASSERT_TRUE(editor->isVisible());
    EXPECT_TRUE(grid()->isEditing);
    EXPECT_FALSE(states->fileViewAcceptsUpdates);
    // The part before the extension is selected.
    EXPECT_EQ(editor->textCursor().selectedText(), QStringLiteral("report"));
    QTest::keyClicks(editor, QStringLiteral("summary"));
    QTest::keyClick(editor, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return rowNames().contains(QStringLiteral("summary.pdf")); }));
    EXPECT_FALSE(QFile::exists(temp.filePath(QStringLiteral("report.pdf"))));
    EXPECT_FALSE(editor->isVisible());
    EXPECT_FALSE(grid()->isEditing);
    EXPECT_TRUE(states->fileViewAcceptsUpdates);

    ASSERT_TRUE(grid()->beginRename(rowOf(QStringLiteral("other.txt"))));
    QTest::keyClicks(editor, QStringLiteral("changed"));
    QTest::keyClick(editor, Qt::Key_Escape);
    EXPECT_FALSE(grid()->isEditing);
    QTest::qWait(200);
    EXPECT_TRUE(QFile::exists(temp.filePath(QStringLiteral("other.txt"))));
    EXPECT_TRUE(states->fileViewAcceptsUpdates);

    // Names no file can have are refused, saying why.
    const QString prefix = QStringLiteral("Unable to rename “other.txt”: ");
    const struct
    {
        QString typed;
        QString error;
    } refused[] {
        {QStringLiteral(".."), prefix + QStringLiteral("A name cannot be “.” or “..”.")},
        {QStringLiteral("a/b"), prefix + QStringLiteral("A name cannot contain “/”.")},
        {QString(256, u'x'),
            prefix + QStringLiteral("The name is too long: a name holds at most 255 bytes.")},
        {QString(), prefix + QStringLiteral("The new name cannot be empty.")},
    };
    for (const auto& c : refused) {
        states->setShowError(false);
        ASSERT_TRUE(grid()->beginRename(rowOf(QStringLiteral("other.txt"))));
        editor->setPlainText(c.typed);
        QTest::keyClick(editor, Qt::Key_Return);
        ASSERT_TRUE(waitUntil([&] { return states->showError(); }));
        EXPECT_EQ(states->errorText, c.error);
        EXPECT_TRUE(QFile::exists(temp.filePath(QStringLiteral("other.txt"))));
    }
}

TEST_F(FilesGridTest, renameSelectsTheStemInUtf16Units)
{
    struct Case
    {
        QString name;
        int end;
    };
    for (const Case& c : {Case {QStringLiteral("photo.jpeg"), 5}, Case {QStringLiteral("archive.tar.gz"), 11},
             Case {QStringLiteral("README"), 6}, Case {QStringLiteral(".hidden"), 0},
             Case {QStringLiteral("😀smile.png"), 7}}) {
        EXPECT_EQ(CollectionEditContoller::preselection(c.name), std::make_pair(0, c.end))
            << c.name.toStdString();
    }
}

TEST_F(FilesGridTest, longNamesTakeTwoLinesAndLoseTheirMiddle)
{
    const QFont font = CollectionItem::nameFont();
    struct Case
    {
        QString name;
        int lines;
        bool shortened;
    };
    for (const Case& c :
        {Case {QStringLiteral("a.txt"), 1, false}, Case {QStringLiteral("medium name.txt"), 2, false},
            Case {
                QString(QStringLiteral("start ") + QString(300, u'x') + QStringLiteral(" end.txt")), 2, true},
            Case {QStringLiteral("a\nb.txt"), 1, false}, Case {QString(200, QChar(0x05D0)), 2, true}}) {
        const QStringList lines = CollectionItem::nameLines(c.name, font, 92);
        EXPECT_EQ(lines.size(), c.lines) << c.name.left(20).toStdString();
        const QString joined = lines.join(QString());
        EXPECT_EQ(joined.contains(QChar(0x2026)), c.shortened) << c.name.left(20).toStdString();
        EXPECT_FALSE(joined.contains(u'\n'));
        for (const QString& line : lines)
            EXPECT_LE(QFontMetricsF(font).horizontalAdvance(line), 92.5) << line.toStdString();
    }
    // A shortened name keeps its start and its end.
    const QStringList lines = CollectionItem::nameLines(
        QStringLiteral("beginning ") + QString(200, u'm') + QStringLiteral(" ending.txt"), font, 92);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines.first().startsWith(QStringLiteral("beginning"))) << lines.first().toStdString();
    EXPECT_TRUE(lines.last().endsWith(QStringLiteral("ing.txt"))) << lines.last().toStdString();
}

TEST_F(FilesGridTest, theContextMenuActsOnTheClickedItemOrTheSelectionOrTheFolder)
{
    for (int i = 0; i < 6; ++i)
        temp.write(numbered(i), "x");
    showGrid();
    click(numbered(1));
    click(numbered(2), Qt::ControlModifier);
    click(numbered(4), Qt::ControlModifier);
    ASSERT_TRUE(waitUntil([&] {
        return selectedNames() == QStringList {numbered(1), numbered(2), numbered(4)};
    }));
    const auto namesOf = [](const QList<FileItemPtr>& items) {
        QStringList names;
        for (const FileItemPtr& item : items)
            names << item->fullFileName;
        return names;
    };
    // On a selected item: the selection of three in display order.
    std::unique_ptr<QMenu> menu(grid()->makeContextMenu(centerOf(numbered(2))));
    ASSERT_TRUE(menu);
    EXPECT_EQ(namesOf(grid()->affectedItems), (QStringList {numbered(1), numbered(2), numbered(4)}));
    EXPECT_TRUE(shownMenuIds(*menu).contains(QStringLiteral("trash")));
    EXPECT_FALSE(grid()->isTarget());
    // On an unselected item: that item alone, the selection untouched.
    menu.reset(grid()->makeContextMenu(centerOf(numbered(5))));
    EXPECT_EQ(namesOf(grid()->affectedItems), QStringList {numbered(5)});
    EXPECT_EQ(selectedNames(), (QStringList {numbered(1), numbered(2), numbered(4)}));
    // On empty space: the folder, with its border shown.
    menu.reset(grid()->makeContextMenu(QPoint(400, 450)));
    ASSERT_TRUE(menu);
    EXPECT_TRUE(grid()->affectedItems.isEmpty());
    EXPECT_TRUE(grid()->isTarget());
    EXPECT_TRUE(host()->targetBorder()->isTarget());
    EXPECT_TRUE(shownMenuIds(*menu).contains(QStringLiteral("newDir")));
    // While search results show, empty space has no menu.
    states->setIsSearching(true);
    EXPECT_FALSE(grid()->makeContextMenu(QPoint(400, 450)));
    states->setIsSearching(false);
}

TEST_F(FilesGridTest, theWindowsCommandsActOnTheGridsSelection)
{
    TempDir outside;
    const QString pasted = outside.write(QStringLiteral("pasted.txt"), "p");
    for (int i = 0; i < 4; ++i)
        temp.write(numbered(i), "x");
    showGrid();
    grid()->setFocus();
    click(numbered(3));
    click(numbered(1), Qt::ControlModifier);
    ASSERT_TRUE(waitUntil([&] { return selectedNames() == QStringList {numbered(1), numbered(3)}; }));
    // The router finds the grid as the file view in focus; Copy puts the items in display order.
    ASSERT_TRUE(CommandRouter::sendAction(Command::copy, {}, grid()));
    EXPECT_EQ(Pasteboard::general().fileURLs(),
        (QList<QUrl> {QUrl::fromLocalFile(temp.filePath(numbered(1))),
            QUrl::fromLocalFile(temp.filePath(numbered(3)))}));
    // Paste copies what the clipboard names into the shown folder.
    Pasteboard::general().writeURLs({QUrl::fromLocalFile(pasted)});
    ASSERT_TRUE(CommandRouter::sendAction(Command::paste, {}, grid()));
    EXPECT_TRUE(waitUntil([&] { return QFileInfo::exists(temp.filePath(QStringLiteral("pasted.txt"))); },
        std::chrono::seconds(10)));
    EXPECT_TRUE(QFileInfo::exists(pasted));
    // With nothing selected, item commands are disabled and folder commands are not; while renaming,
    // Rename is disabled.
    grid()->clearSelection();
    EXPECT_FALSE(CommandRouter::validate(Command::trash, grid()));
    EXPECT_TRUE(CommandRouter::validate(Command::newDir, grid()));
    click(numbered(2));
    ASSERT_TRUE(waitUntil([&] { return selectedNames() == QStringList {numbered(2)}; }));
    EXPECT_TRUE(CommandRouter::validate(Command::rename, grid()));
    // The icon-size commands set the grid's three sizes.
    grid()->performAction(Command::setIconSize32, {});
    EXPECT_DOUBLE_EQ(Preferences::shared().iconSize(), 192);
    grid()->performAction(Command::setIconSize16, {});
    EXPECT_DOUBLE_EQ(Preferences::shared().iconSize(), 0);
    Pasteboard::general().clear();
}

TEST_F(FilesGridTest, filesDroppedOntoTheGridLandInItsFoldersOrTheShownFolderNeverInThemselves)
{
    TempDir outside;
    const QString moved = outside.write(QStringLiteral("moved.txt"), "m");
    const QString box = temp.mkdir(QStringLiteral("Box"));
    const QString inner = temp.mkdir(QStringLiteral("Box/Inner"));
    temp.write(QStringLiteral("here.txt"), "h");
    showGrid();
    const auto drop
        = [&](const QList<QUrl>& urls, const QPoint& point, Qt::KeyboardModifiers modifiers = {}) {
              const Qt::DropActions possible = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
              QMimeData data;
              data.setUrls(urls);
              QWidget* target = grid()->viewport();
              QDragEnterEvent enter(point, possible, &data, Qt::LeftButton, modifiers);
              QApplication::sendEvent(target, &enter);
              QDragMoveEvent move(point, possible, &data, Qt::LeftButton, modifiers);
              QApplication::sendEvent(target, &move);
              const bool onBox = grid()->dropRow() == rowOf(QStringLiteral("Box"));
              const bool folder = grid()->isTarget();
              if (!move.isAccepted()) {
                  QDragLeaveEvent leave;
                  QApplication::sendEvent(target, &leave);
                  return std::tuple {false, onBox, folder};
              }
              QDropEvent dropped(QPointF(point), possible, &data, Qt::LeftButton, modifiers);
              QApplication::sendEvent(target, &dropped);
              return std::tuple {dropped.isAccepted(), onBox, folder};
          };
    const QPoint onBox = centerOf(QStringLiteral("Box"));
    const QPoint empty(400, 450);
    EXPECT_EQ(drop({QUrl::fromLocalFile(moved)}, onBox), std::tuple(true, true, false));
    EXPECT_TRUE(waitUntil([&] { return QFileInfo::exists(box + "/moved.txt") && !QFileInfo::exists(moved); },
        std::chrono::seconds(10)));
    EXPECT_FALSE(grid()->dropRow().has_value());
    const QString copied = outside.write(QStringLiteral("copied.txt"), "c");
    EXPECT_EQ(drop({QUrl::fromLocalFile(copied)}, empty, Qt::ControlModifier), std::tuple(true, false, true));
    EXPECT_TRUE(
        waitUntil([&] { return QFileInfo::exists(temp.filePath("copied.txt")); }, std::chrono::seconds(10)));
    EXPECT_FALSE(grid()->isTarget());
    // Refused: a folder onto itself, a folder's parent into its child, items moved to where they
    // are, and anything but local files.
    struct Refused
    {
        QList<QUrl> urls;
        QPoint at;
    };
    for (const Refused& r :
        {Refused {{QUrl::fromLocalFile(box)}, onBox}, Refused {{QUrl::fromLocalFile(temp.path())}, onBox},
            Refused {{QUrl::fromLocalFile(temp.filePath(QStringLiteral("here.txt")))}, empty},
            Refused {{QUrl(QStringLiteral("https://example.com/a.txt"))}, onBox},
            Refused {{QUrl(QStringLiteral("file:///"))}, onBox}}) {
        EXPECT_FALSE(std::get<0>(drop(r.urls, r.at))) << r.urls.first().toString().toStdString();
    }
    EXPECT_TRUE(QFileInfo(box).isDir());
    EXPECT_TRUE(QFileInfo(inner).isDir());
}

TEST_F(FilesGridTest, anArrowKeyHeldDownTellsTheWindowOnceAfterItsRelease)
{
    for (int i = 0; i < 20; ++i)
        temp.write(numbered(i), "x");
    showGrid();
    grid()->setFocus();
    const auto published = [&] {
        QStringList names;
        for (const FileItemPtr& item : states->selection())
            names << item->fullFileName;
        return names;
    };
    click(numbered(0));
    ASSERT_TRUE(waitUntil([&] { return published() == QStringList {numbered(0)}; }));
    // While the key is down (repeating), the grid moves but the window keeps the last told item.
    const int columns = grid()->layout().columnCount();
    QTest::keyPress(grid(), Qt::Key_Right);
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier, QString(), true);
    QApplication::sendEvent(grid(), &repeat);
    QTest::keyPress(grid(), Qt::Key_Down);
    EXPECT_EQ(currentName(), numbered(2 + columns));
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(published(), QStringList {numbered(0)});
    QTest::keyRelease(grid(), Qt::Key_Down);
    EXPECT_TRUE(waitUntil([&] { return published() == QStringList {numbered(2 + columns)}; }));
    // A click is told at once again.
    click(numbered(1));
    EXPECT_TRUE(waitUntil([&] { return published() == QStringList {numbered(1)}; }));
}

TEST_F(FilesGridTest, searchResultsAreDraggedOnlyToBeCopiedOrLinked)
{
    temp.write(QStringLiteral("a.txt"), "x");
    showGrid();
    const Qt::DropActions all = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
    EXPECT_EQ(grid()->inputController->dragActions(all), all);
    states->setIsSearching(true);
    EXPECT_EQ(grid()->inputController->dragActions(all), Qt::CopyAction | Qt::LinkAction);
    states->setIsSearching(false);
}

TEST_F(FilesGridTest, aFileOpenedFromTheGridZoomsOutOfItsIcon)
{
    RecordingLauncher launcher;
    temp.write(QStringLiteral("notes.txt"), "x");
    temp.mkdir(QStringLiteral("One"));
    temp.mkdir(QStringLiteral("Two"));
    showGrid();
    const auto overlays = [&] { return view->findChildren<QWidget*>(QStringLiteral("openZoomFade")).size(); };
    ASSERT_EQ(overlays(), 0);
    // The animation shows the cell's picture (this machine's icon theme may have none for text).
    QImage picture(64, 64, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::darkRed);
    *model()->itemAtRow(rowOf(QStringLiteral("notes.txt")))->editThumbnail(64) = picture;
    QTest::mouseDClick(grid()->viewport(), Qt::LeftButton, {}, centerOf(QStringLiteral("notes.txt")));
    EXPECT_EQ(overlays(), 1);
    ASSERT_TRUE(launcher.waitForLaunches(1));
    EXPECT_EQ(launcher.launches().last().mid(1),
        QStringList {QStringLiteral("arg=") + temp.filePath(QStringLiteral("notes.txt"))});
    // The animation takes itself away.
    EXPECT_TRUE(waitUntil([&] { return overlays() == 0; }));
    // Of several folders the first opens here without one; each further one zooms out into a window
    // of its own.
    // Folders show their pictures with folder thumbnails on.
    Preferences::shared().setFolderThumbnails(2);
    for (const QString& name : {QStringLiteral("One"), QStringLiteral("Two")})
        *model()->itemAtRow(rowOf(name))->editThumbnail(64) = picture;
    QSignalSpy windows(grid()->inputController, &FileViewController::openInNewWindowRequested);
    grid()->inputController->openItems(
        {model()->itemAtRow(rowOf(QStringLiteral("One"))), model()->itemAtRow(rowOf(QStringLiteral("Two")))});
    EXPECT_EQ(windows.size(), 1);
    EXPECT_EQ(overlays(), 1);
    Preferences::shared().storage().remove(QStringLiteral("folderThumbnails"));
}

TEST_F(FilesGridTest, aClickOnTheDownloadBadgeAsksForTheDownload)
{
    RecordingCloudDrive drive;
    CloudDownloads::setShared(&drive);
    temp.write(QStringLiteral("cloud.txt"), "x");
    temp.write(QStringLiteral("local.txt"), "y");
    showGrid();
    const FileItemPtr cloud = model()->itemAtRow(rowOf(QStringLiteral("cloud.txt")));
    cloud->cloudState = CloudState::NotDownloaded;
    const QRectF cell = *grid()->itemFrame(rowOf(QStringLiteral("cloud.txt")));
    const auto badge = CollectionItem::statusBadgeRect(
        cell.translated(0, -grid()->verticalScrollBar()->value()), *cloud, false);
    ASSERT_TRUE(badge);
    // A click on the name beside the badge selects; on the badge it downloads and selects nothing.
    QTest::mouseClick(grid()->viewport(), Qt::LeftButton, {}, badge->center().toPoint());
    EXPECT_EQ(drive.requests, QList<QUrl> {cloud->url.toUrl()});
    EXPECT_EQ(cloud->cloudState, CloudState::Downloading);
    EXPECT_TRUE(selectedNames().isEmpty());
    // An item without a badge has no badge to click.
    const FileItemPtr local = model()->itemAtRow(rowOf(QStringLiteral("local.txt")));
    EXPECT_FALSE(CollectionItem::statusBadgeRect(
        *grid()->itemFrame(rowOf(QStringLiteral("local.txt"))), *local, false));
    CloudDownloads::setShared(nullptr);
}

TEST_F(FilesGridTest, theUpdateCounterReloadsTheGridOnceForEveryIncrease)
{
    for (int i = 0; i < 10; ++i)
        temp.write(numbered(i), "x");
    showGrid();
    // The reload soon after the grid was made.
    ASSERT_TRUE(waitUntil([&] { return host()->updater() >= 1; }));
    const int before = host()->updater();
    EXPECT_EQ(host()->lastUpdaterValue(), before);
    // A redraw of the listing (its counter grows) reloads the grid; the column of arrow moves starts
    // afresh and the place and the selection stay.
    view->resize(4 * 108 + 32 - 12 + 30, 500);
    ASSERT_TRUE(waitUntil([&] { return grid()->layout().columnCount() == 4; }));
    grid()->setFocus();
    grid()->setCurrentIndex(indexOfName(numbered(3)));
    QTest::keyClick(grid(), Qt::Key_Down);
    QTest::keyClick(grid(), Qt::Key_Down);
    ASSERT_EQ(currentName(), numbered(9));
    view->listing()->redraw();
    EXPECT_EQ(host()->updater(), before + 1);
    EXPECT_EQ(host()->lastUpdaterValue(), before + 1);
    EXPECT_TRUE(waitUntil([&] { return selectedNames() == QStringList {numbered(9)}; }));
    // Without the kept column, up from the last item goes to its own column (1), not to 3.
    QTest::keyClick(grid(), Qt::Key_Up);
    EXPECT_EQ(currentName(), numbered(5));
}

TEST_F(FilesGridTest, thumbnailsFarFromViewGoOnceScrollingStopsAndComeBackFromTheCache)
{
    for (int i = 0; i < 120; ++i)
        writePicture(QStringLiteral("p%1.png").arg(i, 3, 10, QLatin1Char('0')), QSize(24, 16), Qt::darkCyan);
    showGrid();
    // The model's checker walks every cell of every row at each change: with a hundred pictures
    // arriving one by one, the waits below would go to it.
    tester.reset();
    QScrollBar* bar = grid()->verticalScrollBar();
    const auto item = [&](int i) {
        return model()->itemAtRow(rowOf(QStringLiteral("p%1.png").arg(i, 3, 10, QLatin1Char('0'))));
    };
    const auto shown = [&](int i) {
        return grid()->viewport()->rect().intersects(grid()->visualRect(indexOfName(item(i)->fullFileName)));
    };
    // Every picture gets its thumbnail as it comes into view.
    for (int value = 0;; value = std::min(value + grid()->viewport()->height() / 2, bar->maximum())) {
        bar->setValue(value);
        grid()->viewport()->repaint();
        ASSERT_TRUE(waitUntil(
            [&] {
                for (int i = 0; i < 120; ++i)
                    if (shown(i) && !item(i)->thumbnail(64))
                        return false;
                return true;
            },
            std::chrono::seconds(20)));
        if (value == bar->maximum())
            break;
    }
    // At the bottom, once scrolling has stopped, the first pictures (over a screen away) go, as soon
    // as the disk cache holds them; the shown ones and those within a screen stay.
    ASSERT_TRUE(waitUntil(
        [&] {
            for (int i = 0; i < 120; ++i) {
                if (!item(i)->isThumbnailCached(CollectionController::slot, true))
                    return false;
            }
            return true;
        },
        std::chrono::seconds(30)));
    bar->setValue(bar->maximum() - 1);
    const auto withinAScreen = [&](int i) {
        const QRect visible = grid()->viewport()->rect();
        const QRect band
            = visible.adjusted(-visible.width(), -visible.height(), visible.width(), visible.height());
        return band.intersects(grid()->visualRect(indexOfName(item(i)->fullFileName)));
    };
    // The pass after the last scroll takes every far one (an earlier pass may have taken some).
    ASSERT_TRUE(waitUntil([&] {
        for (int i = 0; i < 120; ++i)
            if (!withinAScreen(i) && item(i)->thumbnail(64))
                return false;
        return true;
    }));
    EXPECT_FALSE(item(0)->thumbnail(64));
    for (int i = 0; i < 120; ++i)
        if (shown(i))
            EXPECT_TRUE(item(i)->thumbnail(64)) << i;
    EXPECT_EQ(grid()->controller()->evictThumbnails(), 0);
    // Back at the top they come back from the disk cache.
    bar->setValue(0);
    grid()->viewport()->repaint();
    EXPECT_TRUE(waitUntil([&] { return item(0)->thumbnail(64).has_value(); }));
}

TEST_F(FilesGridTest, rowsThatAskToStartAtTheTopScrollTheGridUp)
{
    for (int i = 0; i < 80; ++i)
        temp.write(numbered(i), "x");
    showGrid();
    QScrollBar* bar = grid()->verticalScrollBar();
    bar->setValue(bar->maximum());
    ASSERT_GT(bar->value(), 0);
    // A change of order with the request (a new sort) ends at the top and the request is taken.
    states->needsScrollUp = true;
    states->setSortOrder(FileOrderType::Descending);
    EXPECT_TRUE(waitUntil([&] { return rowNames().value(0) == numbered(79); }));
    EXPECT_TRUE(waitUntil([&] { return bar->value() == 0 && !states->needsScrollUp; }));
    // Without it the place stays.
    bar->setValue(bar->maximum() / 2);
    const int kept = bar->value();
    states->setSortOrder(FileOrderType::Ascending);
    EXPECT_TRUE(waitUntil([&] { return rowNames().value(0) == numbered(0); }));
    EXPECT_EQ(bar->value(), kept);
}

TEST_F(FilesGridTest, theFirstRowStaysWhereItIsWhenTheScrollBarComesOrGoes)
{
    for (int i = 0; i < 60; ++i)
        temp.write(QStringLiteral("many/") + numbered(i), "x");
    temp.write(QStringLiteral("few/") + numbered(0), "x");
    for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        SCOPED_TRACE(direction == Qt::LeftToRight ? "left to right" : "right to left");
        showFolder(temp.filePath(QStringLiteral("few")));
        states->setViewType(FileViewType::Icons);
        view->setLayoutDirection(direction);
        QScrollBar* bar = grid()->verticalScrollBar();
        ASSERT_TRUE(waitUntil([&] { return grid()->isVisible() && !bar->isVisible(); }));
        // The first row in the grid's own frame, which stays still when the viewport narrows; looked at
        // each time the bar's range changes, which comes a turn before the bar itself.
        struct Look
        {
            // Where each item's frame begins, or -1 for one not listed yet.
            std::vector<int> firstRow;
            bool barShown = false;
        };
        const auto look = [&] {
            Look seen {{}, bar->isVisible()};
            for (int i = 0; i < 4; ++i) {
                const QRect rect = grid()->visualRect(indexOfName(numbered(i)));
                seen.firstRow.push_back(
                    rect.isNull() ? -1 : grid()->viewport()->mapTo(grid(), rect.topLeft()).x());
            }
            return seen;
        };
        std::vector<Look> looks;
        const QMetaObject::Connection connection
            = QObject::connect(bar, &QScrollBar::rangeChanged, [&] { looks.push_back(look()); });
        const auto firstRowStays = [&](bool barShown) {
            const Look final = look();
            ASSERT_EQ(final.barShown, barShown);
            // Looks at a part of the folder without the first row's items do not count.
            std::erase_if(looks, [](const Look& seen) { return std::ranges::count(seen.firstRow, -1) > 0; });
            ASSERT_TRUE(std::any_of(
                looks.begin(), looks.end(), [&](const Look& seen) { return seen.barShown != barShown; }));
            for (const Look& seen : looks)
                EXPECT_EQ(seen.firstRow, final.firstRow) << "looked at with the bar shown: " << seen.barShown;
        };
        // The bar comes with the folder of 60, and goes once the grid is tall enough for all of them.
        const int width = grid()->width();
        navigate(temp.filePath(QStringLiteral("many")));
        ASSERT_TRUE(waitUntil([&] { return model()->rowCount() == 60 && bar->isVisible(); }));
        ASSERT_EQ(grid()->width(), width);
        firstRowStays(true);
        looks.clear();
        view->resize(800, 2000);
        ASSERT_TRUE(waitUntil([&] { return !bar->isVisible(); }));
        ASSERT_EQ(grid()->width(), width);
        firstRowStays(false);
        QObject::disconnect(connection);
        tester.reset();
        view.reset();
    }
}

TEST_F(FilesGridTest, rowsThatNeedTheScrollBarArePaintedWithIt)
{
    for (int i = 0; i < 60; ++i)
        temp.write(numbered(i), "x");
    showFolder(temp.path());
    states->setViewType(FileViewType::Icons);
    view->resize(800, 2000);
    QScrollBar* bar = grid()->verticalScrollBar();
    ASSERT_TRUE(
        waitUntil([&] { return grid()->isVisible() && model()->rowCount() == 60 && !bar->isVisible(); }));
    // Each paint of the rows: whether they need the bar, and whether it is there.
    std::vector<std::pair<bool, bool>> paints;
    EventWatcher watcher(grid()->viewport(), QEvent::Paint,
        [&] { paints.emplace_back(bar->maximum() > 0, bar->isVisible()); });
    // The rows are laid out again while a paint is already asked for, as when a folder's rows come:
    // large icons need the bar, small ones do not.
    for (const double size : {192.0, 0.0}) {
        grid()->viewport()->update();
        QMetaObject::invokeMethod(
            grid(), [size] { Preferences::shared().setIconSize(size); }, Qt::QueuedConnection);
        ASSERT_TRUE(waitUntil([&] { return bar->isVisible() == (size > 0); }));
        spinEventLoop(std::chrono::milliseconds(50));
    }
    EXPECT_GT(std::ranges::count(paints, std::pair(true, true)), 0);
    EXPECT_GT(std::ranges::count(paints, std::pair(false, false)), 0);
    for (const auto& [needed, shown] : paints)
        EXPECT_EQ(shown, needed) << "a paint of rows that " << (needed ? "need" : "do not need")
                                 << " the bar";
}

TEST_F(FilesGridTest, eachLineOfANameReadsInTheNamesDirectionInARightToLeftGrid)
{
    // Names that read left to right and end in a Hebrew word, which alone would turn its line
    // around and put its dashes on the left. Where a name breaks depends on the font: of names with
    // more and more words before the Hebrew one, the test takes the first that the grid breaks just
    // before it.
    const QString hebrew = QStringLiteral("שש--");
    QStringList names;
    QString prefix = QStringLiteral("--helps");
    for (int words = 0; words < 16; ++words) {
        names << prefix + u' ' + hebrew;
        temp.write(names.last());
        prefix += QStringLiteral(" go");
    }
    showGrid();
    view->setLayoutDirection(Qt::RightToLeft);
    ASSERT_EQ(grid()->layoutDirection(), Qt::RightToLeft);
    QString name;
    for (const QString& candidate : std::as_const(names)) {
        const QRectF area = CollectionItem::nameRect(grid()->visualRect(indexOfName(candidate)));
        const QStringList lines
            = CollectionItem::nameLines(candidate, CollectionItem::nameFont(), area.width() - 4);
        if (lines.size() == 2 && lines[1] == hebrew) {
            name = candidate;
            break;
        }
    }
    ASSERT_FALSE(name.isEmpty()) << "no name broke before its Hebrew word";
    grid()->scrollTo(indexOfName(name));
    QCoreApplication::processEvents();
    const QRectF cell = grid()->visualRect(indexOfName(name));
    const QRectF area = CollectionItem::nameRect(cell);
    const double lineHeight = QFontMetricsF(CollectionItem::nameFont()).lineSpacing();
    // The second line and what lies below it.
    const QRect second
        = QRectF(area.left(), area.top() + lineHeight, area.width(), area.height() - lineHeight)
              .toAlignedRect()
              .intersected(grid()->viewport()->rect());
    ASSERT_FALSE(second.isEmpty());
    // A letter on the left, not a dash.
    EXPECT_GT(leftmostInkShare(grid()->viewport(), second, QStringLiteral("grid-right-to-left-name")), 0.25);
}

// A drag from empty space draws a translucent band over the icons while the button is down and
// selects the items it meets; the band goes with the release.
TEST_F(FilesGridTest, aBandDraggedFromEmptySpaceIsDrawnAndSelectsWhatItMeets)
{
    for (int i = 0; i < 20; ++i)
        temp.write(numbered(i), "x");
    showGrid();
    const QPoint corner(grid()->viewport()->width() - 8, grid()->viewport()->height() - 8);
    const BandDrag drag = dragBand(grid(), corner, centerOf(numbered(8)));
    EXPECT_NE(drag.during, drag.before);
    EXPECT_EQ(drag.after, drag.before);
    EXPECT_TRUE(drag.met.contains(numbered(8)));
    EXPECT_EQ(drag.selected, drag.met);
    EXPECT_TRUE(waitUntil([&] { return selectedNames() == drag.met; }));
}
