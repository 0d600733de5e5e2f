/*
 * Declares the application-wide settings as typed getters and setters over a user-defaults store,
 * in two kinds. Entries of the binding table become member functions that go to the store at each
 * call, while wrapper members hold a value and answer from it. Setters of either kind return a
 * bool that callers can check. Window sizes and date formatters are built on top of the bindings,
 * and makeCopy takes the sidebar switches out as a plain value that can be compared.
 */
#pragma once

#include "model/archives/ArchiveFormat.h"
#include "model/prefs/DateFormatter.h"
#include "model/prefs/FolderSortingEntries.h"
#include "model/prefs/MenuOrderItem.h"
#include "model/prefs/ObservableObject.h"
#include "model/prefs/StoredRecords.h"
#include "model/prefs/UserDefaultsBacked.h"
#include "model/prefs/ViewEnums.h"
#include "model/tools/CustomAction.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <memory>
#include <optional>

// Connects the archive formats to the generic raw-value conversion by forwarding to
// ArchiveFormats, so the stored spelling is defined in one place. It stands ahead of the class
// because a specialisation must be declared before the first use that would instantiate the
// general template.
template <> struct RawValueFunctions<ArchiveFormat>
{
    static QString rawValue(ArchiveFormat value) { return ArchiveFormats::rawValue(value); }
    // The optional result leaves room for text that stands for no format, as a hand-edited
    // settings file may contain.
    static std::optional<ArchiveFormat> fromRawValue(QStringView text)
    {
        return ArchiveFormats::fromRawValue(text);
    }
};

