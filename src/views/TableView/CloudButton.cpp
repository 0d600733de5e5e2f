/*
 * Shows an image as the button's icon at its device-independent size, whatever its pixel density.
 */
#include "views/TableView/CloudButton.h"

#include <QPixmap>

void CloudButton::setImage(const QImage& image)
{
    m_image = image;
    setIcon(QIcon(QPixmap::fromImage(image)));
    setIconSize(image.deviceIndependentSize().toSize());
}
