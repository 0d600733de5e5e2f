#pragma once

#include "model/info/VolumeInfo.h"
#include "model/files/FileItem.h"

#include <QMap>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>

#include <memory>

class DirItem;
class QLabel;
class QProgressBar;
class QVBoxLayout;
class SingleFileInfoView;
class States;
class TitledText;

// What the info panel describes, from the window's state.
enum class InfoContent {
    Nothing,
    Single, // one selected item
    CurrentFolder, // nothing selected: the window's folder (or the open archive)
    Several, // two or more selected items
    Search, // nothing selected while a search or query lists items
    ArchiveEntry, // one selected entry of an open archive
    ArchiveEntries, // several selected entries of an open archive
};
InfoContent chooseInfoContent(const States& global, bool hasCurrDirItem);

// A view the panel shows for one kind of content other than a single item; it reads what it
// describes from the window's state whenever the panel tells it to.
class InfoContentView : public QWidget
{
    Q_OBJECT

public:
    using QWidget::QWidget;
    virtual void showState(States& global) = 0;
    // The window asked for fresh details of what is shown.
    virtual void reloadState(States& global) { showState(global); }
    // The panel shows something else now: running work stops.
    virtual void clearState() { }
};

// The info panel of a browser window, at the right of its file area: the view for what the window
// points at (one item, several, a search, archive entries, or the current folder) and, outside
// archives, a summary of the current folder's volume refreshed every 5 seconds. Main thread.
class InfoView : public QScrollArea
{
    Q_OBJECT

public:
    explicit InfoView(States* global, QWidget* parent = nullptr);
    ~InfoView() override;

    // The panel's fixed width beside the file area.
    static constexpr int panelWidth = 340;

    States* global() const { return m_global; }
    InfoContent content() const { return m_content; }
    SingleFileInfoView* singleView() const { return m_single; }
    SingleFileInfoView* folderView() const { return m_folder; }
    // The item of the window's folder, described when nothing is selected; null until read.
    const FileItemPtr& currDirItem() const { return m_currDirItem; }

    // Puts the view shown for `content` (several items, search results, archive entries).
    void setContentView(InfoContent content, InfoContentView* view);
    InfoContentView* contentView(InfoContent content) const { return m_views.value(content); }

    // The volume summary's figures.
    const QString& volumeName() const { return m_volume.name; }
    double capacity() const { return m_volume.totalCapacity; }
    std::optional<double> freeSpace() const { return m_volume.freeSpace; }
    QWidget* volumeSummary() const { return m_summary; }
    // Asks for the figures of the volume holding `dir` (nothing when one question is still out).
    void updateVolumeInfo(const std::shared_ptr<DirItem>& dir);

    // Reads the window's state again and shows what it points at.
    void reload();

signals:
    // Eject was chosen for the current folder's volume.
    void ejectVolumeRequested(const std::shared_ptr<DirItem>& volume);
    // After the panel chose and showed its content.
    void contentShown();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void onCurrDirChanged();
    void scheduleReload();
    void showVolume();
    void applyScroller();

    QPointer<States> m_global;
    QWidget* m_body;
    QVBoxLayout* m_column;
    SingleFileInfoView* m_single;
    SingleFileInfoView* m_folder;
    QMap<InfoContent, InfoContentView*> m_views;
    InfoContent m_content = InfoContent::Nothing;
    FileItemPtr m_currDirItem;
    quint64 m_currDirGeneration = 0;
    std::shared_ptr<DirItem> m_shownDir;

    QWidget* m_summary;
    QLabel* m_volumeTitle;
    QProgressBar* m_usage;
    TitledText* m_total;
    TitledText* m_occupied;
    TitledText* m_free;
    VolumeInfo m_volume;
    bool m_volumeInfoInFlight = false;
    QTimer m_timer;
    bool m_reloadQueued = false;
};
