/*
 * Lets the user describe a search as rows of criteria, joins them into one query and runs it
 * through the search engine in the chosen place. A change in a row passes through criteriaChanged,
 * which updates the buttons, and then through a short pause into search, which also records the
 * query in the window's state. The window's search text works the other way and replaces the rows,
 * with m_showingOwnText keeping the two directions from triggering each other. onAppear has to run
 * before a search can start, because it fills the locations and sets m_searchDir.
 */
#include "views/search/MetadataSearchPanel.h"

#include "model/dirs/DirTree.h"
#include "model/prefs/ErrorReporting.h"
#include "model/prefs/Preferences.h"
#include "model/prefs/States.h"
#include "model/search/CriteriaQuery.h"
#include "model/search/RawQuery.h"
#include "model/search/SavedSearchWriter.h"
#include "model/search/SpotlightSearch.h"
#include "model/utilities/MyError.h"
#include "platform/FileSystem.h"
#include "platform/ThemeIcons.h"
#include "views/search/SearchNotice.h"
#include "views/search/SearchPanel.h"
#include "views/search/SpotlightRow.h"

#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Takes a symbol name and lets ThemeIcons translate it into names that an icon theme may have.
QIcon panelSymbol(const char* symbol)
{
    return ThemeIcons::icon(ThemeIcons::namesForSymbol(QLatin1String(symbol)));
}

} // namespace

// Builds the parts and connects them, but starts no search: m_searchDir is not set yet. The
// window's state and the engine may both be null, so they are tested before they are connected or
// used.
MetadataSearchPanel::MetadataSearchPanel(States* global, SpotlightSearch* engine, QWidget* parent)
    : QWidget(parent)
    , m_global(global)
    , m_engine(engine)
{
    setObjectName(QStringLiteral("MetadataSearchPanel"));
    // As tall as its rows: the list below takes the rest.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* body = new QWidget(this);
    body->setAutoFillBackground(true);
    body->setBackgroundRole(QPalette::AlternateBase);
    auto* bodyColumn = new QVBoxLayout(body);
    bodyColumn->setContentsMargins(0, 2, 0, 2);
    bodyColumn->setSpacing(0);
    // Holds the criteria rows only, so new rows added at its end still come above the button bar.
    m_rowLayout = new QVBoxLayout;
    m_rowLayout->setSpacing(0);
    bodyColumn->addLayout(m_rowLayout);
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(15, 0, 15, 0);
    bar->setSpacing(8);
    m_picker = new QComboBox(body);
    m_picker->setToolTip(tr("Search location"));
    m_picker->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    bar->addWidget(m_picker);
    bar->addStretch(1);
    m_spinner = new QProgressBar(body);
    // Equal limits make the bar a busy indicator, as the length of a search is not known.
    m_spinner->setRange(0, 0);
    m_spinner->setTextVisible(false);
    m_spinner->setFixedSize(60, 10);
    bar->addWidget(m_spinner);
    m_search = new QPushButton(panelSymbol("magnifyingglass"), tr("Search"), body);
    m_search->setDefault(true);
    m_save = new QPushButton(panelSymbol("square.and.arrow.down"), tr("Save Search"), body);
    m_switch
        = new QPushButton(panelSymbol("arrow.triangle.2.circlepath"), tr("Switch to Full Scan Search"), body);
    for (QPushButton* button : {m_search, m_save, m_switch})
        bar->addWidget(button);
    auto* barHolder = new QWidget(body);
    barHolder->setFixedHeight(32);
    barHolder->setLayout(bar);
    bodyColumn->addWidget(barHolder);
    column->addWidget(body);

    const SearchNotice notice = makeSearchNotice(this);
    m_notice = notice.bar;
    m_noticeText = notice.text;
    QPushButton* ok = notice.ok;
    QPushButton* never = notice.never;
    column->addWidget(m_notice);

    // The picker's entries stand in the same order as m_locations, so the index serves both.
    // activated comes only from the user, so setSearchDir can move the picker without being called
    // again.
    connect(m_picker, &QComboBox::activated, this, [this](int index) {
        if (index >= 0 && size_t(index) < m_locations.size())
            setSearchDir(m_locations[size_t(index)]);
    });
    connect(m_search, &QPushButton::clicked, this, &MetadataSearchPanel::search);
    connect(m_save, &QPushButton::clicked, this, &MetadataSearchPanel::saveSearch);
    connect(m_switch, &QPushButton::clicked, this, &MetadataSearchPanel::switchToFullScan);
    // Hides the notice through the window's flag; updateState then runs from the flag's change
    // signal.
    connect(ok, &QPushButton::clicked, this, [this] {
        if (m_global)
            m_global->setHideSpotlightSearchWarning(true);
    });
    // Nothing here listens to the preference, so the window's flag is set as well to make the
    // notice go. The preference comes first, so it is already stored when updateState reads it.
    connect(never, &QPushButton::clicked, this, [this] {
        Preferences::shared().setHideSpotlightSearchWarningForever(true);
        if (m_global)
            m_global->setHideSpotlightSearchWarning(true);
    });
    if (m_engine) {
        connect(m_engine, &SpotlightSearch::isSearchingChanged, this, &MetadataSearchPanel::updateState);
        connect(m_engine, &SpotlightSearch::updaterChanged, this, &MetadataSearchPanel::updateState);
    }
    if (m_global) {
        connect(
            m_global, &States::hideSpotlightSearchWarningChanged, this, &MetadataSearchPanel::updateState);
        // Follows the text typed in the window. A new text replaces all the rows with a single
        // default criterion and searches without the pause; an empty text ends the search mode and
        // leaves the rows alone. Changes made by showTextInForce are skipped, since they come from
        // the rows themselves.
        connect(m_global, &States::searchStringChanged, this, [this] {
            if (!isVisible() || !m_global || m_showingOwnText)
                return;
            if (m_global->searchString().isEmpty()) {
                m_global->setIsSpotlightSearching(false);
                return;
            }
            setCriteria({Criterion::makeDefault(m_global->searchString())});
            search();
        });
    }
    // An edit of the criteria searches again once the edits pause: the results follow them live.
    m_livePause = new QTimer(this);
    // Each start begins the interval again, so a run of quick edits leads to one search after the
    // last of them.
    m_livePause->setSingleShot(true);
    m_livePause->setInterval(livePauseMs);
    // While a criterion is incomplete the Search button is disabled, and the live search holds
    // back too, leaving the earlier results in place.
    connect(m_livePause, &QTimer::timeout, this, [this] {
        if (!isVisible() || !m_search->isEnabled())
            return;
        search();
        showTextInForce();
    });
    setCriteria({Criterion::makeDefault()});
    // A placeholder until the panel appears with the window's text: showing it takes no focus.
    m_rows.first()->keepFocusAway();
}

