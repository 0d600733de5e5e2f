/*
 * Builds the General settings page and translates between its pickers and the stored preferences.
 * makeGeneralTab creates one form and hands it to the add functions in turn, so sections are added
 * in the order of those calls. Simple rows are bound to a settings key with its getter and setter;
 * the appearance, theme colour and sounds rows are wired by hand because the shown value is worked
 * out from the stored one. There a user's pick is written to the preferences, and followSettings
 * brings other changes back to the control. The lambdas hold the preferences by reference, so that
 * object must outlive the form.
 */
#include "settings/GeneralTab.h"
#include "settings/GeneralTabApplications.h"

#include "model/prefs/PaletteColors.h"
#include "model/prefs/Preferences.h"
#include "settings/SettingsBlocks.h"
#include "settings/SettingsWindow.h"
#include "sheets/ColorPalettes.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QSlider>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// A plain group of rows without a header.
TitledSection* headerlessSection(SettingsForm& form)
{
    return form.addSection(QString());
}

// Adds three groups: looks and sounds, the path bar, and the shelf. The hand-wired controls share
// one pattern: show the stored value once, write when the user picks, and follow the settings key
// with the control's signals blocked, so that showing a value is not taken for a new choice.
void addLooks(SettingsForm& form, SettingsWindow& window)
{
    Preferences& preferences = window.preferences();
    TitledSection* looks = headerlessSection(form);

    auto* scheme = new QComboBox(looks);
    scheme->setObjectName(QStringLiteral("appearancePicker"));
    // Each choice is kept as item data because the separator takes up an index of its own: Light
    // sits at index 2 but carries choice 1, and Dark sits at index 3 with choice 2. Reading and
    // writing therefore go through findData and itemData, not the bare index.
    scheme->addItem(settingsText("System"), 0);
    scheme->insertSeparator(1);
    scheme->addItem(settingsText("Light"), 1);
    scheme->addItem(settingsText("Dark"), 2);
    const auto showScheme = [scheme, &preferences] {
        const QSignalBlocker quiet(scheme);
        scheme->setCurrentIndex(scheme->findData(colorSchemeChoice(preferences)));
    };
    showScheme();
    // activated is sent for a pick by the user and not for setCurrentIndex, so showScheme cannot
    // cause a write through this handler.
    QObject::connect(scheme, &QComboBox::activated, scheme, [scheme, &preferences](int index) {
        setColorSchemeChoice(preferences, scheme->itemData(index).toInt());
    });
    // The stored value is in place only once the write has returned.
    followSettings(scheme, preferences, {QStringLiteral("preferredScheme")},
        [scheme, showScheme] { QTimer::singleShot(0, scheme, showScheme); });
    looks->add(labelledRow(settingsText("Appearance:"), scheme));

    // The stored index passes through paletteIndex here and again when the setting is followed,
    // while the index that the palette reports is stored as it comes.
    auto* palette = new ColorPalette(true, paletteIndex(preferences.themeColorIndex()), looks);
    palette->setObjectName(QStringLiteral("themeColorPalette"));
    QObject::connect(palette, &ColorPalette::colorIndexChanged, palette,
        [&preferences](int index) { preferences.setThemeColorIndex(index); });
    // Without the blocker, a colorIndexChanged sent by setColorIndex would write the setting again
    // from inside the notice of its own change.
    followSettings(palette, preferences, {QStringLiteral("themeColorIndex")}, [palette, &preferences] {
        const QSignalBlocker quiet(palette);
        palette->setColorIndex(paletteIndex(preferences.themeColorIndex()));
    });
    looks->add(labelledRow(settingsText("Theme color:"), palette));

    // The end labels of the row below repeat this range, -1 to 8, by hand, so a change of the
    // limits has to be made in both places.
    QSlider* fontSize = boundSlider(-1.0, 8.0, 9, preferences, QStringLiteral("fontSize"),
        &Preferences::fontSize, &Preferences::setFontSize, looks);
    fontSize->setObjectName(QStringLiteral("fontSizeSlider"));
    looks->add(sliderRow(settingsText("Font size in views:"), QStringLiteral("\u22121 "), fontSize,
        QStringLiteral(" +8"), preferences, looks));

    auto* sounds = new QComboBox(looks);
    sounds->setObjectName(QStringLiteral("soundsPicker"));
    sounds->addItem(settingsText("In-app sounds"), 0);
    sounds->addItem(settingsText("System sounds"), 1);
    sounds->addItem(settingsText("Mute all sounds"), 2);
    const auto showSound = [sounds, &preferences] {
        const QSignalBlocker quiet(sounds);
        sounds->setCurrentIndex(sounds->findData(soundChoice(preferences)));
    };
    showSound();
    QObject::connect(sounds, &QComboBox::activated, sounds,
        [sounds, &preferences](int index) { setSoundChoice(preferences, sounds->itemData(index).toInt()); });
    // The picker shows one choice made out of two settings, so it follows both keys. With
    // systemSounds on, for example, a change of mute alone moves it between choice 2 and choice 1.
    followSettings(sounds, preferences, {QStringLiteral("mute"), QStringLiteral("systemSounds")}, showSound);
    looks->add(labelledRow(settingsText("Sounds:"), sounds));

    TitledSection* bars = headerlessSection(form);
    // The number beside each text is the value handed to setPathBar. Here and in the position
    // picker the values start at 1, unlike the choices above that start at 0, so they are not row
    // indexes.
    QComboBox* pathBar
        = boundChoice({{settingsText("Path string"), 1}, {settingsText("Interactive path control"), 2}},
            preferences, QStringLiteral("pathBar"), &Preferences::pathBar, &Preferences::setPathBar, bars);
    pathBar->setObjectName(QStringLiteral("pathBarPicker"));
    bars->add(labelledRow(settingsText("Show Path Bar as:"), pathBar));
    QComboBox* position = boundChoice({{settingsText("At the top"), 1}, {settingsText("At the bottom"), 2}},
        preferences, QStringLiteral("pathBarPosition"), &Preferences::pathBarPosition,
        &Preferences::setPathBarPosition, bars);
    position->setObjectName(QStringLiteral("pathBarPositionPicker"));
    bars->add(labelledRow(settingsText("Path Bar position:"), position));

    TitledSection* shelf = headerlessSection(form);
    // add() hands back the widget it was given, which lets the object name be set in the same
    // expression.
    shelf
        ->add(boundToggle(settingsText("Show Shelf"), preferences, QStringLiteral("shelfEnabled"),
            &Preferences::shelfEnabled, &Preferences::setShelfEnabled, shelf))
        ->setObjectName(QStringLiteral("showShelfToggle"));
    shelf->add(settingsNote(
        settingsText("The Shelf is the temporary collection of items from different locations to be "
                     "used together later. Adding an item to the Shelf does not move it."),
        shelf));
}

