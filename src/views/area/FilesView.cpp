/*
 * Switches the file area between five hosts that share one listing, and puts two search panels
 * above them. Each change of the window's options runs `showHostOfLocation`, which derives the one
 * host to show, builds it if needed and hides the others. The table host exists from the start,
 * because the gallery and the Quick Look calls rely on its table; the other hosts and the panels
 * are made on first request. The search signals show and hide the panels separately from the
 * hosts.
 */
#include "views/area/FilesView.h"

#include "model/prefs/States.h"
#include "model/search/SpotlightSearch.h"
#include "platform/DispatchQueue.h"
#include "views/area/FilesArchiveView.h"
#include "views/area/FilesTableView.h"
#include "views/area/FilesViewGit.h"
#include "views/gallery/FilesGalleryView.h"
#include "views/grid/FilesGrid.h"
#include "views/grid/MyCollectionView.h"
#include "views/list/FilesList.h"
#include "views/search/MetadataSearchPanel.h"
#include "views/search/SearchPanel.h"
#include "views/table/MyTableView.h"
#include "views/table/TableController.h"

#include <QVBoxLayout>

FilesView::FilesView(States* states, QWidget* parent, Listing listing)
    : QWidget(parent)
    , m_states(states)
    , m_listing(new FolderListing(states, this))
{
    // Comes before the table host is built, so the reading can begin while the views are being
    // made. `showEvent` calls `start` again later, so `start` has to bear repeated calls.
    if (listing == Listing::AtOnce)
        m_listing->start();
    m_tableHost = new FilesTableView(states, m_listing->rows(), this);
    // The listing has no window of its own to ask in, so it gets the question as a callback;
    // `proceed` is what carries the discard out once the user agrees.
    m_listing->setDiscardConfirmation([this](const QStringList& names, std::function<void()> proceed) {
        confirmGitDiscard(window(), names, std::move(proceed));
    });
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The search panels go above the files when a search first shows them (searchPanel, metadataPanel).
    layout->addWidget(m_tableHost);
    setFocusProxy(m_tableHost);
    // Applies the options already in force, since the connections below report only later changes.
    showHostOfLocation();
    setMinimumWidth(352);

    connect(m_listing, &FolderListing::loadFinished, this, &FilesView::loadFinished);
    connect(m_listing, &FolderListing::gitStatusApplied, this, &FilesView::gitStatusApplied);
    // The gathering state matters only to an existing panel, and counts as progress only while the
    // window searches by name; a query running for another purpose leaves the panel idle.
    connect(spotlightSearch(), &SpotlightSearch::updaterChanged, this, [this] {
        if (m_searchPanel)
            m_searchPanel->setSearchInProgress(
            m_states && m_states->isSearching() && spotlightSearch()->isGathering());
    });
    if (states) {
        connect(states, &States::changed, this, &FilesView::showHostOfLocation);
        connect(states, &States::isSearchingChanged, this, &FilesView::onSearchingChanged);
        connect(states, &States::isSpotlightSearchingChanged, this, &FilesView::onSpotlightSearchingChanged);
    }
}

SearchPanel* FilesView::searchPanel()
{
    if (!m_searchPanel) {
        m_searchPanel = new SearchPanel(m_states, true, this);
        m_searchPanel->hide();
        // Index 0 keeps this panel on top even if the metadata panel was made first.
        static_cast<QVBoxLayout*>(layout())->insertWidget(0, m_searchPanel);
        connect(m_searchPanel, &SearchPanel::searchRequested, m_listing, &FolderListing::runNameSearch);
        connect(m_searchPanel, &SearchPanel::stopRequested, this, [this] { spotlightSearch()->stopQuery(); });
    }
    return m_searchPanel;
}

MetadataSearchPanel* FilesView::metadataPanel()
{
    if (!m_metadataPanel) {
        m_metadataPanel = new MetadataSearchPanel(m_states, m_listing->spotlightSearch(), this);
        m_metadataPanel->hide();
        // Below the name search's panel, above the files.
        auto* column = static_cast<QVBoxLayout*>(layout());
        // The table host's index is looked up because the name search's panel may or may not
        // exist: with it the table is at 1 and this panel takes 1, without it both numbers are 0.
        // In either case the table moves down by one.
        column->insertWidget(column->indexOf(m_tableHost), m_metadataPanel);
    }
    return m_metadataPanel;
}

void FilesView::onSearchingChanged()
{
    const bool searching = m_states && m_states->isSearching();
    // Compares the wanted state with the shown one. With no search and no panel both sides are
    // false, so the panel isn't built just to be hidden, and a repeated signal doesn't run
    // `onAppear` again. `isVisibleTo` ignores whether this view itself is on screen, so the test
    // also holds in a hidden tab.
    if (searching == (m_searchPanel && m_searchPanel->isVisibleTo(this)))
        return;
    searchPanel()->setVisible(searching);
    if (searching) {
        // The panel's first location starts the search there.
        m_searchPanel->onAppear();
        // A query may already be gathering, and `updaterChanged` would tell only of its next
        // change.
        m_searchPanel->setSearchInProgress(spotlightSearch()->isGathering());
    } else {
        m_searchPanel->setSearchInProgress(false);
    }
}

