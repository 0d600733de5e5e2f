#include "settings/SidebarTab.h"

#include "SettingsFixture.h"
#include "settings/SettingsWindow.h"
#include "sheets/ColorPalettes.h"

#include <QCheckBox>
#include <QLabel>

#include <gtest/gtest.h>

namespace {

constexpr int sidebarTabNumber = 3;

SidebarTab* sidebarTab(SettingsWindow& window)
{
    window.selectTab(sidebarTabNumber);
    return qobject_cast<SidebarTab*>(window.page(sidebarTabNumber));
}

QStringList ids(const QList<TreeOrderItem2>& order)
{
    QStringList list;
    for (const TreeOrderItem2& entry : order)
        list << entry.id;
    return list;
}

} // namespace

// With nothing stored the tab lists the sections in the default order with their names and switches;
// the iCloud Drive section, which never has a folder here, has no row.
TEST(SidebarTab, theDefaultOrderShowsEverySectionButICloud)
{
    TestSettings settings;
    SettingsWindow window(settings.prefs);
    SidebarTab* tab = sidebarTab(window);
    ASSERT_TRUE(tab);
    EXPECT_EQ(ids(tab->rows()),
        QStringList({"favorites", "home", "hd", "ed", "nd", "remote", "cs", "idevice", "recent", "tags",
            "ratings", "searches", "trash"}));
    SidebarRowView* favorites = tab->rowView(QStringLiteral("favorites"));
    ASSERT_TRUE(favorites);
    EXPECT_EQ(favorites->colorPalette()->colorIndex(), 7);
    EXPECT_EQ(favorites->toggle()->label()->text(), QStringLiteral("Favorites"));
    // The names shown are the sections' own, not the stored labels.
    EXPECT_EQ(
        tab->rowView(QStringLiteral("recent"))->toggle()->label()->text(), QStringLiteral("Recent files"));
    EXPECT_TRUE(tab->rowView(QStringLiteral("tags"))->toggle()->isChecked());
    EXPECT_FALSE(tab->rowView(QStringLiteral("ratings"))->toggle()->isChecked());
    // Saved searches are found again without a trip to the settings.
    EXPECT_TRUE(tab->rowView(QStringLiteral("searches"))->toggle()->isChecked());
    EXPECT_FALSE(tab->rowView(QStringLiteral("icloud")));
}

// A dragged row takes the place of each row it enters, and each step is stored at once; a drag that
// ends off the rows leaves no row marked as dragged.
TEST(SidebarTab, draggingARowStoresEachStep)
{
    TestSettings settings;
    SettingsWindow window(settings.prefs);
    SidebarTab* tab = sidebarTab(window);
    ASSERT_TRUE(tab);
    tab->dragStarted(QStringLiteral("favorites"));
    EXPECT_TRUE(tab->rowView(QStringLiteral("favorites"))->isDragged());
    tab->dragEnteredRow(QStringLiteral("hd"));
    EXPECT_EQ(ids(tab->rows()).mid(0, 4), QStringList({"home", "hd", "favorites", "ed"}));
    EXPECT_EQ(ids(settings.prefs.treeOrder()).mid(0, 4), QStringList({"home", "hd", "favorites", "ed"}));
    tab->dragEnteredRow(QStringLiteral("home"));
    EXPECT_EQ(ids(settings.prefs.treeOrder()).mid(0, 3), QStringList({"favorites", "home", "hd"}));
    // Over itself: nothing moves.
    tab->dragEnteredRow(QStringLiteral("favorites"));
    EXPECT_EQ(ids(settings.prefs.treeOrder()).mid(0, 3), QStringList({"favorites", "home", "hd"}));
    tab->dragEnteredRow(QStringLiteral("trash"));
    tab->dragEnded();
    EXPECT_TRUE(tab->draggedId().isEmpty());
    EXPECT_FALSE(tab->rowView(QStringLiteral("favorites"))->isDragged());
    EXPECT_EQ(ids(settings.prefs.treeOrder()).mid(11), QStringList({"trash", "favorites", "icloud"}));

    // A text dragged in from elsewhere moves nothing.
    const QList<TreeOrderItem2> before = settings.prefs.treeOrder();
    tab->dragEnteredRow(QStringLiteral("home"));
    EXPECT_EQ(settings.prefs.treeOrder(), before);
}

