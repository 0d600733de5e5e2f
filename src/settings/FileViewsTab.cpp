/*
 * Builds a settings form section by section and ties its controls to Preferences, so a choice is
 * stored at once and a change made elsewhere shows up in the control. The hand-built pickers share
 * one pattern: a lambda reads the stored value into the picker with signals blocked, runs once
 * while building, and is passed to followSettings with the keys it depends on. Some lambdas also
 * go into the page's onShow list, which runs whenever the page gets a show event. The thumbnail
 * section differs in that it asks ThumbnailStore for a size, which arrives later. The free
 * functions at the end hold the rules for stored values that do not map one to one to a picker
 * row.
 */
#include "settings/FileViewsTab.h"

#include "model/files/ThumbnailStore.h"
#include "model/prefs/DateFormatter.h"
#include "model/prefs/Preferences.h"
#include "model/utilities/ByteCounts.h"
#include "settings/SettingsBlocks.h"
#include "settings/SettingsWindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <vector>

namespace {

// The page: the samples of the date pickers are written again, and the cache measured again, each
// time it shows.
class FileViewsPage : public SettingsForm
{
public:
    using SettingsForm::SettingsForm;
    // Run in the order they were added. The callbacks hold plain pointers to pickers and rows
    // built for this form, so those widgets have to live as long as the page does.
    std::vector<std::function<void()>> onShow;

protected:
    // Qt can also send a show event when a minimized window is restored, not just when the tab is
    // opened, so a callback in onShow must bear being run many times.
    void showEvent(QShowEvent* event) override
    {
        SettingsForm::showEvent(event);
        for (const std::function<void()>& refresh : onShow)
            refresh();
    }
};

// A picker of a switch: the first title stands for off, the second for on.
QComboBox* boundSwitchChoice(const QString& off, const QString& on, Preferences& preferences,
    const QString& key, BoolGetter get, BoolSetter set, QWidget* parent)
{
    auto* picker = new QComboBox(parent);
    // The order of the two items is a rule: index 0 is off and index 1 is on. Both the refresh
    // below and the handler of a choice work with the index and not with the item data, so
    // swapping the items would invert the setting.
    picker->addItem(off, false);
    picker->addItem(on, true);
    // Holds the preferences by reference and the getter as a member pointer, so one function
    // serves different switches. The preferences must outlive the picker.
    const auto show = [picker, &preferences, get] {
        const QSignalBlocker quiet(picker);
        picker->setCurrentIndex((preferences.*get)() ? 1 : 0);
    };
    show();
    // Qt emits activated for a choice by the user and not for setCurrentIndex, so a refresh from
    // the stored value cannot write that value back.
    QObject::connect(picker, &QComboBox::activated, picker,
        [&preferences, set](int index) { (preferences.*set)(index == 1); });
    followSettings(picker, preferences, {key}, show);
    return picker;
}

// Writes the current moment the way the given style would show it. Style 4 is the ISO row and
// ignores both flags; 1 to 3 pick short, medium or long in the default locale. For example, (2,
// true, false) gives a medium date with a short time, never worded relatively.
QString dateSample(qint64 style, bool withTime, bool relative)
{
    const QDateTime now = QDateTime::currentDateTime();
    if (style == 4)
        return DateFormatter::fixed(QStringLiteral("yyyy-MM-dd HH:mm:ss"))->string(now);
    // Indexed by the style less one, so the order here must follow the stored numbers 1, 2, 3.
    static constexpr DateFormatter::Style styles[]
        = {DateFormatter::Style::Short, DateFormatter::Style::Medium, DateFormatter::Style::Long};
    // The clamp keeps the index inside the array for a number outside the range: 0 becomes 1 and
    // reads entry 0 (Short), 9 becomes 3 and reads entry 2 (Long).
    const DateFormatter::Style date = styles[std::clamp<qint64>(style, 1, 3) - 1];
    return DateFormatter::styled(
        QLocale().name(), date, withTime ? DateFormatter::Style::Short : DateFormatter::Style::None, relative)
        ->string(now);
}

// Adds the rows about file names. The extension picker is wired by hand because more stored values
// exist than it has rows; the truncation picker and the toggles map straight to a boolean.
void addNames(FileViewsPage& form, Preferences& preferences)
{
    TitledSection* names = form.addSection(QString());
    // No "Respect Finder settings": no other file browser's setting is there to respect, and a value
    // stored elsewhere reads as "Always show". No "Prefer folder path names" either: a folder here has
    // no display name apart from its own name, so the switch would change nothing (its value is kept).
    auto* extensions = new QComboBox(names);
    extensions->setObjectName(QStringLiteral("showExtensionPicker"));
    // The item data are the choices of showExtensionChoice, 0 and 2. There is no row for 1, so
    // data and index differ: choice 2 sits at index 1.
    extensions->addItem(settingsText("Always show"), 0);
    extensions->addItem(settingsText("Hide for all known types"), 2);
    // showExtensionChoice returns 0 or 2 and nothing else, so findData finds a row whatever is
    // stored. The zero timer further down takes the picker as its context, so a refresh still
    // waiting is dropped when the picker is destroyed.
    const auto showExtensions = [extensions, &preferences] {
        const QSignalBlocker quiet(extensions);
        extensions->setCurrentIndex(extensions->findData(showExtensionChoice(preferences.showExtension())));
    };
    showExtensions();
    form.onShow.push_back(showExtensions);
    // The stored value is in place only once the write has returned.
    followSettings(extensions, preferences, {QStringLiteral("showExtension")},
        [extensions, showExtensions] { QTimer::singleShot(0, extensions, showExtensions); });
    // Reads the choice from the item data, as the index would give 1 for the second row, which
    // setShowExtensionChoice takes as Show.
    QObject::connect(extensions, &QComboBox::activated, extensions, [extensions, &preferences](int index) {
        setShowExtensionChoice(preferences, extensions->itemData(index).toInt());
    });
    names->add(labelledRow(settingsText("File extensions:"), extensions));

    // Off comes first, so "In the middle" stands for truncateAtEnd being false.
    QComboBox* truncate = boundSwitchChoice(settingsText("In the middle"), settingsText("At the end"),
        preferences, QStringLiteral("truncateAtEnd"), &Preferences::truncateAtEnd,
        &Preferences::setTruncateAtEnd, names);
    truncate->setObjectName(QStringLiteral("truncateAtEndPicker"));
    names->add(labelledRow(settingsText("Truncate filenames:"), truncate));
    names->add(boundToggle(settingsText("Truncate filenames in File Info"), preferences,
        QStringLiteral("truncateInInfo"), &Preferences::truncateInInfo, &Preferences::setTruncateInInfo,
        names));
    names->add(boundToggle(settingsText("Show recently changed files in **bold**"), preferences,
        QStringLiteral("boldChanges"), &Preferences::boldChanges, &Preferences::setBoldChanges, names));
}

// Adds two pickers that share one refresh, because the samples in the second are written in the
// style chosen in the first.
void addDates(FileViewsPage& form, Preferences& preferences)
{
    TitledSection* dates = form.addSection(settingsText("Date format"));
    auto* length = new QComboBox(dates);
    length->setObjectName(QStringLiteral("dateStylePicker"));
    // The items start without text; the refresh below fills them in, so it has to run before the
    // page is seen. The data is the style number as stored.
    for (const qint64 style : {1, 2, 3, 4})
        length->addItem(QString(), style);
    auto* display = new QComboBox(dates);
    display->setObjectName(QStringLiteral("relativeDatePicker"));
    // Relative comes first here, so index 0 means true, the reverse of the order in
    // boundSwitchChoice.
    display->addItem(QString(), true);
    display->addItem(QString(), false);

    const auto show = [length, display, &preferences] {
        const QSignalBlocker quietLength(length);
        const QSignalBlocker quietDisplay(display);
        static const char* const lengths[] = {"Short: %1", "Medium: %1", "Long: %1", "ISO: %1"};
        // Row and style differ by one: row 0 is style 1 (Short) and row 3 is style 4 (ISO). These
        // samples carry no time and no relative wording, so they show the date length alone.
        for (int row = 0; row < 4; ++row)
            length->setItemText(row, settingsText(lengths[row]).arg(dateSample(row + 1, false, false)));
        const qint64 style = preferences.dateStyle();
        length->setCurrentIndex(length->findData(style));
        // Both samples include the time and use the chosen style. With style 4 they carry the same
        // ISO text, since dateSample leaves both flags aside there.
        display->setItemText(0, settingsText("Relative: %1").arg(dateSample(style, true, true)));
        display->setItemText(1, settingsText("Absolute: %1").arg(dateSample(style, true, false)));
        display->setCurrentIndex(preferences.relativeDate() ? 0 : 1);
        // ISO dates are never relative.
        display->setEnabled(style != 4);
    };
    show();
    form.onShow.push_back(show);
    // Both keys lead to the same refresh: the style rewrites the samples of the second picker, and
    // choosing ISO may change relativeDate as well.
    followSettings(length, preferences, {QStringLiteral("dateStyle"), QStringLiteral("relativeDate")}, show);
    // Goes through applyDateStyleChange and not straight to the setter, so that choosing ISO also
    // switches relative dates off.
    QObject::connect(length, &QComboBox::activated, length, [length, &preferences](int index) {
        applyDateStyleChange(preferences, length->itemData(index).toLongLong());
    });
    QObject::connect(display, &QComboBox::activated, display, [display, &preferences](int index) {
        preferences.setRelativeDate(display->itemData(index).toBool());
    });
    dates->add(labelledRow(settingsText("Date length:"), length));
    dates->add(labelledRow(settingsText("Date display:"), display));
}

// Adds the spacing and layout controls of two views, each in a section of its own. They map
// straight to one preference each, so the bound helpers do all the wiring and nothing is added to
// onShow.
void addTableAndList(FileViewsPage& form, Preferences& preferences)
{
    TitledSection* table = form.addSection(settingsText("Table & Archive View"));
    QSlider* rowHeight = boundSlider(-3.0, 6.0, 9, preferences, QStringLiteral("tableGap"),
        &Preferences::tableGap, &Preferences::setTableGap, table);
    rowHeight->setObjectName(QStringLiteral("tableGapSlider"));
    table->add(spacingSliderRow(settingsText("Row height:"), rowHeight, preferences, table));
    table->add(boundToggle(settingsText("Use alternating background"), preferences,
        QStringLiteral("alternatingTableBackground"), &Preferences::alternatingTableBackground,
        &Preferences::setAlternatingTableBackground, table));

    TitledSection* list = form.addSection(settingsText("List View"));
    QComboBox* layout
        = boundChoice({{settingsText("Fixed column width"), 1}, {settingsText("Adaptive column width"), 2}},
            preferences, QStringLiteral("listView"), &Preferences::listView, &Preferences::setListView, list);
    layout->setObjectName(QStringLiteral("listViewPicker"));
    list->add(labelledRow(settingsText("List View layout:"), layout));
    QSlider* spacing = boundSlider(-1.0, 6.0, 14, preferences, QStringLiteral("listGap"),
        &Preferences::listGap, &Preferences::setListGap, list);
    spacing->setObjectName(QStringLiteral("listGapSlider"));
    list->add(spacingSliderRow(settingsText("Item spacing:"), spacing, preferences, list));
}

void addIcons(FileViewsPage& form, Preferences& preferences)
{
    TitledSection* icons = form.addSection(settingsText("Icons & Gallery View"));
    QComboBox* folders = boundChoice({{settingsText("System icon"), 1}, {settingsText("Content grid"), 2},
                                         {settingsText("Content fan"), 3}},
        preferences, QStringLiteral("folderThumbnails"), &Preferences::folderThumbnails,
        &Preferences::setFolderThumbnails, icons);
    folders->setObjectName(QStringLiteral("folderThumbnailsPicker"));
    icons->add(labelledRow(settingsText("Folder thumbnails:"), folders));
    icons->add(settingsNote(
        settingsText("Content-aware folder thumbnails are I/O-intensive and may render slow."), icons));
    QSlider* gap = boundSlider(4.0, 48.0, 88, preferences, QStringLiteral("iconGap"), &Preferences::iconGap,
        &Preferences::setIconGap, icons);
    gap->setObjectName(QStringLiteral("iconGapSlider"));
    // Stored when the drag ends: the icon views lay out again once, not at every step.
    gap->setTracking(false);
    icons->add(spacingSliderRow(settingsText("Icon spacing:"), gap, preferences, icons));
    // Comes after spacingSliderRow, so no tick setting made while the row is built can win over
    // it.
    gap->setTickPosition(QSlider::NoTicks);
}

// Git badges of work trees on removable and network volumes, which are read only when asked for.
void addSourceControl(FileViewsPage& form, Preferences& preferences)
{
    TitledSection* git = form.addSection(settingsText("Source Control"));
    // add hands back the row it was given, which lets the object name be set in the same
    // statement.
    git->add(boundToggle(settingsText("Show git status on removable and network volumes"), preferences,
                 QStringLiteral("gitStatusOnOtherVolumes"), &Preferences::gitStatusOnOtherVolumes,
                 &Preferences::setGitStatusOnOtherVolumes, git))
        ->setObjectName(QStringLiteral("gitStatusOnOtherVolumesToggle"));
    git->add(settingsNote(settingsText("Reading the status walks the whole work tree. A volume that stops "
                                       "answering is left alone until it answers again."),
        git));
}

// Takes the window and not just the preferences, because it also needs the thumbnail store and the
// flag that decides whether the size row is shown.
void addThumbnailCache(FileViewsPage& form, SettingsWindow& window)
{
    Preferences& preferences = window.preferences();
    TitledSection* cache = form.addSection(settingsText("Thumbnail Caching"));
    ToggleRow* persistent = cache->add(boundToggle(settingsText("Persistent thumbnail cache"), preferences,
        QStringLiteral("cacheThumbnails"), &Preferences::cacheThumbnails, &Preferences::setCacheThumbnails,
        cache));
    persistent->setObjectName(QStringLiteral("cacheThumbnailsToggle"));
    QLabel* note = settingsNote(
        settingsText(
            "When enabled, keeps thumbnails on disk after leaving a folder: in the desktop's shared "
            "thumbnail cache, and up to 1 GB of the app's own. When disabled, no thumbnail made here "
            "is kept on disk; thumbnails other programs made are still shown."),
        cache);
    note->setObjectName(QStringLiteral("cacheThumbnailsNote"));
    cache->add(note);

    auto* sizeRow = new QWidget(cache);
    sizeRow->setObjectName(QStringLiteral("thumbnailCacheRow"));
    auto* sizeLayout = new QHBoxLayout(sizeRow);
    sizeLayout->setContentsMargins(0, 0, 0, 0);
    auto* size = new QLabel(sizeRow);
    size->setObjectName(QStringLiteral("thumbnailCacheSize"));
    size->setForegroundRole(QPalette::PlaceholderText);
    auto* clear = new QPushButton(settingsText("Clear Cache"), sizeRow);
    clear->setObjectName(QStringLiteral("clearThumbnailCacheButton"));
    sizeLayout->addWidget(size);
    sizeLayout->addStretch(1);
    sizeLayout->addWidget(clear);
    cache->add(sizeRow);

    // An empty optional means the size is not known yet and shows an ellipsis in place of a
    // number; zero bytes is a real answer and is formatted like any other.
    const auto showSize = [size](std::optional<qint64> bytes) {
        size->setText(settingsText("Cache size: %1")
                          .arg(bytes ? formatByteCount(*bytes, false, false) : QStringLiteral("\u2026")));
    };
    // The store answers on its own queue; the label takes the answer on the main thread, if it is
    // still there.
    ThumbnailStore& store = window.thumbnailStore();
    // Leaves the label as it is while the store works, so a repeated measure keeps the last figure
    // on screen until the new one arrives. A caller who wants the ellipsis has to set it first, as
    // clearCache does.
    const auto measure = [size, showSize, &store] {
        store.computeSize([size = QPointer<QLabel>(size), showSize](qint64 bytes) {
            QMetaObject::invokeMethod(
                size, [showSize, bytes] { showSize(bytes); }, Qt::QueuedConnection);
        });
    };
    // What remains once the purge ran: the measure is queued after it.
    const auto clearCache = [showSize, measure, &store] {
        // The old figure goes before the purge starts, so a size that no longer holds is not shown
        // while the store is busy.
        showSize(std::nullopt);
        store.clear();
        measure();
    };
    showSize(std::nullopt);
    QObject::connect(clear, &QPushButton::clicked, clear, clearCache);
    // Switched off: what is on disk goes, but for the pictures the open windows show.
    QObject::connect(persistent->box(), &QCheckBox::toggled, persistent, [clearCache](bool on) {
        // Switching on purges nothing; what is on disk stays and the size label is left alone.
        if (!on)
            clearCache();
    });
    const auto showRow = [sizeRow, &window, measure] {
        const bool shown = window.cacheThumbnailsShown();
        // Measures when the row goes from hidden to shown, not at each change of the window's
        // flags. isHidden tells whether this row itself was hidden, so the test also works while
        // the whole page is off screen.
        if (shown && sizeRow->isHidden())
            measure();
        sizeRow->setVisible(shown);
    };
    // Hidden explicitly first, so that showRow meets a hidden row and takes the first measure if
    // the flag is already set.
    sizeRow->setVisible(false);
    showRow();
    // The row is the context of the connection, so showRow is no longer called once the row is
    // gone.
    QObject::connect(&window, &SettingsWindow::shownFlagsChanged, sizeRow, showRow);
    // A hidden row needs no figure, so the store is not asked to work for it; showRow measures
    // when the row comes back.
    form.onShow.push_back([sizeRow, measure] {
        if (!sizeRow->isHidden())
            measure();
    });
}

} // namespace