// Adds the Return picker and two Backspace toggles. The toggles exclude each other but may both be
// off, in which case neither setting claims the key.
void addKeyboard(SettingsForm& form, SettingsWindow& window)
{
    Preferences& preferences = window.preferences();
    TitledSection* keyboard = form.addSection(settingsText("Keyboard"));
    QComboBox* ret = boundChoice(
        {{settingsText("Opens file or folder"), 1}, {settingsText("Renames file or folder"), 2}}, preferences,
        QStringLiteral("return"), &Preferences::retKey, &Preferences::setRetKey, keyboard);
    ret->setObjectName(QStringLiteral("returnKeyPicker"));
    QWidget* retRow = keyboard->add(labelledRow(QString(), ret));
    // The row is made with an empty label and gets its text here, so that the bold marks go
    // through settingsMarkup. This relies on labelledRow creating a QLabel even for an empty text,
    // and on that label being the first one findChild meets.
    retRow->findChild<QLabel*>()->setText(settingsMarkup(settingsText("Pressing **Return**:")));

    ToggleRow* back = keyboard->add(boundToggle(settingsText("Navigate back with **Backspace** key"),
        preferences, QStringLiteral("backWithDelete"), &Preferences::backWithDelete,
        &Preferences::setBackWithDelete, keyboard));
    back->setObjectName(QStringLiteral("backWithDeleteToggle"));
    ToggleRow* trash = keyboard->add(boundToggle(settingsText("Move to Trash with **Backspace** key"),
        preferences, QStringLiteral("trashWithDelete"), &Preferences::trashWithDelete,
        &Preferences::setTrashWithDelete, keyboard));
    trash->setObjectName(QStringLiteral("trashWithDeleteToggle"));
    // One key cannot do both: switching one on switches the other off.
    QObject::connect(back->box(), &QCheckBox::toggled, back, [&preferences](bool on) {
        // The test for on keeps the exclusion from undoing itself. Switching this box on stores
        // false for trashWithDelete; when the other box then goes off, its handler gets false and
        // leaves backWithDelete alone. Without the test it would clear the setting that was just
        // switched on.
        if (on)
            preferences.setTrashWithDelete(false);
    });
    QObject::connect(trash->box(), &QCheckBox::toggled, trash, [&preferences](bool on) {
        if (on)
            preferences.setBackWithDelete(false);
    });
}

