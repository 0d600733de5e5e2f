#pragma once

#include <QColor>
#include <QDialog>
#include <QHash>
#include <QPointer>
#include <QString>

#include <vector>

class Preferences;
class ThumbnailStore;
class QListWidget;
class QStackedWidget;
class SettingsWindow;

// One tab of the settings window. To add a tab, write a function that builds its page and add a row
// to the table in SettingsTabs.cpp; the list shows the rows in table order.
struct SettingsTabSpec
{
    // What "settingsSelectedTab" stores for it (not its position in the list).
    int number;
    // The untranslated title (context "Settings", or "Standalone" when `standalone`).
    const char* title;
    bool standalone;
    // The symbol drawn on the tab's icon, and the icon's colour.
    const char* symbol;
    QColor color;
    // Builds the page on first showing; the window owns it.
    QWidget* (*makePage)(SettingsWindow& window);
};

// The tabs in list order.
const std::vector<SettingsTabSpec>& settingsTabs();
QString settingsTabTitle(const SettingsTabSpec& tab);

// The settings window: the list of tabs (220 wide) beside the selected tab's page (600 wide), 560
// high. The tab last chosen is stored ("settingsSelectedTab") and shown again when the window opens.
// Every row stores its setting at once; there is no Apply or Cancel. One window per process.
// Main thread.
class SettingsWindow : public QDialog
{
    Q_OBJECT

public:
    static constexpr int tabListWidth = 220;
    static constexpr int paneWidth = 600;
    static constexpr int contentHeight = 560;
    static const QString selectedTabKey; // "settingsSelectedTab"

    explicit SettingsWindow(Preferences& preferences, QWidget* parent = nullptr);
    ~SettingsWindow() override;

    // Opens the one window (made at the first call), on `tab` when given (a tab number), and raises it.
    static SettingsWindow* showWindow(int tab = -1);
    // The open window, if any.
    static SettingsWindow* current();

    Preferences& preferences() const { return m_preferences; }
    // The thumbnail cache the File Views tab measures and clears: the application's own unless another
    // was set before the tab was first shown.
    ThumbnailStore& thumbnailStore() const;
    void setThumbnailStore(ThumbnailStore& store) { m_thumbnailStore = &store; }

    // The stored tab number (0 when none is stored).
    int storedTab() const;
    // Stores `number` and shows its page; a number no tab has shows the Sidebar page, no row chosen.
    void selectTab(int number);
    // The tab whose page shows.
    int shownTab() const { return m_shownTab; }
    // The page of tab `number`, made now when it was not yet; null for a number no tab has.
    QWidget* page(int number);
    QListWidget* tabList() const { return m_list; }
    QStackedWidget* pages() const { return m_pages; }

    // Mirrors of three settings that decide whether some rows show; kept in step with the settings.
    bool cutViaTrashShown() const { return m_cutViaTrashShown; }
    bool autoQuitShown() const { return m_autoQuitShown; }
    bool cacheThumbnailsShown() const { return m_cacheThumbnailsShown; }

signals:
    void shownFlagsChanged();
    // The window became the active window.
    void becameKey();

protected:
    bool event(QEvent* event) override;

private:
    void showPageOf(int number);
    void tintTabList();
    void listSelectionChanged();

    Preferences& m_preferences;
    ThumbnailStore* m_thumbnailStore = nullptr;
    QListWidget* m_list;
    QStackedWidget* m_pages;
    QHash<int, QWidget*> m_madePages;
    int m_shownTab = -1;
    bool m_cutViaTrashShown;
    bool m_autoQuitShown;
    bool m_cacheThumbnailsShown;
};
