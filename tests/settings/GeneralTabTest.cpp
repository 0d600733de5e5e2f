#include "settings/GeneralTab.h"

#include "SettingsFixture.h"
#include "settings/GeneralTabApplications.h"
#include "settings/SettingsBlocks.h"
#include "settings/SettingsWindow.h"
#include "support/TestUtils.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSlider>

#include <gtest/gtest.h>

namespace {

QWidget* generalPage(SettingsWindow& window)
{
    window.selectTab(0);
    return window.page(0);
}

void choose(QComboBox* picker, qint64 value)
{
    const int index = picker->findData(QVariant::fromValue(value));
    ASSERT_GE(index, 0);
    picker->setCurrentIndex(index);
    emit picker->activated(index);
}

} // namespace

// The Sounds picker stands for two switches: what it shows for each stored pair, and what each choice
// stores.
TEST(GeneralTab, theSoundsPickerReadsAndWritesBothSwitches)
{
    struct Row
    {
        bool mute;
        bool system;
        int shown;
        int chosen;
        bool muteAfter;
        bool systemAfter;
    };
    const Row rows[] = {
        {false, false, 0, 1, false, true},
        {false, true, 1, 0, false, false},
        {true, true, 2, 0, false, false},
        {true, false, 2, 1, false, true},
        {false, true, 1, 2, true, true},
    };
    for (const Row& row : rows) {
        TestSettings settings;
        settings.prefs.setMute(row.mute);
        settings.prefs.setSystemSounds(row.system);
        SettingsWindow window(settings.prefs);
        auto* sounds = generalPage(window)->findChild<QComboBox*>(QStringLiteral("soundsPicker"));
        ASSERT_TRUE(sounds);
        EXPECT_EQ(sounds->currentData().toInt(), row.shown);
        choose(sounds, row.chosen);
        EXPECT_EQ(settings.prefs.mute(), row.muteAfter) << row.chosen;
        EXPECT_EQ(settings.prefs.systemSounds(), row.systemAfter) << row.chosen;
    }
}

// Rows show what is stored, also when someone else changes it while the window is open; the two
// Backspace toggles are never both on.
TEST(GeneralTab, rowsFollowTheStoreAndTheBackspaceTogglesExcludeEachOther)
{
    TestSettings settings;
    SettingsWindow window(settings.prefs);
    QWidget* page = generalPage(window);
    auto* position = page->findChild<QComboBox*>(QStringLiteral("pathBarPositionPicker"));
    auto* back = page->findChild<ToggleRow*>(QStringLiteral("backWithDeleteToggle"));
    auto* trash = page->findChild<ToggleRow*>(QStringLiteral("trashWithDeleteToggle"));
    ASSERT_TRUE(position && back && trash);

    EXPECT_EQ(position->currentData().toLongLong(), 2);
    settings.prefs.setPathBarPosition(1);
    EXPECT_EQ(position->currentData().toLongLong(), 1);
    // A stored value that is no choice shows none.
    settings.prefs.setPathBarPosition(7);
    EXPECT_EQ(position->currentIndex(), -1);
    choose(position, 2);
    EXPECT_EQ(settings.prefs.pathBarPosition(), 2);

    // Backspace goes back by default, as in the desktop's other file managers.
    EXPECT_TRUE(settings.prefs.backWithDelete());
    EXPECT_TRUE(back->isChecked());
    trash->box()->click();
    EXPECT_TRUE(settings.prefs.trashWithDelete());
    EXPECT_FALSE(settings.prefs.backWithDelete());
    EXPECT_FALSE(back->isChecked());
    back->box()->click();
    EXPECT_FALSE(settings.prefs.trashWithDelete());
    EXPECT_FALSE(trash->isChecked());
}

