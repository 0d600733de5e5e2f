/*
 * Builds the settings form for the folder tree from toggles, pickers and sliders bound to
 * Preferences, plus two folder rows that show a stored path and can reset it. Controls with one
 * stored value use the bound helpers. The truncation picker stands for two switches and goes
 * through truncationChoice and setTruncationChoice, which must stay the inverse of each other. Two
 * toggles reach beyond Preferences to the shared DirTree: text tags rebuild it, and reordering of
 * Favorites takes the present order from it before refreshing it.
 */
#include "settings/FolderTreeTab.h"

#include "model/dirs/DirTree.h"
#include "model/prefs/Preferences.h"
#include "model/utilities/SharedObjects.h"
#include "platform/FileSystem.h"
#include "settings/SettingsBlocks.h"
#include "settings/SettingsWindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>

namespace {

// Adds the toggles that change what the tree lists. Their stored flag is handled by boundToggle;
// the extra connections here carry the change on to the shared tree.
void addListing(SettingsForm& form, Preferences& preferences)
{
    TitledSection* section = form.addSection(QString());
    ToggleRow* reorder = section->add(boundToggle(settingsText("Allow manual reordering of Favorites"),
        preferences, QStringLiteral("reorderFavorites"), &Preferences::reorderFavorites,
        &Preferences::setReorderFavorites, section));
    reorder->setObjectName(QStringLiteral("reorderFavoritesToggle"));
    // Qt calls slots in the order they were connected, so a toggled handler set up inside
    // boundToggle runs before this one. That lets reorderFavoritesChanged take the flag back after
    // it was stored as on.
    QObject::connect(reorder->box(), &QCheckBox::toggled, reorder,
        [&preferences](bool on) { reorderFavoritesChanged(preferences, on); });
    section->add(
        settingsNote(settingsText("When disabled, Favorites will be ordered alphabetically. When enabled, "
                                  "newly added items will appear at the bottom of the list."),
            section));
    ToggleRow* textTags = section->add(boundToggle(settingsText("Show text tags"), preferences,
        QStringLiteral("showTextTags"), &Preferences::showTextTags, &Preferences::setShowTextTags, section));
    textTags->setObjectName(QStringLiteral("showTextTagsToggle"));
    QObject::connect(
        textTags->box(), &QCheckBox::toggled, textTags, [] { DirTree::shared().rebuildInStoredOrder(); });
    // The data are numbers of days, so a month counts as 30 days and three months as 90, whatever
    // the calendar says.
    QComboBox* recent = boundChoice(
        {{settingsText("Modified last week"), 7}, {settingsText("Modified last two weeks"), 14},
            {settingsText("Modified last month"), 30}, {settingsText("Modified last three months"), 90}},
        preferences, QStringLiteral("recentDays"), &Preferences::recentDays, &Preferences::setRecentDays,
        section);
    recent->setObjectName(QStringLiteral("recentDaysPicker"));
    section->add(labelledRow(settingsText("Recent files:"), recent));
}

// Adds the controls for how the tree's rows look. The truncation picker is the one wired by hand,
// as its three rows are spread over two stored switches.
void addAppearance(SettingsForm& form, Preferences& preferences)
{
    TitledSection* section = form.addSection(settingsText("Appearance"));
    QSlider* gap = boundSlider(-2.0, 6.0, 8, preferences, QStringLiteral("treeGap"), &Preferences::treeGap,
        &Preferences::setTreeGap, section);
    gap->setObjectName(QStringLiteral("treeGapSlider"));
    section->add(spacingSliderRow(settingsText("Item spacing:"), gap, preferences, section));

    section->add(boundToggle(settingsText("Show top-level nodes in **bold**"), preferences,
        QStringLiteral("boldTreeNodes"), &Preferences::boldTreeNodes, &Preferences::setBoldTreeNodes,
        section));

    auto* truncate = new QComboBox(section);
    truncate->setObjectName(QStringLiteral("truncateFoldersPicker"));
    // The data do not follow the row order: 1, 2, 0. The rows may be moved freely as long as both
    // directions go through the data.
    truncate->addItem(settingsText("In the middle"), 1);
    truncate->addItem(settingsText("At the end"), 2);
    truncate->addItem(settingsText("Do not truncate"), 0);
    // Looks the row up by its data, not by position: "Do not truncate" is choice 0 but sits at
    // index 2.
    const auto showTruncation = [truncate, &preferences] {
        const QSignalBlocker quiet(truncate);
        truncate->setCurrentIndex(truncate->findData(truncationChoice(preferences)));
    };
    showTruncation();
    // Either switch can alter the choice, so both keys are followed.
    followSettings(truncate, preferences,
        {QStringLiteral("showTreeHScroll"), QStringLiteral("truncateFoldersAtEnd")}, showTruncation);
    QObject::connect(truncate, &QComboBox::activated, truncate, [truncate, &preferences](int index) {
        setTruncationChoice(preferences, truncate->itemData(index).toInt());
    });
    section->add(labelledRow(settingsText("Truncate folder names:"), truncate));

    section->add(
        boundToggle(settingsText("Show indent guides"), preferences, QStringLiteral("showIndentGuides"),
            &Preferences::showIndentGuides, &Preferences::setShowIndentGuides, section));
    section->add(
        boundToggle(settingsText("Show custom folder icons"), preferences, QStringLiteral("showFolderIcon"),
            &Preferences::showFolderIcon, &Preferences::setShowFolderIcon, section));
    section->add(
        boundToggle(settingsText("Show folder label color"), preferences, QStringLiteral("showFolderColor"),
            &Preferences::showFolderColor, &Preferences::setShowFolderColor, section));
    section->add(boundToggle(settingsText("Folder icons inherit their group color"), preferences,
        QStringLiteral("foldersInheritColor"), &Preferences::foldersInheritColor,
        &Preferences::setFoldersInheritColor, section));
}

// Adds one toggle per section of the tree from a table, then a second group about following the
// current folder. A new section needs a new table row and nothing else here.
void addExpanded(SettingsForm& form, Preferences& preferences)
{
    TitledSection* section = form.addSection(settingsText("Expanded by default"));
    // The title passes through settingsText when the row is built, so the table holds the plain
    // source text. The getter and setter have to belong to the same preference as the key, since
    // nothing checks that they match.
    struct Row
    {
        const char* title;
        const char* symbol;
        const char* key;
        BoolGetter get;
        BoolSetter set;
    };
    // No iCloud Drive here, so no row for its section.
    const Row rows[] = {
        {"Favorites", "star", "expandFavorites", &Preferences::expandFavorites,
            &Preferences::setExpandFavorites},
        {"Home", "house", "expandHome", &Preferences::expandHome, &Preferences::setExpandHome},
        {"Cloud storage", "globe.americas", "expandCS", &Preferences::expandCS, &Preferences::setExpandCS},
        {"Tags", "circlebadge.2", "expandTags", &Preferences::expandTags, &Preferences::setExpandTags},
        {"Star ratings", "star.circle", "expandRatings", &Preferences::expandRatings,
            &Preferences::setExpandRatings},
        {"Saved searches", "magnifyingglass", "expandSearches", &Preferences::expandSearches,
            &Preferences::setExpandSearches},
    };
    for (const Row& row : rows) {
        ToggleRow* toggle = boundToggle(
            settingsText(row.title), preferences, QString::fromLatin1(row.key), row.get, row.set, section);
        // The object name is derived from the key, so expandHome gives expandHomeToggle; renaming
        // a key renames the widget too.
        toggle->setObjectName(QString::fromLatin1(row.key) + QStringLiteral("Toggle"));
        toggle->setSymbol(QString::fromLatin1(row.symbol));
        section->add(toggle);
    }

    TitledSection* following = form.addSection(QString());
    following->add(boundToggle(settingsText("Auto-scroll to current folder"), preferences,
        QStringLiteral("autoScrollTree"), &Preferences::autoScrollTree, &Preferences::setAutoScrollTree,
        following));
    following->add(boundToggle(settingsText("Auto-expand tree to current folder"), preferences,
        QStringLiteral("autoExpandTree"), &Preferences::autoExpandTree, &Preferences::setAutoExpandTree,
        following));
    following->add(boundToggle(settingsText("Share tree expansion state across all tabs of the same window"),
        preferences, QStringLiteral("shareTreeState"), &Preferences::shareTreeState,
        &Preferences::setShareTreeState, following));
}

// Adds the rows for the default and the Home folder. One refresh writes both, because the name
// shown for the default folder may fall back on Home.
void addFolders(SettingsForm& form, Preferences& preferences)
{
    TitledSection* defaults = form.addSection(settingsText("Default folder"));
    auto* defaultRow = new QWidget(defaults);
    auto* defaultLayout = new QHBoxLayout(defaultRow);
    defaultLayout->setContentsMargins(0, 0, 0, 0);
    auto* defaultName = new QLabel(defaultRow);
    defaultName->setObjectName(QStringLiteral("defaultFolderName"));
    // A folder name may hold characters that look like markup. Without plain text the label would
    // guess the format and could render a name such as <b>x</b> as bold text.
    defaultName->setTextFormat(Qt::PlainText);
    auto* resetDefault = new QPushButton(settingsText("Reset to Home"), defaultRow);
    resetDefault->setObjectName(QStringLiteral("resetDefaultFolderButton"));
    // The stretch gives the name the spare width and keeps the button at the end of the row.
    defaultLayout->addWidget(defaultName, 1);
    defaultLayout->addWidget(resetDefault);
    defaults->add(defaultRow);
    defaults->add(
        settingsNote(settingsText("To choose another default folder, right-click on a folder in the Folder "
                                  "Tree and select “Make Default Folder”."),
            defaults));

    TitledSection* home = form.addSection(settingsText("Home folder"));
    auto* homeRow = new QWidget(home);
    auto* homeLayout = new QHBoxLayout(homeRow);
    homeLayout->setContentsMargins(0, 0, 0, 0);
    auto* homeName = new QLabel(homeRow);
    homeName->setObjectName(QStringLiteral("homeFolderName"));
    // Shows a path, so the same rule about markup applies as for the default folder's name.
    homeName->setTextFormat(Qt::PlainText);
    auto* resetHome = new QPushButton(settingsText("Reset"), homeRow);
    resetHome->setObjectName(QStringLiteral("resetHomeFolderButton"));
    homeLayout->addWidget(homeName, 1);
    homeLayout->addWidget(resetHome);
    home->add(homeRow);
    home->add(settingsNote(
        settingsText("To change the Home folder, right-click on a folder in the Folder Tree, hold "
                     "Alt and select “Make Home Folder”. Requires relaunch."),
        home));
    QLabel* relaunch = home->add(settingsNote(settingsText("Relaunch Arvenzo to take effect."), home));
    relaunch->setObjectName(QStringLiteral("relaunchNote"));
    // Works on a copy of the palette, so the red reaches this label and not the other notes.
    QPalette red = relaunch->palette();
    red.setColor(QPalette::WindowText, QColor(0xd7, 0x26, 0x26));
    relaunch->setPalette(red);
    // A label draws its text with the colour of its foreground role. Setting the role to
    // WindowText makes sure the red set above is the colour in use, whatever role the note had
    // before.
    relaunch->setForegroundRole(QPalette::WindowText);

    const auto show = [&preferences, defaultName, resetDefault, homeName, resetHome, relaunch] {
        const QString defaultPath = preferences.defaultPath();
        // The default folder, else the Home folder (or the system drive when Home is not listed).
        defaultName->setText(!defaultPath.isEmpty() ? QDir(defaultPath).dirName()
                : preferences.showHome()            ? settingsText("Home")
                                                    : settingsText("System drive"));
        // The label shows just the last part of the path, projects for /srv/projects, so the
        // tooltip carries the whole of it. An empty path leaves no tooltip.
        defaultName->setToolTip(defaultPath);
        // An empty path means that no folder was chosen, so there is nothing to reset.
        resetDefault->setEnabled(!defaultPath.isEmpty());
        const QString homePath = preferences.homePath();
        homeName->setText(homePath.isEmpty() ? settingsText("~") : homePath);
        resetHome->setEnabled(!homePath.isEmpty());
        // The note compares with oldHomePath and not with the last value, so it goes away again
        // when the choice is undone. If oldHomePath is empty, choosing /data/me shows the note and
        // Reset hides it.
        relaunch->setVisible(homePath != preferences.oldHomePath);
    };
    show();
    // One follower covers both sections. showHome is among the keys because the fallback name is
    // Home or the system drive depending on it.
    followSettings(defaultRow, preferences,
        {QStringLiteral("defaultPath"), QStringLiteral("homePath"), QStringLiteral("showHome")}, show);
    // Writes the preference and leaves the label and button alone; the refresh that follows the
    // key brings them up to date.
    QObject::connect(resetDefault, &QPushButton::clicked, resetDefault,
        [&preferences] { preferences.setDefaultPath(QString()); });
    QObject::connect(
        resetHome, &QPushButton::clicked, resetHome, [&preferences] { preferences.setHomePath(QString()); });
}

} // namespace