// The settings read and written straight through the user defaults: (type, getter, setter, key, default).
// A key never written is absent and reads as its default; so does a stored value of another type.
#define ARVENZO_PREFERENCE_BINDINGS(X)                                                                       \
    X(bool, showFavorites, setShowFavorites, "showFavorites", true)                                          \
    X(bool, showHome, setShowHome, "showHome", true)                                                         \
    X(bool, showHD, setShowHD, "showHD", true)                                                               \
    X(bool, showED, setShowED, "showED", true)                                                               \
    X(bool, showND, setShowND, "showND", true)                                                               \
    X(bool, showRemote, setShowRemote, "showRemote", true)                                                   \
    X(bool, showICloud, setShowICloud, "showICloud", true)                                                   \
    X(bool, showCS, setShowCS, "showCS", true)                                                               \
    X(bool, showRecents, setShowRecents, "showRecents", true)                                                \
    X(bool, showTags, setShowTags, "showTags", true)                                                         \
    X(bool, showRatings, setShowRatings, "showRatings", false)                                               \
    X(bool, showSearches, setShowSearches, "showSearches", true)                                             \
    /* Shown by default, unlike on the Mac: no Dock holds the Trash here. */                                 \
    X(bool, showTrash, setShowTrash, "showTrash", true)                                                      \
    X(bool, showIDevices, setShowIDevices, "showIDevices", true)                                             \
    X(bool, inheritSorting, setInheritSorting, "inheritSorting", false)                                      \
    X(double, storedWindowWidth, setStoredWindowWidth, "windowWidth", 1000.0)                                \
    X(double, storedWindowHeight, setStoredWindowHeight, "windowHeight", 550.0)                              \
    X(bool, shareTreeState, setShareTreeState, "shareTreeState", false)                                      \
    X(bool, expandFavorites, setExpandFavorites, "expandFavorites", false)                                   \
    X(bool, reorderFavorites, setReorderFavorites, "reorderFavorites", false)                                \
    X(bool, expandTags, setExpandTags, "expandTags", false)                                                  \
    X(bool, showTextTags, setShowTextTags, "showTextTags", false)                                            \
    X(bool, expandRatings, setExpandRatings, "expandRatings", false)                                         \
    X(bool, expandHome, setExpandHome, "expandHome", true)                                                   \
    X(bool, expandICloud, setExpandICloud, "expandICloud", false)                                            \
    X(bool, expandCS, setExpandCS, "expandCS", false)                                                        \
    X(bool, expandSearches, setExpandSearches, "expandSearches", false)                                      \
    X(bool, autoScrollTree, setAutoScrollTree, "autoScrollTree", true)                                       \
    X(bool, autoExpandTree, setAutoExpandTree, "autoExpandTree", true)                                       \
    X(QString, defaultPath, setDefaultPath, "defaultPath", QString())                                        \
    X(QString, homePath, setHomePath, "homePath", QString())                                                 \
    X(qint64, recentDays, setRecentDays, "recentDays", 30)                                                   \
    X(double, fontSize, setFontSize, "fontSize", 0.0)                                                        \
    X(double, iconSize, setIconSize, "iconSize", 0.0)                                                        \
    X(double, listIconSize, setListIconSize, "listIconSize", 0.0)                                            \
    X(double, tableIconSize, setTableIconSize, "tableIconSize", 0.0)                                         \
    X(double, iconGap, setIconGap, "iconGap", 12.0)                                                          \
    X(double, treeGap, setTreeGap, "treeGap", 0.0)                                                           \
    X(double, listGap, setListGap, "listGap", 0.0)                                                           \
    X(double, tableGap, setTableGap, "tableGap", 0.0)                                                        \
    X(bool, mute, setMute, "mute", false)                                                                    \
    X(bool, systemSounds, setSystemSounds, "systemSounds", false)                                            \
    X(qint64, linking, setLinking, "linking", 2)                                                             \
    X(qint64, openArchives, setOpenArchives, "openArchives", 1)                                              \
    X(qint64, dropOperation, setDropOperation, "dropOperation", 2)                                           \
    X(bool, shelfEnabled, setShelfEnabled, "shelfEnabled", true)                                             \
    X(qint64, retKey, setRetKey, "return", 1)                                                                \
    X(qint64, listView, setListView, "listView", 2)                                                          \
    X(qint64, folderThumbnails, setFolderThumbnails, "folderThumbnails", 1)                                  \
    X(bool, cacheThumbnails, setCacheThumbnails, "cacheThumbnails", true)                                    \
    X(qint64, pathBar, setPathBar, "pathBar", 2)                                                             \
    X(qint64, pathBarPosition, setPathBarPosition, "pathBarPosition", 2)                                     \
    X(bool, relativeDate, setRelativeDate, "relativeDate", true)                                             \
    X(qint64, dateStyle, setDateStyle, "dateStyle", 2)                                                       \
    X(bool, boldTreeNodes, setBoldTreeNodes, "boldTreeNodes", false)                                         \
    X(bool, boldChanges, setBoldChanges, "boldChanges", true)                                                \
    X(bool, backWithDelete, setBackWithDelete, "backWithDelete", true)                                       \
    X(bool, trashWithDelete, setTrashWithDelete, "trashWithDelete", false)                                   \
    X(bool, truncateAtEnd, setTruncateAtEnd, "truncateAtEnd", false)                                         \
    X(bool, truncateInInfo, setTruncateInInfo, "truncateInInfo", false)                                      \
    X(bool, truncateFoldersAtEnd, setTruncateFoldersAtEnd, "truncateFoldersAtEnd", true)                     \
    X(bool, showTreeHScroll, setShowTreeHScroll, "showTreeHScroll", false)                                   \
    X(bool, showIndentGuides, setShowIndentGuides, "showIndentGuides", false)                                \
    X(bool, alternatingTableBackground, setAlternatingTableBackground, "alternatingTableBackground", true)   \
    X(bool, showFolderExtension, setShowFolderExtension, "showFolderExtension", false)                       \
    X(bool, containersInICloud, setContainersInICloud, "containersInICloud", true)                           \
    X(bool, showFolderColor, setShowFolderColor, "showFolderColor", false)                                   \
    X(bool, showFolderIcon, setShowFolderIcon, "showFolderIcon", true)                                       \
    X(bool, showProgressStripe, setShowProgressStripe, "showProgressStripe", false)                          \
    X(qint64, themeColorIndex, setThemeColorIndex, "themeColorIndex", 17)                                    \
    X(bool, foldersInheritColor, setFoldersInheritColor, "foldersInheritColor", false)                       \
    X(bool, rememberLastDir, setRememberLastDir, "rememberLastDir", false)                                   \
    X(bool, remountPinnedShares, setRemountPinnedShares, "remountPinnedShares", false)                       \
    X(bool, gitStatusOnOtherVolumes, setGitStatusOnOtherVolumes, "gitStatusOnOtherVolumes", false)           \
    X(QString, terminalAppPath, setTerminalAppPath, "terminalAppPath",                                       \
        Preferences::defaultTerminalAppPath())                                                               \
    X(QString, openWithApps, setOpenWithApps, "openWithApps", QString())                                     \
    X(bool, autoQuit, setAutoQuit, "autoQuit", true)                                                         \
    X(bool, restoreLastWindow, setRestoreLastWindow, "restoreLastWindow", false)                             \
    X(bool, showUpdates, setShowUpdates, "showUpdates", true)                                                \
    X(bool, checkForUpdatesAutomatically, setCheckForUpdatesAutomatically, "SUEnableAutomaticChecks", true)  \
    X(bool, iCloudSync, setICloudSync, "iCloudSync", false)                                                  \
    X(QString, cloudSyncFolder, setCloudSyncFolder, "cloudSyncFolder", QString())                            \
    X(bool, cutViaTrash, setCutViaTrash, "cutViaTrash", true)                                                \
    X(bool, internalCutForCS, setInternalCutForCS, "internalCutForCS", true)                                 \
    X(bool, usePrivateTrash, setUsePrivateTrash, "usePrivateTrash3", true)                                   \
    X(bool, warnContainerDestination, setWarnContainerDestination, "warnContainerDestination", true)         \
    X(bool, searchWithSpotlight, setSearchWithSpotlight, "searchWithSpotlight", true)                        \
    X(QString, lastProposedUpdate, setLastProposedUpdate, "lastProposedUpdate", Preferences::bundleVersion())

