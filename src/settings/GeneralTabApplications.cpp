/*
 * Adds the last sections of the General page: the terminal app, remembered view options, updates,
 * quitting and settings sync. The terminal and sync sections each have a show lambda that redraws
 * the whole row from the preferences; it runs once when the row is built and again whenever a
 * followed key changes. Their choose buttons therefore only store a path and leave the redraw to
 * that path. The sync toggle is the exception among the switches: it is not bound to its setting
 * but goes through the cloud store, then shows what was really stored.
 */
#include "settings/GeneralTabApplications.h"

#include "model/dirs/SystemHelpers.h"
#include "model/prefs/Preferences.h"
#include "model/prefs/PreferencesSync.h"
#include "model/prefs/States.h"
#include "model/utilities/ModalDepth.h"
#include "platform/CloudKeyValueStore.h"
#include "platform/FileSystem.h"
#include "platform/ThemeIcons.h"
#include "platform/UpdateCheck.h"
#include "platform/Workspace.h"
#include "settings/CloudSyncSwitch.h"
#include "settings/SettingsBlocks.h"
#include "settings/SettingsWindow.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStandardPaths>

namespace {

// Decides by the name alone, with case counting, and does not open the file. Everything else here
// treats a path as either a desktop entry or a plain program on the strength of this test, and an
// empty path counts as a program.
bool isDesktopEntry(const QString& path)
{
    return path.endsWith(QLatin1String(".desktop"));
}

// An entry's icon may be an absolute path, which is loaded as a file, or a theme name, which is
// looked up with the general terminal icon as second choice. Programs, and entries that name no
// icon, get the symbol's icon at the end.
QIcon terminalIcon(const QString& path)
{
    if (isDesktopEntry(path)) {
        const QString icon = Workspace::applicationIconName(localFileURL(path));
        if (icon.startsWith(u'/'))
            return QIcon(icon);
        if (!icon.isEmpty())
            return ThemeIcons::icon({icon, QStringLiteral("utilities-terminal")});
    }
    return ThemeIcons::icon(ThemeIcons::namesForSymbol(QStringLiteral("terminal")));
}

// Re-applies the remembered options of the window the user works in (the settings window itself is
// the active one meanwhile), so a change shows there at once.
void refreshWorkingWindow()
{
    // The window that has the focus comes first, else the last one that had it. With neither there
    // is nothing to refresh, and the options are read when they are next applied.
    States* states = keyWindowStates() ? keyWindowStates().data() : lastKeyWindowStates().data();
    if (states)
        states->refreshAppliedOptions();
}

// Builds the row with the terminal's icon, name and two buttons, and a warning below it. The
// buttons only write terminalAppPath; following that key is what updates the icon, name, warning
// and Restore button together.
void addTerminal(SettingsForm& form, SettingsWindow& window)
{
    Preferences& preferences = window.preferences();
    TitledSection* section = form.addSection(settingsText("Preferred Terminal app"));
    auto* row = new QWidget(section);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* icon = new QLabel(row);
    icon->setFixedSize(24, 24);
    auto* name = new QLabel(row);
    name->setObjectName(QStringLiteral("terminalName"));
    // Plain text keeps a name or file name with characters such as < from being read as markup.
    // The warning label further down is rich text instead, which is why its message is escaped.
    name->setTextFormat(Qt::PlainText);
    auto* choose = new QPushButton(settingsText("Choose..."), row);
    choose->setObjectName(QStringLiteral("chooseTerminalButton"));
    auto* restore = new QPushButton(settingsText("Restore default"), row);
    restore->setObjectName(QStringLiteral("restoreTerminalButton"));
    layout->addWidget(icon);
    layout->addWidget(name, 1);
    layout->addWidget(choose);
    layout->addWidget(restore);
    section->add(row);
    auto* warning = new QLabel(section);
    warning->setObjectName(QStringLiteral("terminalFolderWarning"));
    warning->setTextFormat(Qt::RichText);
    warning->setForegroundRole(QPalette::PlaceholderText);
    warning->setText(QStringLiteral("⚠ ")
        + settingsText("This app may not be capable of opening at a specific folder.").toHtmlEscaped());
    section->add(warning);

    const auto show = [&preferences, icon, name, restore, warning] {
        const QString path = preferences.terminalAppPath();
        icon->setPixmap(terminalIcon(path).pixmap(24, 24));
        name->setText(terminalDisplayName(path));
        name->setToolTip(path);
        // Restore is offered only while the path differs from the default, and the warning appears
        // for a path that terminalOpensFolders turns down, such as a program that has since been
        // removed.
        restore->setEnabled(path != Preferences::defaultTerminalAppPath());
        warning->setVisible(!terminalOpensFolders(path));
    };
    show();
    followSettings(row, preferences, {QStringLiteral("terminalAppPath")}, show);
    QObject::connect(choose, &QPushButton::clicked, row, [row, &preferences] {
        QStringList folders = QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation);
        // Qt lists the user's own applications folder ahead of the system-wide ones, so the last
        // entry is a system folder, where most installed programs have their entries.
        const QString start = folders.isEmpty() ? QStringLiteral("/usr/share/applications") : folders.last();
        QString chosen;
        {
            // The inner block ends the modal count as soon as the dialog returns, before the
            // setting is written and its followers run.
            const ModalDepthScope counted;
            chosen = QFileDialog::getOpenFileName(row->window(), settingsText("Choose a Terminal App"), start,
                settingsText("Applications (*.desktop);;Programs (*)"));
        }
        // A cancelled dialog returns an empty string, which must not replace the stored path.
        if (!chosen.isEmpty())
            preferences.setTerminalAppPath(chosen);
    });
    QObject::connect(restore, &QPushButton::clicked, row,
        [&preferences] { preferences.setTerminalAppPath(Preferences::defaultTerminalAppPath()); });
}

