/*
 * Exercises the editing of the context menu's order, from the stored preference through
 * MenuOrderEdits and the settings tab to the menu that is built. An editor reads the preference
 * when it is constructed and on reload(), holds its own completed list of rows, and writes back at
 * once on row edits but only on save() after a drag. The tests therefore set the preference first,
 * then build or reload the editor, and compare its rows with what is stored. Entry ids are looked
 * up in the registry's table, so the tests do not depend on particular commands.
 */
#include "settings/MenuOrderEdits.h"

#include "SettingsFixture.h"
#include "model/prefs/Preferences.h"
#include "platform/UserDefaults.h"
#include "settings/ContextMenuTab.h"
#include "settings/SettingsWindow.h"
#include "views/menus/ContextMenuBuilder.h"
#include "views/menus/MenuRegistry.h"
#include "views/menus/ValidatingMenu.h"

#include <QCheckBox>
#include <QJsonObject>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

// Leaves the other fields, such as imageVisible, at their defaults, so that whole items can be
// compared with ==.
MenuOrderItem item(const QString& id, bool hidden = false, bool alternate = false)
{
    MenuOrderItem row;
    row.id = id;
    row.hidden = hidden;
    row.alternate = alternate;
    return row;
}

// Keeps order and repeats, which the checks for duplicate ids depend on.
QStringList idsOf(const QList<MenuOrderItem>& rows)
{
    QStringList ids;
    for (const MenuOrderItem& row : rows)
        ids.append(row.id);
    return ids;
}

// Four top-level commands that follow each other in the registry's table, so that completing an order
// puts nothing between them.
QStringList fourCommands()
{
    const QList<MenuEntry>& table = menuEntryTable();
    // Slides a window of four over the table; the last start is size - 4, and a shorter table
    // skips the loop. The tests index up to c[3], so the registry must hold at least one such run.
    for (qsizetype i = 0; i + 4 <= table.size(); ++i) {
        bool fits = true;
        for (qsizetype k = i; k < i + 4; ++k) {
            const MenuEntry& entry = table.at(k);
            // Entries that may never be alternates are passed over, because the tests turn c[1]
            // and c[2] into alternates and expect only their position to decide.
            fits = fits && entry.kind == MenuEntryKind::command && entry.parent.isEmpty()
                && entry.canBeAlternate;
        }
        if (fits)
            return {table.at(i).id, table.at(i + 1).id, table.at(i + 2).id, table.at(i + 3).id};
    }
    return {};
}

QString registrySeparator()
{
    for (const MenuEntry& entry : menuEntryTable()) {
        if (entry.kind == MenuEntryKind::separator && entry.parent.isEmpty())
            return entry.id;
    }
    return {};
}

// Relies on a group's children following it directly in the table, hence the look at i + 1 and the
// loop's end one entry early. The pointer leads into the table's own storage, so it holds only
// while the table lives and is unchanged.
const MenuEntry* firstGroupWithChildren()
{
    const QList<MenuEntry>& table = menuEntryTable();
    for (qsizetype i = 0; i + 1 < table.size(); ++i) {
        if (table.at(i).kind == MenuEntryKind::group && table.at(i + 1).parent == table.at(i).id)
            return &table.at(i);
    }
    return nullptr;
}

} // namespace

// Where a row may become the Alt alternate of the row above, for orders as they were stored.
TEST(MenuOrderEdits, whereARowMayBeAnAlternate)
{
    const QStringList c = fourCommands();
    ASSERT_EQ(c.size(), 4);
    const QString sep = registrySeparator();
    // Has the form of the ids addSeparator() makes, but is not in the registry.
    const QString user = QStringLiteral("sep.custom.ABCDEF12");
    const MenuEntry* group = firstGroupWithChildren();
    ASSERT_TRUE(group);
    struct Row
    {
        const char* what;
        QList<MenuOrderItem> stored;
        QString id;
        bool expected;
    };
    // The row directly above decides: it must be a shown command that is not itself an alternate.
    // A row that already carries a shown alternate cannot become one, so c[1] is refused while
    // c[2] is its alternate and allowed once c[2] is hidden. A row that is already an alternate is
    // judged by the row above alone, which is why the badly stored pair still gives true for c[1].
    // An unknown id is dropped before this is judged, leaving c[1] right below c[0].
    const Row rows[] = {
        {"below a shown command", {item(c[0]), item(c[1])}, c[1], true},
        {"below a registry separator", {item(c[0]), item(sep), item(c[1])}, c[1], false},
        {"below a user separator", {item(c[0]), item(user), item(c[1])}, c[1], false},
        {"below a hidden row", {item(c[0], true), item(c[1])}, c[1], false},
        {"below an alternate", {item(c[0]), item(c[1], false, true), item(c[2])}, c[2], false},
        {"above a shown alternate", {item(c[0]), item(c[1]), item(c[2], false, true)}, c[1], false},
        {"the shown alternate itself", {item(c[0]), item(c[1]), item(c[2], false, true)}, c[2], true},
        {"above a hidden alternate", {item(c[0]), item(c[1]), item(c[2], true, true)}, c[1], true},
        {"an alternate above an alternate (stored badly)",
            {item(c[0]), item(c[1], false, true), item(c[2], false, true)}, c[1], true},
        {"below an unknown id, which is left out", {item(c[0]), item(QStringLiteral("gone.v9")), item(c[1])},
            c[1], true},
        {"a group", {}, group->id, false},
        {"a registry separator", {item(c[0]), item(sep)}, sep, false},
        {"an id not in the list", {}, QStringLiteral("gone.v9"), false},
    };
    for (const Row& row : rows) {
        // A new store for each row keeps one order from reaching the next case.
        TestSettings settings;
        settings.prefs.setContextMenuOrder(row.stored);
        MenuOrderEdits edits(settings.prefs);
        EXPECT_EQ(edits.canBeAlternate(row.id), row.expected) << row.what;
    }

    TestSettings settings;
    MenuOrderEdits edits(settings.prefs);
    // With no row above it, there is nothing the first row could be an alternate of.
    EXPECT_FALSE(edits.canBeAlternate(edits.rows().first().id)) << "the first row";
}