// A snapshot of the sidebar-section switches; the sidebar compares two to learn what appeared.
struct PreferencesCopy
{
    // These initial values equal the defaults in the binding table, so a default-made copy
    // compares equal to one taken from a store in which none of the switches was written. Change a
    // default in both places.
    bool showFavorites = true;
    bool showHome = true;
    bool showHD = true;
    bool showED = true;
    bool showND = true;
    bool showRemote = true;
    bool showICloud = true;
    bool showCS = true;
    bool showRecents = true;
    bool showTags = true;
    // Sits between tags and ratings here, although the binding table lists it much further down.
    // makeCopy fills the fields by position and follows this order, not the table's.
    bool showTextTags = false;
    bool showRatings = false;
    bool showSearches = true;
    bool showTrash = true;
    bool showIDevices = true;

    // Compares member by member, so a switch added to the struct takes part without further work.
    // It tells that two copies differ, not where; for that the caller looks at the fields.
    friend bool operator==(const PreferencesCopy&, const PreferencesCopy&) = default;
};

// Every application-wide setting, each under its own user-defaults key. Bindings read the store at
// every use; the wrapper-held settings (records, enumerations, a few switches) read their key once,
// when the object is made. `settingChanged` follows every write to the store, by anyone.
//
// Main thread, except `shared()`, which any thread may call.
class Preferences : public ObservableObject
{
    Q_OBJECT

public:
    // Made at the first call over the standard defaults and kept until the process ends, so the
    // reference may be stored. The first call may come from a worker thread; the object is then
    // moved to the application's thread, provided an application object exists by that time.
    static Preferences& shared();

    // A settings store over `storage`; the application uses `shared()`, over the standard defaults.
    explicit Preferences(UserDefaults& storage);
    // Does not delete the store, which belongs to whoever passed it in.
    ~Preferences() override;

    // Gives write access even from a const object. A value written here directly is seen by a
    // binding at its next read; for a wrapper-held setting use its setter, since the wrapper
    // answers from the value it holds.
    UserDefaults& storage() const { return *m_storage; }

// Expands to the declarations alone. The same table is expanded again in the source file for the
// definitions, so a new setting needs one new table row and the two cannot drift apart.
#define ARVENZO_DECLARE_BINDING(Type, name, setter, key, defaultValue)                                       \
    Type name() const;                                                                                       \
    bool setter(const Type& value);
    // Function name and key are separate columns and sometimes differ: retKey is stored under
    // "return", usePrivateTrash under "usePrivateTrash3" and storedWindowWidth under
    // "windowWidth". settingChanged carries the key, so listeners must compare with that and not
    // with the function name.
    ARVENZO_PREFERENCE_BINDINGS(ARVENZO_DECLARE_BINDING)
#undef ARVENZO_DECLARE_BINDING