void FilesView::onSpotlightSearchingChanged()
{
    const bool searching = m_states && m_states->isSpotlightSearching();
    // The same test as for the name search: it avoids building an unneeded panel and starting a
    // search twice.
    if (searching == (m_metadataPanel && m_metadataPanel->isVisibleTo(this)))
        return;
    metadataPanel()->setVisible(searching);
    // Its first location starts the search of the window's search text there.
    if (searching)
        m_metadataPanel->onAppear();
}

FilesView::~FilesView() = default;

FilesList* FilesView::listView()
{
    if (!m_listView)
        addHost(m_listView = new FilesList(m_states, m_listing->rows(), this));
    return m_listView;
}

FilesGrid* FilesView::gridHost()
{
    if (!m_gridHost) {
        m_gridHost = new FilesGrid(m_states, m_listing->fileList(), m_listing->rows(), this);
        // Connected before `addHost` announces the grid, so a receiver of `hostAdded` finds it
        // already following the listing.
        connect(m_listing, &FolderListing::updaterChanged, m_gridHost, &FilesGrid::increaseUpdater);
        addHost(m_gridHost);
    }
    return m_gridHost;
}

FilesGalleryView* FilesView::galleryHost()
{
    if (!m_galleryHost) {
        m_galleryHost = new FilesGalleryView(m_states, m_listing->fileList(), m_listing->rows(), this);
        m_galleryHost->setWindowHost(m_tableHost->controller()->tableView());
        addHost(m_galleryHost);
    }
    return m_galleryHost;
}

FilesArchiveView* FilesView::archiveHost()
{
    if (!m_archiveHost)
        addHost(m_archiveHost = new FilesArchiveView(m_states, m_listing->archiveEntryList(), this));
    return m_archiveHost;
}

// Callers store the pointer before they call this. A receiver of `hostAdded` that asks for the
// same host therefore gets this one, and no second one is built.
void FilesView::addHost(QWidget* host)
{
    // Hidden until the location or view type asks for it; the layout would otherwise show it.
    host->hide();
    layout()->addWidget(host);
    emit hostAdded(host);
}

bool FilesView::acceptsPreviewPanelControl(PreviewPanel* panel)
{
    return m_tableHost->controller()->tableView()->acceptsPreviewPanelControl(panel);
}

void FilesView::beginPreviewPanelControl(PreviewPanel* panel)
{
    m_tableHost->controller()->tableView()->beginPreviewPanelControl(panel);
}

void FilesView::endPreviewPanelControl(PreviewPanel* panel)
{
    m_tableHost->controller()->tableView()->endPreviewPanelControl(panel);
}

void FilesView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A hidden tab keeps its items; only a view that goes away stops watching (the listing's end).
    m_listing->start();
}

// Runs on every change of the options, so most of its work is skipped when the right host already
// shows.
void FilesView::showHostOfLocation()
{
    const bool archive = m_states && m_states->applied.isArchive;
    const FileViewType type = m_states ? m_states->applied.view : FileViewType::Table;
    const bool list = !archive && type == FileViewType::List;
    const bool grid = !archive && type == FileViewType::Icons;
    const bool gallery = !archive && type == FileViewType::Gallery;
    // Exactly one of the five flags is true. An archive overrides the view type: with `isArchive`
    // set and the type Icons, only `archive` is true. Without window options the table shows.
    const bool table = !archive && !list && !grid && !gallery;
    // Told before a host is built and before the early return below, so the listing knows the view
    // type even when no host changes. An archive has no view type and is passed as `nullopt`.
    m_listing->setShownView(archive ? std::nullopt
                                    : std::optional(list ? FileViewType::List
                                            : grid       ? FileViewType::Icons
                                            : gallery    ? FileViewType::Gallery
                                                         : FileViewType::Table));
    // Only the host shown is built: the others wait for their first showing.
    QWidget* shown = archive ? static_cast<QWidget*>(archiveHost())
        : list               ? static_cast<QWidget*>(listView())
        : grid               ? static_cast<QWidget*>(gridHost())
        : gallery            ? static_cast<QWidget*>(galleryHost())
                             : m_tableHost;
    const auto shows = [this](QWidget* host) { return host && host->isVisibleTo(this); };
    // Leaves focus and scroll position alone when nothing switches. A host not yet built counts as
    // not shown.
    if (shows(m_archiveHost) == archive && shows(m_tableHost) == table && shows(m_listView) == list
        && shows(m_gridHost) == grid && shows(m_galleryHost) == gallery)
        return;
    // The focus moves along when the view it was in goes away.
    const bool hadFocus = focusWidget() && isAncestorOf(focusWidget()) && focusWidget()->hasFocus();
    const auto setShown = [](QWidget* host, bool visible) {
        if (host)
            host->setVisible(visible);
    };
    setShown(m_archiveHost, archive);
    setShown(m_tableHost, table);
    setShown(m_listView, list);
    setShown(m_gridHost, grid);
    setShown(m_galleryHost, gallery);
    // Set before the focus moves, so that focus given to this view from now on reaches the new
    // host.
    setFocusProxy(shown);
    if (hadFocus)
        shown->setFocus(Qt::OtherFocusReason);
    // The current item may have changed in another host while this one was hidden, so it is
    // brought into view. Because of the early return this happens only on a switch and never pulls
    // back a user who has scrolled away.
    if (list && m_listView->currentIndex().isValid())
        m_listView->scrollTo(m_listView->currentIndex());
    if (MyCollectionView* icons = grid ? m_gridHost->collectionView() : nullptr;
        icons && icons->currentIndex().isValid())
        icons->scrollTo(icons->currentIndex());
}
