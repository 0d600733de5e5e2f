#include "settings/FileViewsTab.h"

#include "SettingsFixture.h"
#include "model/files/ThumbnailStore.h"
#include "model/utilities/ByteCounts.h"
#include "settings/SettingsBlocks.h"
#include "settings/SettingsWindow.h"
#include "support/TempDir.h"
#include "support/TestUtils.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSlider>

#include <gtest/gtest.h>

namespace {

constexpr int fileViewsTabNumber = 2;

QWidget* fileViewsPage(SettingsWindow& window)
{
    window.selectTab(fileViewsTabNumber);
    return window.page(fileViewsTabNumber);
}

void choose(QComboBox* picker, const QVariant& value)
{
    const int index = picker->findData(value);
    ASSERT_GE(index, 0) << value.toString().toStdString();
    picker->setCurrentIndex(index);
    emit picker->activated(index);
}

} // namespace

// The extension picker: what each stored value shows and what each choice stores. The desktop's own
// choice, kept from another system, shows names as they are and stays until the user chooses.
TEST(FileViewsTab, theExtensionPickerShowsAndStoresTheSetting)
{
    struct Row
    {
        ShowExtension stored;
        int shown;
    };
    for (const Row& row :
        {Row {ShowExtension::Show, 0}, Row {ShowExtension::Hide, 2}, Row {ShowExtension::Finder, 0}}) {
        TestSettings settings;
        settings.prefs.setShowExtension(row.stored);
        SettingsWindow window(settings.prefs);
        auto* picker = fileViewsPage(window)->findChild<QComboBox*>(QStringLiteral("showExtensionPicker"));
        ASSERT_TRUE(picker);
        EXPECT_EQ(picker->currentData().toInt(), row.shown);
        EXPECT_EQ(settings.prefs.showExtension(), row.stored);
    }
    TestSettings settings;
    settings.prefs.setShowExtension(ShowExtension::Finder);
    SettingsWindow window(settings.prefs);
    auto* picker = fileViewsPage(window)->findChild<QComboBox*>(QStringLiteral("showExtensionPicker"));
    ASSERT_TRUE(picker);
    choose(picker, 2);
    EXPECT_EQ(settings.prefs.showExtension(), ShowExtension::Hide);
    EXPECT_EQ(settings.defaults.object(QStringLiteral("showExtension")).toString(), QStringLiteral("Hide"));
    choose(picker, 0);
    EXPECT_EQ(settings.prefs.showExtension(), ShowExtension::Show);
}

// ISO dates are never relative: choosing ISO turns relative dates off and disables their picker;
// another length enables it again and leaves the dates absolute.
TEST(FileViewsTab, theIsoLengthMakesDatesAbsolute)
{
    TestSettings settings;
    settings.prefs.setDateStyle(2);
    settings.prefs.setRelativeDate(true);
    SettingsWindow window(settings.prefs);
    QWidget* page = fileViewsPage(window);
    auto* length = page->findChild<QComboBox*>(QStringLiteral("dateStylePicker"));
    auto* display = page->findChild<QComboBox*>(QStringLiteral("relativeDatePicker"));
    ASSERT_TRUE(length && display);
    EXPECT_TRUE(display->isEnabled());
    EXPECT_EQ(display->currentData().toBool(), true);
    EXPECT_TRUE(length->itemText(3).startsWith(QStringLiteral("ISO: ")));
    EXPECT_TRUE(length->itemText(3).contains(QDate::currentDate().toString(Qt::ISODate)));

    choose(length, qint64(4));
    EXPECT_EQ(settings.prefs.dateStyle(), 4);
    EXPECT_FALSE(settings.prefs.relativeDate());
    EXPECT_FALSE(display->isEnabled());
    EXPECT_EQ(display->currentData().toBool(), false);

    choose(length, qint64(2));
    EXPECT_EQ(settings.prefs.dateStyle(), 2);
    EXPECT_TRUE(display->isEnabled());
    EXPECT_FALSE(settings.prefs.relativeDate());
    choose(display, true);
    EXPECT_TRUE(settings.prefs.relativeDate());
}