    // Wrapper-held settings.
    // The remembered folders; each entry is decoded at its first use.
    const FolderSortingEntries& folderSorting() const
    {
        return m_folderSorting;
    }
    // Replaces the whole map. To change a single folder prefer setFolderSortingEntry, which leaves
    // the other entries' text alone.
    bool setFolderSorting(const FolderSortingMap& value);
    // Changes one folder's entry, rewriting only that entry's part of the stored text.
    bool setFolderSortingEntry(const QUrl& folder, const FolderSorting& entry);
    // Takes out one folder's entry through the same wrapper as the setters above, so the held
    // entries and the store are handled together.
    bool removeFolderSortingEntry(const QUrl& folder);

    // Returned as a const reference to the wrapper's own list. To change it, copy it, edit the
    // copy and pass that to the setter; changing the stored key directly would bypass the held
    // value.
    const QStringList& calcFolderSizesVolumes() const
    {
        return m_calcFolderSizesVolumes.value();
    }
    // Taken by value and moved on, so a caller that hands over a temporary pays for no copy. The
    // other list setters below work the same way.
    bool setCalcFolderSizesVolumes(QStringList value)
    {
        return m_calcFolderSizesVolumes.setValue(std::move(value));
    }

    // Reads as AppColorScheme::None until a scheme has been stored.
    AppColorScheme preferredScheme() const
    {
        return m_preferredScheme.value();
    }
    bool setPreferredScheme(AppColorScheme value)
    {
        return m_preferredScheme.setValue(value);
    }

    // Has three states: no value, which is the default, an empty list, and a list with entries.
    // Test the optional before using the list; "no order was ever chosen" is not the same as "the
    // order is empty".
    const std::optional<QList<QUrl>>& favoritesOrder() const
    {
        return m_favoritesOrder.value();
    }
    // Passing std::nullopt returns the setting to its default state of no order, whereas passing
    // an empty list sets an order without entries.
    bool setFavoritesOrder(std::optional<QList<QUrl>> value)
    {
        return m_favoritesOrder.setValue(std::move(value));
    }

    ShowExtension showExtension() const
    {
        return m_showExtension.value();
    }
    bool setShowExtension(ShowExtension value)
    {
        return m_showExtension.setValue(value);
    }

    // Starts as zip. The value travels as text through the RawValueFunctions specialisation at the
    // top, so changing a format's raw text there changes how existing settings are read.
    ArchiveFormat lastCompressionFormat() const
    {
        return m_lastCompressionFormat.value();
    }
    bool setLastCompressionFormat(ArchiveFormat value)
    {
        return m_lastCompressionFormat.setValue(value);
    }

    // Empty until something has been stored. The wrapper sets no limit here, so any trimming of
    // the list is up to the code that calls setHistory.
    const QList<HistoryEntry>& history() const
    {
        return m_history.value();
    }
    bool setHistory(QList<HistoryEntry> value)
    {
        return m_history.setValue(std::move(value));
    }

    // The server history in its older form ("netHistory"); only the carry-over writes it, to empty it.
    const QList<NetworkEntry>& netHistoryOld() const
    {
        return m_netHistoryOld.value();
    }
    bool setNetHistoryOld(QList<NetworkEntry> value)
    {
        return m_netHistoryOld.setValue(std::move(value));
    }

    // Stored under "netHistory2", while the key "netHistory" belongs to netHistoryOld. The two
    // lists have different record types, and separate keys keep one from being read as the other.
    // A listener for this list must therefore watch for "netHistory2".
    const QList<NetworkEntry2>& netHistory() const
    {
        return m_netHistory.value();
    }
    bool setNetHistory(QList<NetworkEntry2> value)
    {
        return m_netHistory.setValue(std::move(value));
    }

