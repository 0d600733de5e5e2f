#include "SidebarFixture.h"

#include "model/dirs/TagTables.h"
#include "model/prefs/PaletteColors.h"
#include "model/prefs/Preferences.h"
#include "platform/ThemeIcons.h"
#include "views/sidebar/TreeViewDelegate.h"

#include <QImage>
#include <QScopeGuard>
#include <QSignalSpy>

#include <map>

namespace {

// A volume root as the mount handling makes it, ejectable.
DirItemPtr ejectableVolume(const QString& path, const QString& name = QStringLiteral("USB Stick"))
{
    const DirItemPtr volume = DirItem::create({.path = path,
        .prefix = hashPrefix(fileURL(path, true)),
        .name = name,
        .children = DirItemList(),
        .nodeType = QStringLiteral("ed")});
    volume->isVolume = true;
    volume->isEjectable = true;
    return volume;
}

} // namespace

TEST_F(SidebarFixture, ejectButtonTakesTheClickWithoutSelectingTheRow)
{
    temp.mkdir(QStringLiteral("Stick"));
    showSidebar();
    ASSERT_TRUE(waitUntil([&] { return states->currDir() == homeNode(); }));
    const DirItemPtr volume = ejectableVolume(temp.filePath(QStringLiteral("Stick")));
    DirTree::shared().allData.push_back(volume);
    view->controller()->refresh(true);
    const QModelIndex row = model()->indexOf(volume);
    ASSERT_TRUE(row.isValid());

    QSignalSpy ejected(view->controller()->delegate(), &TreeViewDelegate::ejectClicked);
    const QRect cell = outline()->visualRect(row);
    const int shift = row.row() != 0 ? 3 : 0;
    const QPoint button
        = TreeViewDelegate::buttonRect(cell.adjusted(0, shift, 0, 0), outline()->layoutDirection()).center();
    QTest::mouseClick(outline()->viewport(), Qt::LeftButton, {}, button);
    EXPECT_EQ(ejected.size(), 1);
    EXPECT_EQ(states->currDir(), homeNode());

    // A click on the name selects the volume as usual.
    QTest::mouseClick(outline()->viewport(), Qt::LeftButton, {}, cell.center() - QPoint(cell.width() / 4, 0));
    ASSERT_TRUE(waitUntil([&] { return states->currDir() == volume; }));
    EXPECT_EQ(ejected.size(), 1);
}

TEST_F(SidebarFixture, aNameReadsInItsOwnDirectionInARightToLeftSidebar)
{
    // A name without a strong character reads left to right: its dashes stay on the left.
    temp.mkdir(QStringLiteral("Stick"));
    QApplication::setLayoutDirection(Qt::RightToLeft);
    const auto restore = qScopeGuard([] { QApplication::setLayoutDirection(Qt::LeftToRight); });
    showSidebar();
    const DirItemPtr volume
        = ejectableVolume(temp.filePath(QStringLiteral("Stick")), QStringLiteral("--help"));
    volume->isEjectable = false;
    DirTree::shared().allData.push_back(volume);
    view->controller()->refresh(true);
    const QModelIndex row = model()->indexOf(volume);
    ASSERT_TRUE(row.isValid());
    // The icon is on the right; nothing but the name lies to its left.
    const double share = leftmostInkShare(
        outline()->viewport(), outline()->visualRect(row), QStringLiteral("sidebar-right-to-left-name"));
    EXPECT_GT(share, 0);
    EXPECT_LT(share, 0.25);
}