// The terminal warning: a desktop entry must list folders among its types; a program is started in
// the folder, so it always opens there.
TEST(GeneralTab, theTerminalWarningFollowsWhatTheAppDeclares)
{
    TempDir folder;
    const auto entry = [&](const QString& name, const QByteArray& types) {
        const QString path = folder.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[Desktop Entry]\nType=Application\nName=" + name.toUtf8() + "\nExec=/bin/true\n" + types);
        return path;
    };
    const QString opensFolders
        = entry(QStringLiteral("folders.desktop"), "MimeType=text/plain;inode/directory;\n");
    const QString textOnly = entry(QStringLiteral("text.desktop"), "MimeType=text/plain;\n");
    EXPECT_TRUE(terminalOpensFolders(opensFolders));
    EXPECT_FALSE(terminalOpensFolders(textOnly));
    EXPECT_TRUE(terminalOpensFolders(QStringLiteral("/bin/sh")));
    EXPECT_FALSE(terminalOpensFolders(folder.filePath(QStringLiteral("missing"))));
    EXPECT_EQ(terminalDisplayName(textOnly), QStringLiteral("text.desktop"));

    TestSettings settings;
    settings.prefs.setTerminalAppPath(textOnly);
    SettingsWindow window(settings.prefs);
    window.show();
    QWidget* page = generalPage(window);
    auto* warning = page->findChild<QLabel*>(QStringLiteral("terminalFolderWarning"));
    auto* restore = page->findChild<QPushButton*>(QStringLiteral("restoreTerminalButton"));
    ASSERT_TRUE(warning && restore);
    EXPECT_FALSE(warning->isHidden());
    EXPECT_TRUE(restore->isEnabled());
    settings.prefs.setTerminalAppPath(opensFolders);
    EXPECT_TRUE(warning->isHidden());
    restore->click();
    EXPECT_EQ(settings.prefs.terminalAppPath(), Preferences::defaultTerminalAppPath());
    EXPECT_FALSE(restore->isEnabled());
}

// "Reset for all folders" forgets every folder's options and is offered only while there are some.
TEST(GeneralTab, resetForgetsEveryFoldersOptions)
{
    TestSettings settings;
    FolderSorting remembered;
    settings.prefs.setFolderSortingEntry(QUrl::fromLocalFile(QStringLiteral("/tmp")), remembered);
    SettingsWindow window(settings.prefs);
    auto* reset
        = generalPage(window)->findChild<QPushButton*>(QStringLiteral("resetRememberedOptionsButton"));
    ASSERT_TRUE(reset);
    ASSERT_TRUE(reset->isEnabled());
    reset->click();
    EXPECT_TRUE(settings.prefs.folderSorting().isEmpty());
    EXPECT_FALSE(reset->isEnabled());
}