    // Reads as the sample actions while the key is absent, so a new user does not start with an
    // empty list. Editing means writing the full list back, samples included, if they are to stay.
    const QList<CustomAction>& customActions() const
    {
        return m_customActions.value();
    }
    bool setCustomActions(QList<CustomAction> value)
    {
        return m_customActions.setValue(std::move(value));
    }

    // The order in its earlier record type, under "treeOrderByType" and empty by default. An empty
    // list here thus means there is nothing to take over; the order in its newer type is
    // treeOrder, under "treeOrderByType2".
    const QList<TreeOrderItem>& treeOrderOld() const
    {
        return m_treeOrderOld.value();
    }
    bool setTreeOrderOld(QList<TreeOrderItem> value)
    {
        return m_treeOrderOld.setValue(std::move(value));
    }

    // Unlike treeOrderOld it defaults to defaultTreeOrder(), so a first run already has an order.
    // A filled list is therefore no proof that one was stored.
    const QList<TreeOrderItem2>& treeOrder() const
    {
        return m_treeOrder.value();
    }
    bool setTreeOrder(QList<TreeOrderItem2> value)
    {
        return m_treeOrder.setValue(std::move(value));
    }

    // Empty by default, where treeOrder has a ready-made default; callers must be prepared to get
    // no items on a first run.
    const QList<MenuOrderItem>& contextMenuOrder() const
    {
        return m_contextMenuOrder.value();
    }
    bool setContextMenuOrder(QList<MenuOrderItem> value)
    {
        return m_contextMenuOrder.setValue(std::move(value));
    }

    // Kept under the key "hideWarningForever", without the words about the search. The other four
    // switches of this group use their own names as keys, so settingChanged for this one carries a
    // name that a search for the getter will not find.
    bool hideExhaustiveSearchWarningForever() const
    {
        return m_hideExhaustiveSearchWarningForever.value();
    }
    bool setHideExhaustiveSearchWarningForever(bool value)
    {
        return m_hideExhaustiveSearchWarningForever.setValue(value);
    }
    bool hideSpotlightSearchWarningForever() const
    {
        return m_hideSpotlightSearchWarningForever.value();
    }
    bool setHideSpotlightSearchWarningForever(bool value)
    {
        return m_hideSpotlightSearchWarningForever.setValue(value);
    }
    bool hideAccessWarningForever() const
    {
        return m_hideAccessWarningForever.value();
    }
    bool setHideAccessWarningForever(bool value)
    {
        return m_hideAccessWarningForever.setValue(value);
    }
    bool hideWheelHintForever() const
    {
        return m_hideWheelHintForever.value();
    }
    bool setHideWheelHintForever(bool value)
    {
        return m_hideWheelHintForever.setValue(value);
    }
    bool hideOptionHintForever() const
    {
        return m_hideOptionHintForever.value();
    }
    bool setHideOptionHintForever(bool value)
    {
        return m_hideOptionHintForever.setValue(value);
    }
    // Seconds since 1970, defaulting to distantFuture: until a real moment is stored, a check that
    // the current time has passed it stays false.
    double askReviewAfter() const
    {
        return m_askReviewAfter.value();
    }
    bool setAskReviewAfter(double value)
    {
        return m_askReviewAfter.setValue(value);
    }
    // Separate from askReviewAfter, and writing one does not touch the other; code that records a
    // request has to set what it needs of both.
    bool reviewAsked() const
    {
        return m_reviewAsked.value();
    }
    bool setReviewAsked(bool value)
    {
        return m_reviewAsked.setValue(value);
    }

    // The value of `homePath` in force for this run; set by launch preparation.
    QString oldHomePath;

    // The size of a new browser window; an unusable stored size is repaired in the store.
    double windowWidth();
    // Checked apart from the width, with a minimum of 400 and a replacement of 550. A stored 900
    // by 300 keeps its width and gets a new height.
    double windowHeight();

    // Formatters for dates with and without the time, as `dateStyle` and `relativeDate` ask in the
    // user's locale; rebuilt only when one of those changed.
    std::shared_ptr<DateFormatter> dateFormatter();
    // Has a cache of its own, so alternating between the two kinds does not rebuild either. The
    // pointer is shared: a caller that keeps it still has a valid formatter after a settings
    // change, but with the old style, so ask again when drawing.
    std::shared_ptr<DateFormatter> dateOnlyFormatter();

