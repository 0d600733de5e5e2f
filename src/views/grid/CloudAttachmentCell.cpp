/*
 * Stores the badge and announces it; a download replaces it only when the item returns a non-null
 * image.
 */
#include "views/grid/CloudAttachmentCell.h"

#include "model/files/FileItem.h"
#include "model/prefs/States.h"

void CloudAttachmentCell::setImage(const QImage& image)
{
    m_image = image;
    emit imageChanged();
}

void CloudAttachmentCell::download(FileItem& item)
{
    const QImage badge = item.download(global.data(), m_image, 3.0);
    if (!badge.isNull())
        setImage(badge);
}