// Stored orders that are damaged still give every registry entry exactly once; what this build cannot
// place is kept behind the rows through every edit and never shown.
TEST(MenuOrderEdits, badStoredOrdersFallBackAndUnknownItemsSurviveEdits)
{
    const QStringList c = fourCommands();
    const QStringList registry = idsOf(completeMenuOrder({}));
    MenuOrderItem undecoded;
    // Stands for a stored entry whose id is a number instead of a string. The raw JSON is carried
    // along, so that it can be written back as it was.
    undecoded.undecoded = QJsonObject {{QStringLiteral("id"), 7}};
    struct Row
    {
        const char* what;
        QList<MenuOrderItem> stored;
        QStringList userSeparators;
        // What must still follow the rows in the preference after the edits, in its stored order.
        QList<MenuOrderItem> kept;
    };
    // A repeated known id is no unknown item: the second c[1] is neither shown nor kept. User
    // separators are not in the registry either, yet they are recognised and shown as rows.
    const Row rows[] = {
        {"empty", {}, {}, {}},
        {"unknown ids", {item(QStringLiteral("gone.v9")), item(c[1]), item(QStringLiteral("other"), true)},
            {}, {item(QStringLiteral("gone.v9")), item(QStringLiteral("other"), true)}},
        {"repeated ids", {item(c[1]), item(c[0]), item(c[1], true)}, {}, {}},
        {"separators only",
            {item(QStringLiteral("sep.custom.00000001")), item(QStringLiteral("sep.custom.00000002"))},
            {QStringLiteral("sep.custom.00000001"), QStringLiteral("sep.custom.00000002")}, {}},
        {"an entry that does not decode", {undecoded, item(c[2])}, {}, {undecoded}},
    };
    for (const Row& row : rows) {
        TestSettings settings;
        settings.prefs.setContextMenuOrder(row.stored);
        MenuOrderEdits edits(settings.prefs);
        QStringList shown = idsOf(edits.rows());
        // Unknown and undecoded items add nothing to this count; only the user's separators come
        // on top of the registry.
        EXPECT_EQ(shown.size(), registry.size() + row.userSeparators.size()) << row.what;
        // The set drops repeats, so equal sizes mean that no id occurs twice.
        EXPECT_EQ(QSet<QString>(shown.begin(), shown.end()).size(), shown.size())
            << row.what << " shows an id twice";
        for (const QString& id : registry)
            EXPECT_TRUE(shown.contains(id)) << row.what << ": " << id.toStdString();
        for (const QString& id : row.userSeparators)
            EXPECT_TRUE(shown.contains(id)) << row.what;

        // Two different edits, each of which writes the whole list, so the kept items must survive
        // both. No stored order above names c[3]; it is a row that completing the order has put
        // in.
        edits.setHidden(c[3], true);
        edits.addSeparator();
        const QList<MenuOrderItem> stored = settings.prefs.contextMenuOrder();
        // The stored list is the rows first, then the kept items. In the "unknown ids" case that
        // is registry.size() + 1 rows, counting the new separator, followed by "gone.v9" and
        // "other".
        EXPECT_EQ(stored.mid(edits.rows().size()), row.kept) << row.what;
        EXPECT_EQ(stored.mid(0, edits.rows().size()), edits.rows()) << row.what;
        // Read back by a new editor (the next time the tab shows): the same rows.
        EXPECT_EQ(MenuOrderEdits(settings.prefs).rows(), edits.rows()) << row.what;
    }
}