void addRememberedOptions(SettingsForm& form, SettingsWindow& window)
{
    Preferences& preferences = window.preferences();
    TitledSection* section = form.addSection(settingsText("Remembered view options"));
    auto* row = new QWidget(section);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new QLabel(settingsText("Clear remembered options"), row), 1);
    auto* reset = new QPushButton(settingsText("Reset for all folders"), row);
    reset->setObjectName(QStringLiteral("resetRememberedOptionsButton"));
    layout->addWidget(reset);
    section->add(row);
    // The button is enabled only while at least one folder has remembered options to clear.
    const auto enable = [reset, &preferences] { reset->setEnabled(!preferences.folderSorting().isEmpty()); };
    enable();
    followSettings(reset, preferences, {QStringLiteral("folderSorting")}, enable);
    QObject::connect(reset, &QPushButton::clicked, reset, [&preferences, enable] {
        // The order matters: the options are cleared first, so the window that is refreshed next
        // no longer finds them. enable() is then called directly because followers can run before
        // the new value is in place and would still see the old, filled one.
        preferences.setFolderSorting({});
        refreshWorkingWindow();
        enable();
    });
    ToggleRow* inherit
        = section->add(boundToggle(settingsText("Apply folder’s remembered options to all its subfolders"),
            preferences, QStringLiteral("inheritSorting"), &Preferences::inheritSorting,
            &Preferences::setInheritSorting, section));
    inherit->setObjectName(QStringLiteral("inheritSortingToggle"));
    // Following the key, rather than the check box, also refreshes the working window when the
    // setting is changed from somewhere else.
    followSettings(inherit, preferences, {QStringLiteral("inheritSorting")}, [] { refreshWorkingWindow(); });
}

void addUpdatesAndQuitting(SettingsForm& form, SettingsWindow& window)
{
    Preferences& preferences = window.preferences();
    // A build without an update feed leaves updates to the desktop's package manager.
    if (!UpdateCheck::appcastURL().isEmpty()) {
        TitledSection* updates = form.addSection(settingsText("Updates"));
        // This label is translated in the context "Standalone" and not through settingsText, so
        // its translation is looked up apart from the other texts here. The key also differs in
        // name from its accessors.
        updates
            ->add(boundToggle(QCoreApplication::translate("Standalone", "Check for updates automatically"),
                preferences, QStringLiteral("SUEnableAutomaticChecks"),
                &Preferences::checkForUpdatesAutomatically, &Preferences::setCheckForUpdatesAutomatically,
                updates))
            ->setObjectName(QStringLiteral("checkForUpdatesToggle"));
        updates->add(settingsNote(
            settingsText("At start, Arvenzo reads the release list and tells you of a newer version. "
                         "Nothing is downloaded."),
            updates));
    }

    // Windows are always kept for the next start here, so there is no restore row.
    TitledSection* quitting = form.addSection(settingsText("Auto-quit"));
    quitting
        ->add(boundToggle(settingsText("Quit when the last window is closed"), preferences,
            QStringLiteral("autoQuit"), &Preferences::autoQuit, &Preferences::setAutoQuit, quitting))
        ->setObjectName(QStringLiteral("autoQuitToggle"));
}