    // Each switch is read from the store at the moment of the call, and the copy does not follow
    // later changes. Keep the earlier copy and compare it with a new one after a change.
    PreferencesCopy makeCopy() const;

    // Defaults worked out once per run.
    static QString defaultTerminalAppPath();
    // Also serves as the default of lastProposedUpdate, so before an update has been proposed that
    // setting reads as the running version. An application without a version gives "0.0.0", never
    // an empty string.
    static QString bundleVersion();
    // A moment that never comes, in seconds since 1970.
    static constexpr double distantFuture = 64092211200.0;

signals:
    // A key of the store was written or removed (by this object or anyone else).
    void settingChanged(const QString& key);

private:
    // The last formatter together with the inputs it was built from. The fields are filled by
    // position when the cache is renewed, so their order matters.
    struct FormatterCache
    {
        // Null until the first request; this, and not the initial style, marks the cache as empty.
        std::shared_ptr<DateFormatter> formatter;
        // The style as stored, before values outside 0 to 4 are replaced by 2.
        qint64 style = -1;
        bool relative = false;
        // Part of the comparison so that a change of the default locale during the run leads to a
        // new formatter.
        QString locale;
    };
    // Whether the time is included is not recorded in the cache, so a given cache must always be
    // passed with the same withTime. Mixing them would return a formatter of the wrong kind as a
    // match.
    std::shared_ptr<DateFormatter> cachedFormatter(FormatterCache& cache, bool withTime);

    // Not owned, and used by the bindings at every call, so the store must outlive this object.
    // Set once in the constructor and never changed.
    UserDefaults* m_storage;

    // Members are constructed in the order declared here, whatever the constructor's list says;
    // keep both in step when adding one. Each wrapper receives the store as an argument and does
    // not depend on m_storage.
    FolderSortingEntries m_folderSorting;
    // The wrapper type follows the kind of value: Encodable for lists and records, Enum for
    // enumerations kept by raw value, and the plain form for bool and double. Choosing another for
    // an existing key would change how its stored value is interpreted.
    UserDefaultsBackedEncodable<QStringList> m_calcFolderSizesVolumes;
    UserDefaultsBackedEnum<AppColorScheme> m_preferredScheme;
    UserDefaultsBackedEncodable<std::optional<QList<QUrl>>> m_favoritesOrder;
    UserDefaultsBackedEnum<ShowExtension> m_showExtension;
    UserDefaultsBackedEnum<ArchiveFormat> m_lastCompressionFormat;
    UserDefaultsBackedEncodable<QList<HistoryEntry>> m_history;
    // Bound to "netHistory", the key whose name suggests the member below it. Swapping the two
    // keys would point each list at data written in the other's record type.
    UserDefaultsBackedEncodable<QList<NetworkEntry>> m_netHistoryOld;
    UserDefaultsBackedEncodable<QList<NetworkEntry2>> m_netHistory;
    UserDefaultsBackedEncodable<QList<CustomAction>> m_customActions;
    UserDefaultsBackedEncodable<QList<TreeOrderItem>> m_treeOrderOld;
    UserDefaultsBackedEncodable<QList<TreeOrderItem2>> m_treeOrder;
    UserDefaultsBackedEncodable<QList<MenuOrderItem>> m_contextMenuOrder;
    UserDefaultsBacked<bool> m_hideExhaustiveSearchWarningForever;
    UserDefaultsBacked<bool> m_hideSpotlightSearchWarningForever;
    UserDefaultsBacked<bool> m_hideAccessWarningForever;
    UserDefaultsBacked<bool> m_hideWheelHintForever;
    UserDefaultsBacked<bool> m_hideOptionHintForever;
    UserDefaultsBacked<double> m_askReviewAfter;
    UserDefaultsBacked<bool> m_reviewAsked;

    // Used with the time included, and by dateFormatter alone.
    FormatterCache m_dateFormatter;
    // Used without the time, by dateOnlyFormatter alone; a change of style renews each cache at
    // its own next request.
    FormatterCache m_dateOnlyFormatter;
};
