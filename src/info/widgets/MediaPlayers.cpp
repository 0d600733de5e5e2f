/*
 * Shows a player for one local sound and hides itself for other items. showItem builds the player
 * through a factory module, and clearItem removes it before another takes its place.
 */
#include "info/widgets/MediaPlayers.h"

#include "platform/LoadableModule.h"
#include "views/quicklook/MediaPlayerModule.h"

#include <QLabel>
#include <QVBoxLayout>

MediaPlayerSection::MediaPlayerSection(QWidget* parent)
    : InfoSection(parent)
{
    setObjectName(QStringLiteral("soundPlayer"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 2, 0, 4);
    hide();
}

void MediaPlayerSection::clearItem()
{
    // Deleting the player stops it and lets its file go.
    delete m_player;
    // The QPointer became null with the delete, so showItem can test it.
    m_url.clear();
    hide();
}

void MediaPlayerSection::showItem(const InfoItem& item, bool)
{
    const FileItemPtr& file = item.file;
    if (!file || item.currFolder || !file->isAudio || file->isVideo || file->isAwaitingDownload()
        || !file->url.isLocalFile()) {
        clearItem();
        return;
    }
    // The same sound shown again keeps its player and position.
    if (file->url == m_url && m_player)
        return;
    clearItem();
    auto* factory = loadedModule<MediaPlayerFactory>();
    // Without the module the section stays hidden.
    if (!factory)
        return;
    m_url = file->url;
    m_player = factory->makePlayer(m_url, false, this);
    m_player->setProperty("source", m_url);
    // The panel shows the sound's icon in its header already: only the controls here.
    for (QLabel* label : m_player->findChildren<QLabel*>()) {
        if (!label->pixmap().isNull())
            label->hide();
    }
    // Measured after the icon is hidden, so its height isn't included.
    m_player->setFixedHeight(m_player->sizeHint().height());
    layout()->addWidget(m_player);
    show();
}
