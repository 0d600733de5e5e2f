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
        header()->resizeSection(name, 90);
        const int sortColumn = header()->sortIndicatorSection();
        const Qt::SortOrder sortOrder = header()->sortIndicatorOrder();
        QTest::mouseClick(header()->viewport(), c.button, c.keys, headerPointOf(name));
        QCoreApplication::processEvents();
        if (!c.fits) {
            EXPECT_EQ(header()->sectionSize(name), 90);
            continue;
        }
        // Wide enough for the icon and the whole long name, not wider than the widest cell asks.
        EXPECT_GT(header()->sectionSize(name), textWidth + table()->iconSize().width());
        EXPECT_LT(header()->sectionSize(name), textWidth + 80);
        // Fitting is no sort.
        EXPECT_EQ(header()->sortIndicatorSection(), sortColumn);
        EXPECT_EQ(header()->sortIndicatorOrder(), sortOrder);
    }
    // Beside the last column nothing happens.
    header()->resizeSection(name, 90);
    view->resize(header()->length() + 400, 500);
    QCoreApplication::processEvents();
    const QPoint beyond(header()->length() + 20, header()->height() / 2);
    ASSERT_LT(beyond.x(), header()->viewport()->width());
    QTest::mouseClick(header()->viewport(), Qt::LeftButton, Qt::AltModifier, beyond);
    EXPECT_EQ(header()->sectionSize(name), 90);
}
