/*
 * Shows what a name search looks for and lets the user choose where, but does no searching itself:
 * it asks for searches and stops by signal, and is told through setSearchInProgress whether one
 * runs. onAppear fills m_locations and the picker in the same order, so an index in one is valid
 * in the other. Changes of location go through setSearchDir, which also records the location in
 * the window's States. updateState derives what is shown and enabled from the progress flag and
 * the two flags that hide the notice.
 */
#include "views/search/SearchPanel.h"

#include "model/dirs/DirTree.h"
#include "model/prefs/ErrorReporting.h"
#include "model/prefs/Preferences.h"
#include "model/prefs/States.h"
#include "platform/ThemeIcons.h"
#include "model/search/SpotlightSearch.h"
#include "views/search/SearchNotice.h"

#include <QComboBox>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

QIcon symbolIcon(const QString& symbol)
{
    return ThemeIcons::icon(ThemeIcons::namesForSymbol(symbol));
}

} // namespace

// A sidebar node's picture: its symbol, or the emoji the user chose for the folder.
QIcon SearchPanel::locationIcon(const DirItem& node)
{
    const QString symbol = node.iconName();
    // One UTF-16 unit, or two that begin with a high surrogate, is a single character and is drawn
    // as text. Longer strings are looked up as symbol names.
    if (symbol.size() == 1 || (symbol.size() == 2 && symbol.at(0).isHighSurrogate())) {
        QPixmap picture(32, 32);
        picture.fill(Qt::transparent);
        QPainter painter(&picture);
        QFont font;
        font.setPixelSize(26);
        painter.setFont(font);
        painter.drawText(picture.rect(), Qt::AlignCenter, symbol);
        return QIcon(picture);
    }
    return ThemeIcons::icon(ThemeIcons::namesForFolderSymbol(symbol));
}

// The window's folder comes first and may be absent; the whole computer is in the list in either
// case.
DirItemList SearchPanel::searchLocations(const States& global)
{
    const DirItemPtr current = global.currDir();
    DirItemList locations;
    if (current)
        locations.push_back(current);
    locations.push_back(thisMacLocation());
    for (const DirItemPtr& node : DirTree::shared().allData) {
        // Headings, places that cannot be listed and unmounted volumes are left out. So is a
        // sidebar place with the same path as the window's folder, which would otherwise appear
        // twice.
        if (!node || node->isCategory || node->isNonEnumerable || node->isUnmounted
            || (current && node->path == current->path))
            continue;
        locations.push_back(node);
    }
    return locations;
}

const DirItemPtr& SearchPanel::thisMacLocation()
{
    // Built on the first call and kept, so its name stays in the language in force at that moment.
    static const DirItemPtr node = [] {
        DirItemPtr made = DirItem::create({.prefix = QStringLiteral("thismac:"),
            .name = QCoreApplication::translate("SearchPanel", "This Computer"),
            .customIcon = QStringLiteral("desktopcomputer")});
        made->isNonEnumerable = true;
        return made;
    }();
    return node;
}

bool SearchPanel::isDeviceLocation(const DirItem& node)
{
    return node.prefix.startsWith(QLatin1String("idevice-"));
}

SearchPanel::SearchPanel(States* global, bool offersMetadataSearch, QWidget* parent)
    : QWidget(parent)
    , m_global(global)
    , m_offersMetadataSearch(offersMetadataSearch)
{
    setObjectName(QStringLiteral("SearchPanel"));
    // As tall as its rows: the list below takes the rest.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* bar = new QWidget(this);
    bar->setFixedHeight(36);
    bar->setAutoFillBackground(true);
    bar->setBackgroundRole(QPalette::AlternateBase);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(15, 0, 15, 0);
    row->setSpacing(6);
    auto* glass = new QLabel(bar);
    glass->setPixmap(symbolIcon(QStringLiteral("magnifyingglass")).pixmap(16, 16));
    auto* glassOpacity = new QGraphicsOpacityEffect(glass);
    glassOpacity->setOpacity(0.5);
    glass->setGraphicsEffect(glassOpacity);
    row->addWidget(glass);
    m_terms = new QLabel(bar);
    m_terms->setTextFormat(Qt::RichText);
    row->addWidget(m_terms);
    row->addSpacing(24);
    m_picker = new QComboBox(bar);
    m_picker->setToolTip(tr("Search location"));
    m_picker->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    row->addWidget(m_picker);
    row->addStretch(1);
    m_spinner = new QProgressBar(bar);
    // An empty range makes the bar a busy indicator, since no share of the work is known.
    m_spinner->setRange(0, 0);
    m_spinner->setTextVisible(false);
    m_spinner->setFixedSize(60, 10);
    row->addWidget(m_spinner);
    m_restart = new QToolButton(bar);
    m_restart->setAutoRaise(true);
    m_restart->setIcon(symbolIcon(QStringLiteral("arrow.clockwise")));
    m_restart->setToolTip(tr("Search again"));
    row->addWidget(m_restart);
    m_stop = new QToolButton(bar);
    m_stop->setAutoRaise(true);
    m_stop->setIcon(symbolIcon(QStringLiteral("stop.circle")));
    m_stop->setToolTip(tr("Stop"));
    row->addWidget(m_stop);
    m_switch = new QPushButton(
        symbolIcon(QStringLiteral("arrow.triangle.2.circlepath")), tr("Switch to Criteria Search"), bar);
    QFont small = m_switch->font();
    small.setPointSizeF(small.pointSizeF() * 0.92);
    m_switch->setFont(small);
    row->addSpacing(8);
    row->addWidget(m_switch);
    m_switch->setVisible(m_offersMetadataSearch);
    column->addWidget(bar);

    const SearchNotice notice = makeSearchNotice(this);
    m_notice = notice.bar;
    notice.text->setText(tr("The search results do not monitor live changes."));
    QPushButton* ok = notice.ok;
    QPushButton* never = notice.never;
    column->addWidget(m_notice);

    // activated is sent for the user's choices only, so setCurrentIndex in setSearchDir does not
    // come back here.
    connect(m_picker, &QComboBox::activated, this, [this](int index) {
        if (index >= 0 && size_t(index) < m_locations.size())
            setSearchDir(m_locations[size_t(index)]);
    });
    // Emits directly, because setSearchDir asks for no search when the location stays the same.
    connect(m_restart, &QToolButton::clicked, this, [this] {
        if (m_searchDir)
            emit searchRequested(m_searchDir);
    });
    // The panel leaves its searching state at once, without waiting to be told that the search
    // ended.
    connect(m_stop, &QToolButton::clicked, this, [this] {
        emit stopRequested();
        setSearchInProgress(false);
    });
    connect(m_switch, &QPushButton::clicked, this, &SearchPanel::switchToSpotlight);
    connect(ok, &QPushButton::clicked, this, [this] {
        if (m_global)
            m_global->setHideExhaustiveSearchWarning(true);
    });
    // updateState listens to the window's flag and not to the preference, so the flag is set as
    // well to have the notice hidden now.
    connect(never, &QPushButton::clicked, this, [this] {
        Preferences::shared().setHideExhaustiveSearchWarningForever(true);
        if (m_global)
            m_global->setHideExhaustiveSearchWarning(true);
    });
    if (m_global) {
        connect(m_global, &States::searchStringChanged, this, &SearchPanel::updateTerms);
        connect(m_global, &States::hideExhaustiveSearchWarningChanged, this, &SearchPanel::updateState);
    }
    updateTerms();
    updateState();
}