TEST(MenuOrderEdits, rowEditsStoreAtOnce)
{
    const QStringList c = fourCommands();
    TestSettings settings;
    settings.prefs.setContextMenuOrder({item(c[0]), item(c[1], false, true)});
    MenuOrderEdits edits(settings.prefs);

    // A hidden entry keeps no alternate, and showing it again does not bring one back.
    edits.setHidden(c[0], true);
    // Hiding c[0] clears the flag on the row below it, so c[1] becomes an ordinary row instead of
    // an alternate of something not shown.
    EXPECT_FALSE(edits.rows().at(edits.indexOf(c[1])).alternate);
    edits.setHidden(c[0], false);
    EXPECT_FALSE(edits.rows().at(edits.indexOf(c[1])).alternate);
    EXPECT_EQ(settings.prefs.contextMenuOrder().mid(0, edits.rows().size()), edits.rows());

    // Making a row an alternate where the rule forbids it is refused; an alternate can always be undone.
    settings.prefs.setContextMenuOrder({item(c[0], true), item(c[1])});
    // The preference was written behind the editor's back; without this it would go on with its
    // old rows and store them at the next edit.
    edits.reload();
    edits.setAlternate(c[1], true);
    EXPECT_FALSE(edits.rows().at(edits.indexOf(c[1])).alternate);
    settings.prefs.setContextMenuOrder({item(c[0], true), item(c[1], false, true)});
    edits.reload();
    edits.setAlternate(c[1], false);
    // An index into the rows also fits the stored list, because the rows are stored first and the
    // kept items after them.
    EXPECT_FALSE(settings.prefs.contextMenuOrder().at(edits.indexOf(c[1])).alternate);

    // The stored value is an optional, so an explicit false must come back as a value and not as
    // "not set".
    edits.setImageVisible(c[2], false);
    EXPECT_EQ(
        settings.prefs.contextMenuOrder().at(edits.indexOf(c[2])).imageVisible, std::optional<bool>(false));

    // User separators: new ids at the end, removed with every row of their id.
    const QString first = edits.addSeparator();
    const QString second = edits.addSeparator();
    const QRegularExpression form(QStringLiteral("^sep\\.custom\\.[0-9A-F]{8}$"));
    EXPECT_TRUE(form.match(first).hasMatch()) << first.toStdString();
    EXPECT_TRUE(form.match(second).hasMatch()) << second.toStdString();
    EXPECT_NE(first, second);
    // Both new separators are the last two rows, in the order they were added.
    EXPECT_EQ(idsOf(edits.rows()).mid(edits.rows().size() - 2), (QStringList {first, second}));
    edits.removeSeparator(first);
    EXPECT_EQ(edits.indexOf(first), -1);
    EXPECT_EQ(idsOf(settings.prefs.contextMenuOrder()).count(first), 0);

    // An id that is not listed changes nothing and stores nothing.
    TestSettings untouched;
    MenuOrderEdits fresh(untouched.prefs);
    fresh.setHidden(QStringLiteral("gone.v9"), true);
    fresh.setAlternate(QStringLiteral("gone.v9"), false);
    fresh.setImageVisible(QStringLiteral("gone.v9"), true);
    // An invalid value means that the key was never written, which a list equal to the defaults
    // would not prove.
    EXPECT_FALSE(untouched.defaults.object(QStringLiteral("contextMenuOrder")).isValid());

    edits.restoreDefaults();
    // The defaults are stored as an empty list, not as a copy of the current order, and the rows
    // are completed from the registry again.
    EXPECT_TRUE(settings.prefs.contextMenuOrder().isEmpty());
    EXPECT_EQ(edits.rows(), completeMenuOrder({}));
}

