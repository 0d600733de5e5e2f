#pragma once

#include "views/info/InfoSection.h"

#include <QPointer>

class AFCLocalPreview;

// The panel's player of a single sound, with its own play/pause, position and times. It never
// starts by itself; another item stops it. Films play from the panel's preview (ItemPreview). A sound
// on a device plays from a private copy, shown once the copy is there.
class MediaPlayerSection final : public InfoSection
{
    Q_OBJECT

public:
    explicit MediaPlayerSection(QWidget* parent = nullptr);
    void showItem(const InfoItem& item, bool sameItem) override;
    void clearItem() override;

    // The player shown (its property "source" is its URL).
    QWidget* player() const { return m_player; }
    AFCLocalPreview* devicePreview() const { return m_afcPreview; }

private:
    void makePlayer(const QUrl& url);

    QUrl m_url;
    AFCLocalPreview* m_afcPreview;
    QPointer<QWidget> m_player;
};