// A first start: every row of the folder, file-operation, link, application, quitting and sync
// settings shows its default; a stored choice that is none of the picker's shows no choice.
TEST(GeneralTab, aFirstStartShowsTheDefaultsOfEveryRow)
{
    TestSettings settings;
    SettingsWindow window(settings.prefs);
    QWidget* page = generalPage(window);
    const auto toggle = [page](const char* name) {
        auto* row = page->findChild<ToggleRow*>(QLatin1String(name));
        EXPECT_TRUE(row) << name;
        return row && row->isChecked();
    };
    const auto enabled = [page](const char* name) {
        auto* button = page->findChild<QPushButton*>(QLatin1String(name));
        EXPECT_TRUE(button) << name;
        return button && button->isEnabled();
    };
    auto* drop = page->findChild<QComboBox*>(QStringLiteral("dropOperationPicker"));
    auto* archives = page->findChild<QComboBox*>(QStringLiteral("openArchivesPicker"));
    ASSERT_TRUE(drop && archives);
    EXPECT_TRUE(toggle("cutViaTrashToggle"));
    EXPECT_TRUE(toggle("usePrivateTrashToggle"));
    // The desktop's way: moves within a file system, copies from another (a share, a stick).
    EXPECT_EQ(drop->currentData().toLongLong(), 2);
    EXPECT_EQ(drop->count(), 2);
    EXPECT_EQ(archives->currentData().toLongLong(), 1);
    EXPECT_FALSE(enabled("restoreTerminalButton"));
    EXPECT_FALSE(enabled("resetRememberedOptionsButton"));
    EXPECT_FALSE(toggle("inheritSortingToggle"));
    EXPECT_TRUE(toggle("checkForUpdatesToggle"));
    // Closing the last window quits, as programs do on the Linux desktop.
    EXPECT_TRUE(toggle("autoQuitToggle"));
    EXPECT_FALSE(toggle("syncToggle"));
    // Links are symbolic links here: no picker offers aliases.
    EXPECT_EQ(page->findChild<QComboBox*>(QStringLiteral("linkingPicker")), nullptr);
    for (const QLabel* label : page->findChildren<QLabel*>())
        EXPECT_FALSE(label->text().contains(QLatin1String("Aliases"))) << label->text().toStdString();

    settings.prefs.setDropOperation(7);
    settings.prefs.setOpenArchives(0);
    EXPECT_EQ(drop->currentIndex(), -1);
    EXPECT_EQ(archives->currentIndex(), -1);
    choose(drop, 1);
    EXPECT_EQ(settings.prefs.dropOperation(), 1);
}

// A slider keeps the theme colour as its own and takes the rest (its ticks' colour) from the
// window, so a change of palette reaches it with no restart, also after a palette of set colours
// (as the Dark appearance applies); so does the list of tabs.
TEST(GeneralTab, slidersFollowAPaletteChangeAndKeepTheThemeColour)
{
    const QPalette saved = QApplication::palette();
    const auto withText = [&saved](QColor text) {
        QPalette palette = saved;
        palette.setColor(QPalette::WindowText, text);
        palette.setColor(QPalette::Window, text.lightness() > 128 ? QColor(0x30, 0x30, 0x30) : QColor(0xf0, 0xf0, 0xf0));
        return palette;
    };
    const QColor light(0xee, 0xed, 0xec);
    const QColor dark(0x11, 0x12, 0x13);
    setApplicationPalette(withText(dark));
    TestSettings settings;
    settings.prefs.setThemeColorIndex(3);
    SettingsWindow window(settings.prefs);
    window.show();
    QSlider* slider = generalPage(window)->findChild<QSlider*>();
    ASSERT_TRUE(slider);
    const QColor theme = slider->palette().color(QPalette::Highlight);
    for (const QColor text : {light, dark}) {
        setApplicationPalette(withText(text));
        EXPECT_EQ(slider->palette().color(QPalette::WindowText), text);
        EXPECT_EQ(slider->palette().color(QPalette::Highlight), theme);
        // The list of tabs beside it too.
        auto* tabs = window.findChild<QWidget*>(QStringLiteral("settingsTabList"));
        ASSERT_TRUE(tabs);
        EXPECT_EQ(tabs->palette().color(QPalette::WindowText), text);
        EXPECT_EQ(tabs->palette().color(QPalette::Base), withText(text).color(QPalette::Window).darker(104));
    }
    setApplicationPalette(saved);
}

// A slider's title reads in the text colour, as every other row's title does; only the words at its
// ends are secondary.
TEST(GeneralTab, sliderTitlesAreDrawnAsOtherTitles)
{
    TestSettings settings;
    SettingsWindow window(settings.prefs);
    window.show();
    const QList<QLabel*> titles = generalPage(window)->findChildren<QLabel*>(QStringLiteral("sliderTitle"));
    ASSERT_FALSE(titles.isEmpty());
    for (QLabel* title : titles) {
        EXPECT_EQ(title->foregroundRole(), QPalette::WindowText) << title->text().toStdString();
        EXPECT_NE(title->palette().color(title->foregroundRole()), title->palette().color(QPalette::PlaceholderText));
    }
}