// Dragging moves a row, or a group with its children, within one menu level.
TEST(MenuOrderEdits, dragsMoveBlocksWithinOneLevel)
{
    const QStringList c = fourCommands();
    const MenuEntry* group = firstGroupWithChildren();
    ASSERT_TRUE(group);
    TestSettings settings;
    MenuOrderEdits edits(settings.prefs);
    const QList<MenuOrderItem> before = edits.rows();
    const qsizetype groupAt = edits.indexOf(group->id);
    // The size of a block counts the group itself and its children; more than 1 guarantees that
    // the row at groupAt + 1 is a child.
    const int size = edits.blockSize(groupAt);
    ASSERT_GT(size, 1);
    const QString child = edits.rows().at(groupAt + 1).id;
    const QString afterGroup = edits.rows().at(groupAt + size).id;
    // The target must be a top-level row like the group, or the drag further down would be refused
    // for crossing levels.
    ASSERT_TRUE(menuEntry(afterGroup) && menuEntry(afterGroup)->parent.isEmpty());

    struct Row
    {
        const char* what;
        QString dragged;
        QString target;
        bool moves;
    };
    // Each of these must be refused and leave the rows untouched. An empty id stands for a drag
    // that did not start on a row.
    const Row still[] = {
        {"onto itself", c[1], c[1], false},
        {"a child onto a top-level row", child, c[0], false},
        {"a top-level row onto a child", c[0], child, false},
        {"a group onto its own child", group->id, child, false},
        {"text from elsewhere", QString(), c[0], false},
    };
    for (const Row& row : still) {
        EXPECT_EQ(edits.dragEntered(row.dragged, row.target), row.moves) << row.what;
        EXPECT_EQ(edits.rows(), before) << row.what;
    }

    // Down onto the row below the group's last child: the whole group lands after it.
    ASSERT_TRUE(edits.dragEntered(group->id, afterGroup));
    const qsizetype movedTo = edits.indexOf(group->id);
    // The target moves up into the group's old place and the group follows it. With the group at
    // 10 and a block of 3, the target goes from 13 to 10 and the block from 10-12 to 11-13.
    EXPECT_EQ(edits.indexOf(afterGroup), groupAt);
    EXPECT_EQ(movedTo, groupAt + 1);
    EXPECT_EQ(edits.rows().mid(movedTo, size), before.mid(groupAt, size));
    // Moves while hovering are not stored; a drop stores them.
    EXPECT_FALSE(settings.defaults.object(QStringLiteral("contextMenuOrder")).isValid());
    edits.save();
    EXPECT_EQ(settings.prefs.contextMenuOrder(), edits.rows());

    // Up onto a row: the dragged row lands before it.
    ASSERT_TRUE(edits.dragEntered(c[2], c[0]));
    // Moving up differs from moving down: a run of c[0], c[1], c[2] becomes c[2], c[0], c[1].
    EXPECT_EQ(edits.indexOf(c[2]) + 1, edits.indexOf(c[0]));
}

// The tab: a row switched off is left out of the context menu built from the stored order; a drag
// that ends without a drop leaves no row marked as dragged and stores nothing.
TEST(ContextMenuTab, aSwitchedOffEntryLeavesTheMenuAndAnAbandonedDragIsCleared)
{
    TestSettings settings;
    SettingsWindow window(settings.prefs);
    window.selectTab(5);
    auto* tab = qobject_cast<ContextMenuTab*>(window.page(5));
    // The cast gives null if page 5 is another kind of page, so a changed tab number ends the test
    // here.
    ASSERT_TRUE(tab);

    // Describes one selected directory in the table; the flags have to agree with each other, as
    // the builder gets nothing else about the selection.
    MenuContext context;
    context.surface = Surface::table;
    context.count = 1;
    context.hasDirectories = context.hasDirectoriesOrDirLinks = context.allAreDirectories = true;
    context.anyNotSymlink = context.singleResolvesToDirectory = true;
    // Reads the preference anew and builds a new menu on each call, so the result follows every
    // stored edit.
    const auto shown = [&] {
        std::unique_ptr<ValidatingMenu> menu(
            makeContextMenu(context, completeMenuOrder(settings.prefs.contextMenuOrder())));
        return menu ? shownMenuIds(*menu) : QStringList();
    };
    const QStringList before = shown();
    QString id;
    for (const QString& candidate : before) {
        // Skips "-" and any id without a row in the tab, since the steps below click that row's
        // switch.
        if (candidate != QLatin1String("-") && tab->rowView(candidate)) {
            id = candidate;
            break;
        }
    }
    ASSERT_FALSE(id.isEmpty());
    tab->rowView(id)->visibleToggle()->click();
    EXPECT_TRUE(settings.prefs.contextMenuOrder().at(tab->edits().indexOf(id)).hidden);
    EXPECT_FALSE(shown().contains(id));
    // The row is asked for again, so the test does not depend on the widget outliving the first
    // click.
    tab->rowView(id)->visibleToggle()->click();
    EXPECT_EQ(shown(), before);

    const QList<MenuOrderItem> stored = settings.prefs.contextMenuOrder();
    const QString first = tab->edits().rows().at(1).id;
    const QString second = tab->edits().rows().at(2).id;
    // Row 2 is dragged up onto row 1 and so lands before it, at index 1. Checking that index first
    // shows that the rows really moved; otherwise the unchanged preference at the end would prove
    // nothing. Both rows must be on one menu level for the move to be accepted.
    tab->dragStarted(second);
    tab->dragEnteredRow(first);
    EXPECT_EQ(tab->edits().indexOf(second), 1);
    tab->dragEnded();
    EXPECT_TRUE(tab->draggedId().isEmpty());
    EXPECT_EQ(settings.prefs.contextMenuOrder(), stored);
}
