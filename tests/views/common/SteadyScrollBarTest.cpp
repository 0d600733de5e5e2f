#include "views/common/SteadyScrollBar.h"

#include "support/TestUtils.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QHeaderView>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

#include <set>
#include <tuple>
#include <utility>

namespace {

// Rows of nothing, as many as asked; with `more` set it holds back a second lot until the view asks.
class Rows : public QAbstractTableModel
{
public:
    explicit Rows(int count, int more = 0)
        : m_count(count)
        , m_more(more)
    { }
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : m_count; }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : 1; }
    QVariant data(const QModelIndex&, int) const override { return {}; }
    bool canFetchMore(const QModelIndex& parent) const override { return !parent.isValid() && m_more > 0; }
    void fetchMore(const QModelIndex&) override
    {
        beginInsertRows({}, m_count, m_count + m_more - 1);
        m_count += std::exchange(m_more, 0);
        endInsertRows();
    }

private:
    int m_count;
    int m_more;
};

class CountsPaints : public QObject
{
public:
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override
    {
        paints += event->type() == QEvent::Paint;
        return false;
    }
};

struct View
{
    explicit View(Rows& rows)
    {
        SteadyScrollBar::install(view);
        view.setModel(&rows);
        view.resize(300, 400);
        view.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&view));
        view.verticalScrollBar()->installEventFilter(&counter);
        QApplication::processEvents();
    }
    QRect slider() const
    {
        QScrollBar* bar = view.verticalScrollBar();
        QStyleOptionSlider option;
        option.initFrom(bar);
        option.orientation = bar->orientation();
        option.minimum = bar->minimum();
        option.maximum = bar->maximum();
        option.sliderPosition = bar->sliderPosition();
        option.sliderValue = bar->value();
        option.singleStep = bar->singleStep();
        option.pageStep = bar->pageStep();
        option.upsideDown = bar->invertedAppearance();
        option.subControls = QStyle::SC_All;
        return bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, bar);
    }
    QTableView view;
    CountsPaints counter;
};

} // namespace

// Stepped from top to bottom a row at a time over a million rows, the bar is drawn again only when
// its slider lands on other pixels or it reaches an end; the rows follow every step.
TEST(SteadyScrollBar, drawsAgainOnlyWhenItsSliderMoves)
{
    Rows rows(1'000'000);
    View w(rows);
    QScrollBar* bar = w.view.verticalScrollBar();
    ASSERT_TRUE(dynamic_cast<SteadyScrollBar*>(bar));
    ASSERT_GT(bar->maximum(), 100'000);
    std::set<std::tuple<int, int, int, int>> places;
    const auto place = [&] {
        const QRect slider = w.slider();
        places.insert({slider.x(), slider.y(), slider.width(), slider.height()});
    };
    place();
    w.counter.paints = 0;
    const int step = bar->maximum() / 2000;
    for (int value = step; value <= bar->maximum(); value += step) {
        bar->setValue(value);
        QApplication::processEvents();
        // A row a step: the bar's value is the top row.
        ASSERT_EQ(w.view.rowAt(0), value);
        place();
    }
    bar->setValue(bar->maximum());
    QApplication::processEvents();
    place();
    EXPECT_EQ(w.view.indexAt(QPoint(1, w.view.viewport()->height() - 2)).row(), 999'999);
    // Each slider place drawn once; the first step and the end besides, where a style may draw the
    // arrow at that end again.
    EXPECT_GE(w.counter.paints, int(places.size()) - 1);
    EXPECT_LE(w.counter.paints, int(places.size()) + 2);
    EXPECT_LT(w.counter.paints, 2000 / 2);
}

// A change of range or a move of the slider draws at once; the view keeps its own ties to its bar,
// so a model that holds rows back is asked for them when the bar reaches its end.
TEST(SteadyScrollBar, aRangeOrASliderMoveDrawsAndTheViewStillFetchesMore)
{
    Rows rows(200, 300);
    View w(rows);
    QScrollBar* bar = w.view.verticalScrollBar();
    w.counter.paints = 0;
    bar->setValue(bar->maximum() / 2);
    EXPECT_TRUE(waitUntil([&] { return w.counter.paints > 0; }));
    w.counter.paints = 0;
    bar->setValue(bar->maximum());
    EXPECT_TRUE(waitUntil([&] { return rows.rowCount() == 500; }));
    EXPECT_TRUE(waitUntil(
        [&] { return w.counter.paints > 0 && bar->maximum() > 0 && bar->value() < bar->maximum(); }));
}
