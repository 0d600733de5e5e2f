#pragma once

#include "info/widgets/InfoSection.h"

#include <QPointer>

// The panel's player of a single sound, with its own play/pause, position and times. It never
// starts by itself; another item stops it. Films play from the panel's preview (ItemPreview).
class MediaPlayerSection final : public InfoSection
{
    Q_OBJECT

public:
    explicit MediaPlayerSection(QWidget* parent = nullptr);
    void showItem(const InfoItem& item, bool sameItem) override;
    void clearItem() override;

    // The player shown (its property "source" is its URL).
    QWidget* player() const { return m_player; }

private:
    QUrl m_url;
    QPointer<QWidget> m_player;
};