// Needs the window's state; without it the panel keeps an empty picker and asks for nothing.
void SearchPanel::onAppear()
{
    if (!m_global)
        return;
    const DirItemPtr current = m_global->currDir();
    m_locations = searchLocations(*m_global);
    // A device search is returned to; any other search starts at the window's folder.
    const DirItemPtr remembered = m_global->searchDir;
    DirItemPtr location = remembered && isDeviceLocation(*remembered) ? remembered : current;
    // A location outside the offered places, such as a remembered device folder, is put at the
    // front so that the picker has an item for it. This must happen before the picker is filled,
    // or the indices would no longer match.
    if (location && std::find(m_locations.begin(), m_locations.end(), location) == m_locations.end())
        m_locations.insert(m_locations.begin(), location);
    m_picker->clear();
    for (const DirItemPtr& node : std::as_const(m_locations))
        m_picker->addItem(locationIcon(*node), node->description());
    updateTerms();
    // Forgetting the old location makes setSearchDir see a change, so a search is requested even
    // when the panel reappears on the same folder.
    m_searchDir.reset();
    if (location)
        setSearchDir(location);
}

void SearchPanel::setSearchDir(const DirItemPtr& location)
{
    if (!location)
        return;
    // Compared before the member is overwritten, and by the items themselves rather than by their
    // pointers.
    const bool changed = !m_searchDir || !(*m_searchDir == *location);
    m_searchDir = location;
    const auto found = std::find(m_locations.begin(), m_locations.end(), location);
    if (found != m_locations.end())
        m_picker->setCurrentIndex(int(found - m_locations.begin()));
    m_switch->setVisible(m_offersMetadataSearch && !isDeviceLocation(*location));
    // Stored before the signal goes out, so a receiver that reads the window's search location
    // finds the new one.
    if (m_global)
        m_global->searchDir = location;
    if (changed)
        emit searchRequested(location);
}

void SearchPanel::setSearchInProgress(bool value)
{
    if (m_searchInProgress == value)
        return;
    m_searchInProgress = value;
    updateState();
}

void SearchPanel::updateTerms()
{
    const QStringList terms = m_global ? splitSearchTerms(m_global->searchString()) : QStringList();
    QStringList quoted;
    // The label shows rich text, so a term is escaped: a search for <i> is shown as typed instead
    // of turning the rest italic. Two terms a and b give "Name containing" followed by both,
    // quoted, bold and separated by a comma.
    for (const QString& term : terms)
        quoted << QStringLiteral("<b>") + quotedForLocale(term).toHtmlEscaped() + QStringLiteral("</b>");
    m_terms->setText(tr("Name containing %1").arg(quoted.join(QStringLiteral(", "))));
}

void SearchPanel::updateState()
{
    m_picker->setEnabled(!m_searchInProgress);
    m_spinner->setVisible(m_searchInProgress);
    m_restart->setVisible(!m_searchInProgress);
    m_stop->setVisible(m_searchInProgress);
    const bool hidden = (m_global && m_global->hideExhaustiveSearchWarning())
        || Preferences::shared().hideExhaustiveSearchWarningForever();
    // The notice waits until no search runs, and either flag is enough to keep it away.
    m_notice->setVisible(!m_searchInProgress && !hidden);
}

// The preference is stored even when the window's state is gone. For the window, the metadata
// search is switched on before the name search is switched off, so there is no moment between
// these calls with both off.
void SearchPanel::switchToSpotlight()
{
    Preferences::shared().setSearchWithSpotlight(true);
    if (!m_global)
        return;
    m_global->setSearchWithSpotlight(true);
    m_global->setIsSpotlightSearching(true);
    m_global->setIsSearching(false);
}