// Builds the sync switch, the folder row and a hint. The switch can be used only while the chosen
// folder exists; choosing one stores the path but does not turn sync on.
void addSync(SettingsForm& form, SettingsWindow& window)
{
    Preferences& preferences = window.preferences();
    TitledSection* section = form.addSection(settingsText("Settings sync"));
    ToggleRow* toggle
        = section->add(new ToggleRow(settingsText("Sync settings through a shared folder"), section));
    toggle->setObjectName(QStringLiteral("syncToggle"));
    auto* folderRow = new QWidget(section);
    auto* layout = new QHBoxLayout(folderRow);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* folder = new QLabel(folderRow);
    folder->setObjectName(QStringLiteral("syncFolderName"));
    folder->setTextFormat(Qt::PlainText);
    folder->setWordWrap(true);
    auto* choose = new QPushButton(settingsText("Choose Folder..."), folderRow);
    choose->setObjectName(QStringLiteral("chooseSyncFolderButton"));
    layout->addWidget(folder, 1);
    layout->addWidget(choose);
    section->add(folderRow);
    QLabel* note = section->add(settingsNote(
        settingsText(
            "Choose a folder that your other computers share (a synced or network folder) to keep the "
            "settings of Arvenzo alike on all of them."),
        section));

    const auto show = [&preferences, toggle, folder, note] {
        const QString path = preferences.cloudSyncFolder();
        // As the store will find it once it followed the setting: a folder chosen and there.
        const bool available = !path.isEmpty() && QFileInfo(path).isDir();
        folder->setText(path.isEmpty() ? settingsText("No shared folder chosen") : path);
        // setChecked would otherwise send toggled and run the handler below, so merely showing the
        // stored state would switch sync on or off again.
        const QSignalBlocker quiet(toggle->box());
        toggle->setChecked(preferences.iCloudSync());
        toggle->setEnabled(available);
        note->setVisible(!available);
    };
    // A folder that went away turns sync off.
    switchOffSyncWithoutAccount(preferences, CloudKeyValueStore::defaultStore());
    // Comes after the check above, so that the box already shows sync as off when the check has
    // just switched it off.
    show();
    followSettings(
        section, preferences, {QStringLiteral("iCloudSync"), QStringLiteral("cloudSyncFolder")}, show);
    QObject::connect(toggle->box(), &QCheckBox::toggled, toggle, [&preferences, show](bool on) {
        // The store may still be catching up with a folder chosen a moment ago. Waiting first
        // means the switch is judged against the current folder and not the one before it.
        CloudKeyValueStore::defaultStore().waitForFolderChanges();
        setICloudSyncFromSettings(
            on, preferences, PreferencesSync::shared(), CloudKeyValueStore::defaultStore());
        // Sets the box back to the stored value, so a box that was ticked goes off again if sync
        // did not come on.
        show();
    });
    QObject::connect(choose, &QPushButton::clicked, section, [section, &preferences] {
        QString chosen;
        {
            const ModalDepthScope counted;
            chosen = QFileDialog::getExistingDirectory(
                section->window(), settingsText("Choose a Shared Folder"), preferences.cloudSyncFolder());
        }
        if (!chosen.isEmpty())
            preferences.setCloudSyncFolder(chosen);
    });
}

} // namespace

bool terminalOpensFolders(const QString& path)
{
    if (isDesktopEntry(path))
        return appCanOpenDirectories(localFileURL(path));
    const QFileInfo program(path);
    // isFile is needed beside isExecutable because folders carry the execute permission too. An
    // empty path or a missing program gives false.
    return program.isFile() && program.isExecutable();
}

// For /usr/bin/xterm this gives xterm. An entry for which no display name is found falls through
// to its file name, with the .desktop ending kept.
QString terminalDisplayName(const QString& path)
{
    if (isDesktopEntry(path)) {
        if (const std::optional<QString> shown = Workspace::applicationDisplayName(localFileURL(path)))
            return *shown;
    }
    return QFileInfo(path).fileName();
}

// Called by makeGeneralTab after its own sections and before it finishes the form; the sections
// are added in the order of these calls.
void addApplicationRows(SettingsForm& form, SettingsWindow& window)
{
    addTerminal(form, window);
    addRememberedOptions(form, window);
    addUpdatesAndQuitting(form, window);
    addSync(form, window);
}
