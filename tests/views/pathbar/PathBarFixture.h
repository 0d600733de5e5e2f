/*
 * Hosts one path bar in a real, active window over a States object, and offers helpers that turn
 * component titles into rectangles and click points. A test calls goTo, then showBar, and only
 * then the helpers, because they read the laid-out row. After a later goTo it must call waitForRow
 * again, or the helpers would still see the old row.
 */
#pragma once

#include "model/dirs/DirItem.h"
#include "model/dirs/DirTree.h"
#include "model/dirs/WindowFolders.h"
#include "model/prefs/Preferences.h"
#include "model/prefs/States.h"
#include "support/TempDir.h"
#include "support/TestUtils.h"
#include "views/pathbar/MyPathControl.h"
#include "views/pathbar/PathBarTextField.h"
#include "views/pathbar/PathComponents.h"
#include "views/pathbar/PathController.h"
#include "views/pathbar/PathSuggestionsDataSource.h"
#include "views/pathbar/SuggestionsTextField.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

// A window of its own hosting one path bar over a window state whose current folder lies in a
// temporary folder tree; shown and active, as a user sees it.
class PathBarFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Preferences are shared by the whole process, so they are reset before the test as well
        // as after it; a value left by another test would change the bar.
        resetSettings();
        states = std::make_unique<States>();
    }

    void TearDown() override
    {
        // The window goes first because the bar in it works on a plain pointer to the states. The
        // short turn of the event loop lets pending work finish while the states still exist.
        window.reset();
        spinEventLoop(std::chrono::milliseconds(20));
        states.reset();
        resetSettings();
    }

    static void resetSettings()
    {
        for (const char* key : {"pathBar", "pathBarPosition", "themeColorIndex", "linking"})
            Preferences::shared().storage().remove(QString::fromLatin1(key));
    }

    static DirItemPtr nodeFor(const QString& path)
    {
        DirItem::Init init;
        init.path = path;
        return DirItem::create(init);
    }

    void goTo(const QString& path) { setCurrentFolder(*states, nodeFor(path)); }

    // The bar in a window `width` wide, with the current folder's row installed.
    void showBar(int width = 700, Qt::LayoutDirection direction = Qt::LeftToRight)
    {
        window = std::make_unique<QWidget>();
        window->setLayoutDirection(direction);
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        // The window owns the bar through Qt's parent relation, so this pointer dangles once the
        // window is reset, until showBar sets it again.
        bar = new PathController(states.get(), window.get());
        layout->addWidget(bar);
        layout->addStretch();
        window->resize(width, 200);
        window->show();
        window->activateWindow();
        // A failed ASSERT leaves only this helper; the calling test carries on.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        waitForRow();
    }

    void waitForRow()
    {
        // The row is built after the folder changes, so both its URL and its last title must
        // match. The check for a current folder comes before lastTitle, which dereferences it.
        ASSERT_TRUE(waitUntil([&] {
            const auto& comps = control()->cell().components();
            return !comps.empty() && states->currDir()
                && control()->builtURL() == std::optional<QUrl>(states->currDir()->destinationUrl)
                && comps.back()->title() == lastTitle();
        }));
        // Lays the row out at once, so that rectangles can be read without waiting for a paint.
        control()->layoutRow();
    }

    QString lastTitle() const
    {
        const QString path = states->currDir()->path;
        // For "/home/ann" the last slash is at 5, so the text from 6 on, "ann", is the title. The
        // root has nothing after its slash and needs its own title.
        return path == u"/" ? rootFolderTitle() : path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    }

    MyPathControl* control() const { return bar->pathControl(); }
    PathBarTextField* field() const { return bar->textField(); }

    QStringList titles() const
    {
        QStringList list;
        for (const auto& cell : control()->cell().components())
            list << cell->title();
        return list;
    }

    // Returns the first match from the start of the path, so folder names in a test should differ
    // from those above them.
    MyPathComponentCell* component(const QString& title) const
    {
        for (const auto& cell : control()->cell().components()) {
            if (cell->title() == title)
                return cell.get();
        }
        return nullptr;
    }

    QRectF rectOf(const QString& title) const
    {
        // An unknown title leads to an empty rectangle, so a misspelt name sends the click to the
        // control's corner rather than failing here.
        return control()->cell().drawnRects().value(component(title));
    }
    // A point on the component's title, away from its chevron.
    QPoint titlePoint(const QString& title) const
    {
        const QRectF rect = rectOf(title);
        return QPoint(qRound(rect.left() + rect.width() / 3), qRound(rect.center().y()));
    }
    QPoint chevronPoint(const QString& title) const
    {
        const QRectF rect = rectOf(title);
        const bool rtl = control()->isRightToLeft();
        // 9 units in lies within the chevron zone in both directions.
        return QPoint(qRound(rtl ? rect.left() + 9 : rect.right() - 9), qRound(rect.center().y()));
    }

    void click(const QPoint& at) { QTest::mouseClick(control(), Qt::LeftButton, Qt::NoModifier, at); }

    static QStringList menuTitles(const QMenu* menu)
    {
        // Keeps one entry per action, separators and hidden actions included, so an index in this
        // list is also an index into the menu's actions.
        QStringList list;
        for (QAction* action : menu->actions())
            list << (action->isSeparator() ? QStringLiteral("-") : action->text());
        return list;
    }

    // Members are destroyed in reverse order: window, then states, then the folders on disk.
    TempDir temp;
    std::unique_ptr<States> states;
    std::unique_ptr<QWidget> window;
    PathController* bar = nullptr;
};