// Entries the tab does not list (an id of another version, iCloud Drive) stay in the stored order,
// sections the stored order lacks are listed at its end, and a colour outside the palette shows none.
TEST(SidebarTab, unknownEntriesStayAndMissingSectionsAreListed)
{
    TestSettings settings;
    const TreeOrderItem2 strange {
        QStringLiteral("later"), QStringLiteral("Later"), QStringLiteral("star"), true, 3};
    settings.prefs.setTreeOrder({
        {QStringLiteral("trash"), QStringLiteral("Trash"), QStringLiteral("trash"), false, 5},
        strange,
        {QStringLiteral("home"), QStringLiteral("Home"), QStringLiteral("house"), false, 0},
        {QStringLiteral("home"), QStringLiteral("Home"), QStringLiteral("house"), false, 0},
        {QStringLiteral("tags"), QStringLiteral("Tags"), QStringLiteral("circlebadge.2"), false, 40},
    });
    SettingsWindow window(settings.prefs);
    SidebarTab* tab = sidebarTab(window);
    ASSERT_TRUE(tab);
    EXPECT_EQ(ids(tab->rows()).mid(0, 4), QStringList({"trash", "home", "tags", "favorites"}));
    EXPECT_EQ(tab->rows().size(), 13);
    EXPECT_EQ(tab->rowView(QStringLiteral("trash"))->colorPalette()->colorIndex(), 5);
    // A colour outside the palette reads as none.
    EXPECT_EQ(tab->rowView(QStringLiteral("tags"))->colorPalette()->colorIndex(), 0);
    tab->dragStarted(QStringLiteral("home"));
    tab->dragEnteredRow(QStringLiteral("trash"));
    tab->droppedOnRow();
    const QList<TreeOrderItem2> stored = settings.prefs.treeOrder();
    EXPECT_EQ(ids(stored).mid(0, 4), QStringList({"home", "trash", "tags", "favorites"}));
    EXPECT_TRUE(stored.contains(strange));
    EXPECT_EQ(stored.size(), 14);
}

// Home and Hard drives are never both hidden: switching one off while the other is off switches the
// other on.
TEST(SidebarTab, homeAndHardDrivesAreNeverBothHidden)
{
    struct Row
    {
        const char* switchedOff;
        const char* otherId;
    };
    for (const Row& row : {Row {"hd", "home"}, Row {"home", "hd"}}) {
        TestSettings settings;
        SettingsWindow window(settings.prefs);
        SidebarTab* tab = sidebarTab(window);
        ASSERT_TRUE(tab);
        QCheckBox* other = tab->rowView(QString::fromLatin1(row.otherId))->toggle()->box();
        QCheckBox* box = tab->rowView(QString::fromLatin1(row.switchedOff))->toggle()->box();
        other->click();
        EXPECT_FALSE(other->isChecked()) << row.switchedOff;
        box->click();
        EXPECT_FALSE(box->isChecked()) << row.switchedOff;
        EXPECT_TRUE(other->isChecked()) << row.switchedOff;
        EXPECT_TRUE(settings.prefs.showHome() || settings.prefs.showHD()) << row.switchedOff;
    }
}

// A colour chosen in a row is stored at once in that section's entry, and a later drag keeps it.
TEST(SidebarTab, aChosenColourIsStoredAndKeptByADrag)
{
    TestSettings settings;
    SettingsWindow window(settings.prefs);
    SidebarTab* tab = sidebarTab(window);
    ASSERT_TRUE(tab);
    emit tab->rowView(QStringLiteral("tags"))->colorPalette()->colorIndexChanged(12);
    const auto colorOf = [&](const QString& id) {
        for (const TreeOrderItem2& entry : settings.prefs.treeOrder()) {
            if (entry.id == id)
                return entry.colorIndex;
        }
        return qint64(-1);
    };
    EXPECT_EQ(colorOf(QStringLiteral("tags")), 12);
    EXPECT_EQ(colorOf(QStringLiteral("favorites")), 7);
    tab->dragStarted(QStringLiteral("tags"));
    tab->dragEnteredRow(QStringLiteral("favorites"));
    tab->droppedOnRow();
    EXPECT_EQ(settings.prefs.treeOrder().front().id, QStringLiteral("tags"));
    EXPECT_EQ(colorOf(QStringLiteral("tags")), 12);
    EXPECT_EQ(tab->rowView(QStringLiteral("tags"))->colorPalette()->colorIndex(), 12);
}