// Several stored values may read as 0, so the result cannot be turned back into what was stored.
int showExtensionChoice(ShowExtension stored)
{
    return stored == ShowExtension::Hide ? 2 : 0;
}

void setShowExtensionChoice(Preferences& preferences, int choice)
{
    // A choice other than 2 counts as Show. The comparison is with the stored value and not with
    // the choice it reads as, so picking 0 over a stored value that is neither Show nor Hide does
    // replace it with Show.
    const ShowExtension wanted = choice == 2 ? ShowExtension::Hide : ShowExtension::Show;
    if (preferences.showExtension() != wanted)
        preferences.setShowExtension(wanted);
}

void applyDateStyleChange(Preferences& preferences, qint64 style)
{
    // Relative dates are switched off before the style is written, so nobody who reads the
    // settings on the style change meets ISO together with relative. The way back does not restore
    // it: with relative on, choosing 4 and then 2 ends with a medium, absolute date.
    if (style == 4 && preferences.relativeDate())
        preferences.setRelativeDate(false);
    preferences.setDateStyle(style);
}

QWidget* makeFileViewsTab(SettingsWindow& window)
{
    auto* form = new FileViewsPage(&window);
    Preferences& preferences = window.preferences();
    // The order of these calls is the order in which the sections are added to the form; finish
    // comes after the last of them.
    addNames(*form, preferences);
    addDates(*form, preferences);
    addTableAndList(*form, preferences);
    addIcons(*form, preferences);
    addThumbnailCache(*form, window);
    addSourceControl(*form, preferences);
    form->finish();
    return form;
}
