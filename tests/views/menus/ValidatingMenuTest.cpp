#include "views/menus/ValidatingMenu.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QMainWindow>
#include <QMenuBar>
#include <QWidget>

namespace {

struct ResizeCount : QObject
{
    int resizes = 0;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Resize)
            ++resizes;
        return false;
    }
};

} // namespace

// Drawing a part of a window through a graphics effect renders it, which hands every widget of the
// window its first resize: the menus of the menu bar are laid out as they open instead, and open
// at their own size.
TEST(ValidatingMenu, aHiddenMenuIsLaidOutWhenItOpensNotWhenItsWindowIsRendered)
{
    QMainWindow window;
    auto* menu = new ValidatingMenu(QStringLiteral("File"), window.menuBar());
    window.menuBar()->addMenu(menu);
    QList<QAction*> items;
    for (int i = 0; i < 30; ++i)
        items << menu->addAction(QStringLiteral("Item number %1").arg(i));
    auto* faded = new QWidget;
    faded->setGraphicsEffect(new QGraphicsOpacityEffect(faded));
    window.setCentralWidget(faded);
    window.resize(400, 300);
    window.show();
    ResizeCount count;
    menu->installEventFilter(&count);

    // What the effect does on each paint.
    (void)faded->grab();
    EXPECT_EQ(count.resizes, 0);

    menu->popup(window.mapToGlobal(QPoint(10, 10)));
    EXPECT_TRUE(menu->isVisible());
    EXPECT_GE(count.resizes, 1);
    EXPECT_EQ(menu->size(), menu->sizeHint());
    EXPECT_TRUE(menu->actionGeometry(items.last()).isValid());
    EXPECT_TRUE(menu->rect().contains(menu->actionGeometry(items.last())));
    menu->close();
}
