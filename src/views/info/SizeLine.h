#pragma once

#include "model/files/TaskHandle.h"
#include "views/info/InfoSection.h"

#include <optional>

class QToolButton;

// Whether a folder's size is summed as soon as it is shown: on the startup volume when the window
// computes folder sizes and names no volume, on any other volume when the settings list it. Pure
// but for the volume lookup of the URL.
bool sizeIsAutomatic(const FileItem& item, bool calcFolderSizes,
    const std::optional<QString>& appliedVolumeID, const QStringList& calcFolderSizesVolumes);

// The size line's controls beside the kind line of one item: "Calculate Size" for a folder whose
// size is not summed on its own, "Open" for documents, and the cloud status. Starts the automatic
// size sums, and answers the window's request to reload the selected item.
class SizeLine : public InfoSection
{
    Q_OBJECT

public:
    explicit SizeLine(QWidget* parent = nullptr);
    ~SizeLine() override;

    void showItem(const InfoItem& item, bool sameItem) override;
    void reloadItem(const InfoItem& item) override;
    void clearItem() override;

    QToolButton* calculateButton() const { return m_calculate; }
    QToolButton* openButton() const { return m_open; }
    QToolButton* cloudButton() const { return m_cloud; }

    // Starts the size sum of the shown item while its size is unknown.
    void calculateSize();

signals:
    // The window asked for fresh details: the preview is made again.
    void previewReloadRequested();

private:
    void placeInKindLine();
    void updateControls();

    InfoItem m_item;
    QToolButton* m_calculate;
    QToolButton* m_open;
    QToolButton* m_cloud;
    std::optional<TaskHandle> m_enumerationTask;
    bool m_placed = false;
};
