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
    if (listing == Listing::AtOnce)
        m_listing->start();
    m_tableHost = new FilesTableView(states, m_listing->rows(), this);
    m_archiveHost = new FilesArchiveView(states, m_listing->archiveEntryList(), this);
    m_listHost = new FilesList(states, m_listing->rows(), this);
    m_gridHost = new FilesGrid(states, m_listing->fileList(), m_listing->rows(), this);
    m_galleryHost = new FilesGalleryView(states, m_listing->fileList(), m_listing->rows(), this);
    m_listing->setDiscardConfirmation([this](const QStringList& names, std::function<void()> proceed) {
        confirmGitDiscard(window(), names, std::move(proceed));
    });
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The search panels go above the files when a search first shows them (searchPanel, metadataPanel).
    layout->addWidget(m_tableHost);
    layout->addWidget(m_archiveHost);
    layout->addWidget(m_listHost);
    m_listHost->hide();
    layout->addWidget(m_gridHost);
    m_gridHost->hide();
    layout->addWidget(m_galleryHost);
    m_galleryHost->hide();
    connect(m_listing, &FolderListing::updaterChanged, m_gridHost, &FilesGrid::increaseUpdater);
    m_galleryHost->setWindowHost(m_tableHost->controller()->tableView());
    showHostOfLocation();
    setMinimumWidth(352);

    connect(m_listing, &FolderListing::loadFinished, this, &FilesView::loadFinished);
    connect(m_listing, &FolderListing::gitStatusApplied, this, &FilesView::gitStatusApplied);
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
        column->insertWidget(column->indexOf(m_tableHost), m_metadataPanel);
    }
    return m_metadataPanel;
}

void FilesView::onSearchingChanged()
{
    const bool searching = m_states && m_states->isSearching();
    if (searching == (m_searchPanel && m_searchPanel->isVisibleTo(this)))
        return;
    searchPanel()->setVisible(searching);
    if (searching) {
        // The panel's first location starts the search there.
        m_searchPanel->onAppear();
        m_searchPanel->setSearchInProgress(spotlightSearch()->isGathering());
    } else {
        m_searchPanel->setSearchInProgress(false);
    }
}

void FilesView::onSpotlightSearchingChanged()
{
    const bool searching = m_states && m_states->isSpotlightSearching();
    if (searching == (m_metadataPanel && m_metadataPanel->isVisibleTo(this)))
        return;
    metadataPanel()->setVisible(searching);
    // Its first location starts the search of the window's search text there.
    if (searching)
        m_metadataPanel->onAppear();
}

FilesView::~FilesView() = default;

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

void FilesView::showHostOfLocation()
{
    const bool archive = m_states && m_states->applied.isArchive;
    const FileViewType type = m_states ? m_states->applied.view : FileViewType::Table;
    const bool list = !archive && type == FileViewType::List;
    const bool grid = !archive && type == FileViewType::Icons;
    const bool gallery = !archive && type == FileViewType::Gallery;
    const bool table = !archive && !list && !grid && !gallery;
    m_listing->setShownView(archive ? std::nullopt
                                    : std::optional(list ? FileViewType::List
                                            : grid       ? FileViewType::Icons
                                            : gallery    ? FileViewType::Gallery
                                                         : FileViewType::Table));
    QWidget* shown = archive ? static_cast<QWidget*>(m_archiveHost)
        : list               ? static_cast<QWidget*>(m_listHost)
        : grid               ? static_cast<QWidget*>(m_gridHost)
        : gallery            ? static_cast<QWidget*>(m_galleryHost)
                             : m_tableHost;
    if (m_archiveHost->isVisibleTo(this) == archive && m_tableHost->isVisibleTo(this) == table
        && m_listHost->isVisibleTo(this) == list && m_gridHost->isVisibleTo(this) == grid
        && m_galleryHost->isVisibleTo(this) == gallery)
        return;
    // The focus moves along when the view it was in goes away.
    const bool hadFocus = focusWidget() && isAncestorOf(focusWidget()) && focusWidget()->hasFocus();
    m_archiveHost->setVisible(archive);
    m_tableHost->setVisible(table);
    m_listHost->setVisible(list);
    m_gridHost->setVisible(grid);
    m_galleryHost->setVisible(gallery);
    setFocusProxy(shown);
    if (hadFocus)
        shown->setFocus(Qt::OtherFocusReason);
    if (list && m_listHost->currentIndex().isValid())
        m_listHost->scrollTo(m_listHost->currentIndex());
    if (MyCollectionView* icons = m_gridHost->collectionView(); grid && icons->currentIndex().isValid())
        icons->scrollTo(icons->currentIndex());
}