// Brings the panel in line with the window each time it is shown. The rows are made first, because
// setSearchDir may start a search at once and needs the right criteria by then.
void MetadataSearchPanel::onAppear()
{
    if (!m_global)
        return;
    setCriteria({Criterion::makeDefault(m_global->searchString())});
    const DirItemPtr current = m_global->currDir();
    m_locations = SearchPanel::searchLocations(*m_global);
    m_picker->clear();
    for (const DirItemPtr& node : std::as_const(m_locations))
        m_picker->addItem(SearchPanel::locationIcon(*node), node->description());
    // Forgets the place used last time, so without a current folder no search runs in an old one.
    m_searchDir.reset();
    if (current)
        setSearchDir(current);
    updateState();
    // Opened without a text: the first criterion is typed at once.
    if (m_global->searchString().isEmpty() && !m_rows.isEmpty())
        m_rows.first()->textField()->setFocus(Qt::OtherFocusReason);
}

// Takes the new place and searches it right away. Null is ignored and leaves the former place in
// force.
void MetadataSearchPanel::setSearchDir(const DirItemPtr& location)
{
    if (!location)
        return;
    m_searchDir = location;
    // A place that is not in the list is still searched; the picker then simply stays on its
    // present entry.
    const auto found = std::find(m_locations.begin(), m_locations.end(), location);
    if (found != m_locations.end())
        m_picker->setCurrentIndex(int(found - m_locations.begin()));
    if (!m_global)
        return;
    // Set before the branch, so the search by names started for a device also finds the new place
    // in the window's state.
    m_global->searchDir = location;
    if (SearchPanel::isDeviceLocation(*location)) {
        // A device has no metadata to ask: its names are searched instead.
        if (m_engine)
            m_engine->stopQuery();
        m_global->setIsSpotlightSearching(false);
        m_global->setIsSearching(true);
        return;
    }
    search();
}

QList<Criterion> MetadataSearchPanel::criteria() const
{
    QList<Criterion> list;
    for (const SpotlightRow* row : m_rows)
        list << row->criterion();
    return list;
}

