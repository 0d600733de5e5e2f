/*
 * Implements the settings object over a user-defaults store. Getters and setters for the binding
 * table are generated by a macro and go through two helpers, one falling back to the default and
 * one refusing values that cannot be stored. The wrapper-held settings are tied to their keys in
 * the constructor, which also forwards the store's change signal. The rest derives values from the
 * bindings: repaired window sizes, cached date formatters, the sidebar snapshot and two computed
 * defaults.
 */
#include "model/prefs/Preferences.h"

#include <QCoreApplication>
#include <QLocale>
#include <QStandardPaths>
#include <QThread>

#include <cmath>

namespace {

// The type picks the conversion at compile time. A conversion that yields nothing gives the
// default, and the store is left as it was, so reading never writes a default back.
template <typename T> T bindingValue(const UserDefaults& storage, const QString& key, const T& defaultValue)
{
    const QVariant stored = storage.object(key);
    if constexpr (std::is_same_v<T, bool>)
        return UserDefaultsBackedDetail::storedBool(stored).value_or(defaultValue);
    else if constexpr (std::is_same_v<T, double>)
        return UserDefaultsBackedDetail::storedReal(stored).value_or(defaultValue);
    else if constexpr (std::is_same_v<T, qint64>)
        return UserDefaultsBackedDetail::storedInteger(stored).value_or(defaultValue);
    else
        return UserDefaultsBackedDetail::storedText(stored).value_or(defaultValue);
}

template <typename T> bool writeBinding(UserDefaults& storage, const QString& key, const T& value)
{
    if constexpr (std::is_same_v<T, double>) {
        // NaN and the infinities are turned away before the store is touched, so the previous
        // value stays in force and the caller gets false.
        if (!std::isfinite(value)) {
            writeDiagnostic(
                QStringLiteral("Preferences write: a non-finite number cannot be stored under \"%1\"")
                    .arg(key));
            return false;
        }
    }
    if (!storage.set(key, QVariant::fromValue(value))) {
        writeDiagnostic(QStringLiteral("Preferences write: the store refused \"%1\"").arg(key));
        return false;
    }
    return true;
}

} // namespace

Preferences& Preferences::shared()
{
    // Initialising a function-local static is thread-safe, so racing first callers get the same
    // object. It is never deleted, which keeps references to it valid while other statics are
    // destroyed at exit.
    static Preferences* const instance = [] {
        auto* preferences = new Preferences(UserDefaults::standard());
        // Made on whichever thread asks first; it lives with the interface.
        if (QCoreApplication::instance() && preferences->thread() != QCoreApplication::instance()->thread())
            preferences->moveToThread(QCoreApplication::instance()->thread());
        return preferences;
    }();
    return *instance;
}

Preferences::Preferences(UserDefaults& storage)
    : m_storage(&storage)
    , m_folderSorting(QStringLiteral("folderSorting"), storage)
    , m_calcFolderSizesVolumes(QStringLiteral("calcFolderSizesVolumes"), {}, storage)
    , m_preferredScheme(QStringLiteral("preferredScheme"), AppColorScheme::None, storage)
    , m_favoritesOrder(QStringLiteral("favoritesOrder"), std::nullopt, storage)
    , m_showExtension(QStringLiteral("showExtension"), ShowExtension::Show, storage)
    , m_lastCompressionFormat(QStringLiteral("lastCompressionFormat"), ArchiveFormat::zip, storage)
    , m_history(QStringLiteral("history"), {}, storage)
    , m_netHistoryOld(QStringLiteral("netHistory"), {}, storage)
    , m_netHistory(QStringLiteral("netHistory2"), {}, storage)
    , m_customActions(QStringLiteral("customActions"), sampleCustomActions(), storage)
    , m_treeOrderOld(QStringLiteral("treeOrderByType"), {}, storage)
    , m_treeOrder(QStringLiteral("treeOrderByType2"), defaultTreeOrder(), storage)
    , m_contextMenuOrder(QStringLiteral("contextMenuOrder"), {}, storage)
    , m_hideExhaustiveSearchWarningForever(QStringLiteral("hideWarningForever"), false, storage)
    , m_hideSpotlightSearchWarningForever(QStringLiteral("hideSpotlightSearchWarningForever"), false, storage)
    , m_hideAccessWarningForever(QStringLiteral("hideAccessWarningForever"), false, storage)
    , m_hideWheelHintForever(QStringLiteral("hideWheelHintForever"), false, storage)
    , m_hideOptionHintForever(QStringLiteral("hideOptionHintForever"), false, storage)
    , m_askReviewAfter(QStringLiteral("askReviewAfter"), distantFuture, storage)
    , m_reviewAsked(QStringLiteral("reviewAsked"), false, storage)
{
    // With `this` as context, a change signalled on another thread is queued to this object's
    // thread, and the connection ends with the object. Listeners for the particular key hear of it
    // before the general change notice goes out.
    connect(&storage, &UserDefaults::changed, this, [this](const QString& key) {
        emit settingChanged(key);
        sendChange();
    });
}

Preferences::~Preferences() = default;