// A label stands beside its icon on the side the layout's direction gives, and a row's depth moves
// its label with its icon: the far end of a label lies as far from the sidebar's leading edge right
// to left as left to right, and a folder's child of the same name lies one indentation further.
TEST_F(SidebarFixture, aLabelStandsBesideItsIconAtEveryDepthInEitherDirection)
{
    temp.mkdir(QStringLiteral("Projects/Projects"));
    const auto restore = qScopeGuard([] { QApplication::setLayoutDirection(Qt::LeftToRight); });
    struct FarEnds
    {
        int parent = -1;
        int child = -1;
    };
    std::map<Qt::LayoutDirection, FarEnds> farEnds;
    for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        SCOPED_TRACE(int(direction));
        QApplication::setLayoutDirection(direction);
        tester.reset();
        view.reset();
        showSidebar();
        const DirItemPtr parent = nodeAt(temp.filePath(QStringLiteral("Projects")));
        ASSERT_TRUE(parent);
        outline()->expand(rowOf(parent));
        const auto child = [&] { return nodeAt(temp.filePath(QStringLiteral("Projects/Projects"))); };
        ASSERT_TRUE(waitUntil([&] { return child() && rowOf(child()).isValid(); }));
        spinEventLoop(std::chrono::milliseconds(50));
        // How far from the viewport's leading edge the last ink of the row lies, read from the far side.
        const auto farEnd = [&](const QModelIndex& row) {
            const QRect cell = outline()->visualRect(row);
            QWidget* viewport = outline()->viewport();
            const QImage image
                = viewport->grab(QRect(0, cell.top(), viewport->width(), cell.height())).toImage();
            const int width = image.width();
            const bool rightToLeft = direction == Qt::RightToLeft;
            const QColor background = image.pixelColor(rightToLeft ? 0 : width - 1, image.height() / 2);
            for (int step = 0; step < width; ++step) {
                const int x = rightToLeft ? step : width - 1 - step;
                for (int y = 0; y < image.height(); ++y) {
                    const QColor c = image.pixelColor(x, y);
                    if (std::abs(c.lightness() - background.lightness()) > 80)
                        return rightToLeft ? width - 1 - x : x;
                }
            }
            return -1;
        };
        farEnds[direction] = {farEnd(rowOf(parent)), farEnd(rowOf(child()))};
        keepShot(*view, QStringLiteral("sidebar-depth-") + QString::number(int(direction)));
    }
    const FarEnds& ltr = farEnds[Qt::LeftToRight];
    const FarEnds& rtl = farEnds[Qt::RightToLeft];
    ASSERT_GT(ltr.parent, 0);
    EXPECT_NEAR(rtl.parent, ltr.parent, 2);
    EXPECT_NEAR(rtl.child, ltr.child, 2);
    EXPECT_NEAR(ltr.child - ltr.parent, outline()->indentation(), 2);
    EXPECT_NEAR(rtl.child - rtl.parent, outline()->indentation(), 2);
}

// A row's disclosure is dimmed while its first listing runs, and keeps its look while a row listed
// before is listed again (as every change in its folder has it).
TEST_F(SidebarFixture, aListedRowsDisclosureKeepsItsLookWhileListedAgain)
{
    temp.mkdir(QStringLiteral("Projects/Inner"));
    showSidebar();
    const DirItemPtr projects = nodeAt(temp.filePath(QStringLiteral("Projects")));
    ASSERT_TRUE(projects);
    ASSERT_TRUE(waitUntil([&] { return projects->children && !projects->isPopulating(); }));
    const auto disclosure = [&] {
        spinEventLoop(std::chrono::milliseconds(30));
        QRect row = outline()->visualRect(rowOf(projects));
        row.setLeft(0);
        row.setWidth(outline()->indentation() * 2);
        return outline()->viewport()->grab(row).toImage();
    };
    const QImage listed = disclosure();
    projects->setIsPopulating(true);
    EXPECT_EQ(disclosure(), listed) << "listed again";
    const std::optional<DirItemList> children = std::exchange(projects->children, std::nullopt);
    EXPECT_NE(disclosure(), listed) << "listed for the first time";
    projects->children = children;
    projects->setIsPopulating(false);
}

struct DirectionCase
{
    Qt::LayoutDirection direction;
    const char* name;
};

class SidebarRows : public SidebarFixture, public ::testing::WithParamInterface<DirectionCase>
{
};

// Every kind of row is drawn: the selection band in the theme colour, tags, the eject button and
// stars, in both writing directions.
TEST_P(SidebarRows, drawsSelectionTagsButtonsAndStars)
{
    Preferences::shared().setShowRatings(true);
    for (const char* name : {"Documents", "Music", "Projects", ".config"})
        temp.mkdir(QString::fromLatin1(name));
    temp.mkdir(QStringLiteral("Stick"));
    QApplication::setLayoutDirection(GetParam().direction);
    showSidebar();
    DirTree& tree = DirTree::shared();
    tree.allData.push_back(ejectableVolume(temp.filePath(QStringLiteral("Stick"))));
    tree.addSectionRoots();
    view->controller()->refresh(true);
    const DirItemPtr projects = nodeAt(temp.filePath(QStringLiteral("Projects")));
    ASSERT_TRUE(projects);
    projects->colorTags = {QColor(Qt::red), QColor(Qt::blue)};
    const DirItemPtr ratings = findDirItem(tree.allData, stableUUIDForString(QStringLiteral("ratings:")));
    ASSERT_TRUE(ratings);
    outline()->expand(model()->indexOf(ratings));
    states->setAppendPath(temp.filePath(QStringLiteral("Music")));
    ASSERT_TRUE(waitUntil([&] { return states->currDir() && states->currDir()->path.endsWith("Music"); }));
    spinEventLoop(std::chrono::milliseconds(50));

    view->resize(280, 700);
    const QImage shot = view->grab().toImage();
    keepShot(*view, QStringLiteral("sidebar-") + QString::fromLatin1(GetParam().name));
    QApplication::setLayoutDirection(Qt::LeftToRight);

    // The selected row carries the band: pixels of a colour that is not the background's.
    const QRect selected = outline()->visualRect(model()->indexOf(states->currDir()));
    const QPoint inBand
        = outline()->viewport()->mapTo(view.get(), QPoint(view->width() / 2, selected.center().y()));
    const QColor background
        = shot.pixelColor(outline()->viewport()->mapTo(view.get(), QPoint(view->width() / 2, 2)));
    int tinted = 0;
    for (int x = 10; x < shot.width() - 10; x += 3) {
        if (shot.pixelColor(x, inBand.y()) != background)
            ++tinted;
    }
    EXPECT_GT(tinted, 20);
}