// The spacing sliders take the settings' own steps: whole rows from -3 to 6, half steps of the list
// from -1 to 6.
TEST(FileViewsTab, theSpacingSlidersStoreTheirSteps)
{
    TestSettings settings;
    SettingsWindow window(settings.prefs);
    QWidget* page = fileViewsPage(window);
    auto* rows = page->findChild<QSlider*>(QStringLiteral("tableGapSlider"));
    auto* list = page->findChild<QSlider*>(QStringLiteral("listGapSlider"));
    ASSERT_TRUE(rows && list);
    rows->setValue(rows->minimum());
    EXPECT_DOUBLE_EQ(settings.prefs.tableGap(), -3.0);
    rows->setValue(rows->maximum());
    EXPECT_DOUBLE_EQ(settings.prefs.tableGap(), 6.0);
    list->setValue(list->minimum() + 3);
    EXPECT_DOUBLE_EQ(settings.prefs.listGap(), 0.5);
    list->setValue(list->maximum());
    EXPECT_DOUBLE_EQ(settings.prefs.listGap(), 6.0);
    // A stored value outside the range shows at the nearest end.
    settings.prefs.setListGap(40.0);
    EXPECT_EQ(list->value(), list->maximum());
}

// The cache row shows while the persistent cache is on; Clear Cache with no window open empties the
// cache, and switching the cache off clears it too and hides the row.
TEST(FileViewsTab, clearingTheThumbnailCacheEmptiesIt)
{
    // A store of the test's own: the application's cache is shared by the test programs.
    TempDir cacheFolder;
    ThumbnailStore store(cacheFolder.filePath(QStringLiteral("Thumbnails/v1")));
    const std::optional<QString> root = store.root();
    ASSERT_TRUE(root);
    const auto putThumbnail = [&] {
        QDir().mkpath(*root + QStringLiteral("/ab"));
        QFile file(*root + QStringLiteral("/ab/") + QString(64, u'a') + QStringLiteral(".thumb"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(40000, 'x'));
    };
    putThumbnail();

    TestSettings settings;
    settings.prefs.setCacheThumbnails(true);
    SettingsWindow window(settings.prefs);
    window.setThumbnailStore(store);
    window.show();
    QWidget* page = fileViewsPage(window);
    auto* row = page->findChild<QWidget*>(QStringLiteral("thumbnailCacheRow"));
    auto* size = page->findChild<QLabel*>(QStringLiteral("thumbnailCacheSize"));
    auto* clear = page->findChild<QPushButton*>(QStringLiteral("clearThumbnailCacheButton"));
    auto* toggle = page->findChild<QWidget*>(QStringLiteral("cacheThumbnailsToggle"));
    ASSERT_TRUE(row && size && clear && toggle);
    EXPECT_FALSE(row->isHidden());
    const QString empty = QStringLiteral("Cache size: ") + formatByteCount(0, false, false);
    ASSERT_TRUE(waitUntil([&] {
        return size->text().startsWith(QStringLiteral("Cache size: "))
            && !size->text().endsWith(QChar(0x2026)) && size->text() != empty;
    }));

    clear->click();
    ASSERT_TRUE(waitUntil([&] { return size->text() == empty; })) << size->text().toStdString();
    EXPECT_FALSE(QFile::exists(*root + QStringLiteral("/ab")));

    putThumbnail();
    toggle->findChild<QCheckBox*>()->click();
    EXPECT_FALSE(settings.prefs.cacheThumbnails());
    EXPECT_TRUE(row->isHidden());
    ASSERT_TRUE(waitUntil([&] { return !QFile::exists(*root + QStringLiteral("/ab")); }));
}

// The note under the toggle says what each state keeps: with the cache off, nothing made here.
TEST(FileViewsTab, theThumbnailCacheNoteSaysWhatOffKeeps)
{
    TestSettings settings;
    SettingsWindow window(settings.prefs);
    auto* note = fileViewsPage(window)->findChild<QLabel*>(QStringLiteral("cacheThumbnailsNote"));
    ASSERT_TRUE(note);
    EXPECT_TRUE(note->text().contains(QStringLiteral("When enabled"))) << note->text().toStdString();
    EXPECT_TRUE(
        note->text().contains(QStringLiteral("When disabled, no thumbnail made here is kept on disk")))
        << note->text().toStdString();
}

// Work trees on removable and network volumes show their git state only once the user asks.
TEST(FileViewsTab, gitStatusOnOtherVolumesIsAskedForHere)
{
    TestSettings settings;
    SettingsWindow window(settings.prefs);
    auto* toggle
        = fileViewsPage(window)->findChild<ToggleRow*>(QStringLiteral("gitStatusOnOtherVolumesToggle"));
    ASSERT_TRUE(toggle);
    EXPECT_FALSE(toggle->isChecked());
    toggle->box()->click();
    EXPECT_TRUE(settings.prefs.gitStatusOnOtherVolumes());
    settings.prefs.setGitStatusOnOtherVolumes(false);
    EXPECT_FALSE(toggle->isChecked());
}
