#include "views/table/TableRowHeader.h"
#include "views/area/FilesViewFixture.h"

#include <gtest/gtest.h>

#include <QAbstractListModel>
#include <QTableView>

#include <functional>

#include <sys/resource.h>

namespace {

// Rows that are only a count, so that a header's own list of rows is all that grows.
class CountedRows : public QAbstractListModel
{
public:
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : m_count; }
    QVariant data(const QModelIndex&, int) const override { return {}; }

    void insert(int row, int count)
    {
        beginInsertRows({}, row, row + count - 1);
        m_count += count;
        endInsertRows();
    }
    void remove(int row, int count)
    {
        beginRemoveRows({}, row, row + count - 1);
        m_count -= count;
        endRemoveRows();
    }

private:
    int m_count = 0;
};

long threadMinorFaults()
{
    rusage usage {};
    ::getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt;
}

} // namespace

// Rows added at the end, in the middle and at the start, around rows of another height (a group's
// header) and hidden rows, leave the header where Qt's own header is after the same steps.
TEST(TableRowHeader, everyChangeOfRowsLeavesItWhereQtsOwnHeaderIs)
{
    CountedRows rows;
    QTableView plain;
    QTableView ours;
    auto* header = new TableRowHeader(&ours);
    ours.setVerticalHeader(header);
    for (QTableView* view : {&plain, &ours}) {
        view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        view->verticalHeader()->setDefaultSectionSize(24);
        view->setModel(&rows);
    }
    ASSERT_EQ(ours.verticalHeader(), header);
    struct Step
    {
        const char* what;
        std::function<void()> change;
    };
    const QList<Step> steps {
        {"the first rows", [&] { rows.insert(0, 5); }},
        {"more at the end", [&] { rows.insert(5, 3); }},
        {"two in the middle", [&] { rows.insert(1, 2); }},
        {"a taller row",
            [&] {
                for (QTableView* view : {&plain, &ours})
                    view->verticalHeader()->resizeSection(2, 40);
            }},
        {"a hidden row",
            [&] {
                for (QTableView* view : {&plain, &ours})
                    view->verticalHeader()->hideSection(4);
            }},
        {"many at the end", [&] { rows.insert(10, 1000); }},
        {"three gone from the start", [&] { rows.remove(0, 3); }},
        {"one at the start", [&] { rows.insert(0, 1); }},
        {"one at the end", [&] { rows.insert(rows.rowCount(), 1); }},
        {"the last ones gone", [&] { rows.remove(900, rows.rowCount() - 900); }},
        {"the end again", [&] { rows.insert(900, 50); }},
    };
    for (const Step& step : steps) {
        step.change();
        const QHeaderView* expected = plain.verticalHeader();
        ASSERT_EQ(header->count(), expected->count()) << step.what;
        ASSERT_EQ(header->count(), rows.rowCount()) << step.what;
        EXPECT_EQ(header->length(), expected->length()) << step.what;
        for (int row = 0; row < rows.rowCount(); ++row) {
            ASSERT_EQ(header->sectionSize(row), expected->sectionSize(row)) << step.what << ", row " << row;
            ASSERT_EQ(header->sectionPosition(row), expected->sectionPosition(row))
                << step.what << ", row " << row;
            ASSERT_EQ(header->isSectionHidden(row), expected->isSectionHidden(row))
                << step.what << ", row " << row;
        }
    }
    EXPECT_EQ(header->hiddenSectionCount(), 1);
}

// A large folder's growth writes the header's fresh memory once: Qt's own insertion read each page
// first, so each one faulted twice, the second time with a flush of every processor's tables.
TEST(TableRowHeader, rowsAddedAtTheEndFaultEachFreshPageOnce)
{
    CountedRows rows;
    rows.insert(0, 10);
    TableRowHeader header;
    header.setModel(&rows);
    constexpr int added = 4'000'000;
    // What the header keeps for a row, in Qt 6: a size, its flags and a start.
    constexpr double pages = double(added) * 8 / 4096;
    const long before = threadMinorFaults();
    rows.insert(10, added);
    const long faults = threadMinorFaults() - before;
    ASSERT_EQ(header.count(), added + 10);
    EXPECT_EQ(header.sectionPosition(added + 9), (added + 9) * header.defaultSectionSize());
    EXPECT_LT(double(faults), 1.5 * pages) << faults << " faults for " << pages << " pages";
}

class TableRowHeaderInTable : public FilesViewFixture
{
};

TEST_F(TableRowHeaderInTable, theFolderTableLaysItsRowsOutWithIt)
{
    for (const char* name : {"a.txt", "b.txt", "c.txt"})
        temp.write(QString::fromLatin1(name));
    showFolder(temp.path());
    ASSERT_NE(dynamic_cast<TableRowHeader*>(table()->verticalHeader()), nullptr);
    ASSERT_EQ(table()->verticalHeader()->count(), 3);
    EXPECT_EQ(table()->rowViewportPosition(2) - table()->rowViewportPosition(0), 2 * table()->rowHeight(0));
}