// A folder's icon takes its colour tag's colour while "Show folder label color" is on; a tag node
// always shows its own.
TEST(SidebarIconTint, aFolderShowsItsLabelColourOnlyWhenTheSettingIsOn)
{
    const QColor red = TagTables::tagColorByNumber().value(QStringLiteral("6"));
    ASSERT_TRUE(red.isValid());
    const DirItemPtr folder
        = DirItem::create({.path = QStringLiteral("/tmp/Projects"), .name = QStringLiteral("Projects")});
    folder->labelNumber = 6;
    const DirItemPtr tag
        = DirItem::create({.path = QStringLiteral("/tmp/Red"), .name = QStringLiteral("Red")});
    tag->tagNumber = 6;
    const bool before = Preferences::shared().showFolderColor();
    const auto restore = qScopeGuard([before] { Preferences::shared().setShowFolderColor(before); });
    Preferences::shared().setShowFolderColor(false);
    EXPECT_NE(TreeViewDelegate::iconTint(*folder), red);
    EXPECT_EQ(TreeViewDelegate::iconTint(*tag), red);
    Preferences::shared().setShowFolderColor(true);
    EXPECT_EQ(TreeViewDelegate::iconTint(*folder), red);
    folder->labelNumber = 0;
    EXPECT_NE(TreeViewDelegate::iconTint(*folder), red);
}

namespace {

// How many pixels at the start of a row, where its icon is drawn, are of the colour's hue.
int pixelsOfHue(QWidget* viewport, const QRect& row, const QColor& color)
{
    const QImage shot = viewport->grab(QRect(row.left(), row.top(), 40, row.height())).toImage();
    int count = 0;
    for (int y = 0; y < shot.height(); ++y) {
        for (int x = 0; x < shot.width(); ++x) {
            const QColor pixel = shot.pixelColor(x, y).toHsv();
            const int apart = std::abs(pixel.hsvHue() - color.toHsv().hsvHue());
            if (pixel.hsvHue() >= 0 && std::min(apart, 360 - apart) < 16 && pixel.hsvSaturationF() > 0.35
                && pixel.valueF() > 0.25)
                ++count;
        }
    }
    return count;
}

QPalette darkPalette()
{
    QPalette palette;
    for (const QPalette::ColorRole role : {QPalette::Window, QPalette::Base, QPalette::Button})
        palette.setColor(role, QColor(0x30, 0x30, 0x30));
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(role, QColor(0xee, 0xee, 0xee));
    return palette;
}

} // namespace

