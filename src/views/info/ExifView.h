#pragma once

#include "views/info/InfoSection.h"

class QVBoxLayout;

// A picture's size, camera and colour properties and, when it has one, its position with "Open in
// Maps". It reads what the picture reader stored in the item and follows the item's changes.
class ExifView final : public InfoSection
{
    Q_OBJECT

public:
    explicit ExifView(QWidget* parent = nullptr);
    void showItem(const InfoItem& item, bool sameItem) override;
    void clearItem() override;

private:
    void openInMaps();

    FileItemPtr m_file;
    QVBoxLayout* m_rows;
};