// The rows added here store flags for a later start: nothing in this function opens a folder or
// mounts a share when a toggle changes.
void addStartup(SettingsForm& form, SettingsWindow& window)
{
    Preferences& preferences = window.preferences();
    TitledSection* startup = form.addSection(settingsText("When Arvenzo starts"));
    startup
        ->add(boundToggle(settingsText("Go to the last visited folder"), preferences,
            QStringLiteral("rememberLastDir"), &Preferences::rememberLastDir,
            &Preferences::setRememberLastDir, startup))
        ->setObjectName(QStringLiteral("rememberLastDirToggle"));
    startup->add(settingsNote(
        settingsText("Arvenzo starts with one new window: the windows and tabs of the last session are "
                     "not reopened. With this on, that window, and any other that opens without a folder "
                     "of its own, shows the folder you visited last; otherwise it shows the default folder."),
        startup));
    startup
        ->add(boundToggle(settingsText("Automatically remount all pinned shares"), preferences,
            QStringLiteral("remountPinnedShares"), &Preferences::remountPinnedShares,
            &Preferences::setRemountPinnedShares, startup))
        ->setObjectName(QStringLiteral("remountPinnedSharesToggle"));
}

void addFileOperations(SettingsForm& form, SettingsWindow& window)
{
    Preferences& preferences = window.preferences();
    // "Folder contents" is about iCloud Drive containers and /System/Applications, which this desktop
    // does not have: the section is left out, its stored value kept.
    TitledSection* operations = form.addSection(settingsText("File Operations"));
    operations
        ->add(boundToggle(settingsText("Cut via Trash"), preferences, QStringLiteral("cutViaTrash"),
            &Preferences::cutViaTrash, &Preferences::setCutViaTrash, operations))
        ->setObjectName(QStringLiteral("cutViaTrashToggle"));
    operations->add(
        settingsNote(settingsText("Cut only marks files; Paste moves them, here or in another file "
                                  "manager. When checked, the Edit menu and the context menus also offer "
                                  "Cut via Trash, which moves files to the Trash at once and places their "
                                  "URLs on the clipboard."),
            operations));
    // The key ends in a 3 that the accessor names lack. Key and accessors are passed separately
    // and have to stand for the same setting, so the key cannot be derived from the getter's name.
    operations
        ->add(boundToggle(settingsText("Use private Trash"), preferences, QStringLiteral("usePrivateTrash3"),
            &Preferences::usePrivateTrash, &Preferences::setUsePrivateTrash, operations))
        ->setObjectName(QStringLiteral("usePrivateTrashToggle"));
    operations->add(
        settingsNote(settingsText("The system Trash can be unavailable at some locations. When checked, "
                                  "a special folder will be used instead to create backups until the "
                                  "last window is closed. When unchecked, destructive file operations "
                                  "in such locations will not be undoable."),
            operations));

    TitledSection* dragging = headerlessSection(form);
    QComboBox* drop = boundChoice({{settingsText("Always moves"), 1},
                                      {settingsText("Moves within a volume, copies between volumes"), 2}},
        preferences, QStringLiteral("dropOperation"), &Preferences::dropOperation,
        &Preferences::setDropOperation, dragging);
    drop->setObjectName(QStringLiteral("dropOperationPicker"));
    dragging->add(labelledRow(settingsText("Dragging items:"), drop));
    // The text is translated first and marked up afterwards, so the ** pairs are part of the
    // string that translators see and must survive in the translation.
    dragging->add(settingsNote(
        settingsMarkup(settingsText(
            "Hold **Shift** to always move, **Ctrl** to always copy, **Ctrl+Shift** to make a link")),
        dragging));

    // No "Create links as:" row: Linux has no alias files, so an alias would be the same symbolic
    // link under another name. The stored choice is kept for the menus that read it.
    TitledSection* links = headerlessSection(form);
    QComboBox* archives = boundChoice(
        {{settingsText("Within Arvenzo"), 1}, {settingsText("Using the default app"), 2}}, preferences,
        QStringLiteral("openArchives"), &Preferences::openArchives, &Preferences::setOpenArchives, links);
    archives->setObjectName(QStringLiteral("openArchivesPicker"));
    links->add(labelledRow(settingsText("Open archives:"), archives));
}

} // namespace