// Each colour setting of the sidebar shows in its icons, in a light and a dark theme: a section's
// colour tints the section's icon, and with "Folder icons inherit their group color" the folders in
// it; "Show folder label color" tints a folder with its colour tag.
TEST_F(SidebarFixture, theColourSettingsTintTheIconsInLightAndDarkThemes)
{
    ThemeIcons::ensureIconTheme();
    temp.mkdir(QStringLiteral("Projects"));
    Preferences& preferences = Preferences::shared();
    const QList<TreeOrderItem2> order = preferences.treeOrder();
    const auto restore = qScopeGuard([&preferences, order] {
        preferences.setTreeOrder(order);
        preferences.setFoldersInheritColor(false);
        preferences.setShowFolderColor(false);
        QApplication::setPalette(QPalette());
    });
    QList<TreeOrderItem2> red = order;
    for (TreeOrderItem2& section : red)
        section.colorIndex = section.id == QLatin1String("home") ? 5 : 0;
    preferences.setTreeOrder(red);
    showSidebar();
    const DirItemPtr projects = nodeAt(temp.filePath(QStringLiteral("Projects")));
    ASSERT_TRUE(projects);
    projects->labelNumber = 2;
    const QColor sectionRed = paletteColors()[5].light;
    const QColor tagGreen = TagTables::tagColorByNumber().value(QStringLiteral("2"));

    struct Case
    {
        bool inherit;
        bool label;
        bool homeRed, projectsRed, projectsGreen;
    };
    const Case cases[] = {
        {false, false, true, false, false},
        {true, false, true, true, false},
        {false, true, true, false, true},
        {true, true, true, false, true},
    };
    for (const bool dark : {false, true}) {
        QApplication::setPalette(dark ? darkPalette() : QPalette());
        for (const Case& test : cases) {
            SCOPED_TRACE(::testing::Message()
                << (dark ? "dark" : "light") << " inherit " << test.inherit << " label " << test.label);
            preferences.setFoldersInheritColor(test.inherit);
            preferences.setShowFolderColor(test.label);
            spinEventLoop(std::chrono::milliseconds(30));
            const QRect home = outline()->visualRect(rowOf(homeNode()));
            const QRect folder = outline()->visualRect(rowOf(projects));
            EXPECT_EQ(pixelsOfHue(outline()->viewport(), home, sectionRed) > 20, test.homeRed);
            EXPECT_EQ(pixelsOfHue(outline()->viewport(), folder, sectionRed) > 20, test.projectsRed);
            EXPECT_EQ(pixelsOfHue(outline()->viewport(), folder, tagGreen) > 20, test.projectsGreen);
        }
    }
    keepShot(*view, QStringLiteral("sidebar-tinted-dark"));
}

INSTANTIATE_TEST_SUITE_P(Directions, SidebarRows,
    ::testing::Values(DirectionCase {Qt::LeftToRight, "ltr"}, DirectionCase {Qt::RightToLeft, "rtl"}),
    [](const auto& info) { return std::string(info.param.name); });

// A fresh account has no Trash folder yet. The Trash row, drawn and found unlistable, is not listed
// again while nothing happens: an idle window neither lists nor draws.
TEST_F(SidebarFixture, theTrashRowOfAnAccountWithoutATrashFolderIsNotRelistedWhileIdle)
{
    TempDir data;
    const QByteArray before = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", encodedFileName(data.path()));
    const auto restore = qScopeGuard([&] { qputenv("XDG_DATA_HOME", before); });
    DirTree::resetShared();
    DirTree::shared().addSectionRoots();
    showSidebar();
    DirItemPtr trash;
    for (const DirItemPtr& root : DirTree::shared().allData)
        if (root->prefix == QLatin1String("trash:"))
            trash = root;
    ASSERT_TRUE(trash);
    ASSERT_FALSE(pathExists(localFilePath(trash->destinationUrl)));
    ASSERT_TRUE(waitUntil([&] { return rowOf(trash).isValid(); }));
    outline()->scrollTo(rowOf(trash));

    struct Counter : QObject
    {
        int paints = 0;
        bool eventFilter(QObject*, QEvent* event) override
        {
            paints += event->type() == QEvent::Paint ? 1 : 0;
            return false;
        }
    } counter;
    outline()->viewport()->installEventFilter(&counter);
    // What showing and scrolling asked for is drawn first, however slow the machine: the sidebar is
    // idle once a third of a second passes without a paint.
    const auto quiet = [&] {
        const int before = counter.paints;
        spinEventLoop(std::chrono::milliseconds(330));
        return counter.paints == before;
    };
    int listings = 0;
    const auto paintsWhileWatched = [&] {
        counter.paints = 0;
        for (int turn = 0; turn < 20; ++turn) {
            spinEventLoop(std::chrono::milliseconds(20));
            listings += trash->isPopulating() ? 1 : 0;
        }
        return counter.paints;
    };
    // Work started before (a theme or a volume answering late on a loaded machine) may still draw
    // once; a sidebar that relists or redraws on its own draws again in the next watch as well.
    ASSERT_TRUE(waitUntil(quiet, std::chrono::seconds(20)));
    int paints = paintsWhileWatched();
    if (paints > 0) {
        ASSERT_TRUE(waitUntil(quiet, std::chrono::seconds(20)));
        paints = paintsWhileWatched();
    }
    outline()->viewport()->removeEventFilter(&counter);
    EXPECT_EQ(paints, 0);
    EXPECT_EQ(listings, 0);
}
