/*
 * Keeps the badge it shows, hands it to the item's download and shows what comes back.
 */
#include "views/table/CloudButton.h"

#include "model/files/FileItem.h"
#include "model/prefs/States.h"

#include <QPixmap>

void CloudButton::setImage(const QImage& image)
{
    m_image = image;
    setIcon(QIcon(QPixmap::fromImage(image)));
    // A 32-pixel image at ratio 2 gives 16.
    setIconSize(image.deviceIndependentSize().toSize());
}

void CloudButton::download(FileItem& item)
{
    const QImage badge = item.download(global.data(), m_image, 4.0);
    // A null result keeps the current badge.
    if (!badge.isNull())
        setImage(badge);
}
