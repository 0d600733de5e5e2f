#include "views/area/FilesViewFixture.h"

// Fitting a column to its content from the header, on a real table over real files.
class TableHeaderTest : public FilesViewFixture
{
protected:
    QHeaderView* header() const { return table()->horizontalHeader(); }
    QPoint headerPointOf(int column) const
    {
        return QPoint(header()->sectionViewportPosition(column) + header()->sectionSize(column) / 2,
            header()->height() / 2);
    }
};

TEST_F(TableHeaderTest, altClickOrMiddleClickFitsTheColumnToItsWidestCell)
{
    const QString longName = QStringLiteral("a rather long file name that the narrow column cuts.txt");
    temp.write(longName);
    temp.write(QStringLiteral("b.txt"));
    showFolder(temp.path());
    const int name = TableDataSource::columnOfId(QStringLiteral("fileName"));
    ASSERT_GE(name, 0);
    const int textWidth = table()->fontMetrics().horizontalAdvance(longName);
    struct Case
    {
        Qt::MouseButton button;
        Qt::KeyboardModifiers keys;
        bool fits;
    };
    const Case cases[] = {
        {Qt::LeftButton, Qt::AltModifier, true}, {Qt::MiddleButton, {}, true}, {Qt::LeftButton, {}, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.button));
        table()->setNameColumnWidth(90);
        const int shownWidth = header()->sectionSize(name);
        const int sortColumn = header()->sortIndicatorSection();
        const Qt::SortOrder sortOrder = header()->sortIndicatorOrder();
        QTest::mouseClick(header()->viewport(), c.button, c.keys, headerPointOf(name));
        QCoreApplication::processEvents();
        if (!c.fits) {
            EXPECT_EQ(table()->nameColumnWidth(), 90);
            EXPECT_EQ(header()->sectionSize(name), shownWidth);
            continue;
        }
        // Wide enough for the icon and the whole long name, not wider than the widest cell asks (the
        // column shows wider only where it fills the table's room).
        EXPECT_GT(table()->nameColumnWidth(), textWidth + table()->iconSize().width());
        EXPECT_LT(table()->nameColumnWidth(), textWidth + 80);
        EXPECT_GE(header()->sectionSize(name), table()->nameColumnWidth());
        // Fitting is no sort.
        EXPECT_EQ(header()->sortIndicatorSection(), sortColumn);
        EXPECT_EQ(header()->sortIndicatorOrder(), sortOrder);
    }
    // Beside the last column, where the header finds no column, nothing happens; the name column
    // fills the table's room, so the point is asked of the header directly.
    table()->setNameColumnWidth(90);
    const QList<int> widths = [&] {
        QList<int> sizes;
        for (int column = 0; column < header()->count(); ++column)
            sizes << header()->sectionSize(column);
        return sizes;
    }();
    const int beyond = header()->logicalIndexAt(header()->length() + 20);
    EXPECT_EQ(beyond, -1);
    table()->fitColumnToContent(beyond);
    for (int column = 0; column < header()->count(); ++column)
        EXPECT_EQ(header()->sectionSize(column), widths[column]) << column;
}

// Columns at their standard width grow to their header's text, and the kind column to its widest
// kind, while the table has room: at the first rows of a folder and when a column is shown. A
// table without room keeps the standard widths.
TEST_F(TableHeaderTest, standardColumnsGrowToTheirTextsWhileTheTableHasRoom)
{
    temp.write(QStringLiteral("notes.md"), "# notes\n");
    temp.write(QStringLiteral("photo.png"));
    temp.write(QStringLiteral("plain.txt"), "text");
    temp.mkdir(QStringLiteral("narrow"));
    temp.write(QStringLiteral("narrow/notes.md"), "# notes\n");
    showFolder(temp.path());
    // The standard layout, whatever an earlier test stored.
    controller()->resetColumnLayout();
    const int kind = TableDataSource::columnOfId(QStringLiteral("fileType"));
    QStyleOptionViewItem option;
    option.initFrom(table());
    option.font = table()->font();
    const auto widestKind = [&] {
        int widest = 0;
        for (int row = 0; row < model()->rowCount(); ++row)
            widest = std::max(
                widest, table()->itemDelegate()->sizeHint(option, model()->index(row, kind)).width());
        return widest;
    };
    const auto kinds = [&] {
        QStringList texts;
        for (int row = 0; row < model()->rowCount(); ++row)
            texts << model()->index(row, kind).data().toString();
        return texts;
    };
    ASSERT_TRUE(kinds().contains(QStringLiteral("Markdown document"))) << kinds().join(u',').toStdString();
    ASSERT_TRUE(kinds().contains(QStringLiteral("PNG image"))) << kinds().join(u',').toStdString();
    const auto narrowerThanTheirText = [&] {
        QStringList narrow;
        for (int column = 0; column < header()->count(); ++column) {
            if (header()->isSectionHidden(column) || TableDataSource::columnId(column) == u"fileName")
                continue;
            const int wanted = std::max(header()->sectionSizeHint(column), column == kind ? widestKind() : 0);
            if (header()->sectionSize(column) < wanted)
                narrow << TableDataSource::columnId(column);
        }
        return narrow;
    };
    EXPECT_TRUE(waitUntil([&] { return narrowerThanTheirText().isEmpty(); }))
        << narrowerThanTheirText().join(u',').toStdString();

    // Columns shown from the header's menu, with room for them.
    view->resize(1900, 500);
    QCoreApplication::processEvents();
    for (QAction* item : controller()->headerMenu()->actions()) {
        const QString id = item->objectName();
        if (id == u"dateOpened" || id == u"rating" || id == u"pixelSize" || id == u"dateCreated")
            item->trigger();
    }
    EXPECT_TRUE(narrowerThanTheirText().isEmpty()) << narrowerThanTheirText().join(u',').toStdString();

    // Without room nothing grows: the standard widths stay.
    controller()->resetColumnLayout();
    view->resize(420, 500);
    QCoreApplication::processEvents();
    navigate(temp.filePath(QStringLiteral("narrow")));
    ASSERT_TRUE(waitUntil([&] { return rowNames() == QStringList {QStringLiteral("notes.md")}; }));
    spinEventLoop(std::chrono::milliseconds(50));
    EXPECT_EQ(header()->sectionSize(kind), int(standardColumns()[kind].width));
}