// None, and any value outside the named schemes, gives 0, the System entry. The switch has no
// default, so a compiler that checks enum switches can point here when a scheme is added.
int colorSchemeChoice(const Preferences& preferences)
{
    switch (preferences.preferredScheme()) {
    case AppColorScheme::Light:
        return 1;
    case AppColorScheme::Dark:
        return 2;
    case AppColorScheme::None:
        break;
    }
    return 0;
}

// Any choice other than 1 or 2 stores None. That includes the 0 that toInt() gives for item data
// that is missing or not a number.
void setColorSchemeChoice(Preferences& preferences, int choice)
{
    preferences.setPreferredScheme(choice == 1 ? AppColorScheme::Light
            : choice == 2                      ? AppColorScheme::Dark
                                               : AppColorScheme::None);
}

// Mute is tested first and wins over systemSounds: with both on the result is 2, and systemSounds
// counts only while mute is off.
int soundChoice(const Preferences& preferences)
{
    return preferences.mute() ? 2 : preferences.systemSounds() ? 1 : 0;
}

void setSoundChoice(Preferences& preferences, int choice)
{
    if (choice == 2) {
        // Muting leaves systemSounds as it was. If it was on and mute is later cleared on its own,
        // soundChoice goes from 2 back to 1.
        preferences.setMute(true);
    } else if (choice == 1) {
        preferences.setMute(false);
        preferences.setSystemSounds(true);
    } else {
        // Both flags are written, since clearing mute alone would leave choice 1 in force when
        // systemSounds was on. Any number other than 1 or 2 ends here too.
        preferences.setMute(false);
        preferences.setSystemSounds(false);
    }
}

QWidget* makeGeneralTab(SettingsWindow& window)
{
    // One form collects every section, including those that addApplicationRows adds from its own
    // source file. finish() comes after the last of them, so a new section belongs above that
    // call.
    auto* form = new SettingsForm(&window);
    addLooks(*form, window);
    addKeyboard(*form, window);
    addStartup(*form, window);
    addFileOperations(*form, window);
    addApplicationRows(*form, window);
    form->finish();
    return form;
}