// The default is pasted in as an expression and evaluated at each read, so a default that calls a
// function, such as the terminal path, runs that function every time. The explicit template
// argument converts literals: the 30 of recentDays becomes a qint64.
#define ARVENZO_DEFINE_BINDING(Type, name, setter, key, defaultValue)                                        \
    Type Preferences::name() const                                                                           \
    {                                                                                                        \
        return bindingValue<Type>(*m_storage, QStringLiteral(key), defaultValue);                            \
    }                                                                                                        \
    bool Preferences::setter(const Type& value)                                                              \
    {                                                                                                        \
        return writeBinding<Type>(*m_storage, QStringLiteral(key), value);                                   \
    }
ARVENZO_PREFERENCE_BINDINGS(ARVENZO_DEFINE_BINDING)
#undef ARVENZO_DEFINE_BINDING

bool Preferences::setFolderSorting(const FolderSortingMap& value)
{
    return m_folderSorting.setAll(value);
}

bool Preferences::setFolderSortingEntry(const QUrl& folder, const FolderSorting& entry)
{
    return m_folderSorting.setEntry(folder, entry);
}

bool Preferences::removeFolderSortingEntry(const QUrl& folder)
{
    return m_folderSorting.removeEntry(folder);
}

// A stored 500 is below the minimum of 597, so 1000 is written back and returned; exactly 597 is
// kept. The repair is an ordinary write, so this getter can set off settingChanged. The result is
// usable even if that write fails.
double Preferences::windowWidth()
{
    const double stored = storedWindowWidth();
    if (std::isfinite(stored) && stored >= 597.0)
        return stored;
    setStoredWindowWidth(1000.0);
    return 1000.0;
}

double Preferences::windowHeight()
{
    const double stored = storedWindowHeight();
    if (std::isfinite(stored) && stored >= 400.0)
        return stored;
    setStoredWindowHeight(550.0);
    return 550.0;
}

std::shared_ptr<DateFormatter> Preferences::dateFormatter()
{
    return cachedFormatter(m_dateFormatter, true);
}

std::shared_ptr<DateFormatter> Preferences::dateOnlyFormatter()
{
    return cachedFormatter(m_dateOnlyFormatter, false);
}

std::shared_ptr<DateFormatter> Preferences::cachedFormatter(FormatterCache& cache, bool withTime)
{
    const QString locale = QLocale().name();
    qint64 style = dateStyle();
    const bool relative = relativeDate();
    // The null check comes first because an empty cache has style -1, which a settings file could
    // hold too.
    if (cache.formatter && cache.style == style && cache.relative == relative && cache.locale == locale)
        return cache.formatter;

    // Values outside 0...4 have no meaning of their own: they write as the default, medium.
    const qint64 effective = (style < 0 || style > 4) ? 2 : style;
    std::shared_ptr<DateFormatter> formatter;
    if (effective == 4) {
        formatter = DateFormatter::fixed(
            withTime ? QStringLiteral("yyyy-MM-dd HH:mm:ss") : QStringLiteral("yyyy-MM-dd"));
    } else {
        // Indexed by the effective style, which can only be 0 to 3 here since 4 took the branch
        // above. Style 3 with time gives a long date and a short time.
        static constexpr DateFormatter::Style styles[] = {DateFormatter::Style::None,
            DateFormatter::Style::Short, DateFormatter::Style::Medium, DateFormatter::Style::Long};
        formatter = DateFormatter::styled(locale, styles[effective],
            withTime ? DateFormatter::Style::Short : DateFormatter::Style::None, relative);
    }
    // Stores the style as read, not the effective one: a stored 9 is built as 2 but remembered as
    // 9, so the next call with 9 finds it.
    cache = {formatter, style, relative, locale};
    return formatter;
}

PreferencesCopy Preferences::makeCopy() const
{
    // Filled by position, and the members are all bool, so a swapped pair would still compile.
    // Keep this order equal to the fields of PreferencesCopy.
    return {showFavorites(), showHome(), showHD(), showED(), showND(), showRemote(), showICloud(), showCS(),
        showRecents(), showTags(), showTextTags(), showRatings(), showSearches(), showTrash(),
        showIDevices()};
}

QString Preferences::defaultTerminalAppPath()
{
    // The desktop's chosen terminal (Debian's alternative), else a common one that is installed.
    static const QString path = [] {
        // The first name found on the search path wins. The answer is kept for the run, so a
        // terminal installed later is noticed after a restart; the fallback path is returned
        // without checking that it exists.
        for (const char* name :
            {"x-terminal-emulator", "gnome-terminal", "konsole", "xfce4-terminal", "xterm"}) {
            const QString found = QStandardPaths::findExecutable(QString::fromLatin1(name));
            if (!found.isEmpty())
                return found;
        }
        return QStringLiteral("/usr/bin/x-terminal-emulator");
    }();
    return path;
}

QString Preferences::bundleVersion()
{
    // Asked of Qt at each call, so a version set during startup is seen by later reads.
    const QString version = QCoreApplication::applicationVersion();
    return version.isEmpty() ? QStringLiteral("0.0.0") : version;
}
