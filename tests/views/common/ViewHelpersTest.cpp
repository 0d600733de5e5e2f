/*
 * Checks the widget searches and the zoom fade on small trees of real widgets. The search tests
 * place a nearer match after a deeper one, so that only a depth-first walk finds the expected
 * widget. The fade test counts a window's descendants before, during and after the animation.
 */
#include "views/common/ViewHelpers.h"

#include "support/TestUtils.h"

#include <QLabel>
#include <QLineEdit>
#include <QTabBar>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

QImage transparentImage(int width, int height)
{
    // A new QImage has uninitialised pixels, so it must be filled before use.
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

} // namespace

TEST(ViewHelpers, findSubviewSearchesDepthFirstInChildOrder)
{
    QWidget root;
    auto* first = new QWidget(&root);
    auto* second = new QWidget(&root);
    auto* deep = new QLineEdit(new QWidget(first));
    // This field is nearer the root than `deep`, so a search level by level would return it
    // instead.
    new QLineEdit(second);
    EXPECT_EQ(findSubview<QLineEdit>(&root), deep);
    EXPECT_EQ(findSubview<QLabel>(&root), nullptr);
    EXPECT_EQ(findSubview<QLineEdit>(deep), nullptr); // never the view itself
    EXPECT_EQ(findSubview<QWidget>(&root), first);
}

TEST(ViewHelpers, tabBarIsFoundDepthFirst)
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* first = new QWidget;
    auto* nested = new QWidget(first);
    auto* tabs = new QTabBar(nested);
    layout->addWidget(first);
    layout->addWidget(new QTabBar);
    EXPECT_EQ(findTabBarView(&window), tabs);
    // The search starts below the given widget, so a tab bar does not find itself.
    EXPECT_EQ(findTabBarView(tabs), nullptr);
    EXPECT_EQ(findTabBarView(nullptr), nullptr);
}

TEST(ViewHelpers, openZoomFadeNeedsAShownWindowAndCleansUp)
{
    QImage icon = transparentImage(32, 32);
    icon.fill(Qt::red);
    QWidget hidden;
    playOpenZoomFade(icon, &hidden, 4.0);
    EXPECT_TRUE(hidden.findChildren<QWidget*>().isEmpty()) << "a view without a window plays nothing";
    playOpenZoomFade(icon, nullptr, 4.0);

    QWidget window;
    window.resize(300, 200);
    auto* view = new QWidget(&window);
    view->setGeometry(100, 50, 40, 40);
    window.show();
    // Counted after the window is shown and before the fade starts, so that the overlay is the
    // only difference.
    const auto before = window.findChildren<QWidget*>().size();
    playOpenZoomFade(icon, view, 4.0);
    EXPECT_EQ(window.findChildren<QWidget*>().size(), before + 1) << "the overlay is over the window";
    EXPECT_TRUE(
        waitUntil([&] { return window.findChildren<QWidget*>().size() == before; }, std::chrono::seconds(3)))
        << "the overlay is gone after the animation";
}