// Replaces the rows as a whole. It does not search; callers do that themselves when they want it.
void MetadataSearchPanel::setCriteria(const QList<Criterion>& criteria)
{
    // The old widgets live until control returns to the event loop, but the list is emptied at
    // once, so criteria() reads only the new rows.
    for (SpotlightRow* row : std::as_const(m_rows))
        row->deleteLater();
    m_rows.clear();
    for (const Criterion& criterion : criteria)
        addCriterion(criterion);
    // Rows made for the window's search text leave the keyboard in the search field being typed in.
    if (m_global && !m_global->searchString().isEmpty()) {
        for (SpotlightRow* row : std::as_const(m_rows))
            row->keepFocusAway();
    }
}

void MetadataSearchPanel::showTextInForce()
{
    // The toolbar's field shows the name the criteria look for, when the first row looks for one.
    if (!m_global || m_rows.isEmpty())
        return;
    // The text is taken over only if the first row has the same property and condition as a
    // default criterion and holds a string. An equal text is skipped, which saves a needless
    // change of the window's state.
    const Criterion first = m_rows.first()->criterion();
    const Criterion byName = Criterion::makeDefault();
    const QString* text = first.value ? first.value->asString() : nullptr;
    if (first.property != byName.property || first.condition != byName.condition || !text
        || *text == m_global->searchString())
        return;
    // The flag must be up during the call, because the change signal arrives within it. With a
    // first row "report", a second row, and "rep" in the window, the handler would otherwise
    // rebuild the rows and lose the second one.
    m_showingOwnText = true;
    m_global->setSearchString(*text);
    m_showingOwnText = false;
}

// Adds the row at the end, whichever row asked for it. Making a row does not start the pause; only
// an edit or a removal does.
void MetadataSearchPanel::addCriterion(const Criterion& criterion)
{
    auto* row = new SpotlightRow(criterion, this);
    m_rows << row;
    m_rowLayout->addWidget(row);
    // The button is updated before the pause starts, since the timer's handler relies on its
    // enabled state.
    connect(row, &SpotlightRow::criterionChanged, this, [this] {
        criteriaChanged();
        m_livePause->start();
    });
    connect(row, &SpotlightRow::addRequested, this, [this] { addCriterion(); });
    connect(row, &SpotlightRow::removeRequested, this, [this, row] { removeCriterion(row); });
    connect(row, &SpotlightRow::submitted, this, &MetadataSearchPanel::search);
    criteriaChanged();
}

// Also ignores a row that is no longer in the list, for example one that setCriteria has already
// replaced.
void MetadataSearchPanel::removeCriterion(SpotlightRow* row)
{
    // The last row stays.
    if (m_rows.size() <= 1 || !m_rows.removeOne(row))
        return;
    // Hidden at once because the deletion is deferred, and deferred because the request comes from
    // a signal of this very row.
    row->hide();
    row->deleteLater();
    criteriaChanged();
    m_livePause->start();
}

// Has to run after every change to m_rows or to a criterion. With one row the remove button is
// off; with two it is on for both.
void MetadataSearchPanel::criteriaChanged()
{
    for (SpotlightRow* row : std::as_const(m_rows))
        row->setCanRemove(m_rows.size() > 1);
    m_search->setEnabled(allCriteriaComplete(criteria()));
}

// Runs the criteria as they stand. It does nothing when they give no query, when no place is set
// or when there is no engine, so the earlier query then stays in the window's state.
void MetadataSearchPanel::search()
{
    // This search already covers the pending edits; a timer left running would repeat it.
    m_livePause->stop();
    const QString query = criteriaQuery(criteria());
    if (query.isEmpty() || !m_searchDir || !m_engine)
        return;
    // The whole computer is asked for by a named scope with the root as its folder. Any other
    // place has no scope and is given by its own folder.
    const bool wholeComputer = m_searchDir == SearchPanel::thisMacLocation();
    const std::optional<QString> scope
        = wholeComputer ? std::optional<QString>(QStringLiteral("kMDQueryScopeComputer")) : std::nullopt;
    const QUrl folder = wholeComputer ? localFileURL(QStringLiteral("/")) : m_searchDir->destinationUrl;
    m_engine->rawQuery(query, folder, scope);
    if (!m_global)
        return;
    // Query and scope are stored before the flag is raised, so whoever reacts to the flag finds
    // them up to date.
    m_global->setQueryString(query);
    m_global->setQueryScope(searchScopeName(folder, scope));
    m_global->setIsSpotlightSearching(true);
}

