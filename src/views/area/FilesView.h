#pragma once

#include "model/dirs/DirItem.h"
#include "model/listing/FolderListing.h"
#include "views/quicklook/PreviewPanel.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class EntryList;
class FileList;
class FileRowModel;
class FilesArchiveView;
class FilesGalleryView;
class FilesGrid;
class FilesList;
class FilesTableView;
class FolderMonitor2;
class MetadataSearchPanel;
class SearchPanel;
class SpotlightSearch;
class States;

// The file area of a window or tab: the presentation of the window's listing (`FolderListing`,
// which it owns and starts when it first shows). It shows the table host or the list host (views over
// the listing's rows and their one selection), or the archive host while the location is an archive;
// each host follows the listing's lists on its own. The icon grid and the gallery are views over the same
// rows.
// The list and the gallery strip hand the Quick Look panel to the table, whose selection they share.
// Main thread only.
class FilesView : public QWidget, public PreviewPanelController
{
    Q_OBJECT

public:
    // When the window's folder is read: once the view first shows, or at once, before the views are
    // built (a new window's first views take several milliseconds to build).
    enum class Listing { WhenShown, AtOnce };
    explicit FilesView(States* states, QWidget* parent = nullptr, Listing listing = Listing::WhenShown);
    ~FilesView() override;

    FolderListing* listing() const { return m_listing; }
    const std::shared_ptr<FileList>& fileList() const { return m_listing->fileList(); }
    FileRowModel* rows() const { return m_listing->rows(); }
    EntryList* archiveEntryList() const { return m_listing->archiveEntryList(); }
    FolderMonitor2* folderMonitor() const { return m_listing->folderMonitor(); }
    SpotlightSearch* spotlightSearch() const { return m_listing->spotlightSearch(); }
    FilesTableView* tableHost() const { return m_tableHost; }

    bool acceptsPreviewPanelControl(PreviewPanel* panel) override;
    void beginPreviewPanelControl(PreviewPanel* panel) override;
    void endPreviewPanelControl(PreviewPanel* panel) override;

    // Above the list while the window searches by name; made the first time it is asked for.
    SearchPanel* searchPanel();
    // Above the list while the window runs a metadata search; made the first time it is asked for.
    MetadataSearchPanel* metadataPanel();
    // The hosts shown in place of the table are built the first time they show or are asked for:
    // a window's first frame has only the one it shows.
    // Shown in place of the table while the window's view type is List: the list is its own host,
    // its layers inside it, so this is the view itself.
    FilesList* listView();
    // Shown in place of the table while the window's view type is Icons.
    FilesGrid* gridHost();
    // Shown in place of the table while the window's view type is Gallery.
    FilesGalleryView* galleryHost();
    // Shown in place of the table while the location is an archive.
    FilesArchiveView* archiveHost();
    bool isLoading() const { return m_listing->isLoading(); }
    bool isReadingGitStatus() const { return m_listing->isReadingGitStatus(); }
    int updater() const { return m_listing->updater(); }

    bool updateFiles(const DirItemPtr& dir, bool clearList, std::function<void()> completion = {})
    {
        return m_listing->updateFiles(dir, clearList, std::move(completion));
    }
    bool updateArchiveFiles(const DirItemPtr& dir, std::function<void()> completion = {})
    {
        return m_listing->updateArchiveFiles(dir, std::move(completion));
    }
    void openLocation(const DirItemPtr& dir) { m_listing->openLocation(dir); }
    void forgetFolderThumbnails() { m_listing->forgetFolderThumbnails(); }
    void redraw() { m_listing->redraw(); }

    static constexpr std::chrono::milliseconds loadingDelay = FolderListing::loadingDelay;

signals:
    // After a load of the current location was published or failed.
    void loadFinished();
    // After the listed folder's git status was read and shown.
    void gitStatusApplied();
    // After a host other than the table was built, hidden, with its view's controller.
    void hostAdded(QWidget* host);

protected:
    void showEvent(QShowEvent* event) override;

private:
    // Shows the archive outline, the list or the table, by the options in force.
    void showHostOfLocation();
    void onSearchingChanged();
    void onSpotlightSearchingChanged();
    void addHost(QWidget* host);

    QPointer<States> m_states;
    FolderListing* m_listing;
    SearchPanel* m_searchPanel = nullptr;
    MetadataSearchPanel* m_metadataPanel = nullptr;
    FilesTableView* m_tableHost;
    FilesArchiveView* m_archiveHost = nullptr;
    FilesList* m_listView = nullptr;
    FilesGrid* m_gridHost = nullptr;
    FilesGalleryView* m_galleryHost = nullptr;
};
