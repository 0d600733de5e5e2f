#include "views/info/MediaPlayers.h"

#include "model/devices/AFCLocalPreview.h"
#include "platform/LoadableModule.h"
#include "views/quicklook/MediaPlayerModule.h"

#include <QLabel>
#include <QVBoxLayout>

MediaPlayerSection::MediaPlayerSection(QWidget* parent)
    : InfoSection(parent)
    , m_afcPreview(new AFCLocalPreview(this))
{
    setObjectName(QStringLiteral("soundPlayer"));
    connect(m_afcPreview, &AFCLocalPreview::urlChanged, this, [this] {
        if (m_afcPreview->url() && !m_player)
            makePlayer(*m_afcPreview->url());
    });
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 2, 0, 4);
    hide();
}

void MediaPlayerSection::clearItem()
{
    // Deleting the player stops it and lets its file go; a device copy goes with it.
    delete m_player;
    m_afcPreview->removeTemporaryCopy();
    m_url.clear();
    hide();
}

void MediaPlayerSection::showItem(const InfoItem& item, bool)
{
    const FileItemPtr& file = item.file;
    if (!file || item.currFolder || !file->isAudio || file->isVideo || file->isAwaitingDownload()
        || (!file->url.isLocalFile() && !file->isOnIDevice)) {
        clearItem();
        return;
    }
    if (file->url == m_url && (m_player || m_afcPreview->isPreparing()))
        return;
    clearItem();
    m_url = file->url;
    // A sound on a device holds the section's place, empty until its copy is there (and so when
    // the copy fails): the preview does not take it.
    if (file->isOnIDevice) {
        m_afcPreview->prepare(m_url);
        show();
    } else
        makePlayer(m_url);
}

void MediaPlayerSection::makePlayer(const QUrl& url)
{
    auto* factory = loadedModule<MediaPlayerFactory>();
    if (!factory)
        return;
    m_player = factory->makePlayer(url, false, this);
    m_player->setProperty("source", url);
    // The panel shows the sound's icon in its header already: only the controls here.
    for (QLabel* label : m_player->findChildren<QLabel*>()) {
        if (!label->pixmap().isNull())
            label->hide();
    }
    m_player->setFixedHeight(m_player->sizeHint().height());
    layout()->addWidget(m_player);
    show();
}