// A folder's rows are painted first with the widths they keep: the kind column has grown to its
// widest kind when the rows come, before any paint, not a moment after the first rows show.
TEST_F(TableHeaderTest, theFirstRowsShownHaveTheirColumnsFitted)
{
    temp.mkdir(QStringLiteral("kinds"));
    temp.write(QStringLiteral("kinds/notes.md"), "# notes\n");
    temp.write(QStringLiteral("kinds/more notes.md"), "# more\n");
    showFolder(temp.path());
    controller()->resetColumnLayout();
    view->resize(1400, 500);
    QCoreApplication::processEvents();
    const int kind = TableDataSource::columnOfId(QStringLiteral("fileType"));
    const int standard = int(standardColumns()[kind].width);
    ASSERT_EQ(header()->sectionSize(kind), standard);

    auto* rows = qobject_cast<FileRowModel*>(model());
    ASSERT_TRUE(rows);
    std::optional<int> widthWhenRowsCame;
    QObject::connect(rows, &FileRowModel::rowsChanged, table(), [&] {
        if (!widthWhenRowsCame && rows->rowCount() == 2)
            widthWhenRowsCame = header()->sectionSize(kind);
    });
    navigate(temp.filePath(QStringLiteral("kinds")));
    ASSERT_TRUE(waitUntil([&] { return widthWhenRowsCame.has_value(); }));
    spinEventLoop(std::chrono::milliseconds(50));
    EXPECT_GT(header()->sectionSize(kind), standard) << "the kind column grew to its kinds";
    EXPECT_EQ(*widthWhenRowsCame, header()->sectionSize(kind));

    // Rows that came while another view showed: fitted as the table shows, before it paints them.
    navigate(temp.path());
    ASSERT_TRUE(waitUntil([&] { return rowNames() == QStringList {QStringLiteral("kinds")}; }));
    controller()->resetColumnLayout();
    states->setViewType(FileViewType::List);
    ASSERT_TRUE(waitUntil([&] { return !table()->isVisible(); }));
    navigate(temp.filePath(QStringLiteral("kinds")));
    ASSERT_TRUE(waitUntil([&] { return model()->rowCount() == 2; }));
    spinEventLoop(std::chrono::milliseconds(50));
    ASSERT_EQ(header()->sectionSize(kind), standard);
    // Read as the table has just been shown, before the events that follow.
    std::optional<int> widthWhenShown;
    QObject::connect(states.get(), &States::changed, table(), [&] {
        if (!widthWhenShown && table()->isVisible())
            widthWhenShown = header()->sectionSize(kind);
    });
    states->setViewType(FileViewType::Table);
    ASSERT_TRUE(waitUntil([&] { return widthWhenShown.has_value(); }));
    EXPECT_GT(*widthWhenShown, standard) << "fitted as it showed";
}