// Returns the reason for a failure, or an empty text on success. Without a chosen place it saves a
// search of the whole computer, whereas search() would not run at all.
QString MetadataSearchPanel::writeSearchTo(const QString& filePath) const
{
    const QString query = criteriaQuery(criteria());
    const bool wholeComputer = !m_searchDir || m_searchDir == SearchPanel::thisMacLocation();
    const QString path = wholeComputer ? QStringLiteral("/") : localFilePath(m_searchDir->destinationUrl);
    // The file receives both the path as chosen and its resolved form; if resolving yields
    // nothing, the chosen path stands for both.
    const QString resolved = canonicalFilePath(path);
    return writeSavedSearch(
        filePath, savedSearchData(query, wholeComputer, path, resolved.isEmpty() ? path : resolved));
}

// Tries the window's text, then the first row with text that is not blank, then a fixed name.
// "in/out" becomes "in-out".
QString MetadataSearchPanel::proposedSaveName() const
{
    // The words searched for name the search; a name can hold no slash.
    QString name = m_global ? m_global->searchString().trimmed() : QString();
    if (name.isEmpty()) {
        for (const SpotlightRow* row : m_rows) {
            // Kept in a local variable because text points into it and is used after this line.
            const Criterion criterion = row->criterion();
            if (const QString* text = criterion.value ? criterion.value->asString() : nullptr;
                text && !text->trimmed().isEmpty()) {
                name = text->trimmed();
                break;
            }
        }
    }
    name.replace(u'/', u'-');
    return name.isEmpty() ? tr("Saved Search") : name;
}

// The dialog does not block: this method returns at once and the file is written when a name is
// chosen, with the criteria as they are then.
void MetadataSearchPanel::saveSearch()
{
    if (criteriaQuery(criteria()).isEmpty())
        return;
    // The dialog opens in this folder, so it is created beforehand.
    QDir().mkpath(savedSearchFolder());
    auto* dialog = new QFileDialog(window(), tr("Save Search"), savedSearchFolder());
    dialog->setObjectName(QStringLiteral("SaveSearchDialog"));
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setNameFilter(tr("Saved searches (*.savedSearch)"));
    dialog->setDefaultSuffix(QStringLiteral("savedSearch"));
    dialog->selectFile(proposedSaveName());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Turns null if the panel is destroyed while the dialog is open, which the handler tests
    // before using it.
    QPointer<MetadataSearchPanel> self(this);
    connect(dialog, &QFileDialog::fileSelected, this, [self](const QString& file) {
        if (!self)
            return;
        // A failed save is said, never passed over.
        const QString failure = self->writeSearchTo(withSavedSearchEnding(file));
        if (!failure.isEmpty()) {
            showErrorText(tr("The search could not be saved: %1").arg(failure));
            return;
        }
        // The sidebar's section lists the new search at once.
        DirTree& tree = DirTree::shared();
        for (const DirItemPtr& root : tree.allData) {
            if (!root || root->nodeType != u"searches")
                continue;
            // Listed before, perhaps before its folder existed: it is read again.
            root->populated = false;
            tree.populateNode(tree.allData, root->key(), true, true, false);
        }
    });
    dialog->open();
}

// Works everything out afresh from the engine, the window and the preferences, so it can be called
// at any time and in any order.
void MetadataSearchPanel::updateState()
{
    const bool searching = m_engine && m_engine->isSearching();
    m_spinner->setVisible(searching);
    const bool hidden = (m_global && m_global->hideSpotlightSearchWarning())
        || Preferences::shared().hideSpotlightSearchWarningForever();
    // The limit on followed folders overrides a hidden notice: with hidden true and the limit
    // reached, the notice is shown all the same, with the text for that case.
    m_notice->setVisible(!hidden || (m_engine && m_engine->isWatchLimited()));
    // What this search reads, and what it cannot follow.
    m_noticeText->setText(m_engine && m_engine->isWatchLimited()
            ? tr("Too many folders to follow their changes: the results are searched again every minute.")
            : tr("The search reads the files of the chosen place; its results follow their changes."));
}

// Stops the running query, then stores the choice both in the preferences and for this window.
// Without a window state only the preference changes.
void MetadataSearchPanel::switchToFullScan()
{
    if (m_engine)
        m_engine->stopQuery();
    Preferences::shared().setSearchWithSpotlight(false);
    if (!m_global)
        return;
    m_global->setSearchWithSpotlight(false);
    m_global->setIsSearching(true);
    m_global->setIsSpotlightSearching(false);
}