// Reads two switches as one choice. Horizontal scrolling wins: when it is on the answer is 0, even
// if truncateFoldersAtEnd is set too.
int truncationChoice(const Preferences& preferences)
{
    if (preferences.showTreeHScroll())
        return 0;
    return preferences.truncateFoldersAtEnd() ? 2 : 1;
}

// Writes both switches for each choice: 0 stores true and true, 1 false and false, 2 false and
// true, which truncationChoice reads back as the same number. The two writes are separate, so
// going from 0 to 1 passes through false and true, which reads as 2, before it settles.
void setTruncationChoice(Preferences& preferences, int choice)
{
    preferences.setShowTreeHScroll(choice == 0);
    preferences.setTruncateFoldersAtEnd(choice != 1);
}

// Keeps the stored order in step with the switch: on takes a snapshot of the present Favorites,
// off drops it.
void reorderFavoritesChanged(Preferences& preferences, bool on)
{
    const std::optional<QUrl> folder = workingFolders().favoritesFolderURL();
    // Without a Favorites folder there is nothing to order, so the switch goes back to off. The
    // return leaves the stored order untouched and skips the refresh.
    if (on && !folder) {
        preferences.setReorderFavorites(false);
        return;
    }
    if (on) {
        QList<QUrl> order;
        DirTree& tree = DirTree::shared();
        // The folder is known to be set here, as the case without one has returned above. The
        // section is looked up by its local path, and its first match supplies the order.
        const DirItemList found = tree.matchRootSections(tree.allData, localFilePath(*folder));
        // The section may be absent, or its children may not be there. The order then stays an
        // empty list, which is still stored and is not the same as no order.
        if (!found.empty() && found.front()->children) {
            // Takes the children in the order the tree holds them, so the first manual order
            // starts from that sequence.
            for (const DirItemPtr& child : *found.front()->children)
                order.append(child->originalUrl);
        }
        preferences.setFavoritesOrder(order);
    } else {
        // Storing no value, and not an empty list, is what marks that there is no manual order.
        preferences.setFavoritesOrder(std::nullopt);
    }
    // Comes after the order is stored, so the refresh works with the new value in both cases.
    DirTree::shared().refreshFavorites();
}

QWidget* makeFolderTreeTab(SettingsWindow& window)
{
    auto* form = new SettingsForm(&window);
    Preferences& preferences = window.preferences();
    // The sections are added in the order of these calls, and finish follows the last of them.
    addListing(*form, preferences);
    addAppearance(*form, preferences);
    addExpanded(*form, preferences);
    addFolders(*form, preferences);
    form->finish();
    return form;
}
