/*
 * Stores the image and emits imageChanged on every call, without comparing.
 */
#include "views/Grid/CloudAttachmentCell.h"

void CloudAttachmentCell::setImage(const QImage& image)
{
    m_image = image;
    emit imageChanged();
}