// Rows on the screen keep their columns when later rows bring a wider kind before the fit that
// follows the table's show: a large folder grows in while its first rows show.
TEST_F(TableHeaderTest, rowsShownKeepTheirColumnsAsWiderKindsCome)
{
    temp.mkdir(QStringLiteral("growing"));
    temp.mkdir(QStringLiteral("growing/a"));
    temp.mkdir(QStringLiteral("growing/b"));
    temp.write(QStringLiteral("growing/notes.md"), "# notes\n");
    showFolder(temp.path());
    controller()->resetColumnLayout();
    view->resize(1400, 500);
    states->setViewType(FileViewType::List);
    ASSERT_TRUE(waitUntil([&] { return !table()->isVisible(); }));
    navigate(temp.filePath(QStringLiteral("growing")));
    ASSERT_TRUE(waitUntil([&] { return model()->rowCount() == 3; }));
    spinEventLoop(std::chrono::milliseconds(50));
    const QList<FileItemPtr> all = view->fileList()->filtered();
    QList<FileItemPtr> folders;
    for (const FileItemPtr& item : all) {
        if (item->fileName != QStringLiteral("notes.md"))
            folders << item;
    }
    ASSERT_EQ(folders.size(), 2);
    view->fileList()->setFiltered(folders);
    ASSERT_EQ(model()->rowCount(), 2);

    const int kind = TableDataSource::columnOfId(QStringLiteral("fileType"));
    const int date = TableDataSource::columnOfId(QStringLiteral("dateModified"));
    ASSERT_GE(date, 0);
    // As the table has just been shown: its rows painted (into an image, as the screen would be),
    // then the rest of the folder in.
    std::optional<int> kindShown;
    std::optional<int> dateShown;
    QObject::connect(states.get(), &States::changed, table(), [&] {
        if (kindShown || !table()->isVisible())
            return;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        (void)table()->viewport()->grab();
        kindShown = header()->sectionSize(kind);
        dateShown = header()->sectionViewportPosition(date);
        view->fileList()->setFiltered(all);
    });
    states->setViewType(FileViewType::Table);
    ASSERT_TRUE(waitUntil([&] { return kindShown.has_value(); }));
    ASSERT_EQ(model()->rowCount(), 3);
    spinEventLoop(std::chrono::milliseconds(50));
    EXPECT_EQ(header()->sectionSize(kind), *kindShown);
    EXPECT_EQ(header()->sectionViewportPosition(date), *dateShown);

    // A folder opened afresh is fitted to its own kinds again.
    navigate(temp.path());
    ASSERT_TRUE(waitUntil([&] { return rowNames() == QStringList {QStringLiteral("growing")}; }));
    navigate(temp.filePath(QStringLiteral("growing")));
    ASSERT_TRUE(waitUntil([&] { return model()->rowCount() == 3; }));
    spinEventLoop(std::chrono::milliseconds(50));
    EXPECT_GT(header()->sectionSize(kind), *kindShown) << "the kind column grew to the new kind";
}

// The name column takes the room the other columns leave as the window widens and narrows, never
// under its own width, which is the width stored with the folder; a long name then shows whole,
// and a column widened by the user takes its room from the name column.
TEST_F(TableHeaderTest, theNameColumnTakesTheRoomTheOtherColumnsLeave)
{
    const QString longName
        = QStringLiteral("the quarterly report of the northern office, second draft with comments.txt");
    temp.write(longName);
    temp.write(QStringLiteral("b.txt"));
    showFolder(temp.path());
    controller()->resetColumnLayout();
    const int name = TableDataSource::columnOfId(QStringLiteral("fileName"));
    const int kind = TableDataSource::columnOfId(QStringLiteral("fileType"));
    const auto others = [&] {
        int width = 0;
        for (int column = 0; column < header()->count(); ++column)
            if (column != name && !header()->isSectionHidden(column))
                width += header()->sectionSize(column);
        return width;
    };
    const int own = table()->nameColumnWidth();
    EXPECT_EQ(own, int(standardColumns()[name].width));
    for (const int width : {1500, 900, 1700, 420}) {
        SCOPED_TRACE(width);
        view->resize(width, 500);
        QCoreApplication::processEvents();
        EXPECT_EQ(header()->sectionSize(name), std::max(own, table()->viewport()->width() - others()));
        EXPECT_EQ(table()->columnSettings().value(QStringLiteral("fileName")).width, own);
    }
    view->resize(1500, 500);
    QCoreApplication::processEvents();
    QStyleOptionViewItem option;
    option.initFrom(table());
    option.font = table()->font();
    const QModelIndex cell = model()->index(rowOf(longName), name);
    EXPECT_GE(table()->visualRect(cell).width(), table()->itemDelegate()->sizeHint(option, cell).width());
    const int filled = header()->sectionSize(name);
    header()->resizeSection(kind, header()->sectionSize(kind) + 100);
    EXPECT_EQ(header()->sectionSize(name), filled - 100);
    EXPECT_EQ(header()->length(), table()->viewport()->width());

    // Right to left the columns fill the same room, from the right edge, none cut at the left.
    view->setLayoutDirection(Qt::RightToLeft);
    for (const int width : {1500, 900}) {
        SCOPED_TRACE(width);
        view->resize(width, 500);
        QCoreApplication::processEvents();
        int leftmost = table()->viewport()->width();
        for (int column = 0; column < header()->count(); ++column)
            if (!header()->isSectionHidden(column))
                leftmost = std::min(leftmost, table()->visualRect(model()->index(0, column)).left());
        EXPECT_EQ(leftmost, 0);
        EXPECT_EQ(table()->visualRect(model()->index(0, name)).right(), table()->viewport()->width() - 1);
    }
}
